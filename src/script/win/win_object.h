#pragma once
// What the method tables of `win` call: one object per script window or control. The dialog
// code implements it; every method has a harmless default so an object only overrides what its
// control class offers. Texts are UTF-16.
#include <lua.hpp>

#include <optional>
#include <string>

namespace vidlark::script::win {

enum class ObjectKind {
    Window,
    Button,
    CheckBox,
    ComboBox,
    GroupBox,
    IpAddress,
    Label,
    ListBox,
    RadioBox,
    SpinButton,
    TextBox,
    TrackBar,
    WebBrowser,
};

class WinObject {
public:
    virtual ~WinObject() = default;
    virtual void* GetHwnd() { return nullptr; }
    virtual void Close(int /*code*/) {}
    virtual void SetText(const std::u16string& /*text*/) {}
    virtual std::u16string GetText() { return {}; }
    virtual void SetChecked(bool /*checked*/) {}
    virtual bool IsChecked() { return false; }
    virtual void AddItem(const std::u16string& /*text*/) {}
    virtual void ClearItems() {}
    virtual std::optional<std::u16string> GetItem(int /*index*/) { return std::nullopt; }
    virtual int GetCount() { return 0; }
    virtual void SetItem(int /*index*/, const std::u16string& /*text*/) {}
    virtual int GetSelectedIndex() { return -1; }
    virtual void SetSelectedIndex(int /*index*/) {}
    virtual void SetIpAddress(const std::u16string& /*dotted*/) {}
    virtual std::u16string GetIpAddress() { return u"0.0.0.0"; }
    virtual void SetMinimum(int /*value*/) {}
    virtual void SetMaximum(int /*value*/) {}
    virtual void SetValue(int /*value*/) {}
    virtual int GetMinimum() { return 0; }
    virtual int GetMaximum() { return 0; }
    virtual int GetValue() { return 0; }
    virtual void SetUrl(const std::u16string& /*url*/) {}
    virtual std::u16string GetUrl() { return {}; }
};

// Pushes a script object for `object` (not owned) with the method table of `kind`. The state
// must have `win` open.
void PushWinObject(lua_State* L, ObjectKind kind, WinObject* object);

// The name of the method table of `kind` ("MetaWindow" ...).
const char* MethodTableName(ObjectKind kind);

}  // namespace vidlark::script::win
