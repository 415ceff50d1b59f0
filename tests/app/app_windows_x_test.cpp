// Every window of the program, opened as a user opens it, on a real X display of the test's own
// (Xvfb and a window manager): each control shows, has a size, lies inside its window, leaves
// room for its text and paints something on the screen. Without the display the test is skipped.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/BrowsingShell.h"
#include "app/FavoritesShell.h"
#include "app/app_commands.h"
#include "app/app_listing.h"
#include "app/app_search_fixture.h"
#include "app/looping_window_exit.h"
#include "app/frame/CommandBars.h"
#include "app/frame/CustomizeSheet.h"
#include "app/frame/DownloadNotices.h"
#include "app/frame/DownloadPopup.h"
#include "app/frame/frame_commands.h"
#include "app/frame_fixture.h"
#include "app/options/OptionPages.h"
#include "app/qt_message_box.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/SplashScreenEx.h"
#include "app/ui/shell_hooks.h"
#include "app/ui/tips.h"
#include "app/window_inspection.h"
#include "app/x_desktop.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/DlgOrgTree.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/list/PLListCtrl.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/VideoCommands.h"
#include "download/queue/FormDownloading.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/ui/DlgNotice.h"
#include "script/dialogs/ControlDlg.h"
#include "script/dialogs/ControlManager.h"
#include "script/dialogs/ControlWnd.h"
#include "script/dialogs/DlgDummy.h"
#include "script/dialogs/WndControl.h"
#include "support/hang_watch.h"
#include "script/dialogs/TreeWnd.h"

namespace vidlark::test {
namespace {

using frame::CDownloadPopup;
using options::COptionsSheet;
using ui::CSplashScreenEx;

// One way a window looks: made ready by `prepare` (a page chosen), checked with `rules`.
struct Face {
    std::string name;
    std::function<void(QWidget*)> prepare;
    std::function<Inspection(QWidget*)> rules;
};

// One window: how the user opens it, how the test finds it once it shows, its faces and how
// the user closes it.
struct WindowCase {
    std::string name;
    std::function<void()> open;
    std::function<QWidget*()> find;
    std::vector<Face> faces;
    std::function<void(QWidget*)> close;
};

template <class W>
std::function<QWidget*()> Modal() {
    return []() -> QWidget* { return dynamic_cast<W*>(QApplication::activeModalWidget()); };
}

template <class W>
std::function<QWidget*()> TopLevel() {
    return []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<W*>(w); found && found->isVisible())
                return found;
        return nullptr;
    };
}

void Reject(QWidget* w) {
    static_cast<QDialog*>(w)->reject();
}

// A script window shows the controls of one page; the windows of the others wait hidden in
// its pool.
Inspection ScriptPageRules(QWidget* w) {
    auto* dlg = static_cast<script::dialogs::CDlgDummy*>(w);
    script::dialogs::CControlDlg* page = dlg->ControlWnd()->ControlDlg();
    std::set<const QWidget*> shown;
    for (const script::dialogs::CWndControl* c : page->Manager().ShownControls())
        shown.insert(c->Window());
    Inspection rules;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!shown.count(child))
            rules.hidden.push_back(child);
    return rules;
}

// Clicks the button of `w` that reads `text` (its mnemonic aside), as the user does.
void ClickButton(QWidget* w, const QString& text) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (b->text().remove('&') == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    Reject(w);
}

Face Plain(std::string name = "as it opens") {
    return {std::move(name), [](QWidget*) {}, [](QWidget*) { return Inspection{}; }};
}

// The first widget of class `W` inside `root` (the program's classes carry no meta-object).
template <class W>
W* Inside(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<W*>(w))
            return found;
    return nullptr;
}

// Selects the item with `text` in `tree`, as a click on it does.
void ClickTreeItem(QTreeWidget* tree, const QString& text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty()) << text.toStdString();
    tree->setCurrentItem(items.front());
}

// Saves the screen as <name>.png in the folder that VIDLARK_TEST_SCREENSHOTS names.
void Screenshot(const std::string& name) {
    const char* folder = std::getenv("VIDLARK_TEST_SCREENSHOTS");
    if (!folder)
        return;
    std::string file;
    for (char c : name)
        file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    qGuiApp->primaryScreen()->grabWindow(0).save(
        QString::fromStdString(std::string(folder) + "/" + file + ".png"));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "\n  " + line;
    return out;
}

// Checks one face until all is well or the time is up; what was wrong at the end.
void InspectFace(QWidget* window, const std::string& name, const Face& face) {
    SCOPED_TRACE(name);
    face.prepare(window);
    std::vector<std::string> faults;
    PumpFor(
        [&] {
            faults = InspectWindow(window, face.rules(window));
            return faults.empty();
        },
        10);
    Screenshot(name);
    EXPECT_TRUE(faults.empty()) << name << ":" << Joined(faults);
}

std::string Name(const QWidget* w) {
    std::string name =
        std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
    if (auto* box = qobject_cast<const QMessageBox*>(w))
        name += ": " + box->text().toStdString();
    return name;
}

// Closes a window that the test did not expect: Escape, or else its last button.
void Dismiss(QWidget* w) {
    Reject(w);
    if (w->isVisible()) {
        const auto buttons = w->findChildren<QPushButton*>();
        if (!buttons.isEmpty())
            buttons.back()->click();
    }
}

// Opens the window, checks each face while it shows and closes it. A window that never shows
// fails, as does any other modal window that shows instead or after it; such a window is
// closed after a while so that the test goes on.
void ShowAndInspect(const WindowCase& c) {
    SCOPED_TRACE(c.name);
    using Clock = std::chrono::steady_clock;
    bool busy = false;
    bool inspected = false;
    bool opened = false;  // the command that opens the window has returned
    std::vector<std::string> others;
    auto waitSince = Clock::now();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (busy)
            return;
        QWidget* window = inspected ? nullptr : c.find();
        if (window && window->isVisible()) {
            busy = true;
            for (const Face& face : c.faces)
                InspectFace(window, c.name + ": " + face.name, face);
            c.close(window);
            busy = false;
            inspected = true;
            waitSince = Clock::now();
            return;
        }
        QWidget* other = QApplication::activeModalWidget();
        if (!opened && other && other->isVisible() &&
            Clock::now() - waitSince > std::chrono::seconds(inspected ? 5 : 30)) {
            others.push_back(Name(other));
            Dismiss(other);
            waitSince = Clock::now();
        }
    });
    poll.start();
    c.open();
    opened = true;
    EXPECT_TRUE(PumpFor([&] { return inspected; }, 30)) << c.name << " did not show";
    poll.stop();
    EXPECT_TRUE(others.empty()) << "other windows showed:" << Joined(others);
}

class AppWindowsXTest : public AppShellFrameTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppShellFrameTest::SetUp();
        splashTime = 0;
        std::filesystem::copy_file(BinDir() / ui::kTipsFileName, program / ui::kTipsFileName,
                                   std::filesystem::copy_options::overwrite_existing);
        // The site script of the documentation's example: its listing asks in its own window.
        const std::filesystem::path examples = VIDLARK_EXAMPLES_DIR;
        std::ifstream in(examples / "dialog-example.lua", std::ios::binary);
        const std::string example((std::istreambuf_iterator<char>(in)), {});
        SiteCatalog catalog = ShippedCatalog(30);
        // The queue asks it for a video's player address; it has none, so a queued video
        // fails in its row.
        catalog.sites[0].run =
            ScrambledRun("DialogFile = [[" + (examples / "dialog-example.xml").string() + "]]\n" +
                         example + "\nfunction GetVideoUrl(url) return L'' end\n");
        WriteTemplates(program, catalog);
        settings->WriteInt(u"Settings", u"PlaySound", 0);
        previous_ = SetMessageBoxService(&messageBoxes_);
    }
    void TearDown() override {
        if (XDesktop::Missing().empty())
            SetMessageBoxService(previous_);
        AppShellFrameTest::TearDown();
    }

    // The program as a user starts it: the splash, the real media engine, real message boxes.
    std::unique_ptr<CKestoClientApp> StartOnTheDisplay() {
        flashkit::MediaEngine::SetDefaultOptions({{"ao", "null"}});
        AppEnvironment env = Env();
        env.flash = FlashApi{};
        env.catalogs.messages = &messageBoxes_;
        env.hooks = &shellHooks_;
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        if (!app->InitInstance())
            return nullptr;
        return app;
    }

    // The splash stands still until the test lets its time run.
    static inline std::atomic<std::int64_t> splashTime{0};
    QtMessageBoxService messageBoxes_;
    IMessageBoxService* previous_ = nullptr;
    ui::ShellStartupHooks shellHooks_{program, [] { return splashTime.load(); }};
};

TEST_F(AppWindowsXTest, EveryWindowShowsEachOfItsControls) {
    auto app = StartOnTheDisplay();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->mainFrame();
    ASSERT_TRUE(
        PumpFor([&] { return frame->isVisible() && frame->windowHandle()->isExposed(); }, 20));
    // The window manager has framed the main window.
    ASSERT_TRUE(PumpFor([&] { return frame->frameGeometry() != frame->geometry(); }, 20))
        << "no window manager";
    BrowsingShell* browsing = frame->browsing();
    ASSERT_TRUE(PumpFor([&] { return browsing->explorerPane() != nullptr; }, 20));
    CExplorerPane* pane = browsing->explorerPane();
    CThumbView* videos = browsing->thumbView();
    QTabWidget* tabs = browsing->childView()->tabs();
    CFavoritesView* favorites = frame->favorites()->view();
    const auto selectFirstVideo = [&] {
        tabs->setCurrentWidget(videos);
        for (int row = 0; row < videos->list().GetItemCount(); ++row)
            videos->list().SetSelected(row, row == 0);
    };

    std::vector<Face> optionPages;
    for (int page = 0; page < 8; ++page) {
        optionPages.push_back(
            {"page " + std::to_string(page),
             [page](QWidget* w) {
                 auto* sheet = static_cast<COptionsSheet*>(w);
                 ClickTreeItem(sheet->navigator(), sheet->GetPage(page)->caption());
             },
             [page](QWidget* w) {
                 Inspection rules;
                 // "Show Tip Of The Day at startup" and "Do not cache thumbnails" are hidden.
                 if (page == options::kGeneralPage) {
                     auto* general = static_cast<COptionsSheet*>(w)->GetPage(page);
                     rules.hidden = {general->Control(1017), general->Control(1013)};
                 }
                 return rules;
             }});
    }
    std::vector<Face> customizePages;
    for (int page = 0; page < 4; ++page) {
        customizePages.push_back(
            {"page " + std::to_string(page),
             [page](QWidget* w) {
                 w->findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(page);
             },
             [](QWidget*) { return Inspection{}; }});
    }
    std::vector<Face> childTabs;
    CSearchView* search = frame->searchView();
    for (int tab = 0; tab < 5; ++tab) {
        childTabs.push_back({"tab " + std::to_string(tab),
                             [tabs, tab](QWidget*) { tabs->setCurrentIndex(tab); },
                             [search](QWidget*) {
                                 Inspection rules;
                                 // The wait window shows only while a search runs.
                                 rules.hidden = {search->waitWindow()};
                                 return rules;
                             }});
    }

    const std::vector<WindowCase> windows = {
        {"splash",
         [] {},
         TopLevel<CSplashScreenEx>(),
         {Plain()},
         [](QWidget*) {
             // Its time runs out: it goes, as it does two seconds into a real start.
             splashTime = 1'000'000;
             EXPECT_TRUE(PumpFor([] { return !TopLevel<CSplashScreenEx>()(); }, 20));
         }},
        {"script window of the example",
         [&] {
             tabs->setCurrentWidget(videos);
             auto* listing = pane->FindTreeItem(pane->tree()->topLevelItem(0), 1, 0);
             ASSERT_NE(listing, nullptr);
             pane->tree()->setCurrentItem(listing);
             emit pane->tree()->itemDoubleClicked(listing, 0);
         },
         Modal<script::dialogs::CDlgDummy>(),
         {{"page Search", [](QWidget*) {}, ScriptPageRules},
          {"page Advanced",
           [](QWidget* w) {
               ClickTreeItem(Inside<script::dialogs::CTreeWnd>(w)->Tree(),
                             QStringLiteral("Advanced"));
           },
           ScriptPageRules}},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        {"organize dialog",
         [&] {
             // Enabled once the pane's listing worker has ended.
             ASSERT_TRUE(PumpFor([&] { return pane->organizeAction()->isEnabled(); }, 20));
             pane->organizeAction()->trigger();
         },
         Modal<CDlgOrgTree>(),
         {Plain()},
         Reject},
        {"options sheet", [&] { frame->menuCommand(frame::ID_OPTIONS)->trigger(); },
         Modal<COptionsSheet>(), optionPages, Reject},
        {"about box",
         [&] { frame->menuCommand(ID_APP_ABOUT)->trigger(); },
         Modal<ui::CAboutDlg>(),
         {Plain()},
         Reject},
        {"tip of the day",
         [&] { frame->menuCommand(ID_TIP_OF_THE_DAY)->trigger(); },
         Modal<ui::CXTTipOfTheDay>(),
         {Plain()},
         Reject},
        {"customize sheet", [&] { frame->commandBars().customizeEntry()->trigger(); },
         Modal<frame::CustomizeSheet>(), customizePages, Reject},
        {"favorites notice",
         [&] {
             ASSERT_TRUE(PumpFor([&] { return videos->list().GetItemCount() > 0; }, 20));
             selectFirstVideo();
             videos->command(videos::ID_ADD_FAVORITES)->trigger();
         },
         Modal<ui::CDlgNotice>(),
         {Plain()},
         [](QWidget* w) {
             ClickButton(w, QStringLiteral("Don't notify me again."));
             ClickButton(w, QStringLiteral("OK"));
         }},
        {"message box",
         [&] {
             selectFirstVideo();
             videos->command(videos::ID_ADD_FAVORITES)->trigger();
         },
         Modal<QMessageBox>(),
         {Plain()},
         Reject},
        {"download notice",
         [&] {
             selectFirstVideo();
             videos->command(videos::ID_DOWNLOAD)->trigger();
         },
         Modal<ui::CDlgNotice>(),
         {Plain()},
         [](QWidget* w) { ClickButton(w, QStringLiteral("OK")); }},
        {"question",
         [&] {
             tabs->setCurrentWidget(favorites);
             ASSERT_GT(favorites->list().GetItemCount(), 0);
             favorites->list().SetSelected(0, true);
             favorites->command(videos::ID_DELETE)->trigger();
         },
         Modal<QDialog>(),
         {Plain()},
         [](QWidget* w) { ClickButton(w, QStringLiteral("No")); }},
        {"quit question",
         [&] {
             QueueOneVideo(*app);
             frame->menuCommand(frame::ID_APP_EXIT)->trigger();
         },
         Modal<ui::CDlgNotice>(),
         {Plain()},
         [](QWidget* w) { ClickButton(w, QStringLiteral("No")); }},
        {"main window", [] {}, [frame]() -> QWidget* { return frame; }, childTabs, [](QWidget*) {}},
        {"download popup",
         [&] {
             // It stays while the test looks at it, however busy the machine.
             frame->notices()->SetPopupTimes({500, 600'000, 500});
             Completed(*app,
                       AddDownloaded(*app, u"A finished video", u"/videos/A finished video.flv"));
         },
         TopLevel<CDownloadPopup>(),
         {Plain()},
         [](QWidget* w) { static_cast<CDownloadPopup*>(w)->ClosePopup(); }},
    };
    for (const WindowCase& window : windows)
        ShowAndInspect(window);
    app->ExitInstance();
}

// The fixture site, whose listing opens a script window with a handler that never returns, on
// the test's display with its window manager.
class AppExitXTest : public AppSearchTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppSearchTest::SetUp();
    }
    void TearDown() override {
        unsetenv("VIDLARK_FIXTURE_BASE");
        AppSearchTest::TearDown();
    }
};

// What the window manager sends a window whose close button was clicked.
void AskToClose(const QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window.winId());
    request.type = atom("WM_PROTOCOLS");
    request.data.data32[0] = atom("WM_DELETE_WINDOW");
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, request.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
}

// A script window is modal, and the toolkit drops the window manager's close of the windows it
// blocks; the main window's close button still ends the program while the script window's
// handler loops: the exit stops the handler and the script, at once and silently.
TEST_F(AppExitXTest, TheMainWindowsCloseButtonEndsTheProgramWhileAScriptWindowsHandlerLoops) {
    const int listing =
        AddListingBelowMore(program / "Kestos.qzd", "loopingwindow", "''loopingwindow''");
    HangWatch watch(std::chrono::seconds(240), "a script window's handler held the exit");
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    ASSERT_TRUE(
        PumpFor([&] { return frame->isVisible() && frame->windowHandle()->isExposed(); }, 20));
    const auto took = ExitWhileAScriptWindowLoops(
        app, listing, [&] { return server.RequestCount("/looping/youtube/window"); },
        [&](QWidget&) { AskToClose(*frame); });
    ASSERT_TRUE(took) << "the exit was held";
    EXPECT_LT(*took, std::chrono::seconds(2));
    EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vidlark::test::XDesktop(false));
    return RUN_ALL_TESTS();
}
