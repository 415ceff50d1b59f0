/*
 * Parents control windows and hands their WM_COMMAND notifications to the owned ControlManager.
 * When no control claims IDOK or IDCANCEL, the command goes to the parent, and Enter and Escape
 * are turned into the same forwarding.
 */
#include "script/dialogs/ControlDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "common/message_box.h"
#include "platform/msg/WindowMessage.h"
#include "script/dialogs/ControlNotify.h"

namespace vidlark::script::dialogs {

CControlDlg::CControlDlg(QWidget* parent)
    : QWidget(parent), manager_(std::make_unique<ControlManager>(this)) {}

CControlDlg::~CControlDlg() {
    // The control windows go before the dialog does.
    manager_->DetachOwner();
    manager_.reset();
}

void CControlDlg::OnOK() {
    msg::SendMessage(parentWidget(), WM_COMMAND, static_cast<WPARAM>(IDOK), 0);
}

void CControlDlg::OnCancel() {
    msg::SendMessage(parentWidget(), WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0);
}

bool CControlDlg::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_COMMAND) {
        const int id = CommandId(m->wParam);
        const int code = CommandCode(m->wParam);
        // A result of 0 means no control claimed the command; only then do IDOK or IDCANCEL with
        // code 0 go to the parent.
        m->result = manager_ ? manager_->RouteCommand(id, code, m->lParam) : 0;
        if (m->result == 0 && code == 0 && id == IDOK) {
            OnOK();
        } else if (m->result == 0 && code == 0 && id == IDCANCEL) {
            OnCancel();
        }
        // Every WM_COMMAND is consumed here, whether handled or not, and never reaches
        // QWidget::event.
        return true;
    }
    return QWidget::event(e);
}

void CControlDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused push button takes Enter as its own click; anywhere else it is OK.
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // A button of another widget, or a disabled one, does not take Enter; then Enter means
            // OK.
            if (button && button->parentWidget() == this && button->isEnabled()) {
                button->click();
            } else {
                OnOK();
            }
            e->accept();
            return;
        }
        case Qt::Key_Escape:
            OnCancel();
            e->accept();
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

}  // namespace vidlark::script::dialogs
