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

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/DownloadedShell.h"
#include "app/PlayerShell.h"
#include "app/app_fixture.h"
#include "app/x_desktop.h"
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

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window) {
    std::vector<xcb_window_t> out;
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* ids = xcb_query_tree_children(tree);
        out.assign(ids, ids + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return out;
}

// The top-level windows that show: the root's mapped children (the window manager's frames
// and the windows it leaves alone).
std::set<xcb_window_t> ShownTopLevels(xcb_connection_t* c) {
    std::set<xcb_window_t> shown;
    for (xcb_window_t w : Children(c, Root(c))) {
        if (xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)) {
            if (a->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.insert(w);
            std::free(a);
        }
    }
    return shown;
}

// A window's title, or that of a window inside it (a window manager's frame holds the
// client's window).
std::string Title(xcb_connection_t* c, xcb_window_t w) {
    std::string title;
    if (xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr)) {
        title.assign(static_cast<const char*>(xcb_get_property_value(p)),
                     static_cast<std::size_t>(xcb_get_property_value_length(p)));
        std::free(p);
    }
    for (xcb_window_t child : Children(c, w)) {
        if (!title.empty())
            break;
        title = Title(c, child);
    }
    return title;
}

// Where the X server shows window `w` (screen coordinates); empty while it does not show.
QRect OnScreen(xcb_connection_t* c, xcb_window_t w) {
    QRect rect;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, Root(c), 0, 0), nullptr);
    if (a && g && t && a->map_state == XCB_MAP_STATE_VIEWABLE)
        rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(a);
    std::free(g);
    std::free(t);
    return rect;
}

bool WindowManagerRuns(xcb_connection_t* c) {
    const char name[] = "WM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    std::free(atom);
    const bool runs = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return runs;
}

// What the screen shows where `w` is.
QImage ScreenPixels(QWidget* w) {
    const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
    return w->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage WholeScreen() {
    return qGuiApp->primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ between two pictures of one size, 0 .. 1.
double ChangedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(changed) / (a.width() * a.height());
}

std::size_t Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Waits until the screen shows a video where `w` is: most of what `before` showed there
// changed, to many colours.
::testing::AssertionResult ShowsAVideo(QWidget* w, const QImage& before) {
    QImage now;
    if (PumpFor(
            [&] {
                now = ScreenPixels(w);
                return ChangedShare(before, now) > 0.5 && Colours(now) > 16;
            },
            20))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "changed " << ChangedShare(before, now) << ", colours " << Colours(now);
}

// The title of a top-level window that shows now and was not among `before`; empty: none.
std::string NewTopLevel(xcb_connection_t* c, const std::set<xcb_window_t>& before) {
    for (xcb_window_t w : ShownTopLevels(c))
        if (!before.count(w))
            return "\"" + Title(c, w) + "\"";
    return {};
}

// A clip of one of ffmpeg's test pictures (`source`, e.g. "testsrc"), long enough to be seen
// playing.
void MakeClip(const std::filesystem::path& path, const char* source) {
    const std::string make = std::string("ffmpeg -v error -y -f lavfi -i ") + source +
                             "=duration=60:size=320x240:rate=10 -c:v flv1 '" + path.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

// The smallest movie: a plain SWF header, an empty frame rectangle and the end tag.
std::string EmptyMovie() {
    std::string movie = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0};
    movie[4] = static_cast<char>(movie.size());
    return movie;
}

// Whether a call queued to `target` runs within a second: the window still answers.
bool Answers(QObject* target) {
    auto answered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        target, [answered] { *answered = true; }, Qt::QueuedConnection);
    return PumpFor([&] { return *answered; }, 1);
}

// Ends the test program when the test's own thread is stuck past `seconds` (a call that never
// returns), so the run fails with a reason instead of running into the harness's time limit.
class HangWatch {
public:
    explicit HangWatch(int seconds)
        : thread_([this, seconds] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "the UI thread is stuck\n");
                  std::_Exit(3);
              }
          }) {}
    ~HangWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

class AppPlayerXTest : public AppTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppTest::SetUp();
    }

    // The program with the real kit and the engine's own video outputs; null when it did not
    // start.
    std::unique_ptr<CKestoClientApp> StartOnTheDisplay() {
        flashkit::MediaEngine::SetDefaultOptions({{"ao", "null"}});
        AppEnvironment env = Env();
        env.flash = FlashApi{};
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        if (!app->InitInstance())
            return nullptr;
        app->mainFrame()->resize(900, 700);
        return app;
    }
};

// Online videos and files of the Downloaded view, one after another: each plays in the pane,
// and the engine never takes a descriptor that is not its own.
TEST_F(AppPlayerXTest, VideosOneAfterAnotherAllPlayInThePane) {
    HangWatch watch(600);
    // Descriptor 0 at start: still this file after every play.
    if (fcntl(0, F_GETFD) == -1) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    struct stat input {};
    ASSERT_EQ(fstat(0, &input), 0);
    xcb_connection_t* c = Connection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(PumpFor([c] { return WindowManagerRuns(c); }, 10));

    // Three different pictures, so that each play changes what the pane shows.
    const std::filesystem::path videos = dir / "videos";
    std::filesystem::create_directories(videos);
    MakeClip(videos / "online.flv", "testsrc");
    const std::vector<std::filesystem::path> files = {videos / "first.flv", videos / "second.flv"};
    MakeClip(files[0], "smptebars");
    MakeClip(files[1], "rgbtestsrc");
    std::string online;
    {
        std::ifstream in(videos / "online.flv", std::ios::binary);
        online.assign(std::istreambuf_iterator<char>(in), {});
    }
    HttpServer server;
    server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
    server.Route("/media/online.flv", HttpReply::Text(online, "video/x-flv"));

    Run();  // makes the data catalogs
    {
        CppSQDove3DB db;
        db.open(Data("Downloaded.qzd"));
        for (const auto& file : files) {
            CppSQDove3Statement s = db.compileStatement(
                "insert into t_item (iname,thumb,download,duration,path,sname,url) values "
                "(?,1,'2008-01-01 10:00:00','00:01:00',?,'Site','http://127.0.0.1/w')");
            s.bind(1, file.filename().u16string());
            s.bind(2, file.u16string());
            s.execDML();
        }
    }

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

    videos::VideoHandOff video;
    video.title = u"online";
    video.siteName = u"Site";
    video.playerUrl =
        Utf8ToUtf16(server.Url("/player/site.swf?file=") + server.Url("/media/online.flv"));
    for (int play = 0; play < 12; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        const QImage before = ScreenPixels(player->frame());
        if (play % 2 == 0)
            player->Play(video);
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

// Where the engine's own window shows: the window it made inside the video surface.
QRect VideoOnScreen(xcb_connection_t* c, flashkit::FlashWindow* window) {
    const auto surface = static_cast<xcb_window_t>(window->videoSurface()->winId());
    for (xcb_window_t child : Children(c, surface))
        if (const QRect rect = OnScreen(c, child); !rect.isEmpty())
            return rect;
    return {};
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
    HangWatch watch(600);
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
        {"the menu, then Escape on the engine's window", [&] { ChooseFullscreen(window); },
         [&] {
             window->engine()->Command({"keypress", "ESC"});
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
    // Polls where the engine's window shows until it is `where`.
    const auto ExpectVideoAt = [&](const QRect& where) {
        QRect shown;
        EXPECT_TRUE(PumpFor(
            [&] {
                shown = VideoOnScreen(c, window);
                return shown == where;
            },
            20))
            << "the video shows at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
            << shown.height();
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + ", round " + std::to_string(round));
            way.enter();
            ExpectVideoAt(screen);
            EXPECT_TRUE(window->fullScreen());
            EXPECT_FALSE(frame->isFullScreen());
            // What the screen shows is the video.
            QImage whole;
            EXPECT_TRUE(PumpFor(
                [&] {
                    whole = WholeScreen();
                    return ChangedShare(normal, whole) > 0.5 && Colours(whole) > 16;
                },
                20))
                << "changed " << ChangedShare(normal, whole) << ", colours " << Colours(whole);

            way.leave();
            ExpectVideoAt(pane);
            EXPECT_FALSE(window->fullScreen());
            EXPECT_FALSE(frame->isFullScreen());
            EXPECT_EQ(frame->geometry(), frameGeometry);
            EXPECT_EQ(player->frame()->geometry(), paneGeometry);
            EXPECT_TRUE(ShowsAVideo(window, idle));
            // And the screen shows the main window again; only the video in it moves on.
            EXPECT_TRUE(PumpFor([&] { return ChangedShare(normal, WholeScreen()) < 0.3; }, 20))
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
