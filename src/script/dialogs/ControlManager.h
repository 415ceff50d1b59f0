#pragma once
// Lends each control of the shown page a window, creating windows only when the pool has none
// of the type, takes them back when the page changes, and routes notifications by control id.
#include <QFont>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/dialogs/ControlFactory.h"
#include "script/dialogs/WindowPool.h"
#include "script/dialogs/WndControl.h"

namespace vidlark::script::dialogs {

class CControlDlg;

class ControlManager {
public:
    static constexpr int kFirstControlId = 10000;

    explicit ControlManager(CControlDlg* owner);
    ~ControlManager();
    ControlManager(const ControlManager&) = delete;
    ControlManager& operator=(const ControlManager&) = delete;

    void ShowControl(CWndControl* control);
    void ShowControls(std::vector<CWndControl*> controls);
    void HideAllControls();
    // The shown control with that id handles the notification; 0 when none has the id.
    int RouteCommand(int id, int code, LPARAM extra);

    // The dialog is going: no window is created on it any more.
    void DetachOwner() { owner_ = nullptr; }
    // A shown control that is being destroyed gives its window back to the pool.
    void Forget(CWndControl* control);

    const QFont& Font() const { return font_; }
    const std::vector<CWndControl*>& ShownControls() const { return shown_; }
    CWndControl* ShownControl(const std::u16string& name) const;
    CWndControl* ControlOfId(int id) const;
    const WindowPool& Pool() const { return pool_; }
    int NextControlId() const { return nextId_; }
    // Widgets created so far (by CreateWnd on this manager's window objects).
    int WindowsCreated() const { return windowsCreated_; }

private:
    void ReleaseControlWindow(CWndControl* control);

    CControlDlg* owner_;
    int nextId_ = kFirstControlId;
    QFont font_;
    WindowPool pool_;
    ControlFactory factory_;
    std::vector<CWndControl*> shown_;
    // The window objects lent to the shown controls (owned here, in the order of shown_).
    std::vector<std::unique_ptr<WindowObject>> lent_;
    std::map<std::u16string, CWndControl*> names_;
    std::map<int, CWndControl*> ids_;
    int windowsCreated_ = 0;
};

}  // namespace vidlark::script::dialogs
