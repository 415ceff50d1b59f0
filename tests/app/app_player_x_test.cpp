// The player pane on a real X display of the test's own (Xvfb and a window manager, software
// rendering only): videos play inside the pane, not in a window of its own, one after another.
// Without the display the tests are skipped.
#include <QDockWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DownloadedShell.h"
#include "app/PlayerShell.h"
#include "app/x_desktop.h"
#include "app/x_input.h"
#include "app/x_player.h"
#include "browse/list/PLListCtrl.h"
#include "browse/player/ViewPlayer.h"
#include "common/utf.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

// Online videos and files of the Downloaded view, one after another: each plays in the pane,
// and the engine never takes a descriptor that is not its own.
TEST_F(AppPlayerXTest, VideosOneAfterAnotherAllPlayInThePane) {
    HangWatch watch(std::chrono::seconds(600), "the user-interface thread is stuck");
    // Descriptor 0 at start: still this file after every play.
    if (fcntl(0, F_GETFD) == -1) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    struct stat input {};
    ASSERT_EQ(fstat(0, &input), 0);
    xcb_connection_t* c = Connection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(PumpFor([c] { return WindowManagerRuns(c); }, 10));

    MakeVideosToPlay();
    auto app = StartOnTheDisplay();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->mainFrame();
    player::CViewPlayer* player = frame->player()->player();
    CDownloadedView* view = frame->downloaded()->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->list().GetItemCount(), 2);
    ASSERT_TRUE(
        PumpFor([&] { return frame->isActiveWindow() && player->flashWindow()->isVisible(); }, 10));
    ASSERT_GE(player->frame()->width(), 100);
    const std::set<xcb_window_t> shownBefore = ShownTopLevels(c);

    for (int play = 0; play < 12; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        const QImage before = ScreenPixels(player->frame());
        if (play % 2 == 0)
            player->Play(onlineVideo);
        else
            view->PlayItem(play / 2 % 2);
        flashkit::FlashWindow* window = player->flashWindow();
        ASSERT_NE(window, nullptr);
        QSignalSpy started(window, &flashkit::FlashWindow::mediaStarted);
        ASSERT_TRUE(PumpFor([&] { return !started.isEmpty(); }, 30));

        EXPECT_TRUE(ShowsAVideo(player->frame(), before));
        EXPECT_EQ(NewTopLevel(c, shownBefore), "") << "a new window";
        EXPECT_TRUE(Answers(frame));
        struct stat now {};
        EXPECT_EQ(fstat(0, &now), 0);
        EXPECT_TRUE(now.st_dev == input.st_dev && now.st_ino == input.st_ino)
            << "descriptor 0 is another file now";
    }
    app->ExitInstance();
}

TEST_F(AppPlayerXTest, AVideoPlaysInsideThePlayerPaneAndOpensNoWindowOfItsOwn) {
    xcb_connection_t* c = Connection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(PumpFor([c] { return WindowManagerRuns(c); }, 10));
    // Long enough to be seen playing; the colour bars and their moving count.
    TempDir clipDir;
    const std::filesystem::path clip = clipDir / "clip.flv";
    MakeClip(clip, "testsrc");

    auto app = StartOnTheDisplay();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->mainFrame();
    player::CViewPlayer* player = frame->player()->player();
    flashkit::FlashWindow* window = player->flashWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpFor([&] { return frame->isActiveWindow() && window->isVisible(); }, 10));
    ASSERT_GE(window->width(), 100);
    const QImage before = ScreenPixels(window);
    const std::set<xcb_window_t> shownBefore = ShownTopLevels(c);

    QSignalSpy started(window, &flashkit::FlashWindow::mediaStarted);
    const auto movie = flashkit::BuiltInMovie(flashkit::kEmbeddedMovie);
    const flashkit::SFPCPutMovieFromMemory m{movie.data(),
                                             static_cast<std::uint32_t>(movie.size())};
    window->SendFlashMessage(flashkit::FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip.string()).c_str());
    ASSERT_TRUE(PumpFor([&] { return !started.isEmpty(); }, 20));
    EXPECT_EQ(window->view(), flashkit::FlashWindow::View::Video);

    // The pane shows the video, and nothing else showed.
    EXPECT_TRUE(ShowsAVideo(window, before));
    EXPECT_EQ(NewTopLevel(c, shownBefore), "") << "a new window";
    if (const char* shots = std::getenv("VIDLARK_TEST_SCREENSHOT"))
        frame->screen()->grabWindow(0).save(QString::fromLocal8Bit(shots));
    window->engine()->Stop();
    app->ExitInstance();
}

// "Fullscreen" from the embedded player's menu, brought up as a right click on the engine's
// window does.
void ChooseFullscreen(flashkit::FlashWindow* window) {
    QMenu* menu = window->contextMenu();
    ASSERT_TRUE(window->engine()->Command({"keypress", "MBTN_RIGHT"}));
    ASSERT_TRUE(PumpFor([&] { return menu->isVisible(); }, 20));
    QAction* fullScreen = menu->actions().at(2);
    ASSERT_EQ(fullScreen->text(), QStringLiteral("Fullscreen"));
    fullScreen->trigger();
    menu->hide();
}

// The video fills the screen and comes back into its pane, the main window as it was, by each
// way in and out, again and again.
TEST_F(AppPlayerXTest, FullscreenPutsTheVideoOnTheScreenAndBackIntoThePane) {
    HangWatch watch(std::chrono::seconds(280), "the user-interface thread is stuck");
    xcb_connection_t* c = Connection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(PumpFor([c] { return WindowManagerRuns(c); }, 10));
    const std::filesystem::path clip = dir / "clip.flv";
    MakeClip(clip, "testsrc");
    auto app = StartOnTheDisplay();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->mainFrame();
    player::CViewPlayer* player = frame->player()->player();
    ASSERT_TRUE(
        PumpFor([&] { return frame->isActiveWindow() && player->flashWindow()->isVisible(); }, 10));
    flashkit::FlashWindow* window = player->flashWindow();
    const QImage idle = ScreenPixels(window);
    QSignalSpy started(window, &flashkit::FlashWindow::mediaStarted);
    player->PlayLocalFile(clip.u16string());
    ASSERT_TRUE(PumpFor([&] { return !started.isEmpty(); }, 30));
    ASSERT_TRUE(ShowsAVideo(window, idle));
    const QRect screen = frame->screen()->geometry();
    const QRect frameGeometry = frame->geometry();
    const QRect paneGeometry = player->frame()->geometry();
    const QRect pane(window->mapToGlobal(QPoint(0, 0)), window->size());
    ASSERT_TRUE(PumpFor([&] { return VideoOnScreen(c, window) == pane; }, 20))
        << "the video is not in its pane at first";
    const QImage normal = WholeScreen();

    const struct {
        const char* way;
        std::function<void()> enter;
        std::function<void()> leave;
    } ways[] = {
        {"the menu, twice", [&] { ChooseFullscreen(window); }, [&] { ChooseFullscreen(window); }},
        {"the menu, then Escape pressed on the video", [&] { ChooseFullscreen(window); },
         [&] {
             XInput input;
             ASSERT_TRUE(input.ok());
             input.MoveTo(screen.center());
             input.Keys({kKeyEscape});
         }},
        {"a double-click on the engine's window, then Escape on the screen's",
         [&] {
             window->engine()->Command({"keypress", "MBTN_LEFT_DBL"});
         },
         [&] { QTest::keyClick(window->videoSurface()->window(), Qt::Key_Escape); }},
        {"a double-click, twice",
         [&] {
             window->engine()->Command({"keypress", "MBTN_LEFT_DBL"});
         },
         [&] {
             window->engine()->Command({"keypress", "MBTN_LEFT_DBL"});
         }},
    };
    const auto VideoAt = [&](const QRect& where) { return VideoShowsAt(c, window, where); };
    // The first wait that fails ends the test with what it saw.
    for (int round = 0; round < 2; ++round) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(way.enter());
            ASSERT_TRUE(VideoAt(screen));
            ASSERT_TRUE(window->fullScreen());
            ASSERT_FALSE(frame->isFullScreen());
            // What the screen shows is the video.
            QImage whole;
            ASSERT_TRUE(PumpFor(
                [&] {
                    whole = WholeScreen();
                    return ChangedShare(normal, whole) > 0.5 && Colours(whole) > 16;
                },
                20))
                << "changed " << ChangedShare(normal, whole) << ", colours " << Colours(whole);

            ASSERT_NO_FATAL_FAILURE(way.leave());
            ASSERT_TRUE(VideoAt(pane));
            ASSERT_FALSE(window->fullScreen());
            ASSERT_FALSE(frame->isFullScreen());
            ASSERT_EQ(frame->geometry(), frameGeometry);
            ASSERT_EQ(player->frame()->geometry(), paneGeometry);
            ASSERT_TRUE(ShowsAVideo(window, idle));
            // And the screen shows the main window again; only the video in it moves on.
            ASSERT_TRUE(PumpFor([&] { return ChangedShare(normal, WholeScreen()) < 0.3; }, 20))
                << "changed " << ChangedShare(normal, WholeScreen());
        }
    }
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vidlark::test::XDesktop(false));
    return RUN_ALL_TESTS();
}
