// The player through long use, on a real X display (Xvfb and a window manager, no GPU), with
// real pointer and key events: videos online and from the disk one after another on one
// engine, keys pressed on the video, the program's shortcuts over it and in full screen, an
// engine that ends or whose process is killed, the program closed while a video plays, a
// closed pane, a video that ends in full screen.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/DownloadedShell.h"
#include "app/PlayerShell.h"
#include "app/frame/frame_commands.h"
#include "app/x_input.h"
#include "app/x_player.h"
#include "browse/list/PLListCtrl.h"
#include "browse/player/ViewPlayer.h"
#include "common/utf.h"
#include "platform/flashkit/ui/VideoScreen.h"
#include "platform/mpv/EngineHost.h"
#include "support/processes.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The working folder is `dir` while it lives: the engine would write its screenshots there.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& dir)
        : before_(std::filesystem::current_path()) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~WorkingFolder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

std::string Files(const std::filesystem::path& dir) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names += entry.path().filename().string() + " ";
    return names;
}

class AppPlayerUseTest : public AppPlayerXTest {
protected:
    void SetUp() override {
        AppPlayerXTest::SetUp();
        if (IsSkipped())
            return;
        c = Connection();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(PumpFor([this] { return WindowManagerRuns(c); }, 10));
        ASSERT_TRUE(input.ok()) << "the X server has no XTEST";
        videos = dir / "videos";
        std::filesystem::create_directories(videos);
    }
    void TearDown() override {
        if (app)
            End();
        AppPlayerXTest::TearDown();
    }

    // Starts the program on the display and waits for its window and the player's.
    void Begin(std::vector<std::pair<std::string, std::string>> options = {}) {
        app = StartOnTheDisplay(std::move(options));
        ASSERT_NE(app, nullptr);
        frame = app->mainFrame();
        player = frame->player()->player();
        ASSERT_TRUE(PumpFor(
            [&] { return frame->isActiveWindow() && player->flashWindow()->isVisible(); }, 10));
    }
    // Ends what Begin started as main() does after the event loop; what is left for the
    // event loop then runs, as it does while the end waits for workers.
    void End() {
        app->ExitInstance();
        app.reset();
        PumpFor([] { return false; }, 1);
    }
    flashkit::FlashWindow* window() const { return player->flashWindow(); }
    flashkit::MediaEngine* engine() const { return window()->engine(); }

    // Runs `play` and waits until the video it starts has started.
    ::testing::AssertionResult Starts(const std::function<void()>& play) {
        play();
        QSignalSpy started(window(), &flashkit::FlashWindow::mediaStarted);
        // The window an online video replaced goes, as the event loop would delete it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (PumpFor([&] { return !started.isEmpty(); }, 30))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the video did not start";
    }
    // The same, and it draws in the pane (a picture other than the one before).
    ::testing::AssertionResult Plays(const std::function<void()>& play) {
        const QImage before = ScreenPixels(player->frame());
        if (auto started = Starts(play); !started)
            return started << "; " << EngineState();
        auto shows = ShowsAVideo(player->frame(), before);
        if (!shows)
            shows << "; " << EngineState() << "; pane " << Text(Pane()) << ", video "
                  << Text(VideoOnScreen(c, window()));
        return shows;
    }
    static std::string Text(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    }
    // What the engine says of its output and the video, for a failure's message.
    std::string EngineState() const {
        if (!engine())
            return "no engine";
        std::string state;
        for (const char* name : {"path", "current-vo", "vo", "vo-configured", "time-pos",
                                 "estimated-frame-number", "frame-drop-count", "core-idle",
                                 "idle-active", "pause", "video-params/w", "osd-dimensions/w"})
            state += std::string(name) + "=" + engine()->Property(name).toStdString() + " ";
        return state;
    }
    ::testing::AssertionResult PlaysFile(const std::filesystem::path& clip) {
        return Plays([&] { player->PlayLocalFile(clip.u16string()); });
    }

    // The pointer onto the middle of the video and a click there: the video has the keyboard.
    ::testing::AssertionResult ClickTheVideo() {
        // Two clicks closer than the engine's double-click time would be a double-click: the
        // next one goes well after the engine took the last.
        PumpFor([&] { return Clock::now() - lastClick_ > 600ms; }, 2);
        // The engine's window shows where the click goes.
        if (auto shown = VideoAt(window()->fullScreen() ? Screen() : Pane()); !shown)
            return shown;
        QSignalSpy taken(player->videoScreen(), &flashkit::VideoScreen::clicked);
        QWidget* video = window()->videoSurface();
        input.MoveTo(video->mapToGlobal(video->rect().center()));
        input.Click();
        const bool took = PumpFor([&] { return !taken.isEmpty(); }, 10);
        lastClick_ = Clock::now();
        if (!took)
            return ::testing::AssertionFailure() << "the engine did not take the click";
        return HasTheKeyboard();
    }
    // Waits until the video has the keyboard, in its pane or on the whole screen.
    ::testing::AssertionResult HasTheKeyboard() {
        const auto has = [&] {
            QWidget* focus = window()->fullScreen() ? window()->videoSurface()->window() : window();
            return focus->isActiveWindow() && focus->hasFocus();
        };
        if (PumpFor(has, 10))
            return ::testing::AssertionSuccess();
        const auto name = [](const QWidget* w) {
            return w ? std::string(w->metaObject()->className()) + " \"" +
                           w->objectName().toStdString() + "\""
                     : std::string("none");
        };
        return ::testing::AssertionFailure()
               << "the video does not have the keyboard: the active window is "
               << name(QApplication::activeWindow()) << ", the focus on "
               << name(QApplication::focusWidget()) << ", X's focus on window " << InputFocus(c)
               << " (the main window is " << frame->winId() << ")";
    }
    // Waits until the engine's property `name` is `value`.
    ::testing::AssertionResult EngineSays(const char* name, const char* value) {
        QString now;
        if (PumpFor(
                [&] {
                    now = engine() ? engine()->Property(name) : QString();
                    return now == QLatin1String(value);
                },
                20))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << name << " is \"" << now.toStdString() << "\", not " << value;
    }
    ::testing::AssertionResult VideoAt(const QRect& where) {
        return VideoShowsAt(c, window(), where);
    }
    // Waits until the video fills the screen in a window the window manager keeps full screen
    // (a window merely as large as the screen may be moved, covered or given a frame).
    ::testing::AssertionResult InFullScreen() {
        if (auto at = VideoAt(Screen()); !at)
            return at;
        QWidget* host = window()->videoSurface()->window();
        if (host == frame)
            return ::testing::AssertionFailure() << "the video is in the main window";
        const auto id = static_cast<xcb_window_t>(host->winId());
        if (PumpFor([&] { return WindowManagerKeepsFullScreen(c, id) && host->isFullScreen(); },
                    20))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the window manager " << (WindowManagerKeepsFullScreen(c, id) ? "" : "does not ")
               << "keep the video's window full screen, the toolkit "
               << (host->isFullScreen() ? "does" : "does not");
    }
    QRect Pane() const { return {window()->mapToGlobal(QPoint(0, 0)), window()->size()}; }
    QRect Screen() const { return frame->screen()->geometry(); }
    // Runs the event loop as main() does until the program quits (its last window closed);
    // false when the main window stayed.
    ::testing::AssertionResult ProgramQuits() {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, qApp, &QCoreApplication::quit);
        limit.start(20000);
        qApp->exec();
        if (frame->isVisible())
            return ::testing::AssertionFailure() << "the main window is still there";
        return ::testing::AssertionSuccess();
    }

    // The process of the player's engine: of the engine hosts running, the one that is not
    // kept ready for the next engine; 0 when there is not exactly one such.
    static int PlayersEngineHost() {
        std::vector<int> hosts;
        PumpFor(
            [&] {
                const int ready = mpvlib::Engine().ReadyHostPid();
                hosts = RunningChildren(mpvlib::kHostProgramName);
                std::erase(hosts, ready);
                return ready != 0 && hosts.size() == 1;
            },
            30);
        return hosts.size() == 1 ? hosts[0] : 0;
    }

    xcb_connection_t* c = nullptr;
    XInput input;
    std::filesystem::path videos;
    std::unique_ptr<CKestoClientApp> app;
    CMainFrame* frame = nullptr;
    player::CViewPlayer* player = nullptr;

private:
    Clock::time_point lastClick_;
};

// An evening's worth: online videos and files of the Downloaded view in turn, with the keys
// that would end the engine (q) or write a file (s) pressed on each, all on one engine; each
// plays and draws, nothing is written, and Ctrl+Q on the video ends the program.
TEST_F(AppPlayerUseTest, FortyPlaysWithKeysOnTheVideoAllDrawAndCtrlQOnTheVideoEndsTheProgram) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    const std::filesystem::path work = dir / "work";
    WorkingFolder folder(work);
    MakeVideosToPlay();
    ASSERT_NO_FATAL_FAILURE(Begin());
    CDownloadedView* view = frame->downloaded()->view();
    ASSERT_EQ(view->list().GetItemCount(), 2);

    const flashkit::MediaEngine* first = nullptr;
    for (int play = 0; play < 40; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        ASSERT_TRUE(Plays([&] {
            if (play % 2 == 0)
                player->Play(onlineVideo);
            else
                view->PlayItem(play / 2 % 2);
        }));
        if (!first)
            first = engine();
        ASSERT_EQ(engine(), first) << "a new engine for this video";
        ASSERT_TRUE(ClickTheVideo());
        input.Keys({kKeyQ});
        input.Keys({kKeyS});
        ASSERT_TRUE(Answers(frame));
    }
    ASSERT_TRUE(ClickTheVideo());
    const QPointer<flashkit::MediaEngine> last = engine();
    input.Keys({kKeyControl, kKeyQ});
    ASSERT_TRUE(ProgramQuits()) << "Ctrl+Q on the video";
    // The closing window took the engine's window along; the engine ended before.
    EXPECT_TRUE(last.isNull()) << "the engine runs on without its window";
    End();
    EXPECT_EQ(Files(work), "") << "files the engine wrote";
}

// Space pauses, M mutes, F goes full screen and Escape comes back, on the video and in full
// screen; there Ctrl+Q ends the program too.
TEST_F(AppPlayerUseTest, ThePlayersKeysAndTheProgramsShortcutsWorkOnTheVideoAndInFullScreen) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "clip.flv", "testsrc");
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(PlaysFile(videos / "clip.flv"));
    const QRect pane = Pane();
    ASSERT_TRUE(VideoAt(pane));
    ASSERT_TRUE(ClickTheVideo());
    const struct {
        std::uint32_t key;
        const char* property;
        const char* value;
    } steps[] = {
        {kKeySpace, "pause", "yes"}, {kKeySpace, "pause", "no"},       {kKeyM, "mute", "yes"},
        {kKeyM, "mute", "no"},       {kKeyF, "fullscreen", "yes"},     {kKeySpace, "pause", "yes"},
        {kKeySpace, "pause", "no"},  {kKeyEscape, "fullscreen", "no"}, {kKeyF, "fullscreen", "yes"},
    };
    for (std::size_t at = 0; at < std::size(steps); ++at) {
        const auto& step = steps[at];
        SCOPED_TRACE("step " + std::to_string(at) + ": " + step.property + " " + step.value);
        ASSERT_TRUE(HasTheKeyboard());
        input.Keys({step.key});
        ASSERT_TRUE(EngineSays(step.property, step.value));
        ASSERT_TRUE(VideoAt(window()->fullScreen() ? Screen() : pane));
    }
    ASSERT_TRUE(window()->fullScreen());
    ASSERT_TRUE(HasTheKeyboard());
    input.Keys({kKeyControl, kKeyQ});
    ASSERT_TRUE(ProgramQuits()) << "Ctrl+Q in full screen";
    End();
}

// Num Lock on while it lives, with real key presses, as the user switches it.
class NumLockOn {
public:
    explicit NumLockOn(XInput& input) : input_(input) { input_.Keys({kKeyNumLock}); }
    ~NumLockOn() { input_.Keys({kKeyNumLock}); }
    NumLockOn(const NumLockOn&) = delete;
    NumLockOn& operator=(const NumLockOn&) = delete;

private:
    XInput& input_;
};

// The keypad's keys are the player's too, on the video and in full screen: its arrows seek
// (Num Lock off), its 9 and 0 turn the volume down and up (Num Lock on).
TEST_F(AppPlayerUseTest, TheKeypadsArrowsSeekAndItsNineAndZeroSetTheVolume) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "long.flv", "testsrc", 200);
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(PlaysFile(videos / "long.flv"));
    ASSERT_TRUE(ClickTheVideo());
    input.Keys({kKeySpace});
    ASSERT_TRUE(EngineSays("pause", "yes"));
    const auto seconds = [&] { return engine()->Property("time-pos").toDouble(); };
    const auto volume = [&] { return engine()->Property("volume").toDouble(); };
    // Each step against what the engine said before it: seeks land on a key frame nearby.
    const struct {
        std::uint32_t key;
        const char* what;
        std::function<bool(double before)> done;
        bool numLock;
    } steps[] = {
        {kKeyKpUp, "a minute on", [&](double t) { return seconds() > t + 50; }, false},
        {kKeyKpRight, "5 s on", [&](double t) { return seconds() > t + 2.5; }, false},
        {kKeyKpLeft, "5 s back", [&](double t) { return seconds() < t - 2.5; }, false},
        {kKeyKpDown, "a minute back", [&](double t) { return seconds() < t - 50; }, false},
        {kKeyKp9, "volume down", [&](double v) { return volume() < v - 1; }, true},
        {kKeyKp0, "volume up", [&](double v) { return volume() > v + 1; }, true},
    };
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "in full screen" : "on the video in its pane");
        if (fullScreen) {
            input.Keys({kKeyF});
            ASSERT_TRUE(InFullScreen());
        }
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(HasTheKeyboard());
            const double before = step.numLock ? volume() : seconds();
            {
                std::unique_ptr<NumLockOn> numLock;
                if (step.numLock)
                    numLock = std::make_unique<NumLockOn>(input);
                input.Keys({step.key});
                ASSERT_TRUE(PumpFor([&] { return step.done(before); }, 20))
                    << "before " << before << ", now " << seconds() << " s, volume " << volume();
            }
            ASSERT_TRUE(Answers(frame));
        }
        EXPECT_EQ(engine()->Property("pause"), QStringLiteral("yes"));
        EXPECT_EQ(window()->fullScreen(), fullScreen);
    }
}

// Leaving full screen by the key F, by Escape or by a double-click leaves the keyboard with the
// video in its pane, even where the main window had it elsewhere before (here the search box,
// and full screen came from the engine's double-click, which is no click of the toolkit's):
// Space pauses the video at once, without a click first.
TEST_F(AppPlayerUseTest, AfterFullScreenTheVideosKeysWorkWithoutAClick) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "clip.flv", "testsrc", 200);
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(PlaysFile(videos / "clip.flv"));
    const QRect pane = Pane();
    // A widget of the main window outside the player that takes the keyboard.
    QWidget* elsewhere = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        if (!elsewhere && w->isVisible() && w->focusPolicy() == Qt::StrongFocus && w != player &&
            !player->isAncestorOf(w))
            elsewhere = w;
    }
    ASSERT_NE(elsewhere, nullptr);
    // As the engine takes a double-click on its window (two real clicks would count as one
    // only when the engine reads them within its double-click time, which a loaded machine
    // may miss).
    const auto doubleClick = [&] { ASSERT_TRUE(engine()->Command({"keypress", "MBTN_LEFT_DBL"})); };
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"F", [&] { input.Keys({kKeyF}); }},
        {"Escape", [&] { input.Keys({kKeyEscape}); }},
        {"a double-click", doubleClick},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + ", round " + std::to_string(round));
            elsewhere->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(PumpFor([&] { return elsewhere->hasFocus(); }, 10))
                << elsewhere->metaObject()->className();
            ASSERT_NO_FATAL_FAILURE(doubleClick());
            ASSERT_TRUE(InFullScreen());
            ASSERT_TRUE(HasTheKeyboard());
            ASSERT_NO_FATAL_FAILURE(way.leave());
            ASSERT_TRUE(PumpFor([&] { return !window()->fullScreen(); }, 20));
            ASSERT_TRUE(VideoAt(pane));
            input.Keys({kKeySpace});
            ASSERT_TRUE(EngineSays("pause", "yes")) << "Space right after full screen";
            input.Keys({kKeySpace});
            ASSERT_TRUE(EngineSays("pause", "no"));
        }
    }
}

// Leaving full screen and going back at once (Escape, then F at a fast hand): the video
// covers the screen again, each time.
TEST_F(AppPlayerUseTest, FullScreenAgainAtOnceCoversTheScreen) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "clip.flv", "testsrc");
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(PlaysFile(videos / "clip.flv"));
    window()->SetFullScreen(true);
    ASSERT_TRUE(InFullScreen());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        window()->SetFullScreen(false);
        window()->SetFullScreen(true);
        ASSERT_TRUE(InFullScreen());
    }
}

// An engine that ended all the same (asked to quit, or its process killed) is replaced at the
// next play, a file of the disk or an online video; the program shows nothing of it.
TEST_F(AppPlayerUseTest, AnEngineThatEndedIsReplacedAtTheNextPlayOfEitherKind) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeVideosToPlay();
    ASSERT_NO_FATAL_FAILURE(Begin());
    const struct {
        const char* how;
        std::function<void(flashkit::MediaEngine*)> end;
    } endings[] = {
        {"asked to quit", [](flashkit::MediaEngine* e) { ASSERT_TRUE(e->Command({"quit"})); }},
        {"its process killed",
         [&](flashkit::MediaEngine*) {
             const int host = PlayersEngineHost();
             ASSERT_GT(host, 0);
             ASSERT_EQ(::kill(host, SIGKILL), 0);
         }},
    };
    const struct {
        const char* next;
        std::function<void()> play;
    } cases[] = {
        {"a file of the disk", [&] { player->PlayLocalFile(downloadedFiles[1].u16string()); }},
        {"an online video", [&] { player->Play(onlineVideo); }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& ending : endings) {
            for (const auto& next : cases) {
                SCOPED_TRACE(std::string(ending.how) + ", then " + next.next + ", round " +
                             std::to_string(round));
                ASSERT_TRUE(PlaysFile(downloadedFiles[0]));
                flashkit::MediaEngine* ended = engine();
                QSignalSpy gone(ended, &flashkit::MediaEngine::shutDown);
                ASSERT_NO_FATAL_FAILURE(ending.end(ended));
                ASSERT_TRUE(PumpFor([&] { return !gone.isEmpty(); }, 20));
                EXPECT_TRUE(Answers(frame));
                ASSERT_TRUE(Plays(next.play));
                EXPECT_TRUE(engine()->alive());
                EXPECT_TRUE(boxes.texts().empty());
            }
        }
    }
}

// Closing the program while a video plays: once its engines' processes have ended by
// themselves, none is left.
TEST_F(AppPlayerUseTest, ClosingTheProgramWhileAVideoPlaysLeavesNoEngineBehind) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeVideosToPlay();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(Begin());
        ASSERT_TRUE(PlaysFile(downloadedFiles[round % 2]));
        // The player's and the one kept ready for the next engine.
        ASSERT_GT(PlayersEngineHost(), 0);
        const std::vector<int> hosts = RunningChildren(mpvlib::kHostProgramName);
        frame->menuCommand(frame::ID_APP_EXIT)->trigger();
        ASSERT_TRUE(PumpFor([&] { return !frame->isVisible(); }, 20));
        End();
        for (int host : hosts)
            EXPECT_TRUE(PumpFor([host] { return Ended(host); }, 60)) << "engine host " << host;
        EXPECT_EQ(RunningChildren(mpvlib::kHostProgramName), std::vector<int>{});
        EXPECT_TRUE(boxes.texts().empty());
    }
}

// Closing the pane pauses what plays there, and what starts there while it is closed starts
// paused; opened again, it plays on, unless the user had paused it.
TEST_F(AppPlayerUseTest, AClosedPlayerPanePausesItsVideoAndPlaysItOnWhenOpenedAgain) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "clip.flv", "testsrc");
    ASSERT_NO_FATAL_FAILURE(Begin());
    QDockWidget* pane = frame->player()->dock();
    QAction* showPane = frame->menuCommand(frame::ID_PLAYER_PANE);
    const auto playFile = [&] { player->PlayLocalFile((videos / "clip.flv").u16string()); };
    const struct {
        const char* name;
        std::function<void()> beforeClosing;
        std::function<void()> whileClosed;
        const char* pausedAfterwards;
    } cases[] = {
        {"a video that plays", playFile, {}, "no"},
        {"a video the user paused",
         [&] {
             ASSERT_TRUE(Starts(playFile));
             ASSERT_TRUE(ClickTheVideo());
             input.Keys({kKeySpace});
             ASSERT_TRUE(EngineSays("pause", "yes"));
         },
         {},
         "yes"},
        {"a video started while the pane is closed", {}, playFile, "no"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            if (c.beforeClosing) {
                ASSERT_NO_FATAL_FAILURE(c.beforeClosing());
            }
            pane->close();  // what the pane's close button does
            if (c.whileClosed)
                c.whileClosed();
            ASSERT_TRUE(PumpFor([&] { return engine() && !engine()->idle(); }, 20));
            ASSERT_TRUE(EngineSays("pause", "yes")) << "with the pane closed";
            showPane->trigger();
            ASSERT_TRUE(PumpFor([&] { return pane->isVisible(); }, 10));
            ASSERT_TRUE(EngineSays("pause", c.pausedAfterwards)) << "with the pane open again";
            // Nothing ended on the way.
            EXPECT_FALSE(engine()->idle());
        }
    }
}

// A video that ends while it fills the screen comes back into its pane.
TEST_F(AppPlayerUseTest, AVideoThatEndsInFullScreenComesBackIntoThePane) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "short.flv", "testsrc", 2);
    ASSERT_NO_FATAL_FAILURE(Begin());
    const std::set<xcb_window_t> shownBefore = ShownTopLevels(c);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QSignalSpy ended(window(), &flashkit::FlashWindow::mediaEnded);
        ASSERT_TRUE(PlaysFile(videos / "short.flv"));
        ASSERT_TRUE(ClickTheVideo());
        input.Keys({kKeyF});
        ASSERT_TRUE(VideoAt(Screen()));
        ASSERT_TRUE(PumpFor([&] { return !ended.isEmpty(); }, 30)) << "the video did not end";
        ASSERT_TRUE(PumpFor([&] { return !window()->fullScreen(); }, 10))
            << "the video stays on the whole screen";
        EXPECT_EQ(window()->videoSurface()->parentWidget(), window());
        EXPECT_TRUE(PumpFor([&] { return NewTopLevel(c, shownBefore).empty(); }, 10))
            << NewTopLevel(c, shownBefore) << " still shows";
        EXPECT_TRUE(PumpFor([&] { return frame->isActiveWindow(); }, 10));
    }
}

// Resizing or maximising the main window while the video fills the screen changes the pane
// behind it, not the video.
TEST_F(AppPlayerUseTest, ResizingTheMainWindowInFullScreenLeavesTheVideoOnTheWholeScreen) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "clip.flv", "testsrc");
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(PlaysFile(videos / "clip.flv"));
    ASSERT_TRUE(ClickTheVideo());
    input.Keys({kKeyF});
    ASSERT_TRUE(VideoAt(Screen()));
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a smaller main window", [&] { frame->resize(640, 480); }},
        {"a maximised main window", [&] { frame->showMaximized(); }},
        {"the main window as it was", [&] { frame->showNormal(); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        const QSize before = window()->size();
        change.make();
        ASSERT_TRUE(PumpFor([&] { return window()->size() != before; }, 20))
            << "the pane kept its size";
        const auto surface = static_cast<xcb_window_t>(window()->videoSurface()->winId());
        EXPECT_EQ(OnScreen(c, surface), Screen()) << "where the video's window is now";
        ASSERT_TRUE(VideoAt(Screen()));
        ASSERT_TRUE(window()->fullScreen());
    }
}

// Where the GPU output does not draw (here the engine is told to use an interface this system
// lacks), the output that drew comes first for every later video: the engine probes once.
TEST_F(AppPlayerUseTest, TheOutputThatDrewComesFirstForTheNextVideos) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    MakeClip(videos / "first.flv", "smptebars");
    MakeClip(videos / "second.flv", "rgbtestsrc");
    ASSERT_NO_FATAL_FAILURE(Begin({{"gpu-api", "vulkan"}}));
    for (int play = 0; play < 4; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        ASSERT_TRUE(PlaysFile(videos / (play % 2 ? "second.flv" : "first.flv")));
        const QString drew = engine()->Property("current-vo");
        ASSERT_NE(drew, QStringLiteral("gpu"));
        if (play > 0) {
            EXPECT_TRUE(engine()->Property("vo").startsWith(drew + ","))
                << engine()->Property("vo").toStdString();
        }
    }
}

}  // namespace
}  // namespace vidlark::test
