/*
 * Drives FlashWindow, under QApplication on the offscreen platform, through its FPC_ calls, flash
 * messages and key and mouse events. It checks what the window shows, what it plays, and which
 * addresses reach the handle's handlers. The WindowTest fixture gives each test a fresh 320 x 240
 * parent and window on the handle and log it inherits, with the media engine on null outputs
 * running untimed, and a tiny clip made once per suite. RealTime switches the engine to real pace
 * for tests that press keys, seek or overlap videos. Movies come from the built-in set, from
 * SwfBuilder through in-memory loaders, or from local HTTP servers, and several tests check order:
 * which signal comes first, which address is asked, and that nothing runs after a window is gone.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QKeySequence>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/utf.h"
#include "flashkit/kit_fixture.h"
#include "flashkit/swf_builder.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/MovieRunner.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/IdleView.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/flashkit/ui/VideoScreen.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using namespace vidlark::flashkit;
using Strings = std::vector<std::string>;

class WindowTest : public KitTest {
protected:
    // Runs once for the suite, before any window exists, so every engine made later starts with
    // null video and audio outputs and plays untimed, as fast as it decodes; RealTime overrides
    // this for single tests.
    static void SetUpTestSuite() {
        MediaEngine::SetDefaultOptions(
            {{"vo", "null"}, {"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}});
        // A tiny video with sound, made here.
        clip_ = clipDir_.path() / "clip.flv";
        // The clip lives in the static clipDir_, which outlasts every test of the suite.
        ASSERT_TRUE(MakeTinyFlv(clip_));
    }
    // Each test gets a fresh parent and window; the parent is shown because the idle test below
    // expects visibility to start and stop the animation.
    void SetUp() override {
        KitTest::SetUp();
        parent = std::make_unique<QWidget>();
        parent->resize(320, 240);
        window = FPC_CreateFlashWindow(handle, parent.get());
        window->resize(320, 240);
        parent->show();
    }
    // Resetting parent deletes the window with it, as a Qt child, before the kit fixture tears
    // down.
    void TearDown() override {
        parent.reset();
        KitTest::TearDown();
    }
    static Bytes ClipBytes() {
        QFile f(QString::fromStdString(clip_.string()));
        // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that returns a
        // value; on failure the bytes come back empty.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        return Bytes(b.begin(), b.end());
    }
    // Waits for the end of what plays; true when it reached its end.
    bool PlaysToTheEnd(QSignalSpy& ended) {
        // An emission already caught counts without waiting; otherwise this waits up to 15 s. The
        // second argument of the first emission says whether the end was reached, and takeFirst
        // removes it so a later call sees the next one.
        if (ended.isEmpty() && !ended.wait(15000))
            return false;
        return ended.takeFirst().at(1).toBool();
    }
    Strings Asked() const {
        // Each log entry is kept from just after its first colon; an entry without a colon stays
        // whole, since npos + 1 wraps to 0.
        Strings out;
        for (const auto& c : log.calls)
            out.push_back(c.substr(c.find(':') + 1));
        return out;
    }

    // Static inline, so SetUpTestSuite can fill them and every test can read them without an
    // out-of-class definition.
    static inline TempDir clipDir_;
    static inline std::filesystem::path clip_;
    std::unique_ptr<QWidget> parent;
    FlashWindow* window = nullptr;
};

TEST_F(WindowTest, MessagesAreStoredAndReadable) {
    const SFPCPutQuality quality{1};
    const SFPCPutString high{u"High"}, never{u"never"};
    struct Case {
        std::uint32_t message;
        const void* value;
        std::intptr_t result;
    };
    // Known messages with a value answer 1. An unknown message or a null value answers 0 and
    // changes nothing, which is why quality still reads 1 afterwards.
    const Case cases[] = {{FPCM_PUT_QUALITY, &quality, 1},
                          {FPCM_PUT_QUALITY_TEXT, &high, 1},
                          {FPCM_PUT_ALLOWSCRIPTACCESS, &never, 1},
                          {0x1234, &quality, 0},
                          {FPCM_PUT_QUALITY, nullptr, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(window->SendFlashMessage(c.message, 0, c.value), c.result) << c.message;
    }
    EXPECT_EQ(window->quality(), 1);
    EXPECT_EQ(window->qualityText(), u"High");
    EXPECT_EQ(window->scriptAccess(), u"never");
    // Full screen stays off until FPC_EnableFullScreen allows it.
    EXPECT_FALSE(window->fullScreenEnabled());
    FPC_EnableFullScreen(window, true);
    EXPECT_TRUE(window->fullScreenEnabled());
}

TEST_F(WindowTest, BuiltInMoviesFromMemory) {
    struct Case {
        std::string movie;
        bool idle;
    };
    // The idle movie comes again after the embedded one, so switching back must show the idle view
    // once more.
    for (const Case& c : {Case{"QZ", true}, Case{"EMBEDDEDMOVIE", false}, Case{"QZ", true}}) {
        const Bytes bytes = BuiltInMovie(c.movie);
        const SFPCPutMovieFromMemory m{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
        EXPECT_EQ(window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m), 1);
        EXPECT_EQ(window->builtInMovie(), c.movie);
        EXPECT_EQ(window->idleShown(), c.idle) << c.movie;
    }
    // The idle view paints a title over its background: more than one colour.
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough; more than two distinct colours counts as a
    // title over a background.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 2u);
}

TEST_F(WindowTest, EmbeddedMoviePlaysTheFileNamedByItsVideoVariable) {
    const Bytes movie = BuiltInMovie(kEmbeddedMovie);
    const SFPCPutMovieFromMemory m{movie.data(), static_cast<std::uint32_t>(movie.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    // The spies exist before the variable is set, so a signal emitted inside FPC_SetVariableW is
    // still caught.
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip_.string()).c_str());
    EXPECT_EQ(window->Variable(u"video"), Utf8ToUtf16(clip_.string()));
    // Right after the variable is set, the view stays Loading until mediaStarted.
    EXPECT_EQ(window->view(), FlashWindow::View::Loading) << "until the video starts";
    EXPECT_TRUE(PlaysToTheEnd(ended));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(window->view(), FlashWindow::View::Video);
    // aid reads auto because the handle's sound was left on; the test further down with sound off
    // expects no.
    EXPECT_EQ(window->engine()->Property("aid"), "auto") << "the player's handle has sound";
}

TEST_F(WindowTest, FullScreenRequestsOfTheMovieFollowThePermission) {
    const Bytes movie = BuiltInMovie(kEmbeddedMovie);
    const SFPCPutMovieFromMemory m{movie.data(), static_cast<std::uint32_t>(movie.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip_.string()).c_str());
    ASSERT_TRUE(PlaysToTheEnd(ended));
    // Refused first, then allowed, on the same engine after its clip ended.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        FPC_EnableFullScreen(window, allowed);
        // The request comes from the engine side, as its on-screen controls would send it.
        window->engine()->SetProperty("fullscreen", "yes");  // the controls' button
        // Gives the window time to answer the engine's property change.
        QTest::qWait(150);
        // The video goes to the screen; the window around it stays as it is.
        EXPECT_EQ(window->fullScreen(), allowed);
        EXPECT_FALSE(parent->isFullScreen());
        // When full screen is refused, the engine's property is put back to no.
        EXPECT_EQ(window->engine()->Property("fullscreen"), allowed ? "yes" : "no");
    }
    // Leaving full screen must put the video surface back inside the window.
    window->engine()->SetProperty("fullscreen", "no");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->fullScreen(); }, 3000));
    EXPECT_EQ(window->videoSurface()->parentWidget(), window);
}

// Later engines ask first for the output that drew before; an output not in the list is not
// asked for.
TEST(VideoOutputs, TheOneThatWorkedComesFirst) {
    // The working output moves to the front and the rest keep their order; an empty or unlisted
    // output, like null, leaves the list as given.
    const struct {
        const char* working;
        const char* asked;
    } cases[] = {
        {"", "gpu,xv,x11"},    {"gpu", "gpu,xv,x11"},  {"xv", "xv,gpu,x11"},
        {"x11", "x11,gpu,xv"}, {"null", "gpu,xv,x11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.working);
        EXPECT_EQ(VideoOutputsFor(kEmbeddedVideoOutputs, c.working), c.asked);
    }
    // Empty items are dropped, so a,,b, with b working gives b,a.
    EXPECT_EQ(VideoOutputsFor("a,,b,", "b"), "b,a");
}

// The engine at the pace of a real video (not as fast as it decodes) while the test lives.
class RealTime {
public:
    // Saves the current defaults, then sets null outputs without the untimed options, so clips
    // play at their own pace. The destructor restores the saved defaults even when an ASSERT
    // leaves the test early.
    RealTime() : before_(MediaEngine::DefaultOptions()) {
        MediaEngine::SetDefaultOptions({{"vo", "null"}, {"ao", "null"}});
    }
    ~RealTime() { MediaEngine::SetDefaultOptions(before_); }

private:
    std::vector<std::pair<std::string, std::string>> before_;
};

// Plays `clip` in the program's own player movie of `window` and waits until it started.
::testing::AssertionResult PlaysClip(FlashWindow* window, const std::filesystem::path& clip) {
    // The embedded movie is loaded first, so the video variable is what starts playback.
    const Bytes movie = BuiltInMovie(kEmbeddedMovie);
    const SFPCPutMovieFromMemory m{movie.data(), static_cast<std::uint32_t>(movie.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    // Made before the variable is set, so a start emitted inside FPC_SetVariableW is not lost; the
    // check below looks for that emission before waiting.
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip.string()).c_str());
    if (started.isEmpty() && !started.wait(15000))
        return ::testing::AssertionFailure() << "the clip did not start";
    // An AssertionResult lets callers wrap this in ASSERT_TRUE and see the reason in the failure.
    return ::testing::AssertionSuccess();
}

// The engine's own bindings for keys that end it, write files or change its settings do
// nothing; the mouse still works (a click reaches the window).
TEST_F(WindowTest, TheEnginesOwnKeysNeitherEndItNorWriteFilesNorChangeItsSettings) {
    RealTime realTime;
    TempDir clips, work;
    // Played at real pace, so the clip is still running while the keys are tried.
    ASSERT_TRUE(MakeFlv(clips / "clip.flv", 30));
    // The engine writes its screenshots into the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder becomes the empty work directory, so any file the engine writes on a key
    // shows up there and fails the last check.
    std::filesystem::current_path(work.path());
    ASSERT_TRUE(PlaysClip(window, clips / "clip.flv"));
    MediaEngine* engine = window->engine();
    const char* watched[] = {"hwdec",        "deinterlace", "loop-file", "speed", "sub-visibility",
                             "video-rotate", "panscan",     "ontop",     "pause", "mute"};
    // The settings are read while the clip plays, so the final comparison is against the playing
    // state.
    std::map<std::string, QString> settings;
    for (const char* name : watched)
        settings[name] = engine->Property(name);
    QSignalSpy gone(engine, &MediaEngine::shutDown);
    QSignalSpy clicked(engine, &MediaEngine::clicked);
    for (const char* key :
         {"q",         "Q",      "s", "S",   "Ctrl+s", "Alt+s", "Ctrl+w",    "Ctrl+c", "STOP",
          "CLOSE_WIN", "Ctrl+h", "d", "L",   "[",      "]",     "Alt+RIGHT", "w",      "T",
          "v",         "SPACE",  "m", "ESC", "DEL",    "i",     "POWER"}) {
        SCOPED_TRACE(key);
        // Keys go in as engine commands, not Qt events, so they reach the engine's own bindings.
        ASSERT_TRUE(engine->Command({"keypress", key}));
        // Keys are taken in order (a burst may be cut short): once the click that follows comes
        // through, the key was seen.
        clicked.clear();
        // The click is a marker: once clicked fires, the key sent before it was taken too. clicked
        // is cleared first, so an older click does not count.
        ASSERT_TRUE(engine->Command({"keypress", "MBTN_LEFT"}));
        ASSERT_TRUE(clicked.wait(5000));
        // The engine must not have shut down on this key.
        ASSERT_TRUE(gone.isEmpty());
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_TRUE(engine->alive());
    // Not idle means the clip is still loaded after every key.
    EXPECT_FALSE(engine->idle());
    for (const char* name : watched)
        EXPECT_EQ(engine->Property(name), settings[name]) << name;
    // A screenshot or any other written file would make the folder non-empty.
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "the engine wrote a file";
}

// Space or P pauses, M mutes, the arrows seek, 9 and 0 change the volume, F goes full screen
// and Escape leaves it; with nothing playing only full screen is the player's.
TEST_F(WindowTest, ThePlayersKeysActOnWhatPlays) {
    RealTime realTime;
    TempDir dir;
    ASSERT_TRUE(MakeFlv(dir / "long.flv", 200));
    // Allowed up front, so the F steps below can actually enter full screen.
    FPC_EnableFullScreen(window, true);
    // PlayerKey says whether the window takes the key; with no clip loaded, Space is not taken.
    EXPECT_FALSE(window->PlayerKey(Qt::Key_Space)) << "nothing plays yet";
    ASSERT_TRUE(PlaysClip(window, dir / "long.flv"));
    MediaEngine* engine = window->engine();
    // Playback position in seconds, read from the engine property.
    const auto seconds = [&] { return engine->Property("time-pos").toDouble(); };
    // Paused first, so the first Space step must unpause and P then pauses again.
    engine->SetPaused(true);
    // Each key is followed by a condition that must hold within 5 s. The thresholds show the jump
    // sizes: Up reaches at least 60 and Down goes back below 2, while Right and Left move by
    // smaller steps between 60 and 65. 9 brings the volume to 98 and 0 to 100, F enters full
    // screen, Escape leaves it, and a second F also leaves it.
    const struct {
        Qt::Key key;
        std::function<bool()> done;
    } steps[] = {
        {Qt::Key_Space, [&] { return engine->Property("pause") == "no"; }},
        {Qt::Key_P, [&] { return engine->Property("pause") == "yes"; }},
        {Qt::Key_M, [&] { return engine->Property("mute") == "yes"; }},
        {Qt::Key_M, [&] { return engine->Property("mute") == "no"; }},
        {Qt::Key_Up, [&] { return seconds() >= 60; }},
        {Qt::Key_Right, [&] { return seconds() >= 65; }},
        {Qt::Key_Left, [&] { return seconds() < 61; }},
        {Qt::Key_Down, [&] { return seconds() < 2; }},
        {Qt::Key_9, [&] { return engine->Property("volume").toDouble() == 98; }},
        {Qt::Key_0, [&] { return engine->Property("volume").toDouble() == 100; }},
        {Qt::Key_F, [&] { return window->fullScreen(); }},
        {Qt::Key_Escape, [&] { return !window->fullScreen(); }},
        {Qt::Key_F, [&] { return window->fullScreen(); }},
        {Qt::Key_F, [&] { return !window->fullScreen(); }},
    };
    for (const auto& step : steps) {
        // The trace names the key in readable form when a step times out.
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        // A real key event to the window, unlike the engine commands in the test above.
        QTest::keyClick(window, step.key);
        ASSERT_TRUE(QTest::qWaitFor(step.done, 5000));
    }
    // After the last F, full screen is off, so Escape has nothing to leave; Q is not a player key.
    EXPECT_FALSE(window->PlayerKey(Qt::Key_Escape)) << "not in full screen";
    EXPECT_FALSE(window->PlayerKey(Qt::Key_Q));
}

// One screen handed from window to window keeps its engine; given back, it waits at its home.
TEST_F(WindowTest, AScreenHandedFromWindowToWindowKeepsItsEngine) {
    // The screen starts as a child of parent; UseScreen moves it into the window, as the next two
    // checks show.
    auto* screen = new VideoScreen(parent.get());
    window->UseScreen(screen);
    EXPECT_EQ(window->videoSurface(), screen);
    EXPECT_EQ(screen->parentWidget(), window);
    ASSERT_TRUE(PlaysClip(window, clip_));
    // The QPointer turns null if the engine is deleted, so the checks below can tell whether the
    // same engine object survives.
    const QPointer<MediaEngine> engine = window->engine();
    for (int next = 0; next < 3; ++next) {
        SCOPED_TRACE(next);
        FlashWindow* old = window;
        // Stopped and released before the next window takes the screen: the old window then has no
        // engine, and the screen goes back to parent, hidden.
        FPC_Stop(old);
        old->ReleaseScreen();
        EXPECT_EQ(old->engine(), nullptr);
        EXPECT_EQ(screen->parentWidget(), parent.get());
        EXPECT_TRUE(screen->isHidden());
        // The new window takes the screen before the old one is deleted; deleting the old one must
        // not touch the screen or its engine.
        window = FPC_CreateFlashWindow(handle, parent.get());
        window->UseScreen(screen);
        delete old;
        ASSERT_TRUE(PlaysClip(window, clip_));
        // The engine is the same object in every round: it travels with the screen, not the
        // window.
        EXPECT_EQ(window->engine(), engine.data());
    }
    // The last window is deleted without releasing first and must still hand the screen back;
    // window is nulled so nothing later uses the deleted object.
    delete window;
    window = nullptr;
    EXPECT_EQ(screen->parentWidget(), parent.get()) << "a window that goes gives it back";
    // The engine outlives every window it played in.
    EXPECT_FALSE(engine.isNull());
}

// The end of a video that played before the last one was asked for is that video's end, not
// the next one's: the window plays on.
TEST_F(WindowTest, TheEndOfTheVideoBeforeIsNotTheEndOfTheNext) {
    RealTime realTime;
    TempDir dir;
    ASSERT_TRUE(MakeFlv(dir / "a.flv", 30));
    ASSERT_TRUE(MakeFlv(dir / "b.flv", 30));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // a plays first; the spies below are made after it started, so they count only what
        // follows.
        ASSERT_TRUE(PlaysClip(window, dir / "a.flv"));
        QSignalSpy ended(window, &FlashWindow::mediaEnded);
        QSignalSpy started(window, &FlashWindow::mediaStarted);
        // b is asked for while a is still playing.
        FPC_SetVariableW(window, u"video", Utf8ToUtf16((dir / "b.flv").string()).c_str());
        ASSERT_TRUE(started.wait(15000));
        // a's end may arrive before or after b's start. Either way exactly one end arrives,
        // carrying a's path, while the start carries b's.
        ASSERT_TRUE(!ended.isEmpty() || ended.wait(5000)) << "a's end";
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.at(0).at(0).toString().toStdString(), (dir / "a.flv").string());
        EXPECT_EQ(started.at(0).at(0).toString().toStdString(), (dir / "b.flv").string());
        // The end of a did not stop b.
        EXPECT_FALSE(window->engine()->idle()) << "b plays";
    }
}

TEST_F(WindowTest, VideoVariableOfAnotherMovieIsOnlyStored) {
    const Bytes idle = BuiltInMovie(kIdleMovie);
    const SFPCPutMovieFromMemory m{idle.data(), static_cast<std::uint32_t>(idle.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip_.string()).c_str());
    // Only the embedded movie acts on the video variable; here the variable is stored and no
    // engine is made.
    EXPECT_EQ(window->engine(), nullptr) << "nothing started the media engine";
    EXPECT_TRUE(window->idleShown());
}

// Collects the areas the idle title repaints.
class PaintLog : public QObject {
public:
    // Returns false so each paint still reaches the view; only its rectangle is recorded.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
    std::vector<QRect> rects;
};

// The idle title breathes while it can be seen, repainting only itself at each step; hidden,
// minimised, covered whole or replaced by a playing video it stops, and it starts again when
// it is seen again.
TEST_F(WindowTest, TheIdleTitleBreathesOnlyWhileItCanBeSeen) {
    const Bytes movie = BuiltInMovie(kIdleMovie);
    const SFPCPutMovieFromMemory m{movie.data(), static_cast<std::uint32_t>(movie.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    ASSERT_TRUE(window->idleShown());
    // The view has no meta-object of its own: its kind is asked of the language.
    std::vector<IdleView*> views;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<IdleView*>(w))
            views.push_back(view);
    // Two views of this type exist, and only the visible one shows the idle movie.
    ASSERT_EQ(views.size(), 2u) << "the idle and the loading view";
    IdleView* idle = nullptr;
    for (IdleView* view : views)
        if (view->isVisible())
            idle = view;
    ASSERT_NE(idle, nullptr);
    // The animation may take a while to start, hence the 20 s limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle->animating(); }, 20000));

    // The steps after the first paint.
    PaintLog paints;
    idle->installEventFilter(&paints);
    // Two paints are waited for and thrown away, then three more are collected, so only steady
    // animation steps are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.rects.size() >= 2; }, 20000));
    paints.rects.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.rects.size() >= 3; }, 20000));
    idle->removeEventFilter(&paints);
    const QRect title = idle->titleArea();
    // The title must cover under half the view's area, so a whole-view repaint cannot pass for a
    // title-only one.
    EXPECT_LT(title.width() * title.height(), idle->width() * idle->height() / 2);
    // Every collected paint must lie inside the title area.
    for (const QRect& r : paints.rects)
        EXPECT_TRUE(title.contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    // Each way must stop the animation, and undoing it must start the animation again.
    const struct {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    } ways[] = {
        {"hidden", [&] { parent->hide(); }, [&] { parent->show(); }},
        {"minimised", [&] { parent->showMinimized(); }, [&] { parent->showNormal(); }},
        {"covered",
         [&] {
             // A child of the window with its background filled, raised over the whole window
             // rectangle, covers the title entirely; the show step finds it again by its object
             // name and deletes it.
             auto* cover = new QWidget(window);
             cover->setObjectName("cover");
             cover->setAutoFillBackground(true);
             cover->setGeometry(window->rect());
             cover->show();
             cover->raise();
         },
         [&] { delete window->findChild<QWidget*>("cover"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !idle->animating(); }, 20000));
        way.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle->animating(); }, 20000));
    }

    // A playing video replaces both views: neither stays visible or animating.
    ASSERT_TRUE(PlaysClip(window, clip_));
    for (IdleView* view : views) {
        const std::string title = view->title().toStdString();
        SCOPED_TRACE(title);
        EXPECT_FALSE(view->isVisible());
        EXPECT_FALSE(view->animating());
    }
}

// Resources of a movie served by a fake loader; the handle's handlers watch on the UI thread.
struct WebOfMovie {
    std::map<std::string, Bytes> pages;
    // The map is copied into the loader, so pages added later are not served. An unknown address
    // gives nullopt, and the stop flag is ignored.
    ResourceLoader Loader() {
        return [pages = pages](const std::u16string& url,
                               const std::atomic<bool>&) -> std::optional<Bytes> {
            const auto it = pages.find(Utf16ToUtf8(url));
            if (it == pages.end())
                return std::nullopt;
            return it->second;
        };
    }
};

// A compressed movie whose action pool names config.xml and clip.flv and whose button asks for
// related.xml on click.
Bytes PlayerMovie() {
    SwfBuilder b;
    b.DoAction(Actions().ConstantPool({"config.xml", "clip.flv"}).End())
        .Button2(Actions().GetUrl("related.xml", "").End());
    return b.Cws();
}

TEST_F(WindowTest, PutMovieRunsItThroughTheHandlersOnTheUiThreadAndPlaysItsMedia) {
    WebOfMovie web;
    web.pages["http://127.0.0.1/p/player.swf?id=3"] = PlayerMovie();
    // The addresses sit in the player's directory /p/, where the pool's relative names resolve.
    web.pages["http://127.0.0.1/p/clip.flv"] = ClipBytes();
    SetResourceLoader(handle, web.Loader());
    const auto uiThread = std::this_thread::get_id();
    int offUi = 0;
    // Counts calls that arrive off the UI thread and declines every address with E_FAIL; the movie
    // still loads and plays through the loader.
    TestHandler watcher{"w", &log, [&](const std::u16string&, IFlashStream**, HFPC) {
                            if (std::this_thread::get_id() != uiThread)
                                ++offUi;
                            return E_FAIL;
                        }};
    watcher.AddTo(handle);
    // Sound is off on the handle, which the aid check at the end reads.
    FPC_EnableSound(handle, false);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    FPC_PutMovieW(window, u"http://127.0.0.1/p/player.swf?id=3");
    // The player's query variables become window variables.
    EXPECT_EQ(window->Variable(u"id"), u"3");
    EXPECT_TRUE(PlaysToTheEnd(ended));
    // The movie's own address, then the pool's names in pool order, each resolved against /p/.
    EXPECT_EQ(Asked(), (Strings{"http://127.0.0.1/p/player.swf?id=3",
                                "http://127.0.0.1/p/config.xml", "http://127.0.0.1/p/clip.flv"}));
    EXPECT_EQ(offUi, 0);
    EXPECT_EQ(window->engine()->Property("aid"), "no") << "a silent handle plays without sound";

    // A click on the movie asks for its buttons' addresses.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(160, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.calls.size() == 4; }, 5000)) << log.calls.size();
    EXPECT_EQ(Asked().back(), "http://127.0.0.1/p/related.xml");
}

TEST_F(WindowTest, HandlerThatTakesTheMediaAddressAndStopsKeepsItFromPlaying) {
    WebOfMovie web;
    web.pages["http://127.0.0.1/p/player.swf"] = PlayerMovie();
    web.pages["http://127.0.0.1/p/clip.flv"] = ClipBytes();
    SetResourceLoader(handle, web.Loader());
    std::string found;
    // Takes the first .flv address, stops the window from inside the handler and claims the
    // address with S_OK; any other address is declined.
    TestHandler analyser{"a", &log, [&](const std::u16string& url, IFlashStream**, HFPC) {
                             const std::string u = Utf16ToUtf8(url);
                             if (!u.ends_with(".flv"))
                                 return E_FAIL;
                             found = u;
                             FPC_Stop(window);
                             return S_OK;
                         }};
    analyser.AddTo(handle);
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    FPC_PutMovieW(window, u"http://127.0.0.1/p/player.swf");
    FPC_Play(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found == "http://127.0.0.1/p/clip.flv"; }, 5000))
        << found;
    // Leaves time for a start to show up if the stop had not prevented it.
    QTest::qWait(200);
    EXPECT_TRUE(started.isEmpty());
    // Stopped, the window asks nothing on a click, so the log keeps its three calls: player,
    // config.xml and clip.flv.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));  // stopped: asks nothing
    QTest::qWait(100);
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(WindowTest, DestroyingAWindowWhileItsMovieLoadsIsSafe) {
    std::atomic<int> loads{0};
    // Waits up to 1 s in 10 ms steps unless the stop flag is raised, then fails the load.
    SetResourceLoader(
        handle, [&](const std::u16string&, const std::atomic<bool>& stop) -> std::optional<Bytes> {
            ++loads;
            for (int i = 0; i < 100 && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return std::nullopt;
        });
    FPC_PutMovieW(window, u"http://127.0.0.1/slow.swf");
    // The load must be running before the window goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads.load() == 1; }, 5000)) << loads.load();
    parent.reset();  // stops the runner, which ends on the reaper
    // Still 1 means no further load was started while the window was destroyed.
    EXPECT_EQ(loads.load(), 1);
}

// A loader that fetches whole bodies with a plain GET (failure on any error status), so that
// media arrives as bytes and plays from the window's own file.
ResourceLoader CurlLoader() {
    // Each call uses its own easy handle, cleaned up before returning. Only http is allowed, an
    // HTTP error status fails the transfer, a 10 s timeout bounds it, and the stop flag is not
    // consulted.
    return [](const std::u16string& url, const std::atomic<bool>&) -> std::optional<Bytes> {
        CURL* curl = curl_easy_init();
        Bytes body;
        const std::string u = Utf16ToUtf8(url);
        curl_easy_setopt(curl, CURLOPT_URL, u.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION,
            +[](char* data, size_t size, size_t count, void* out) -> size_t {
                static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), data,
                                                 data + size * count);
                return size * count;
            });
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK)
            return std::nullopt;
        return body;
    };
}

TEST_F(WindowTest, PlayerMovieFromALocalServerPlaysTheVideoItNames) {
    SwfBuilder movie;
    movie.DoAction(Actions().PushStrings({"../data/playlist.xml"}).End());
    // LZMA-compressed this time, so the kit has to unpack a ZWS movie before scanning it.
    const Bytes swf = movie.Zws(), clip = ClipBytes();
    HttpServer server;
    // No route is set for /data/playlist.xml, yet the request list below still expects it to be
    // asked for.
    server.Route("/p/player.swf", HttpReply::Text(std::string(swf.begin(), swf.end()),
                                                  "application/x-shockwave-flash"));
    server.Route("/media/clip.flv",
                 HttpReply::Text(std::string(clip.begin(), clip.end()), "video/x-flv"));
    SetResourceLoader(handle, CurlLoader());
    TestHandler watcher{"w", &log, {}};
    watcher.AddTo(handle);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    // The file variable is percent-encoded and decodes to /media/clip.flv at the server's root.
    const std::string player = server.Url("/p/player.swf?file=%2Fmedia%2Fclip.flv&autoplay=1");
    FPC_PutMovieW(window, Utf8ToUtf16(player).c_str());
    EXPECT_TRUE(PlaysToTheEnd(ended));
    // The decoded file variable comes before the pool's playlist. The clip is fetched only once,
    // because the window plays it from the bytes CurlLoader returned.
    EXPECT_EQ(Asked(),
              (Strings{player, server.Url("/media/clip.flv"), server.Url("/data/playlist.xml")}));
    Strings targets;
    for (const auto& r : server.Requests())
        targets.push_back(r.target);
    EXPECT_EQ(targets, (Strings{"/p/player.swf?file=%2Fmedia%2Fclip.flv&autoplay=1",
                                "/media/clip.flv", "/data/playlist.xml"}));
}

// Serves one resource only when the test lets it go; until then the request waits.
class HeldResource {
public:
    explicit HeldResource(const Bytes& body) {
        // Runs on a server thread: it marks the request as seen, then blocks until Release;
        // answered_ is set only once it goes on.
        server.Route("/held.swf", [this, body](const HttpRequest&) {
            std::unique_lock lock(mu_);
            asked_ = true;
            cv_.wait(lock, [&] { return released_; });
            answered_ = true;
            return HttpReply::Text(std::string(body.begin(), body.end()),
                                   "application/x-shockwave-flash");
        });
    }
    // Releasing on destruction keeps a request that is still waiting from blocking for ever.
    ~HeldResource() { Release(); }
    // The flag is set under the lock and notified after it, so a waiter cannot miss it.
    void Release() {
        {
            std::lock_guard lock(mu_);
            released_ = true;
        }
        cv_.notify_all();
    }
    bool asked() {
        std::lock_guard lock(mu_);
        return asked_;
    }
    bool answered() {
        std::lock_guard lock(mu_);
        return answered_;
    }
    HttpServer server;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool asked_ = false, released_ = false, answered_ = false;
};

TEST_F(WindowTest, DestroyingAWindowDoesNotWaitForItsBlockedRunner) {
    // The loader ignores the stop flag: the runner stays inside it until the server answers.
    HeldResource held(PlayerMovie());
    std::atomic<bool> loaderReturned{false};
    SetResourceLoader(
        handle, [&, load = CurlLoader()](const std::u16string& url, const std::atomic<bool>& stop) {
            auto result = load(url, stop);
            loaderReturned = true;
            return result;
        });
    TestHandler watcher{"w", &log, {}};
    watcher.AddTo(handle);
    bool destroyed = false;
    // Records the window's destruction, so the test can tell it happened inside parent.reset.
    QObject::connect(window, &QObject::destroyed, [&] { destroyed = true; });
    FPC_PutMovieW(window, held.server.Url16("/held.swf").c_str());
    // From here the runner is blocked inside the server's handler.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.asked(); }, 5000));

    // Destroying the parent must return at once, while the runner is still blocked.
    parent.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(held.answered()) << "the window went while its runner was still blocked";
    EXPECT_FALSE(loaderReturned);

    held.Release();
    // Waits for the released loader to return.
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return loaderReturned.load(); }))
        << "the released runner ends without anyone waiting for it";
    QTest::qWait(50);  // what a runner wrongly posted would run now
    // Joins the runners handed to the reaper, so none is left running when the test ends.
    JoinReapedRunners();
    // The movie names more resources, but nothing was asked after the window went.
    EXPECT_EQ(Asked(), (Strings{held.server.Url("/held.swf")}));
}

// Serves a player movie that names "../data/playlist.xml" in its action pool, the clip, and
// a page that sets a cookie of the session.
class ServedPlayer {
public:
    explicit ServedPlayer(const Bytes& clip) {
        SwfBuilder movie;
        movie.DoAction(Actions().PushStrings({"../data/playlist.xml"}).End());
        const Bytes swf = movie.Cws();
        server.Route("/p/player.swf", HttpReply::Text(std::string(swf.begin(), swf.end()),
                                                      "application/x-shockwave-flash"));
        server.Route("/media/clip.flv",
                     HttpReply::Text(std::string(clip.begin(), clip.end()), "video/x-flv"));
        // The playlist route answers, and the number of its requests shows whether the movie ran
        // again.
        server.Route("/data/playlist.xml", HttpReply::Text("<playlist/>", "text/xml"));
        // Sets a session cookie on path /, so later requests to this server can carry it.
        server.Route("/login", HttpReply::Text("in").Header("Set-Cookie", "wsid=w1; Path=/"));
    }
    // The player with the clip's full address as its "file" variable.
    std::string PlayerUrl() const {
        // The file variable is the clip's full address, left unencoded.
        return server.Url("/p/player.swf?file=" + server.Url("/media/clip.flv"));
    }
    std::vector<HttpRequest> RequestsFor(const std::string& path) const {
        std::vector<HttpRequest> out;
        for (const auto& r : server.Requests()) {
            if (r.path == path)
                out.push_back(r);
        }
        return out;
    }
    HttpServer server;
};

TEST_F(WindowTest, MovieByAddressIsLoadedByTheKitItselfAndItsMediaStreamed) {
    ServedPlayer web(ClipBytes());
    // Every request the kit makes should carry this user agent; it is cleared after playing so
    // other tests do not get it.
    SetUserAgent(u"VidlarkWindowTest/5");
    // A cookie of the session, as a site script's request would leave it.
    ASSERT_TRUE(GetResourceLoader(handle)(web.server.Url16("/login"), std::atomic<bool>{false}));
    TestHandler watcher{"w", &log, {}};  // answers E_FAIL, as the player's handler does
    watcher.AddTo(handle);
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    FPC_PutMovieW(window, Utf8ToUtf16(web.PlayerUrl()).c_str());
    EXPECT_TRUE(PlaysToTheEnd(ended));
    SetUserAgent({});
    const std::string clip = web.server.Url("/media/clip.flv");
    // The movie, then its file variable, then the pool's playlist.
    EXPECT_EQ(Asked(), (Strings{web.PlayerUrl(), clip, web.server.Url("/data/playlist.xml")}));
    ASSERT_EQ(started.size(), 1);
    // The start carries the clip's server address, so the engine played it from there.
    EXPECT_EQ(started.at(0).at(0).toString().toStdString(), clip) << "played from its address";

    const auto player = web.RequestsFor("/p/player.swf");
    const auto playlist = web.RequestsFor("/data/playlist.xml");
    const auto media = web.RequestsFor("/media/clip.flv");
    ASSERT_EQ(player.size(), 1u);
    ASSERT_EQ(playlist.size(), 1u);
    // The kit sniffs the clip, then the engine streams it.
    ASSERT_GE(media.size(), 2u);
    std::vector<HttpRequest> all = {player[0], playlist[0]};
    all.insert(all.end(), media.begin(), media.end());
    // The movie request, the playlist request and every clip request carry both the agent and the
    // cookie.
    for (const auto& r : all) {
        EXPECT_EQ(r.Header("User-Agent"), std::string("VidlarkWindowTest/5")) << r.target;
        EXPECT_EQ(r.Header("Cookie"), std::string("wsid=w1")) << r.target;
    }
}

TEST_F(WindowTest, PlayAfterStopPlaysTheMovieAgain) {
    ServedPlayer web(ClipBytes());
    FPC_EnableSound(handle, false);
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    FPC_PutMovieW(window, Utf8ToUtf16(web.PlayerUrl()).c_str());
    ASSERT_TRUE(PlaysToTheEnd(ended));
    ASSERT_EQ(web.RequestsFor("/p/player.swf").size(), 1u);

    FPC_Play(window);  // not stopped: only resumes, the movie is not asked for again
    FPC_Stop(window);
    QTest::qWait(100);
    EXPECT_EQ(web.RequestsFor("/p/player.swf").size(), 1u);
    ended.clear();
    // After a stop, Play fetches and runs the movie again: player and playlist are each asked
    // twice, and the clip starts a second time.
    FPC_Play(window);
    EXPECT_TRUE(PlaysToTheEnd(ended));
    EXPECT_EQ(web.RequestsFor("/p/player.swf").size(), 2u);
    EXPECT_EQ(web.RequestsFor("/data/playlist.xml").size(), 2u);
    EXPECT_EQ(started.size(), 2);
    // The movie's address is kept across stop and play.
    EXPECT_EQ(window->movieUrl(), Utf8ToUtf16(web.PlayerUrl()));

    // The built-in movie plays its video again.
    const Bytes embedded = BuiltInMovie(kEmbeddedMovie);
    const SFPCPutMovieFromMemory m{embedded.data(), static_cast<std::uint32_t>(embedded.size())};
    window->SendFlashMessage(FPCM_PUTMOVIEFROMMEMORY, 0, &m);
    FPC_SetVariableW(window, u"video", Utf8ToUtf16(clip_.string()).c_str());
    ASSERT_TRUE(PlaysToTheEnd(ended));
    FPC_Stop(window);
    started.clear();
    ended.clear();
    // For the built-in movie, Play after Stop replays the file named by its video variable.
    FPC_Play(window);
    EXPECT_TRUE(PlaysToTheEnd(ended));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).at(0).toString().toStdString(), clip_.string());
}

}  // namespace
}  // namespace vidlark::test

// Widgets need the application object for the whole run, on the offscreen platform.
int main(int argc, char** argv) {
    // The last argument 0 keeps any platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vidlark::test::TempDir runtime;
    // Made owner-only, and declared before app so the folder is still there for the application
    // object's whole life.
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 0);
    // Built before InitGoogleTest and before any test, since widgets need it; it sees argc and
    // argv first.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
