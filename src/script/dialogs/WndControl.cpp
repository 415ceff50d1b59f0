/*
 * Control objects store their properties and reapply them to the widget of a borrowed window
 * object after each change. A WindowObject owns the widget; a control is bound to a window object
 * by the control manager, attaches the widget it creates, and fans named events out to its
 * handlers. Those handlers also link radio buttons to their group managers.
 */
#include "script/dialogs/WndControl.h"

#include <QFont>

#include <algorithm>

#include "script/dialogs/ControlManager.h"
#include "script/dialogs/ControlNotify.h"

namespace vidlark::script::dialogs {

WindowObject::~WindowObject() {
    // A widget that is already gone leaves the guarded pointer null, and deleting null does
    // nothing.
    delete widget_.data();
}

void WindowObject::Attach(QWidget* widget, int id) {
    // Any widget held before is deleted, so the object owns at most one at a time.
    delete widget_.data();
    widget_ = widget;
    id_ = id;
    SetControlIdOf(widget, id);
}

CWndControl::CWndControl(std::u16string typeName, win::ObjectKind kind)
    : typeName_(std::move(typeName)), kind_(kind) {}

CWndControl::~CWndControl() {
    // While the control is lent a window, the manager is told, so it stops holding a pointer to
    // this control.
    if (manager_) {
        manager_->Forget(this);
    }
}

void CWndControl::SetName(const std::u16string& name) {
    name_ = name;
    Apply();
}

void CWndControl::SetVisible(bool visible) {
    visible_ = visible;
    Apply();
}

void CWndControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Apply();
}

void CWndControl::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Apply();
}

void CWndControl::SetLocation(int x, int y) {
    x_ = x;
    y_ = y;
    Apply();
}

void CWndControl::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
    Apply();
}

void CWndControl::SetItems(const std::vector<std::u16string>& items) {
    for (const auto& item : items) {
        AddItem(item);
    }
    Apply();
}

void CWndControl::AddEventHandler(IWndEventHandler* handler) {
    // Null and repeated handlers are ignored, so each handler runs once per event.
    if (handler && std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
        handlers_.push_back(handler);
    }
}

void CWndControl::AddGroupMember(CWndControl* radio) {
    if (!radio) {
        return;
    }
    if (std::find(members_.begin(), members_.end(), radio) == members_.end()) {
        members_.push_back(radio);
    }
    // The manager becomes a handler of the radio, so the radio's events reach it; AddEventHandler
    // skips it if it is already there.
    radio->AddEventHandler(this);
}

void CWndControl::JoinGroups(CWndControl& radio, std::span<CWndControl* const> managers) {
    // Every group member has its manager among its handlers: without handlers, `radio` is in
    // no manager's list, and the lists need no search for it.
    if (!radio.handlers_.empty()) {
        for (CWndControl* manager : managers) {
            manager->AddGroupMember(&radio);
        }
        return;
    }
    // One more for the script window, which registers on every control after the load.
    radio.handlers_.reserve(managers.size() + 1);
    for (CWndControl* manager : managers) {
        // This skips the duplicate checks of AddGroupMember; the precondition that managers are
        // distinct keeps both lists free of repeats.
        manager->members_.push_back(&radio);
        radio.handlers_.push_back(manager);
    }
}

void CWndControl::DispatchEvent(const std::u16string& name) {
    WndEvent event{this, name};
    // A handler may register another one; the list as it stood is served.
    const std::vector<IWndEventHandler*> handlers = handlers_;
    for (IWndEventHandler* handler : handlers) {
        handler->HandleEvent(event);
    }
}

void CWndControl::BindWindow(WindowObject* window, ControlManager* manager, const QFont* font) {
    window_ = window;
    manager_ = manager;
    font_ = font;
    // The id comes from the window object and is 0 while that object holds no widget.
    controlId_ = window ? window->Id() : 0;
}

void CWndControl::UnbindWindow() {
    window_ = nullptr;
    manager_ = nullptr;
    controlId_ = 0;
}

bool CWndControl::AttachWidget(QWidget* widget, int id) {
    if (!window_) {
        // With no window object to own it, the widget is deleted here and the caller must not use
        // it again.
        delete widget;
        return false;
    }
    window_->Attach(widget, id);
    controlId_ = id;
    widget->setGeometry(TargetRect());
    if (font_) {
        widget->setFont(*font_);
    }
    return true;
}

void CWndControl::ApplyMoveAndEnable(QWidget* w) {
    const QRect target = TargetRect();
    if (w->geometry() != target) {
        w->setGeometry(target);
    }
    // The window's own disabled flag, not the one inherited from the dialog.
    if (w->testAttribute(Qt::WA_Disabled) == enabled_) {
        w->setEnabled(enabled_);
    }
}

void CWndControl::ApplyVisibility(QWidget* w) {
    if (visible_) {
        if (w->isHidden()) {
            w->show();
        }
        return;
    }
    // The default-button look is dropped before the widget is hidden.
    DropDefaultStyle(w);
    if (!w->isHidden()) {
        w->hide();
    }
}

}  // namespace vidlark::script::dialogs
