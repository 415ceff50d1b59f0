/*
 * Lends window objects to the controls of the shown page and takes them back. ShowControl binds a
 * control to a pooled or newly made window object, creates its widget only once and indexes the
 * control by name and id; HideAllControls and ReleaseControlWindow unbind, park and return the
 * window objects to the pool by type name for reuse. shown_ and lent_ are parallel lists: the
 * window object at index i is lent to the control at index i.
 */
#include "script/dialogs/ControlManager.h"

#include <QPushButton>

#include <algorithm>

#include "script/dialogs/ControlDlg.h"

namespace vidlark::script::dialogs {
namespace {

// A window going back into the pool: hidden, except a browser, which keeps its document
// off the dialog's area.
void Park(const std::u16string& typeName, QWidget* w) {
    if (!w) {
        return;
    }
    if (typeName == u"WebBrowser") {
        // Only a visible browser is moved off the area at a 10×10 size; a hidden one stays as it
        // is.
        if (!w->isHidden()) {
            w->setGeometry(-100, -100, 10, 10);
        }
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(w); button && typeName == u"Button") {
        // A button going into the pool stops being the default, so it does not return as default
        // when reused.
        button->setDefault(false);
    }
    if (!w->isHidden()) {
        w->hide();
    }
}

}  // namespace

ControlManager::ControlManager(CControlDlg* owner)
    : owner_(owner), font_(QStringLiteral("Tahoma")) {
    font_.setPointSize(9);
    font_.setStyleHint(QFont::SansSerif);
}

ControlManager::~ControlManager() {
    names_.clear();
    ids_.clear();
    for (CWndControl* control : shown_) {
        control->UnbindWindow();
    }
    shown_.clear();
    lent_.clear();  // the window objects delete their widgets
}

void ControlManager::ShowControl(CWndControl* control) {
    // A control without a name or type, or whose name is already shown, is ignored; the name is
    // the key of ShownControl.
    if (!control || control->Name().empty() || control->TypeName().empty() ||
        names_.count(control->Name()) != 0) {
        return;
    }
    // A pooled window object of the same type is reused before a new one is made.
    std::unique_ptr<WindowObject> window = pool_.Take(control->TypeName());
    if (!window) {
        window = factory_.MakeWindow(control->TypeName());
        if (!window) {
            return;
        }
    }
    WindowObject* object = window.get();
    control->BindWindow(object, this, &font_);
    shown_.push_back(control);
    lent_.push_back(std::move(window));
    names_[control->Name()] = control;
    if (!object->Exists()) {
        if (owner_ && control->CreateWnd(owner_, nextId_)) {
            ++windowsCreated_;
        }
        // The id advances even when creation fails or there is no owner, so each creation attempt
        // gets a new id; a reused window that already exists keeps its id and takes none.
        ++nextId_;
    }
    // Id 0 is not indexed; a later control with the same id replaces the earlier one in ids_.
    if (control->ControlId() != 0) {
        ids_[control->ControlId()] = control;
    }
    control->Apply();
    if (QWidget* w = object->Widget()) {
        // Each new window goes below its siblings, so controls shown earlier stay on top.
        w->lower();
        // Tab goes through a page in the order its controls were shown, as in a dialog.
        if (shown_.size() > 1) {
            if (QWidget* previous = shown_[shown_.size() - 2]->Window()) {
                QWidget::setTabOrder(previous, w);
            }
        }
    }
}

void ControlManager::ShowControls(std::vector<CWndControl*> controls) {
    for (CWndControl* control : controls) {
        ShowControl(control);
    }
}

void ControlManager::HideAllControls() {
    names_.clear();
    ids_.clear();
    // Hiding a focused window tells the dialog; the maps are empty by then, as are the lists
    // once a window's own notification could reach them.
    std::vector<CWndControl*> shown = std::move(shown_);
    std::vector<std::unique_ptr<WindowObject>> lent = std::move(lent_);
    shown_.clear();
    lent_.clear();
    // Index i of shown matches index i of lent, as both were filled together.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->UnbindWindow();
        Park(shown[i]->TypeName(), lent[i]->Widget());
        pool_.Put(shown[i]->TypeName(), std::move(lent[i]));
    }
}

void ControlManager::ReleaseControlWindow(CWndControl* control) {
    auto it = std::find(shown_.begin(), shown_.end(), control);
    if (it == shown_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(it - shown_.begin());
    // Taken before the erase, since the index refers to both lists.
    std::unique_ptr<WindowObject> window = std::move(lent_[index]);
    shown_.erase(it);
    lent_.erase(lent_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removes every name and id entry that points to the control.
    std::erase_if(names_, [control](const auto& entry) { return entry.second == control; });
    std::erase_if(ids_, [control](const auto& entry) { return entry.second == control; });
    // The control lets go of the window before the window is parked and pooled.
    control->UnbindWindow();
    std::u16string typeName = window->TypeName();
    Park(typeName, window->Widget());
    pool_.Put(std::move(typeName), std::move(window));
}

void ControlManager::Forget(CWndControl* control) {
    ReleaseControlWindow(control);
}

int ControlManager::RouteCommand(int id, int code, LPARAM extra) {
    auto it = ids_.find(id);
    // An unknown id gives 0, which CControlDlg treats as unhandled.
    if (it == ids_.end()) {
        return 0;
    }
    return it->second->OnControlNotify(id, code, extra);
}

CWndControl* ControlManager::ShownControl(const std::u16string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

CWndControl* ControlManager::ControlOfId(int id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
}

}  // namespace vidlark::script::dialogs
