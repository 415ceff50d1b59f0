#pragma once
// A script window is modal: while one is open the main window takes neither keys nor its close
// button. The program's exit still stops every script, the window's own included, so it is let
// through: the Exit command's keys pressed while a script window is open run the command.
#include <QObject>

class QAction;

namespace vidlark::frame {

class ScriptWindowExit : public QObject {
public:
    // Watches the application's keys until it goes; `exit` must outlive it.
    explicit ScriptWindowExit(QAction& exit);
    ~ScriptWindowExit() override;
    ScriptWindowExit(const ScriptWindowExit&) = delete;
    ScriptWindowExit& operator=(const ScriptWindowExit&) = delete;

    // Whether the modal window open now is a script window.
    static bool ScriptWindowOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction& exit_;
};

}  // namespace vidlark::frame
