#pragma once
// A control dialog inside a stand-in script window, on the offscreen platform: controls made
// by the factory, a recorder of their events and of the commands the dialog sends up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/msg/WindowMessage.h"
#include "script/dialogs/ControlDlg.h"
#include "script/dialogs/ControlNotify.h"
#include "script/dialogs/ControlFactory.h"
#include "script/dialogs/WndControl.h"

namespace vidlark::test {

QApplication& DialogApp();

// Records "Name:Event" for every event it is given.
class EventRecorder : public script::dialogs::IWndEventHandler {
public:
    void HandleEvent(script::dialogs::WndEvent& e) override {
        auto name = QString::fromStdU16String(e.source->Name() + u":" + e.name);
        events.push_back(name.toStdString());
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// The script window's place: records the WM_COMMAND ids the control dialog sends.
class CommandHost : public QWidget {
public:
    std::vector<int> commands;

protected:
    bool event(QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_COMMAND) {
            commands.push_back(static_cast<int>(m->wParam));
            return true;
        }
        return QWidget::event(e);
    }
};

class DialogTest : public testing::Test {
protected:
    DialogTest();
    ~DialogTest() override;

    script::dialogs::ControlManager& Manager() { return dlg_->Manager(); }
    // A control of `type` named `name` at `rect`, with the recorder as its handler.
    script::dialogs::CWndControl* Make(std::u16string_view type, std::u16string name,
                                       QRect rect = QRect(10, 10, 120, 24));
    template <typename T>
    T* MakeAs(std::u16string_view type, std::u16string name, QRect rect = QRect(10, 10, 120, 24)) {
        return dynamic_cast<T*>(Make(type, std::move(name), rect));
    }
    // Shows `control` and returns its widget as `T`.
    template <typename T>
    T* Show(script::dialogs::CWndControl* control) {
        Manager().ShowControl(control);
        return dynamic_cast<T*>(control->Window());
    }
    // Runs the event loop until `events` holds `count` entries or the time is up.
    bool WaitForEvents(std::size_t count, int timeoutMs = 15000);

    QApplication& app_ = DialogApp();  // before any widget
    EventRecorder rec_;
    CommandHost host_;
    script::dialogs::CControlDlg* dlg_;
    script::dialogs::ControlFactory factory_;
    std::vector<std::unique_ptr<script::dialogs::CWndControl>> controls_;
};

}  // namespace vidlark::test
