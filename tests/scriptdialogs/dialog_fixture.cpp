#include "dialog_fixture.h"

#include <QElapsedTimer>

#include "appui/ui_app.h"
#include "script/dialogs/WebEngineSetup.h"

namespace vidlark::test {
namespace {

// The browser engine's threads run until the application object is deleted. The program
// deletes it before it exits; these tests do so after the last test, or exit would tear the
// process down under the engine's running threads.
class DeleteAppAfterTheLastTest : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};
[[maybe_unused]] const auto* const kDeleteApp =
    ::testing::AddGlobalTestEnvironment(new DeleteAppAfterTheLastTest);

}  // namespace

QApplication& DialogApp() {
    // The browser's engine wants its set-up before the application exists.
    static QApplication& app = []() -> QApplication& {
        script::dialogs::PrepareWebEngine();
        return UiApp();
    }();
    return app;
}

DialogTest::DialogTest() {
    DialogApp();
    host_.resize(500, 400);
    dlg_ = new script::dialogs::CControlDlg(&host_);
    dlg_->setGeometry(0, 0, 500, 400);
    host_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host_));
    host_.activateWindow();
}

DialogTest::~DialogTest() {
    controls_.clear();
}

script::dialogs::CWndControl* DialogTest::Make(std::u16string_view type, std::u16string name,
                                               QRect rect) {
    auto control = factory_.MakeControl(type);
    EXPECT_NE(control, nullptr);
    control->SetName(name);
    control->SetLocation(rect.x(), rect.y());
    control->SetSize(rect.width(), rect.height());
    control->AddEventHandler(&rec_);
    controls_.push_back(std::move(control));
    return controls_.back().get();
}

bool DialogTest::WaitForEvents(std::size_t count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (rec_.events.size() < count && timer.elapsed() < timeoutMs) {
        QTest::qWait(10);
    }
    return rec_.events.size() >= count;
}

}  // namespace vidlark::test
