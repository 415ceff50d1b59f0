#pragma once
// The control objects of a script window. A control keeps its properties for the life of the
// window; while its page is shown it is lent a window object by the control manager, creates
// the widget on it when there is none yet, and turns the widget's notifications into named
// events for its handlers.
#include <QPointer>
#include <QRect>
#include <QSignalBlocker>
#include <QWidget>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/messages.h"
#include "script/win/win_object.h"

class QFont;

namespace vidlark::script::dialogs {

class CWndControl;
class ControlManager;

struct WndEvent {
    CWndControl* source;
    std::u16string name;
};

class IWndEventHandler {
public:
    virtual ~IWndEventHandler() = default;
    virtual void HandleEvent(WndEvent& e) = 0;
};

// A framework window object: it holds no widget until a control creates its window on it, and
// keeps the widget (and its control id) when it goes back into the window pool.
class WindowObject {
public:
    explicit WindowObject(std::u16string typeName) : typeName_(std::move(typeName)) {}
    ~WindowObject();
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;

    const std::u16string& TypeName() const { return typeName_; }
    // The widget, or null while the window does not exist (not created yet, or destroyed).
    QWidget* Widget() const { return widget_.data(); }
    bool Exists() const { return !widget_.isNull(); }
    // The control id the window was created with (0 while there is none).
    int Id() const { return Exists() ? id_ : 0; }
    // Takes ownership of `widget`, created with `id`.
    void Attach(QWidget* widget, int id);

private:
    std::u16string typeName_;
    QPointer<QWidget> widget_;
    int id_ = 0;
};

class CWndControl : public IWndEventHandler, public win::WinObject {
public:
    ~CWndControl() override;
    CWndControl(const CWndControl&) = delete;
    CWndControl& operator=(const CWndControl&) = delete;

    void HandleEvent(WndEvent&) override {}

    const std::u16string& TypeName() const { return typeName_; }
    win::ObjectKind Kind() const { return kind_; }
    const std::u16string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    bool Enabled() const { return enabled_; }
    bool ReadOnly() const { return readOnly_; }
    // Position and size in the control dialog, as set.
    QRect Rect() const { return QRect(x_, y_, width_, height_); }

    // Common attributes: stored, then applied.
    void SetName(const std::u16string& name);
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void SetReadOnly(bool readOnly);
    void SetLocation(int x, int y);
    void SetSize(int width, int height);

    // Type-specific attributes of the definition; the types that have them override.
    virtual void SetDefaultButton(bool) {}
    virtual void SetTickFrequency(int) {}
    // Appends each text, applying after each and once more at the end.
    virtual void SetItems(const std::vector<std::u16string>& items);

    void AddEventHandler(IWndEventHandler* handler);
    const std::vector<IWndEventHandler*>& EventHandlers() const { return handlers_; }
    // Radio buttons: makes `radio` a member of this button's group (this is the manager).
    void AddGroupMember(CWndControl* radio);
    const std::vector<CWndControl*>& GroupMembers() const { return members_; }
    // Radio buttons: AddGroupMember of each of `managers` (distinct, none of them `radio`) for
    // `radio`, in time proportional to their number when `radio` is in no group yet.
    static void JoinGroups(CWndControl& radio, std::span<CWndControl* const> managers);
    // Room for `count` more group members.
    void ReserveGroupMembers(size_t count) { members_.reserve(members_.size() + count); }

    // The widget while the control's page is shown (null otherwise).
    QWidget* Window() const { return window_ ? window_->Widget() : nullptr; }
    int ControlId() const { return controlId_; }

    // Creates the widget on the lent window object as a child of `parent` with `id`.
    virtual bool CreateWnd(QWidget* parent, int id) = 0;
    // Brings the widget in line with the properties; nothing without a widget.
    virtual void Apply() = 0;
    // A notification that the control dialog routes by id; non-zero: handled.
    virtual int OnControlNotify(int id, int code, LPARAM extra) = 0;

    // Raises `name` to every handler, in registration order.
    void DispatchEvent(const std::u16string& name);

    // Used by the control manager when it lends or takes back a window object.
    WindowObject* WindowObj() const { return window_; }
    void BindWindow(WindowObject* window, ControlManager* manager, const QFont* font);
    void UnbindWindow();

protected:
    CWndControl(std::u16string typeName, win::ObjectKind kind);

    // Creates the common part of every window: geometry, font, id, ownership by the window
    // object. False without a window object.
    bool AttachWidget(QWidget* widget, int id);
    // Where the widget belongs (x, y, width, height); a type may adjust it.
    virtual QRect TargetRect() const { return Rect(); }
    void ApplyMoveAndEnable(QWidget* w);
    virtual void ApplyVisibility(QWidget* w);
    // Buttons: the default-button look from the properties, and without it before hiding.
    virtual void ApplyStyle(QWidget*) {}
    virtual void DropDefaultStyle(QWidget*) {}
    // True when this control has a widget and `id` is its id.
    bool IsMine(int id) const { return Window() != nullptr && id == controlId_ && id != 0; }

    std::vector<CWndControl*> members_;

private:
    std::u16string typeName_;
    win::ObjectKind kind_;
    std::u16string name_;
    bool visible_ = true;
    bool enabled_ = true;
    bool readOnly_ = false;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int controlId_ = 0;
    WindowObject* window_ = nullptr;     // lent, not owned
    ControlManager* manager_ = nullptr;  // while lent: told when this control goes first
    const QFont* font_ = nullptr;
    std::vector<IWndEventHandler*> handlers_;
};

}  // namespace vidlark::script::dialogs
