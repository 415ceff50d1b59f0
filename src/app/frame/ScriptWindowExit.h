#pragma once
// A script window is modal: while one is open the main window takes neither keys nor its close
// button. The program's exit still stops every script, the window's own included, so it is let
// through: the Exit command's keys pressed while a script window is open run the command, and
// the window manager's close of the main window (whose event the toolkit drops while a modal
// window blocks it) closes it.
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QAction;
class QWidget;

namespace vidlark::frame {

class ScriptWindowExit : public QObject, public QAbstractNativeEventFilter {
public:
    // Watches the application's keys and window-system events until it goes; `frame` and
    // `exit` must outlive it.
    ScriptWindowExit(QWidget& frame, QAction& exit);
    ~ScriptWindowExit() override;
    ScriptWindowExit(const ScriptWindowExit&) = delete;
    ScriptWindowExit& operator=(const ScriptWindowExit&) = delete;

    // Whether the modal window open now is a script window.
    static bool ScriptWindowOpen();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& frame_;
    QAction& exit_;
    // The X11 atoms of the window manager's close request; none off X11.
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
};

}  // namespace vidlark::frame
