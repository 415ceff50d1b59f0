/*
 * Single-line text field that reports to its parent through NotifyParent: a posted notice when
 * Enter or keypad Enter is released, and a notice when it loses the focus other than to a popup.
 */
#include "script/dialogs/EditEx.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "script/dialogs/ControlNotify.h"

namespace vidlark::script::dialogs {

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent) {
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CEditEx::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat releases are skipped, so holding Enter gives one notice.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        NotifyParent(this, EN_ENTER_RELEASED, 0, /*post=*/true);
    }
    QLineEdit::keyReleaseEvent(e);
}

void CEditEx::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The edit's own context menu keeps the focus where it belongs.
    if (e->reason() != Qt::PopupFocusReason) {
        NotifyParent(this, EN_KILLFOCUS);
    }
}

}  // namespace vidlark::script::dialogs
