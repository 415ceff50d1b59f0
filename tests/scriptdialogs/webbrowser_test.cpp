// The browser control on the local test server: navigation events, the off-dialog place of a
// hidden browser, the window reused across pages, and the addresses it refuses.
#include <QUrl>

#include "dialog_fixture.h"
#include "script/dialogs/Controls.h"
#include "script/dialogs/WebBrowser2.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using namespace script::dialogs;

// Serves two small HTML pages, /a titled A and /b titled B, for navigation between them.
class BrowserTest : public DialogTest {
protected:
    BrowserTest() {
        server_.Route("/a", HttpReply::Text("<html><title>A</title>a</html>", "text/html"));
        server_.Route("/b", HttpReply::Text("<html><title>B</title>b</html>", "text/html"));
    }
    // Waits for the next NavigateCompleted of `name`.
    bool WaitNavigated(const std::string& name) {
        const std::string want = name + ":NavigateCompleted";
        // Polls up to 1500 times at 10 ms each, about 15 seconds. On a match it clears every
        // recorded event, including those of other controls.
        for (int i = 0; i < 1500; ++i) {
            for (const auto& e : rec_.events) {
                if (e == want) {
                    rec_.events.clear();
                    return true;
                }
            }
            QTest::qWait(10);
        }
        return false;
    }
    // Counts the server's recorded requests whose path equals `path` exactly.
    std::size_t RequestsFor(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : server_.Requests()) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }
    HttpServer server_;
};

TEST_F(BrowserTest, NavigatesReportsCompletionAndHidesOffTheDialog) {
    auto* web = Make(u"WebBrowser", u"web", QRect(20, 30, 300, 200));
    web->SetUrl(server_.Url16("/a"));
    auto* view = Show<CWebBrowser2>(web);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitNavigated("web"));
    EXPECT_EQ(web->GetUrl(), server_.Url16("/a"));
    EXPECT_GE(RequestsFor("/a"), 1u);

    // Hiding the browser leaves its widget visible but moves it off the dialog to (-100, -100),
    // sized 10 by 10. Showing it again restores the control's rectangle.
    web->SetVisible(false);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), QRect(-100, -100, 10, 10));
    web->SetVisible(true);
    EXPECT_EQ(view->geometry(), QRect(20, 30, 300, 200));

    web->SetUrl(server_.Url16("/b"));
    ASSERT_TRUE(WaitNavigated("web"));
    EXPECT_EQ(web->GetUrl(), server_.Url16("/b"));

    // An empty address goes home.
    web->SetUrl(u"");
    ASSERT_TRUE(WaitNavigated("web"));
    // An empty address is reported back as kHomePage, not as an empty string.
    EXPECT_EQ(web->GetUrl(), CWebBrowser2::kHomePage);
}

TEST_F(BrowserTest, TheBrowserWindowMovesOffTheDialogAndServesTheNextPage) {
    auto* first = Make(u"WebBrowser", u"first", QRect(10, 10, 200, 150));
    auto* other = Make(u"Label", u"other");
    auto* second = Make(u"WebBrowser", u"second", QRect(50, 60, 250, 180));
    first->SetUrl(server_.Url16("/a"));
    second->SetUrl(server_.Url16("/b"));
    Manager().ShowControl(first);
    QWidget* view = first->Window();
    ASSERT_TRUE(WaitNavigated("first"));

    // The hidden browser goes to the pool off the dialog, still visible. The label then needs a
    // second window, since the pooled one is a browser.
    Manager().HideAllControls();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), QRect(-100, -100, 10, 10));
    Manager().ShowControl(other);
    EXPECT_EQ(Manager().WindowsCreated(), 2);
    Manager().HideAllControls();

    // The second browser takes the first one's view with its own rectangle and address. No third
    // window is made, and the first control keeps its own address.
    Manager().ShowControl(second);
    EXPECT_EQ(second->Window(), view);
    EXPECT_EQ(view->geometry(), QRect(50, 60, 250, 180));
    EXPECT_EQ(Manager().WindowsCreated(), 2);
    ASSERT_TRUE(WaitNavigated("second"));
    EXPECT_EQ(second->GetUrl(), server_.Url16("/b"));
    EXPECT_EQ(first->GetUrl(), server_.Url16("/a"));
}

// Allowed addresses are http, https, file and about:blank. The table refuses javascript, data,
// ftp, an unknown scheme, about:config and an http address with no host.
TEST_F(BrowserTest, OnlyWebAddressesAndLocalFilesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1/x", true},    {"https://127.0.0.1/x", true},
        {"file:///tmp/page.html", true}, {"about:blank", true},
        {"javascript:alert(1)", false},  {"data:text/html,<b>x</b>", false},
        {"ftp://127.0.0.1/x", false},    {"vlx:open", false},
        {"about:config", false},         {"http:///nohost", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(CWebBrowser2::IsAllowedUrl(QUrl(QString::fromUtf8(url))), allowed) << url;
    }

    auto* web = Make(u"WebBrowser", u"web");
    web->SetUrl(server_.Url16("/a"));
    auto* view = Show<CWebBrowser2>(web);
    ASSERT_TRUE(WaitNavigated("web"));
    // A refused address makes Navigate return false. Through SetUrl it is still stored as the
    // control's address, though the view stays on /a.
    for (const char16_t* refused : {u"javascript:document.title='x'", u"data:text/html,x"}) {
        EXPECT_FALSE(view->Navigate(refused));
        web->SetUrl(refused);
        EXPECT_EQ(web->GetUrl(), refused);  // the address as set
    }
    // Waits 300 ms so that any navigation a refused address set off would show up as a changed
    // location, a changed title or a recorded event.
    QTest::qWait(300);
    EXPECT_EQ(view->LocationURL(), server_.Url16("/a"));
    EXPECT_EQ(view->title(), "A");
    EXPECT_TRUE(rec_.events.empty());
}

}  // namespace
}  // namespace vidlark::test
