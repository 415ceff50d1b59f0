// The browser module as the program meets it: loaded from its file by a process that does not
// link the web engine, or missing, when the WebBrowser control has no window. Built twice, with
// and without VIDLARK_MODULE_PRESENT, since a process loads the module once.
#include <QOpenGLContext>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "script/dialogs/WebBrowserModule.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using namespace script::dialogs;

class ModuleTest : public DialogTest {
protected:
    ModuleTest() {
        server_.Route("/a", HttpReply::Text("<html><title>A</title>a</html>", "text/html"));
    }
    bool WaitNavigated() {
        for (int i = 0; i < 1500 && rec_.events.empty(); ++i) {
            QTest::qWait(10);
        }
        return rec_.Take() == std::vector<std::string>{"web:NavigateCompleted"};
    }
    HttpServer server_;
};

#ifdef VIDLARK_MODULE_PRESENT
std::vector<std::string>& Warnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

TEST_F(ModuleTest, TheModuleIsLoadedFromItsFileOnTheFirstBrowser) {
    // The graphics context the browser shares is made for the first browser, not at start-up:
    // it loads the graphics driver, whose threads and memory a run without one never needs.
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Warnings().push_back(text.toStdString());
    });
    auto* web = Make(u"WebBrowser", u"web", QRect(20, 30, 300, 200));
    web->SetUrl(server_.Url16("/a"));
    Manager().ShowControl(web);
    qInstallMessageHandler(nullptr);
    ASSERT_NE(WebBrowserModule(), nullptr);
    // Made before the engine's libraries looked for it: they complain when they find none.
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    for (const std::string& warning : Warnings())
        EXPECT_EQ(warning.find("AA_ShareOpenGLContexts"), std::string::npos) << warning;
    ASSERT_NE(web->Window(), nullptr);
    EXPECT_EQ(Manager().WindowsCreated(), 1);
    EXPECT_EQ(web->Window()->geometry(), QRect(20, 30, 300, 200));
    ASSERT_TRUE(WaitNavigated());
    EXPECT_EQ(web->GetUrl(), server_.Url16("/a"));
    // Refused addresses stay refused through the module.
    EXPECT_FALSE(WebBrowserModule()->navigate(web->Window(), u"javascript:alert(1)"));
}
#else
TEST_F(ModuleTest, WithoutTheModuleTheBrowserHasNoWindowAndKeepsItsAddress) {
    auto* label = Make(u"Label", u"label");
    auto* web = Make(u"WebBrowser", u"web", QRect(20, 30, 300, 200));
    web->SetUrl(server_.Url16("/a"));
    Manager().ShowControl(label);
    Manager().ShowControl(web);
    EXPECT_EQ(WebBrowserModule(), nullptr);
    EXPECT_EQ(web->Window(), nullptr);
    EXPECT_NE(label->Window(), nullptr);  // the other controls are unharmed
    EXPECT_EQ(Manager().WindowsCreated(), 1);
    EXPECT_EQ(web->GetUrl(), server_.Url16("/a"));
    web->SetUrl(server_.Url16("/b"));  // nothing to apply it to
    EXPECT_EQ(web->GetUrl(), server_.Url16("/b"));

    // A later page tries again, and fails again.
    Manager().HideAllControls();
    Manager().ShowControl(web);
    EXPECT_EQ(web->Window(), nullptr);
    EXPECT_EQ(Manager().WindowsCreated(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_EQ(server_.Requests().size(), 0u);
}
#endif

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    // Before the first browser: the module built beside the program, or a file that is not there.
#ifdef VIDLARK_MODULE_PRESENT
    vidlark::script::dialogs::SetWebBrowserModuleFileForTesting(
        vidlark::test::BinDir() / vidlark::script::dialogs::kWebBrowserModuleFile);
#else
    vidlark::script::dialogs::SetWebBrowserModuleFileForTesting("vidlark-no-such-module.so");
#endif
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
