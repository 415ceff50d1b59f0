#pragma once
// The control dialog: parent of the shown page's control windows. Notifications of the
// controls reach it as WM_COMMAND and go to its manager by id. Enter and Escape become the
// OK and Cancel commands, sent to the parent as WM_COMMAND; the dialog stays open.
#include <QWidget>

#include <memory>

#include "script/dialogs/ControlManager.h"

namespace vidlark::script::dialogs {

class CControlDlg : public QWidget {
public:
    explicit CControlDlg(QWidget* parent = nullptr);
    ~CControlDlg() override;

    ControlManager& Manager() { return *manager_; }

    // Sends WM_COMMAND IDOK (1) / IDCANCEL (2), lParam 0, to the parent.
    void OnOK();
    void OnCancel();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::unique_ptr<ControlManager> manager_;
};

}  // namespace vidlark::script::dialogs
