#pragma once
// The player pane on a real X display of the test's own (Xvfb and a window manager, software
// rendering only): what the X server shows, where the engine's window is, and the program
// started on that display with the real kit. Without the display the tests are skipped.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/x_desktop.h"
#include "common/utf.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "support/hang_watch.h"
#include "support/http_server.h"

namespace vidlark::test {

inline xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

inline std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window) {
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
inline std::set<xcb_window_t> ShownTopLevels(xcb_connection_t* c) {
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
inline std::string Title(xcb_connection_t* c, xcb_window_t w) {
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
inline QRect OnScreen(xcb_connection_t* c, xcb_window_t w) {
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

// The window that has X's keyboard focus.
inline xcb_window_t InputFocus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = XCB_WINDOW_NONE;
    if (focus)
        w = focus->focus;
    std::free(focus);
    return w;
}

inline xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr)) {
        atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

// Whether the window manager keeps top-level window `w` full screen: its _NET_WM_STATE, which
// the manager sets on the window once it made it so.
inline bool WindowManagerKeepsFullScreen(xcb_connection_t* c, xcb_window_t w) {
    const xcb_atom_t fullScreen = Atom(c, "_NET_WM_STATE_FULLSCREEN");
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (p && p->format == 32) {
        const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
        const int count = xcb_get_property_value_length(p) / 4;
        found = fullScreen != XCB_ATOM_NONE &&
                std::find(states, states + count, fullScreen) != states + count;
    }
    std::free(p);
    return found;
}

inline bool WindowManagerRuns(xcb_connection_t* c) {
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
inline QImage ScreenPixels(QWidget* w) {
    const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
    return w->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QImage WholeScreen() {
    return qGuiApp->primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ between two pictures of one size, 0 .. 1.
inline double ChangedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(changed) / (a.width() * a.height());
}

inline std::size_t Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Waits until the screen shows a video where `w` is: most of what `before` showed there
// changed, to many colours.
inline ::testing::AssertionResult ShowsAVideo(QWidget* w, const QImage& before) {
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
inline std::string NewTopLevel(xcb_connection_t* c, const std::set<xcb_window_t>& before) {
    for (xcb_window_t w : ShownTopLevels(c))
        if (!before.count(w))
            return "\"" + Title(c, w) + "\"";
    return {};
}

// A clip of one of ffmpeg's test pictures (`source`, e.g. "testsrc"), by default long enough
// to be seen playing.
inline void MakeClip(const std::filesystem::path& path, const char* source, int seconds = 60) {
    const std::string make = std::string("ffmpeg -v error -y -f lavfi -i ") + source +
                             "=duration=" + std::to_string(seconds) +
                             ":size=320x240:rate=10 -c:v flv1 '" + path.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

// The smallest movie: a plain SWF header, an empty frame rectangle and the end tag.
inline std::string EmptyMovie() {
    std::string movie = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0};
    movie[4] = static_cast<char>(movie.size());
    return movie;
}

// Whether a call queued to `target` runs within a second: the window still answers.
inline bool Answers(QObject* target) {
    auto answered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        target, [answered] { *answered = true; }, Qt::QueuedConnection);
    return PumpFor([&] { return *answered; }, 1);
}

class AppPlayerXTest : public AppTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppTest::SetUp();
    }

    // The program with the real kit and the engine's own video outputs (`options` added to
    // the engine's); null when it did not start.
    std::unique_ptr<CKestoClientApp> StartOnTheDisplay(
        std::vector<std::pair<std::string, std::string>> options = {}) {
        options.emplace_back("ao", "null");
        flashkit::MediaEngine::SetDefaultOptions(std::move(options));
        AppEnvironment env = Env();
        env.flash = FlashApi{};
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        if (!app->InitInstance())
            return nullptr;
        app->mainFrame()->resize(900, 700);
        return app;
    }

    // Three different pictures, so that each play changes what the pane shows: one online,
    // served with a player movie that names it (`onlineVideo`), and two files that the
    // Downloaded view lists (`downloadedFiles`). Makes the data catalogs.
    void MakeVideosToPlay() {
        const std::filesystem::path videos = dir / "videos";
        std::filesystem::create_directories(videos);
        MakeClip(videos / "online.flv", "testsrc");
        downloadedFiles = {videos / "first.flv", videos / "second.flv"};
        MakeClip(downloadedFiles[0], "smptebars");
        MakeClip(downloadedFiles[1], "rgbtestsrc");
        std::string online;
        {
            std::ifstream in(videos / "online.flv", std::ios::binary);
            online.assign(std::istreambuf_iterator<char>(in), {});
        }
        server = std::make_unique<HttpServer>();
        server->Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
        server->Route("/media/online.flv", HttpReply::Text(online, "video/x-flv"));
        onlineVideo.title = u"online";
        onlineVideo.siteName = u"Site";
        onlineVideo.playerUrl =
            Utf8ToUtf16(server->Url("/player/site.swf?file=") + server->Url("/media/online.flv"));

        Run();  // makes the data catalogs
        CppSQDove3DB db;
        db.open(Data("Downloaded.qzd"));
        for (const auto& file : downloadedFiles) {
            CppSQDove3Statement s = db.compileStatement(
                "insert into t_item (iname,thumb,download,duration,path,sname,url) values "
                "(?,1,'2008-01-01 10:00:00','00:01:00',?,'Site','http://127.0.0.1/w')");
            s.bind(1, file.filename().u16string());
            s.bind(2, file.u16string());
            s.execDML();
        }
    }

    std::unique_ptr<HttpServer> server;
    videos::VideoHandOff onlineVideo;
    std::vector<std::filesystem::path> downloadedFiles;
};

// Where the engine's own window shows: the window it made inside the video surface.
inline QRect VideoOnScreen(xcb_connection_t* c, flashkit::FlashWindow* window) {
    const auto surface = static_cast<xcb_window_t>(window->videoSurface()->winId());
    for (xcb_window_t child : Children(c, surface))
        if (const QRect rect = OnScreen(c, child); !rect.isEmpty())
            return rect;
    return {};
}

// Waits until the engine's window shows at `where`; else where it shows.
inline ::testing::AssertionResult VideoShowsAt(xcb_connection_t* c, flashkit::FlashWindow* window,
                                               const QRect& where) {
    QRect shown;
    if (PumpFor(
            [&] {
                shown = VideoOnScreen(c, window);
                return shown == where;
            },
            20))
        return ::testing::AssertionSuccess();
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    const auto surface = static_cast<xcb_window_t>(window->videoSurface()->winId());
    std::string windows = "; its surface at " + text(OnScreen(c, surface)) + ", windows in it:";
    for (xcb_window_t child : Children(c, surface))
        windows += " " + text(OnScreen(c, child));
    const QWidget* top = window->videoSurface()->window();
    windows += "; its window at " + text(OnScreen(c, static_cast<xcb_window_t>(top->winId()))) +
               " (" + text(top->geometry()) + " to the toolkit), the surface " +
               text(window->videoSurface()->geometry()) + " to the toolkit";
    return ::testing::AssertionFailure() << "the video shows at " << text(shown) << windows;
}

}  // namespace vidlark::test
