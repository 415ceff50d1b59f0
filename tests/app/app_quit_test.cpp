// Quitting while a site script waits for a server that drips its answer, or loops for ever, also
// with downloads running and their question answered Yes: the program ends at once, and the
// failure that its own abort causes is shown to nobody. The program's real
// message boxes are used; a dialog that shows is noted and closed, so a run with the fault
// fails instead of waiting for a click.
#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PlayerShell.h"
#include "app/app_listing.h"
#include "app/app_search_fixture.h"
#include "app/looping_window_exit.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/frame_commands.h"
#include "app/qt_message_box.h"
#include "browse/player/VideoInfoWorker.h"
#include "browse/player/ViewPlayer.h"
#include "browse/player/WorkerAnswer.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "common/utf.h"
#include "platform/db/CppSQDove3.h"
#include "script/dialogs/DlgDummy.h"
#include "script/guard/abort_hook.h"
#include "support/hang_watch.h"
#include "support/test_bytes.h"

namespace vidlark::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Notes the text of every dialog but script windows that shows on the user-interface thread, and
// closes it. The question about running downloads, when it is expected, is answered Yes instead.
class DialogWatch : public QObject {
public:
    explicit DialogWatch(bool answerQuitQuestion) : answerQuitQuestion_(answerQuitQuestion) {
        qApp->installEventFilter(this);
    }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;
    int questions = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // A script window is what the test itself opened.
        if (event->type() != QEvent::Show || !dialog ||
            dynamic_cast<script::dialogs::CDlgDummy*>(dialog))
            return false;
        auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("button6"));
        if (answerQuitQuestion_ && yes && questions == 0 && IsQuitQuestion(*dialog)) {
            ++questions;
            QTimer::singleShot(0, yes, &QPushButton::click);
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        shown << (box ? box->text() : dialog->windowTitle());
        QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        return false;
    }

private:
    static bool IsQuitQuestion(const QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Some downloads are in progress.")))
                return true;
        return false;
    }
    const bool answerQuitQuestion_;
};

// An answer that trickles in a byte every 200 ms: the script waits for it for minutes.
HttpReply Drip() {
    return HttpReply::Text(std::string(4000, 'x')).Pieces(1, std::chrono::milliseconds(200));
}

class AppQuitBusyTest : public AppSearchTest {
protected:
    void SetUp() override {
        AppSearchTest::SetUp();
        for (const char* path : {"/list/*", "/drip/*", "/page/*"})
            server.Route(path, Drip());
        previous_ = SetMessageBoxService(&realBoxes_);
    }
    void TearDown() override {
        SetMessageBoxService(previous_);
        unsetenv("VIDLARK_FIXTURE_BASE");
        AppSearchTest::TearDown();
    }

    std::unique_ptr<CKestoClientApp> StartWithRealBoxes() {
        AppEnvironment env = Env();
        env.catalogs.messages = &realBoxes_;
        return Start(std::move(env));
    }
    // Ctrl+Q in the main window, then the program's end as main() runs it; how long both took.
    static Clock::duration Quit(std::unique_ptr<CKestoClientApp>& app) {
        CMainFrame* frame = app->mainFrame();
        QAction* exit = frame->menuCommand(frame::ID_APP_EXIT);
        EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        const auto start = Clock::now();
        QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(frame->isVisible());
        app->ExitInstance();
        app.reset();
        return Clock::now() - start;
    }

    QtMessageBoxService realBoxes_;
    IMessageBoxService* previous_ = nullptr;
};

TEST_F(AppQuitBusyTest, QuittingWhileAScriptWaitsForTheServerEndsAtOnceAndShowsNothing) {
    struct Case {
        const char* name;
        const char* served;  // where the script's request goes
        std::function<void(CKestoClientApp&)> begin;
        bool downloads = false;  // downloads run: the quit question comes first, answered Yes
    };
    // A video whose page the fixture site's script fetches to find its player.
    const auto dripping = [this](CKestoClientApp& app, const char* page) {
        videos::VideoHandOff video;
        video.title = u"dripping";
        video.pageUrl = Utf8ToUtf16(server.Url(page));
        video.siteKey = 1;
        video.siteName = u"YouTube";
        video.script = &app.m_sites.at(1)->script;
        video.relate = 1;
        return video;
    };
    const Case cases[] = {
        {"listing", "/list/", [](CKestoClientApp& app) { ASSERT_TRUE(OpenRemoteListing(app)); }},
        {"search page", "/drip/",
         [](CKestoClientApp& app) {
             CSearchView* view = app.mainFrame()->searchView();
             ASSERT_NE(view, nullptr);
             TypeAndEnter(view->searchBox(), QStringLiteral("cats remote=/drip/search"));
         }},
        {"player address", "/page/",
         [&](CKestoClientApp& app) {
             app.mainFrame()->player()->player()->Play(dripping(app, "/page/play"));
         }},
        {"download's player address", "/page/",
         [&](CKestoClientApp& app) {
             ASSERT_EQ(app.mainFrame()->downloading()->AddToQueue(dripping(app, "/page/queued")),
                       1);
         },
         true},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            DialogWatch dialogs(c.downloads);
            auto app = StartWithRealBoxes();
            const std::size_t before = server.RequestCount(c.served);
            c.begin(*app);
            ASSERT_TRUE(PumpFor([&] { return server.RequestCount(c.served) > before; }, 20));
            // The script now waits for the server; it would for minutes.
            EXPECT_LT(Quit(app), 2s);
            EXPECT_EQ(player::RunningDetachedRequests(), 0);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
            EXPECT_EQ(dialogs.questions, c.downloads ? 1 : 0);
        }
    }
}

// A site script that never returns and calls nothing: Ctrl+Q ends the program at once all the
// same, silently, and the next start shows its window.
class AppQuitLoopingTest : public AppQuitBusyTest {
protected:
    std::size_t Loops(const std::string& tag) const {
        return server.RequestCount("/looping/youtube/" + tag);
    }
    // The listing `ext` added below "More" of the catalog the program ships; its tree id.
    int AddListing(const char* guid, const char* ext) {
        return AddListingBelowMore(program / "Kestos.qzd", guid, ext);
    }
    // A video of the fixture site whose page is `page`.
    static videos::VideoHandOff Video(CKestoClientApp& app, const std::u16string& page) {
        videos::VideoHandOff v;
        v.title = u"looping";
        v.pageUrl = page;
        v.siteKey = 1;
        v.siteName = u"YouTube";
        v.script = &app.m_sites.at(1)->script;
        v.relate = 1;
        return v;
    }
    std::u16string Page(const std::string& id) const {
        return Utf8ToUtf16(server.Url("/watch/youtube/" + id));
    }
    // Asks for the details of the movie `id`, as the player does for the video its movie moved
    // on to.
    bool AskForDetails(CKestoClientApp& app, const std::string& id) const {
        auto request = std::make_unique<player::VideoInfoRequest>();
        const std::vector<char>& script = app.m_sites.at(1)->script;
        request->script.assign(script.begin(), script.end());
        request->scriptLength = static_cast<std::int32_t>(script.size());
        request->mediaUrl = Utf8ToUtf16(server.Url("/media/youtube/" + id + ".flv"));
        request->infoUrl = Utf8ToUtf16(server.Url("/info/youtube/" + id));
        request->owner = app.mainFrame()->player()->player();
        script::HostContext context;
        context.programDir = app.m_programFolder;
        return player::StartVideoInfoRequest(std::move(request), context);
    }
    // The next start shows its main window and ends.
    void ExpectANewStartShowsItsWindow() {
        auto again = StartWithRealBoxes();
        ASSERT_NE(again->mainFrame(), nullptr);
        EXPECT_TRUE(PumpFor([&] { return again->mainFrame()->isVisible(); }, 20));
        again->ExitInstance();
    }
};

TEST_F(AppQuitLoopingTest, QuittingWhileAScriptLoopsEndsAtOnceAndShowsNothing) {
    const int looping = AddListing("looping", "''loop''");
    struct Case {
        const char* name;
        const char* tag;  // where the script says it loops
        std::function<void(CKestoClientApp&)> begin;
        bool downloads = false;
    };
    const Case cases[] = {
        {"listing", "listing",
         [&](CKestoClientApp& app) { ASSERT_TRUE(DoubleClickListing(app, looping)); }},
        {"search page", "search",
         [](CKestoClientApp& app) {
             TypeAndEnter(app.mainFrame()->searchView()->searchBox(),
                          QStringLiteral("cats loop=forever"));
         }},
        {"player address", "page",
         [&](CKestoClientApp& app) {
             app.mainFrame()->player()->player()->Play(Video(app, Page("looppage-1")));
         }},
        {"download's player address", "page",
         [&](CKestoClientApp& app) {
             ASSERT_EQ(app.mainFrame()->downloading()->AddToQueue(Video(app, Page("looppage-2"))),
                       1);
         },
         true},
        {"details", "details",
         [&](CKestoClientApp& app) { ASSERT_TRUE(AskForDetails(app, "loopdetails-1")); }},
    };
    HangWatch watch(std::chrono::seconds(240), "a script that loops held the program's end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWatch dialogs(c.downloads);
        auto app = StartWithRealBoxes();
        const std::size_t before = Loops(c.tag);
        c.begin(*app);
        ASSERT_TRUE(PumpFor([&] { return Loops(c.tag) > before; }, 20));
        // The script now loops, and would for ever.
        EXPECT_LT(Quit(app), 2s);
        EXPECT_EQ(player::RunningDetachedRequests(), 0);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
        EXPECT_EQ(dialogs.questions, c.downloads ? 1 : 0);
        ExpectANewStartShowsItsWindow();
    }
}

// The script window's handler runs on the user-interface thread: while it loops, closing the
// window stops it, the window ends as closed (2), and the listing's script goes on.
TEST_F(AppQuitLoopingTest, ClosingAScriptWindowWhoseHandlerLoopsStopsTheHandler) {
    const int listing = AddListing("loopingwindow", "''loopingwindow''");
    HangWatch watch(std::chrono::seconds(120), "a script window's handler held the program");
    auto app = StartWithRealBoxes();
    const std::size_t before = Loops("window");
    // As the user does once the window stops answering: its close box.
    int closes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* window = dynamic_cast<script::dialogs::CDlgDummy*>(QApplication::activeModalWidget());
        if (window && Loops("window") > before && window->ControlWnd() &&
            window->ControlWnd()->HandlerRunning()) {
            ++closes;
            window->close();
        }
    });
    closer.start(20);
    ASSERT_TRUE(DoubleClickListing(*app, listing));
    CThumbView* view = app->mainFrame()->browsing()->thumbView();
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 1; }, 30));
    closer.stop();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(view->list().GetCellText(0, 1), u"YouTube window closed with 2");
    EXPECT_LT(Quit(app), 2s);
    ExpectANewStartShowsItsWindow();
}

// A script window is modal, but the program's exit is not held by it: while its handler loops,
// Ctrl+Q pressed in the script window or in the main window stops the handler and the script
// (the abort of the exit) and the program ends at once, silently; the next start shows.
TEST_F(AppQuitLoopingTest, CtrlQWhileAScriptWindowsHandlerLoopsEndsTheProgramAtOnce) {
    const int listing = AddListing("loopingwindow", "''loopingwindow''");
    HangWatch watch(std::chrono::seconds(240), "a script window's handler held the exit");
    for (const bool inScriptWindow : {true, false}) {
        SCOPED_TRACE(inScriptWindow ? "in the script window" : "in the main window");
        DialogWatch dialogs(false);
        auto app = StartWithRealBoxes();
        CMainFrame* frame = app->mainFrame();
        const auto took = ExitWhileAScriptWindowLoops(
            app, listing, [&] { return Loops("window"); },
            [&](QWidget& window) {
                QWidget* target = inScriptWindow ? window.focusWidget() : frame;
                QTest::keyClick(target ? target : &window, Qt::Key_Q, Qt::ControlModifier);
            });
        ASSERT_TRUE(took) << "the exit was held";
        EXPECT_LT(*took, 2s);
        EXPECT_EQ(player::RunningDetachedRequests(), 0);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
        ExpectANewStartShowsItsWindow();
    }
}

// A script run on the user-interface thread (a movie's media or details address) that never
// returns: it ends after about a second of CPU time as a failed call, silently, the window
// answers again and Ctrl+Q ends the program at once.
TEST_F(AppQuitLoopingTest, AScriptThatLoopsOnTheUserInterfaceThreadEndsAsAFailedCall) {
    server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
    const auto video = [this](CKestoClientApp& app, const std::string& id) {
        videos::VideoHandOff v;
        v.title = u"looping";
        v.pageUrl = Utf8ToUtf16(server.Url("/watch/youtube/" + id));
        v.siteKey = 1;
        v.siteName = u"YouTube";
        v.script = &app.m_sites.at(1)->script;
        v.relate = 1;
        return v;
    };
    struct Case {
        const char* name;
        const char* tag;  // where the script says it loops
        const char* id;   // of the video, the round's number added
        bool queued;      // downloaded instead of played
        // True once the operation has ended as a failed call; pumped until then.
        std::function<bool(CKestoClientApp&, const std::string& id)> failed;
    };
    const auto url = [this](const std::string& path) { return Utf8ToUtf16(server.Url(path)); };
    const Case cases[] = {
        {"player's media address", "media", "loopmedia-p", false,
         [&](CKestoClientApp& app, const std::string& id) {
             // The movie's own address gave the details address; its media gave nothing.
             const player::CViewPlayer* p = app.mainFrame()->player()->player();
             return p->currentMediaUrl().empty() && p->infoUrl() == url("/info/youtube/" + id);
         }},
        {"player's details address", "info", "loopinfo-p", false,
         [&](CKestoClientApp& app, const std::string& id) {
             // The movie's own address gave nothing; the media asked for next still works.
             const player::CViewPlayer* p = app.mainFrame()->player()->player();
             return p->infoUrl().empty() &&
                    p->currentMediaUrl() == url("/media/youtube/" + id + ".flv");
         }},
        {"download's media address", "media", "loopmedia-q", true,
         [](CKestoClientApp& app, const std::string&) {
             download::CFormDownloading* queue = app.mainFrame()->downloading();
             queue->OnTimer();
             return queue->list()->CellText(queue->EntryCount() - 1, 1) ==
                    QStringLiteral("Get flv URL failed.");
         }},
    };
    HangWatch watch(std::chrono::seconds(240),
                    "a script that loops on the user-interface thread held the program");
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            DialogWatch dialogs(false);
            AppEnvironment env = Env();
            env.catalogs.messages = &realBoxes_;
            env.flash = FlashApi{};  // the real kit: the player movie asks for its resources
            auto app = Start(std::move(env));
            const std::size_t before = Loops(c.tag);
            const std::string id = c.id + std::to_string(round);
            if (c.queued) {
                download::CFormDownloading* queue = app->mainFrame()->downloading();
                queue->StopTimer();  // the test drives the clock
                ASSERT_EQ(queue->AddToQueue(video(*app, id)), 1);
            } else {
                app->mainFrame()->player()->player()->Play(video(*app, id));
            }
            // The script loops inside this pump; it returns once the loop has been cut.
            ASSERT_TRUE(PumpFor([&] { return Loops(c.tag) > before; }, 60));
            ASSERT_TRUE(PumpFor([&] { return c.failed(*app, id); }, 60));
            // The window answers: a timer of the event loop fires.
            bool fired = false;
            QTimer::singleShot(0, [&fired] { fired = true; });
            EXPECT_TRUE(PumpFor([&] { return fired; }, 20));
            EXPECT_LT(Quit(app), 2s);
            EXPECT_EQ(player::RunningDetachedRequests(), 0);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
        }
    }
}

// The player's scripts are told to stop as soon as the main window's close is accepted, not
// only once the program's end waits for them: a looping one ends while the event loop still runs.
TEST_F(AppQuitLoopingTest, AnAcceptedCloseStopsThePlayersScriptsAtOnce) {
    const struct {
        const char* name;
        std::function<void(CMainFrame&)> close;
    } cases[] = {
        {"Ctrl+Q",
         [](CMainFrame& frame) {
             frame.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
             QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
         }},
        {"close button", [](CMainFrame& frame) { EXPECT_TRUE(frame.close()); }},
    };
    HangWatch watch(std::chrono::seconds(240), "a script that loops held the program's end");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWatch dialogs(false);
        auto app = StartWithRealBoxes();
        videos::VideoHandOff v;
        v.title = u"looping";
        v.pageUrl = Utf8ToUtf16(server.Url("/watch/youtube/looppage-c" + std::to_string(round++)));
        v.siteKey = 1;
        v.siteName = u"YouTube";
        v.script = &app->m_sites.at(1)->script;
        v.relate = 1;
        const std::size_t before = Loops("page");
        app->mainFrame()->player()->player()->Play(v);
        ASSERT_TRUE(PumpFor([&] { return Loops("page") > before; }, 20));
        ASSERT_EQ(player::RunningDetachedRequests(), 1);
        c.close(*app->mainFrame());
        EXPECT_FALSE(app->mainFrame()->isVisible());
        EXPECT_TRUE(player::DetachedRequestsAborted());
        EXPECT_TRUE(PumpFor([] { return player::RunningDetachedRequests() == 0; }, 20))
            << "the script still loops after the close";
        app->ExitInstance();
        app.reset();
        EXPECT_FALSE(player::DetachedRequestsAborted()) << "a new start's requests run";
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
    }
}

// Playing another video while the player's address script of the one before still loops stops
// that script; a video played again after another gets its address, though the stop of its
// first request was asked for.
TEST_F(AppQuitLoopingTest, PlayingAnotherVideoStopsTheAddressScriptOfTheOneBefore) {
    const std::string slowPlayer = server.Url("/player/youtube.swf?file=slow");
    HttpReply slow = HttpReply::Text("<embed src=\"" + slowPlayer + "\">", "text/html");
    slow.delay = std::chrono::milliseconds(1500);
    server.Route("/page/slow", slow);
    HangWatch watch(std::chrono::seconds(240), "a replaced address script held the program");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    player::CViewPlayer* player = app->mainFrame()->player()->player();
    const auto play = [&](const std::string& path) {
        videos::VideoHandOff v;
        v.title = u"video";
        v.pageUrl = Utf8ToUtf16(server.Url(path));
        v.siteKey = 1;
        v.siteName = u"YouTube";
        v.script = &app->m_sites.at(1)->script;
        v.relate = 1;
        player->Play(v);
    };
    const int before = player::RunningDetachedRequests();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string n = std::to_string(round);
        const std::size_t loops = Loops("page");
        play("/watch/youtube/looppage-s" + n);
        ASSERT_TRUE(PumpFor([&] { return Loops("page") > loops; }, 20));
        // A: its page comes slowly; the looping script before it ends.
        const std::size_t asked = server.RequestCount("/page/slow");
        play("/page/slow");
        EXPECT_TRUE(PumpFor([&] { return player::RunningDetachedRequests() == before + 1; }, 20))
            << player::RunningDetachedRequests() - before << " requests still run";
        ASSERT_TRUE(PumpFor([&] { return server.RequestCount("/page/slow") > asked; }, 20));
        // B, then A again: A plays.
        play("/watch/youtube/other-" + n);
        EXPECT_TRUE(PumpFor(
            [&] {
                return player->playerUrl() ==
                       Utf8ToUtf16(server.Url("/player/youtube.swf?file=" +
                                              server.Url("/media/youtube/other-" + n + ".flv")));
            },
            20));
        play("/page/slow");
        EXPECT_TRUE(PumpFor([&] { return player->playerUrl() == Utf8ToUtf16(slowPlayer); }, 20))
            << Utf16ToUtf8(player->playerUrl());
        EXPECT_TRUE(PumpFor([&] { return player::RunningDetachedRequests() == before; }, 20));
    }
    EXPECT_LT(Quit(app), 2s);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
}

// The CPU time the calling thread, and the whole process, have used.
std::chrono::nanoseconds CpuTime(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The CPU time the program's other threads use while this one, pumping its events, uses
// `own` of its own. A thread that loops gets about as much as this one, however busy the
// machine is; an idle program's other threads next to nothing.
std::chrono::nanoseconds OthersCpuWhileThisThreadUses(std::chrono::nanoseconds own) {
    const auto process = CpuTime(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = CpuTime(CLOCK_THREAD_CPUTIME_ID);
    while (CpuTime(CLOCK_THREAD_CPUTIME_ID) - start < own)
        QCoreApplication::processEvents();
    const auto used = CpuTime(CLOCK_THREAD_CPUTIME_ID) - start;
    return CpuTime(CLOCK_PROCESS_CPUTIME_ID) - process - used;
}

// Site scripts on worker threads whose budget of CPU time the test lowers, so that a script
// that never returns ends within a fraction of a second of CPU instead of 20 s.
class AppRunawayScriptTest : public AppQuitLoopingTest {
protected:
    static constexpr auto kBudget = std::chrono::milliseconds(400);
    void SetUp() override {
        AppQuitLoopingTest::SetUp();
        setenv("VIDLARK_WORKER_SCRIPT_CPU_MS", std::to_string(kBudget.count()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VIDLARK_WORKER_SCRIPT_CPU_MS");
        AppQuitLoopingTest::TearDown();
    }
    // Nothing of the program works on: its other threads stay (almost) idle.
    static void ExpectTheProgramIdles() {
        const auto others = OthersCpuWhileThisThreadUses(std::chrono::milliseconds(300));
        EXPECT_LT(others, std::chrono::milliseconds(100))
            << std::chrono::duration_cast<std::chrono::milliseconds>(others).count()
            << " ms of CPU in other threads";
    }
    static bool ShowsTooLong(const QString& text) {
        return text.contains(QString::fromLatin1(lua::kOverBudgetText));
    }
};

// A listing whose script never returns (plain, around pcall, over long texts) ends once its
// budget is used, as a failed listing: its error shows, its item and commands are idle again,
// the program's CPU falls back, and it can be asked for again by double-click, Retrieve and
// F5, each time ending the same way.
TEST_F(AppRunawayScriptTest, AListingWhoseScriptLoopsEndsAsAFailedListingAndCanBeAskedAgain) {
    const struct Kind {
        const char* name;
        int id;
    } kinds[] = {
        {"plain", AddListing("loopplain", "''loop''")},
        {"pcall", AddListing("looppcall", "''loop'',''pcall''")},
        {"strings", AddListing("loopstrings", "''loop'',''strings''")},
    };
    HangWatch watch(std::chrono::seconds(400), "a listing whose script loops held the program");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    CExplorerPane* pane = nullptr;
    ASSERT_TRUE(PumpFor([&] { return (pane = app->mainFrame()->browsing()->explorerPane()); }));
    const struct Way {
        const char* name;
        std::function<void(int id)> ask;
    } ways[] = {
        {"double-click", [&](int id) { ASSERT_TRUE(DoubleClickListing(*app, id)); }},
        {"Retrieve",
         [&](int) {
             ASSERT_TRUE(pane->retrieveAction()->isEnabled());
             pane->retrieveAction()->trigger();
         }},
        {"F5", [&](int) { QTest::keyClick(pane->tree(), Qt::Key_F5); }},
    };
    for (const Kind& kind : kinds) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            const std::size_t loops = Loops("listing");
            const qsizetype shown = dialogs.shown.size();
            way.ask(kind.id);
            ASSERT_TRUE(PumpFor([&] { return Loops("listing") > loops; }, 60));
            // The item idles once its worker has ended; the box was closed before.
            ASSERT_TRUE(
                PumpFor([&] { return !pane->AnyWorkerRunning() && pane->CanRetrieve(); }, 120));
            ASSERT_EQ(dialogs.shown.size(), shown + 1) << dialogs.shown.join(u'|').toStdString();
            EXPECT_TRUE(ShowsTooLong(dialogs.shown.last())) << dialogs.shown.last().toStdString();
            EXPECT_EQ(Loops("listing"), loops + 1);
            ExpectTheProgramIdles();
        }
    }
    EXPECT_LT(Quit(app), 2s);
}

// Two listings whose scripts loop, at once: both end.
TEST_F(AppRunawayScriptTest, TwoListingsWhoseScriptsLoopAtOnceBothEnd) {
    const int first = AddListing("loopfirst", "''loop''");
    const int second = AddListing("loopsecond", "''loop'',''strings''");
    HangWatch watch(std::chrono::seconds(240), "listings whose scripts loop held the program");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    const std::size_t loops = Loops("listing");
    ASSERT_TRUE(DoubleClickListing(*app, first));
    ASSERT_TRUE(DoubleClickListing(*app, second));
    ASSERT_TRUE(PumpFor([&] { return Loops("listing") == loops + 2; }, 60));
    CExplorerPane* pane = app->mainFrame()->browsing()->explorerPane();
    ASSERT_TRUE(PumpFor([&] { return !pane->AnyWorkerRunning(); }, 120));
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join(u'|').toStdString();
    EXPECT_TRUE(ShowsTooLong(dialogs.shown[0]) && ShowsTooLong(dialogs.shown[1]))
        << dialogs.shown.join(u'|').toStdString();
    ExpectTheProgramIdles();
    EXPECT_LT(Quit(app), 2s);
}

// A search whose script never returns ends once its budget is used, as a failed search: its
// error shows, the wait ends, the search commands come back and the next search runs.
TEST_F(AppRunawayScriptTest, ASearchWhoseScriptLoopsEndsAsAFailedSearchAndTheNextOneRuns) {
    HangWatch watch(std::chrono::seconds(400), "a search whose script loops held the program");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    CMainFrame* frame = app->mainFrame();
    CSearchView* view = frame->searchView();
    ASSERT_NE(view, nullptr);
    for (const char* how : {"forever", "pcall", "strings"}) {
        SCOPED_TRACE(how);
        const std::size_t loops = Loops("search");
        const qsizetype shown = dialogs.shown.size();
        // Only the first site answers, and it loops.
        TypeAndEnter(view->searchBox(),
                     QStringLiteral("cats google=0 yahoo=0 loop=") + QString::fromLatin1(how));
        ASSERT_TRUE(PumpFor([&] { return Loops("search") > loops; }, 60));
        ASSERT_TRUE(PumpFor([&] { return !view->logic().busy(); }, 120));
        EXPECT_TRUE(view->waitWindow()->isHidden());
        EXPECT_TRUE(view->searchBox()->isEnabled());
        EXPECT_TRUE(frame->mainToolBar()->searchBox()->isEnabled());
        ASSERT_GT(dialogs.shown.size(), shown);
        EXPECT_TRUE(ShowsTooLong(dialogs.shown[shown])) << dialogs.shown[shown].toStdString();
        ExpectTheProgramIdles();

        TypeAndEnter(view->searchBox(), QStringLiteral("cats youtube=3 google=0 yahoo=0"));
        EXPECT_TRUE(
            PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 3; }, 60))
            << view->list().GetItemCount() << " rows";
    }
    EXPECT_LT(Quit(app), 2s);
}

// The player's address, a download's analysis and a movie's details run their scripts on
// threads nobody waits for: one that never returns ends by itself once its budget is used, as
// a failed call, and its thread with it.
TEST_F(AppRunawayScriptTest, ThePlayersScriptsThatLoopEndAsFailedCalls) {
    HangWatch watch(std::chrono::seconds(400), "a player's script that loops never ended");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    const int running = player::RunningDetachedRequests();
    const struct Case {
        const char* name;
        const char* tag;  // where the script says it loops
        std::function<void()> begin;
    } cases[] = {
        {"player address", "page",
         [&] { app->mainFrame()->player()->player()->Play(Video(*app, Page("looppage-r"))); }},
        {"download's analysis", "page",
         [&] {
             ASSERT_EQ(app->mainFrame()->downloading()->AddToQueue(Video(*app, Page("looppage-q"))),
                       1);
         }},
        {"details", "details", [&] { ASSERT_TRUE(AskForDetails(*app, "loopdetails-r")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t loops = Loops(c.tag);
        const qsizetype shown = dialogs.shown.size();
        c.begin();
        ASSERT_TRUE(PumpFor([&] { return Loops(c.tag) > loops; }, 60));
        ASSERT_TRUE(PumpFor([&] { return player::RunningDetachedRequests() == running; }, 120));
        ASSERT_EQ(dialogs.shown.size(), shown + 1) << dialogs.shown.join(u'|').toStdString();
        EXPECT_TRUE(ShowsTooLong(dialogs.shown.last())) << dialogs.shown.last().toStdString();
        ExpectTheProgramIdles();
    }
    EXPECT_LT(Quit(app), 2s);
}

// Waiting for a slow server costs no CPU: a listing and a search whose server answers only
// after three times the budget are not cut.
TEST_F(AppRunawayScriptTest, AScriptThatWaitsForASlowServerIsNotCut) {
    // Enough videos that reading them, after the wait, runs past the hook's look at the budget.
    std::string videos = "20\n";
    for (int i = 0; i < 20; ++i)
        videos += server.Url("/watch/youtube/slow-" + std::to_string(i)) +
                  "\tauthor\tSlow\tdescribe\t60\t\t2007-01-01\t1000\t4.5\t\n";
    HttpReply slow = HttpReply::Text(videos);
    slow.delay = 3 * kBudget;
    server.Route("/slow/*", slow);
    const int listing = AddListing("slowlisting", "''remote'',''/slow/list''");
    HangWatch watch(std::chrono::seconds(240), "a slow listing did not end");
    DialogWatch dialogs(false);
    auto app = StartWithRealBoxes();
    ASSERT_TRUE(DoubleClickListing(*app, listing));
    CThumbView* thumbs = app->mainFrame()->browsing()->thumbView();
    EXPECT_TRUE(PumpFor([&] { return thumbs->list().GetItemCount() == 20; }, 60))
        << thumbs->list().GetItemCount() << " rows";
    CSearchView* view = app->mainFrame()->searchView();
    TypeAndEnter(view->searchBox(), QStringLiteral("cats google=0 yahoo=0 remote=/slow/search"));
    // The sites ask the slow server one after the other until the page of 24 is full.
    EXPECT_TRUE(
        PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 24; }, 60))
        << view->list().GetItemCount() << " rows";
    EXPECT_EQ(server.RequestCount("/slow/"), 3);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
    EXPECT_LT(Quit(app), 2s);
}

// Everything slow at once: a listing page, the Videos list's thumbnails, a search page, the
// player's address, a download's address and the update check all wait for the server. Ctrl+Q
// ends them all within the same time, silently, each stopped and waited for while the windows
// still stood (the fixture's TearDown finds no closing fault).
TEST_F(AppQuitBusyTest, QuittingWhileEveryKindOfWorkWaitsForTheServerEndsAtOnce) {
    server.Route("/thumb/*", Drip());
    server.Route("/update.txt", Drip());
    settings->WriteInt(u"Settings", u"Update", 1);
    settings->WriteString(u"Settings", u"Update File", server.Url16("/update.txt"));
    DialogWatch dialogs(true);
    auto app = StartWithRealBoxes();
    const auto asked = [&](const char* path) {
        return PumpFor([&] { return server.RequestCount(path) > 0; }, 20);
    };
    ASSERT_TRUE(asked("/update.txt"));
    ASSERT_TRUE(OpenRemoteListing(*app));
    ASSERT_TRUE(asked("/list/"));
    CThumbView* videos = OpenMostViewed(*app);
    ASSERT_TRUE(asked("/thumb/"));
    EXPECT_TRUE(videos->list().IsThumbnailThreadRunning());
    TypeAndEnter(app->mainFrame()->searchView()->searchBox(),
                 QStringLiteral("cats remote=/drip/search"));
    ASSERT_TRUE(asked("/drip/"));
    videos::VideoHandOff video;
    video.title = u"dripping";
    video.siteKey = 1;
    video.siteName = u"YouTube";
    video.script = &app->m_sites.at(1)->script;
    video.relate = 1;
    video.pageUrl = Utf8ToUtf16(server.Url("/page/play"));
    app->mainFrame()->player()->player()->Play(video);
    video.pageUrl = Utf8ToUtf16(server.Url("/page/queued"));
    ASSERT_EQ(app->mainFrame()->downloading()->AddToQueue(video), 1);
    ASSERT_TRUE(PumpFor([&] { return server.RequestCount("/page/") >= 2; }, 20));

    EXPECT_LT(Quit(app), 2s);
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
    EXPECT_EQ(dialogs.questions, 1);
}

}  // namespace
}  // namespace vidlark::test
