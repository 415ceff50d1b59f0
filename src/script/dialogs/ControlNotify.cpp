/*
 * Stores each control widget's id as a dynamic Qt property and turns a widget's notification into
 * a WM_COMMAND on its parent window. The message carries the id and code packed by
 * MakeCommandWParam and is either sent at once or posted to the parent's queue.
 */
#include "script/dialogs/ControlNotify.h"

#include <QVariant>
#include <QWidget>

#include "platform/msg/WindowMessage.h"

namespace vidlark::script::dialogs {
namespace {
constexpr const char* kIdProperty = "vidlarkControlId";
}

int ControlIdOf(const QWidget* widget) {
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

void SetControlIdOf(QWidget* widget, int id) {
    widget->setProperty(kIdProperty, id);
}

void NotifyParent(QWidget* widget, int code, LPARAM extra, bool post) {
    QWidget* parent = widget->parentWidget();
    const int id = ControlIdOf(widget);
    // A widget that has no parent, or was never given an id, notifies nobody: a missing property
    // reads as 0. So id 0 never reaches a dialog.
    if (!parent || id == 0) {
        return;
    }
    const WPARAM wParam = MakeCommandWParam(id, code);
    if (post) {
        msg::PostMessage(parent, WM_COMMAND, wParam, extra);
    } else {
        msg::SendMessage(parent, WM_COMMAND, wParam, extra);
    }
}

}  // namespace vidlark::script::dialogs
