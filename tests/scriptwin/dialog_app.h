#pragma once
// The widget application of the script-window tests (offscreen), and ways to act on a script
// window once its modal loop runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "appui/ui_app.h"
#include "script/dialogs/ControlWnd.h"
#include "script/dialogs/DlgDummy.h"
#include "script/dialogs/WebEngineSetup.h"
#include "support/pump_for.h"

namespace vidlark::test {

// The widget tests' application, made after the browser engine's set-up.
inline QApplication& DialogApp() {
    if (!QCoreApplication::instance())
        script::dialogs::PrepareWebEngine();
    return UiApp();
}

// Runs `act` on the script window as soon as one is shown modally (polled from the event loop).
inline void WhenDialogShown(std::function<void(script::dialogs::CDlgDummy*)> act) {
    WhenModalShown([act](QWidget* modal) {
        if (auto* dlg = dynamic_cast<script::dialogs::CDlgDummy*>(modal))
            act(dlg);
        else
            ADD_FAILURE() << "the modal window is no script window";
    });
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

}  // namespace vidlark::test
