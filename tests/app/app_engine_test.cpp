// The media engine at start-up: step 2 only looks for its library, the load starts after the
// main window's first paint, a load that fails then ends the program with step 2's message,
// and whatever plays media waits for the load.

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <fstream>

#include "app/app_fixture.h"
#include "app/engine_load.h"
#include "app/frame/CompletionSound.h"
#include "app/ui/language_file.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/mpv/LibrarySearch.h"
#include "platform/mpv/EngineHost.h"
#include "platform/mpv/MpvLibrary.h"
#include "support/processes.h"

namespace vidlark::test {
namespace {

const std::u16string kNoEngine =
    u"Vidlark Dove edition needs Adobe Flash installed.\nPlease install Adobe Flash or upgrade "
    u"to Vidlark Standard edition";

// Counts the paints of main windows, whichever they are.
class PaintCounter : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->inherits("QMainWindow"))
            ++paints;
        return false;
    }
};

// Runs the application's event loop, as main() does, until the program ends it (0) or
// `seconds` pass (99); `quitWith` gets a way to end it with another code.
int RunLoop(const std::function<void(std::function<void(int)>)>& quitWith = {}, int seconds = 10) {
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    timeout.start(seconds * 1000);
    if (quitWith) {
        quitWith([](int code) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                Qt::QueuedConnection);
        });
    }
    return QApplication::exec();
}

std::filesystem::path FakeEngineCopy(const std::filesystem::path& folder, int n) {
    // A file of its own is a library of its own: its slow load runs again.
    const auto file = folder / ("libvidlark-fake-engine-" + std::to_string(n) + ".so");
    std::filesystem::copy_file(VIDLARK_FAKE_ENGINE, file);
    return file;
}

// What the stand-in engines logged in their hosts.
std::string FakeEngineLog(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AppTest, TheEngineLoadsOnlyAfterTheMainWindowsFirstPaint) {
    PaintCounter counter;
    static int paintsAtLoad = -1;
    paintsAtLoad = -1;
    FlashLog::onEngineLoad = [&counter] { paintsAtLoad = counter.paints; };
    auto app = Start();
    // Step 2 looked for the engine; nothing loaded it.
    EXPECT_EQ(FlashLog::calls, (std::vector<std::string>{"attach", "installed", "load", "load"}));
    ASSERT_TRUE(PumpFor([] { return paintsAtLoad >= 0; }));
    EXPECT_GE(paintsAtLoad, 1);
    // Later paints start nothing more.
    app->mainFrame()->repaint();
    PumpFor([] { return false; }, 1);
    EXPECT_EQ(std::count(FlashLog::calls.begin(), FlashLog::calls.end(), "engine load"), 1);
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
    FlashLog::onEngineLoad = nullptr;
}

TEST_F(AppTest, ALoadThatFailsAfterTheWindowShowsEndsTheProgramWithStepTwosMessage) {
    // The message comes from the language file, as at step 2.
    std::ofstream(program / ui::kLanguageFileName) << R"(<?xml version="1.0" encoding="utf-8"?>
<TS version="2.1" language="de_DE">
<context><name>CKestoClientApp</name>
  <message><source>Vidlark Dove edition needs Adobe Flash installed.
Please install Adobe Flash or upgrade to Vidlark Standard edition</source>
    <translation>Ohne Medien-Engine geht es nicht.</translation></message>
</context>
</TS>)";
    ASSERT_EQ(ui::LoadLanguageFile(program), 1);
    FlashLog::engineLoads = false;
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    EXPECT_TRUE(app->mainFrame()->isVisible());
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(RunLoop(), 0);  // the program ended its run itself
    EXPECT_EQ(boxes.texts(), std::vector<std::u16string>{u"Ohne Medien-Engine geht es nicht."});
    FlashLog::calls.clear();
    EXPECT_EQ(app->ExitInstance(0), 0);
    EXPECT_EQ(FlashLog::calls,
              (std::vector<std::string>{"unload player", "unload queue", "detach"}));
    ui::UnloadLanguageFile();
}

TEST_F(AppTest, AnAnswerAfterShutDownGoesNowhere) {
    static std::function<void(bool)> late;
    FlashApi api = FlashLog::Api();
    api.startEngineLoad = [](std::function<void(bool)> done) { late = std::move(done); };
    auto env = Env();
    env.flash = api;
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(PumpFor([] { return static_cast<bool>(late); }));
    app.ExitInstance();
    late(false);  // the loading thread answers now
    EXPECT_EQ(RunLoop([](auto quit) { quit(1); }), 1);
    EXPECT_TRUE(boxes.texts().empty());
    late = nullptr;
}

// The real kit with engine libraries of every kind: step 2 ends start-up only when there is
// no file; a file that is there but no engine ends the program once the window has shown.
TEST_F(AppTest, StepTwoLooksForTheEngineLibraryAndALateFailureEndsTheProgram) {
    const auto textFile = dir / "libnot-elf.so";
    std::ofstream(textFile) << "not a library";
    // An ELF header that passes the look but does not load.
    const std::string zlib = mpvlib::FindLibraryFile("libz.so.1");
    ASSERT_FALSE(zlib.empty());
    const auto cut = dir / "libcut.so";
    {
        std::ifstream in(zlib, std::ios::binary);
        std::string head(256, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(cut, std::ios::binary) << head;
    }
    struct Case {
        std::string file;
        bool started;
        bool loads;
    } const cases[] = {
        {mpvlib::kLibraryName, true, true},
        {"libvidlark-no-such-engine.so.2", false, false},
        {textFile.string(), false, false},
        {"libz.so.1", true, false},  // a library, but not the engine
        {cut.string(), true, false},
    };
    flashkit::MediaEngine::SetDefaultOptions({{"vo", "null"}, {"ao", "null"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        mpvlib::SetEngineFileForTesting(c.file);
        RecordingMessageBox messages;
        auto env = Env();
        env.flash = FlashApi{};
        env.catalogs.messages = &messages;
        CKestoClientApp app(std::move(env));
        ASSERT_EQ(app.InitInstance(), c.started);
        if (!c.started) {
            EXPECT_EQ(app.mainFrame(), nullptr);
            EXPECT_EQ(messages.texts(), std::vector<std::u16string>{kNoEngine});
        } else {
            EXPECT_TRUE(messages.texts().empty());
            // A load that works leaves the program running: this test ends the run then.
            const int end = RunLoop([](auto quit) {
                mpvlib::Engine().WhenLoaded([quit](bool ok) {
                    if (ok)
                        quit(1);
                });
            });
            EXPECT_EQ(end, c.loads ? 1 : 0);
            EXPECT_EQ(mpvlib::Engine().Load(), c.loads);
            // The engine's libraries load in its host, never here.
            std::ifstream maps("/proc/self/maps");
            const std::string mapped((std::istreambuf_iterator<char>(maps)), {});
            EXPECT_EQ(mapped.find("libmpv"), std::string::npos);
            EXPECT_EQ(messages.texts(), c.loads ? std::vector<std::u16string>{}
                                                : std::vector<std::u16string>{kNoEngine});
        }
        app.ExitInstance();
    }
    mpvlib::SetEngineFileForTesting(mpvlib::kLibraryName);
}

// A slow engine library whose load is under way: the player's engine and the completion
// sound wait for it instead of finding no engine.
TEST_F(AppTest, WhatPlaysMediaWaitsForTheEnginesLoad) {
    const auto wav = dir / "done.wav";
    struct Case {
        const char* user;
        std::function<bool()> play;  // true when it got an engine and asked it to play
        std::string asked;
    } const cases[] = {
        {"player",
         [] {
             QWidget video;
             flashkit::MediaEngine engine(&video);
             engine.Load(QStringLiteral("/videos/a.flv"), true);
             return engine.ok();
         },
         "command loadfile /videos/a.flv replace"},
        {"completion sound",
         [&wav] {
             frame::CompletionSound sound;
             return sound.Play(wav);
         },
         "command loadfile " + wav.string() + " append-play"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const auto file = FakeEngineCopy(dir.path(), ++n);
        const auto logFile = dir / ("engine-" + std::to_string(n) + ".log");
        setenv("VIDLARK_FAKE_ENGINE_LOG", logFile.c_str(), 1);
        mpvlib::SetEngineFileForTesting(file.string());
        std::atomic<bool> loaded{false};
        mpvlib::Engine().WhenLoaded([&loaded](bool ok) { loaded = ok; });
        mpvlib::Engine().StartLoading();
        EXPECT_FALSE(loaded);  // the stand-in takes 300 ms to load
        EXPECT_TRUE(c.play());
        // The load had ended before the engine was asked for anything.
        EXPECT_TRUE(loaded);
        const std::string log = FakeEngineLog(logFile);
        EXPECT_EQ(log.rfind("create\n", 0), 0u) << log;
        EXPECT_NE(log.find(c.asked + "\n"), std::string::npos) << log;
    }
    unsetenv("VIDLARK_FAKE_ENGINE_LOG");
    mpvlib::SetEngineFileForTesting(mpvlib::kLibraryName);
}

// The engine's library loads in a host process of its own: an exit right after the load
// started does not wait for it, and the host, once loaded, finds the program gone and ends.
TEST_F(AppTest, AnExitWhileTheEngineLoadsLeavesTheLoadToItsHost) {
    static std::atomic<bool> started{false};
    static std::atomic<bool> loaded{false};
    FlashApi api{};
    api.startEngineLoad = [](std::function<void(bool)> done) {
        started = true;
        StartEngineLoad(std::move(done));
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        started = loaded = false;
        // Far longer than the exit takes.
        setenv("VIDLARK_FAKE_ENGINE_LOAD_MS", "1500", 1);
        const auto logFile = dir / ("exit-" + std::to_string(round) + ".log");
        setenv("VIDLARK_FAKE_ENGINE_LOG", logFile.c_str(), 1);
        mpvlib::SetEngineFileForTesting(FakeEngineCopy(dir.path(), round).string());
        mpvlib::Engine().WhenLoaded([](bool) { loaded = true; });
        auto env = Env();
        env.flash = api;
        auto app = Start(std::move(env));
        ASSERT_TRUE(PumpFor([] { return started.load() && mpvlib::Engine().ReadyHostPid() != 0; }));
        const int host = mpvlib::Engine().ReadyHostPid();
        app->ExitInstance();
        EXPECT_FALSE(loaded) << "the exit waited for the engine's libraries to load";
        EXPECT_EQ(mpvlib::Engine().ReadyHostPid(), 0);
        app.reset();
        // The host ends by itself, having made its engine for no one.
        EXPECT_TRUE(PumpFor([host] { return Ended(host); }, 60));
        EXPECT_EQ(FakeEngineLog(logFile), "create\n");
    }
    unsetenv("VIDLARK_FAKE_ENGINE_LOAD_MS");
    unsetenv("VIDLARK_FAKE_ENGINE_LOG");
    mpvlib::SetEngineFileForTesting(mpvlib::kLibraryName);
}

TEST(EngineLoadWatch, AWindowThatNeverPaintsStillGetsItsLoadOnce) {
    EnsureQApplication();
    static int starts = 0;
    starts = 0;
    EngineLoadWatch watch(
        [](std::function<void(bool)> done) {
            ++starts;
            done(true);
        },
        [] { ADD_FAILURE() << "no failure was reported"; });
    QWidget hidden;
    watch.StartAfterFirstPaint(hidden);
    PumpFor([] { return false; }, 1);
    EXPECT_EQ(starts, 0);  // no paint yet, and the latest start is still to come
    ASSERT_TRUE(PumpFor([] { return starts > 0; }, 5));
    hidden.show();
    hidden.repaint();
    PumpFor([] { return false; }, 1);
    EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace vidlark::test
