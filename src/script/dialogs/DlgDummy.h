#pragma once
// The modal dialog that hosts a script window: it sizes itself to the definition's client size,
// ends with the code the script passes to Close, and with 2 from its close box.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <lua.hpp>

#include <string>

#include "script/dialogs/ControlWnd.h"
#include "script/win/win_object.h"

namespace vidlark::script::dialogs {

class CDlgDummy : public QDialog, public win::WinObject {
public:
    // The client size used where the definition gives none: the dialog template's 432 x 266
    // units at its 8-point font.
    static constexpr int kDefaultWidth = 648;
    static constexpr int kDefaultHeight = 432;
    static constexpr int kControlWndId = 1002;
    // How often an open window looks whether its script's operation was aborted.
    static constexpr int kAbortPollMs = 100;

    // source: a file name when fromFile, else the XML text. L: the calling script's state.
    CDlgDummy(QWidget* owner, std::u16string source, bool fromFile, lua_State* L, bool showTree);
    ~CDlgDummy() override;

    // Creates and loads the window, runs it modally and returns the code it ended with.
    int DoModal();

    CControlWnd* ControlWnd() const { return controlWnd_.data(); }

    // The script object's methods.
    void* GetHwnd() override { return static_cast<QWidget*>(this); }
    void Close(int code) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitDialog();

    std::u16string source_;
    bool fromFile_;
    lua_State* L_;
    bool showTree_;
    QPointer<CControlWnd> controlWnd_;
    bool loopRunning_ = false;
    QTimer abortPoll_;  // ends the window once its script's operation is aborted
};

}  // namespace vidlark::script::dialogs
