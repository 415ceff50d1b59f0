#pragma once
// The widget application of the script-window tests (offscreen), and ways to act on a script
// window once its modal loop runs.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/msg/WindowMessage.h"
#include "script/dialogs/ControlWnd.h"
#include "script/dialogs/DlgDummy.h"
#include "script/dialogs/WebEngineSetup.h"

namespace vidlark::test {

inline QApplication& DialogApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto runtime = std::filesystem::temp_directory_path() / "vidlark-scriptwin-runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        script::dialogs::PrepareWebEngine();
        static int argc = 1;
        static char name[] = "test_scriptwin";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs `act` on the script window as soon as one is shown modally (polled from the event loop).
inline void WhenDialogShown(std::function<void(script::dialogs::CDlgDummy*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dlg = dynamic_cast<script::dialogs::CDlgDummy*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dlg);
    });
    timer->start();
}

// Ends every script window still open after `seconds`, so that a fault fails a test instead
// of hanging it; the window then ends with -99.
class DialogWatchdog {
public:
    explicit DialogWatchdog(int seconds = 10) : app_(DialogApp()) {
        timer_.setInterval(seconds * 1000);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            while (auto* dlg = dynamic_cast<script::dialogs::CDlgDummy*>(
                       QApplication::activeModalWidget())) {
                dlg->done(-99);
                QCoreApplication::processEvents();
            }
        });
        timer_.start();
    }

private:
    QApplication& app_;  // before the timer: timers need the application
    QTimer timer_;
};

// The control of that name in the script window, or null.
inline script::dialogs::CWndControl* ControlNamed(script::dialogs::CDlgDummy* dlg,
                                                  const std::u16string& name) {
    if (!dlg->ControlWnd())
        return nullptr;
    for (const auto& c : dlg->ControlWnd()->Controls()) {
        if (c->Name() == name)
            return c.get();
    }
    return nullptr;
}

// Clicks the button window of the named control (false when it has none).
inline bool Click(script::dialogs::CDlgDummy* dlg, const std::u16string& name) {
    script::dialogs::CWndControl* c = ControlNamed(dlg, name);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->Window()) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

// Pumps the UI thread's messages until `done` holds; false after `seconds`.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        msg::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vidlark::test
