// The player pane on a real X display of the test's own (Xvfb and a window manager, software
// rendering only): a video plays inside the pane, not in a window of its own. Without the
// display the tests are skipped.
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/PlayerShell.h"
#include "app/app_fixture.h"
#include "app/x_desktop.h"
#include "browse/player/ViewPlayer.h"
#include "common/utf.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/MediaEngine.h"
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

class AppPlayerXTest : public AppTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppTest::SetUp();
    }
};

TEST_F(AppPlayerXTest, AVideoPlaysInsideThePlayerPaneAndOpensNoWindowOfItsOwn) {
    xcb_connection_t* c = Connection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(PumpFor([c] { return WindowManagerRuns(c); }, 10));
    // Long enough to be seen playing; the colour bars and their moving count.
    TempDir clipDir;
    const std::filesystem::path clip = clipDir / "clip.flv";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=duration=60:size=320x240:rate=10 -c:v flv1 '" +
        clip.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);

    flashkit::MediaEngine::SetDefaultOptions({{"ao", "null"}});  // the engine's own outputs
    AppEnvironment env = Env();
    env.flash = FlashApi{};  // the real kit
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.mainFrame();
    frame->resize(900, 700);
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

    // The pane shows the video: most of it changes, to many colours.
    QImage playing;
    EXPECT_TRUE(PumpFor(
        [&] {
            playing = ScreenPixels(window);
            return ChangedShare(before, playing) > 0.5 && Colours(playing) > 16;
        },
        20))
        << "changed " << ChangedShare(before, playing) << ", colours " << Colours(playing);

    // And nothing else showed.
    std::vector<std::string> opened;
    for (xcb_window_t w : ShownTopLevels(c))
        if (!shownBefore.count(w))
            opened.push_back(Title(c, w));
    EXPECT_TRUE(opened.empty()) << "a new window: " << (opened.empty() ? "" : opened.front());
    if (const char* shots = std::getenv("VIDLARK_TEST_SCREENSHOT"))
        frame->screen()->grabWindow(0).save(QString::fromLocal8Bit(shots));
    window->engine()->Stop();
    app.ExitInstance();
}

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vidlark::test::XDesktop(false));
    return RUN_ALL_TESTS();
}
