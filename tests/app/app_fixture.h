#pragma once
// Runs the application object on folders of the test's own, with its own templates, a
// recording message box, recording start-up hooks and a stand-in media engine.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/KestoClientApp.h"
#include "app/MainFrame.h"
#include "app/catalog_fixtures.h"
#include "app/recording_message_box.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"
#include "support/gl_driver_kept.h"
#include "support/pump_for.h"
#include "support/temp_dir.h"

namespace vidlark::test {

inline void EnsureQApplication() {
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole test program
}

// What the stand-in media engine was asked, in order.
struct FlashLog {
    static inline std::vector<std::string> calls;
    static inline bool installed = true;
    static inline int failLoad = 0;  // which load call returns no handle (1 or 2), 0: none
    static inline int loads = 0;
    static inline int handles[2] = {};
    static inline bool engineLoads = true;             // what the engine's load answers
    static inline std::function<void()> onEngineLoad;  // runs when the load starts

    static void Reset() {
        calls.clear();
        installed = true;
        failLoad = 0;
        loads = 0;
        engineLoads = true;
    }
    static FlashApi Api() {
        FlashApi api;
        api.attach = [] {
            calls.push_back("attach");
            return true;
        };
        api.detach = [] { calls.push_back("detach"); };
        api.isInstalled = [] {
            calls.push_back("installed");
            return installed ? 1 : 0;
        };
        api.load = []() -> HFPC {
            ++loads;
            calls.push_back("load");
            if (loads == failLoad)
                return nullptr;
            return reinterpret_cast<HFPC>(&handles[(loads - 1) % 2]);
        };
        api.unload = [](HFPC h) {
            calls.push_back(h == reinterpret_cast<HFPC>(&handles[0]) ? "unload player"
                                                                     : "unload queue");
            return true;
        };
        api.startEngineLoad = [](std::function<void(bool)> done) {
            calls.push_back("engine load");
            if (onEngineLoad)
                onEngineLoad();
            // From a thread of its own, as the real load answers.
            std::thread([done = std::move(done)] { done(engineLoads); }).join();
        };
        return api;
    }
};

class RecordingHooks : public IStartupHooks {
public:
    bool EnterStartup() override {
        calls.push_back("enter");
        return firstInstance;
    }
    void ShowSplash() override { calls.push_back("splash"); }
    void LoadLanguageFile() override { calls.push_back("language"); }
    void PublishMainWindow(QWidget& w) override {
        calls.push_back(w.isVisible() ? "publish shown" : "publish hidden");
    }
    void LeaveStartup() override { calls.push_back("leave"); }
    // Whether the main window is still there when the shut-down begins.
    void BeginShutDown() override {
        bool window = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            window = window || dynamic_cast<CMainFrame*>(w) != nullptr;
        calls.push_back(window ? "closing, window there" : "closing");
    }
    void UnloadLanguage() override { calls.push_back("unload language"); }

    bool firstInstance = true;
    std::vector<std::string> calls;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's tests with the real kit load the media engine, whose GL output loads
        // the software driver (see there).
        KeepSoftwareGlDriverLoaded();
        EnsureQApplication();
        FlashLog::Reset();
        for (const auto& d : {program, temp})
            std::filesystem::create_directories(d);
        WriteTemplates(program, ShippedCatalog(30));
        settings = std::make_unique<Settings>(dir / "config" / "Vidlark.ini");
        // The update check would reach out to the program's web site; its tests point it at
        // the local server and switch it on.
        settings->WriteInt(u"Settings", u"Update", 0);
        closingFaults_ = msg::ClosingFaults();
    }
    // Every worker ended while the windows stood: none still ran as its owner went, and no
    // destructor asked for the event loop.
    void TearDown() override {
        EXPECT_EQ(msg::ClosingFaults(), closingFaults_) << "closing faults, see the log";
    }

    AppEnvironment Env() {
        AppEnvironment env;
        env.catalogs = {appData, program, temp, settings.get(), &boxes};
        env.hooks = &hooks;
        env.flash = FlashLog::Api();
        return env;
    }

    // Runs start-up; the caller runs ExitInstance.
    std::unique_ptr<CKestoClientApp> Start(bool expectStarted = true) {
        return Start(Env(), expectStarted);
    }
    // The same in an environment changed from Env().
    std::unique_ptr<CKestoClientApp> Start(AppEnvironment env, bool expectStarted = true) {
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        EXPECT_EQ(app->InitInstance(), expectStarted);
        return app;
    }
    // A start-up that must fail, run with a fresh message box: the messages it showed.
    std::vector<std::u16string> FailedStartMessages(
        const std::function<void(AppEnvironment&)>& adjust = {}) {
        RecordingMessageBox failureBoxes;
        auto env = Env();
        env.catalogs.messages = &failureBoxes;
        if (adjust)
            adjust(env);
        CKestoClientApp app(std::move(env));
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.mainFrame(), nullptr);
        app.ExitInstance();
        return failureBoxes.texts();
    }
    // A whole run: start-up and shut-down.
    void Run(bool expectStarted = true) { Start(expectStarted)->ExitInstance(); }

    // The fixture site catalog, whose sites answer from VIDLARK_FIXTURE_BASE, as the one
    // shipped beside the program.
    void ShipFixtureCatalog() const {
        std::filesystem::copy_file(BinDir().parent_path() / "fixtures" / "Kestos.qzd",
                                   program / "Kestos.qzd",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::filesystem::path Data(const char* name) const {
        return appData / "Quorvane" / "Vidlark" / name;
    }
    std::filesystem::path Cache() const { return temp / "Vidlark.cache"; }

    TempDir dir;
    std::filesystem::path appData = dir / "appdata";
    std::filesystem::path program = dir / "bin";
    std::filesystem::path temp = dir / "tmp";
    std::unique_ptr<Settings> settings;
    RecordingMessageBox boxes;
    RecordingHooks hooks;

private:
    int closingFaults_ = 0;
};

inline const std::vector<std::u16string> kDatabaseError = {
    u"Database error, please re-install the program."};

}  // namespace vidlark::test
