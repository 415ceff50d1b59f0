/*
 * Maps the twelve control tag names to makers of default-constructed control objects. Window
 * objects come from the same lookup and carry the registered name, so only registered types get
 * either.
 */
#include "script/dialogs/ControlFactory.h"

#include "script/dialogs/Controls.h"

namespace vidlark::script::dialogs {
namespace {
template <typename T>
ControlFactory::ControlMaker Maker() {
    // A lambda with no captures; each call gives a new object.
    return [] { return std::make_unique<T>(); };
}
}  // namespace

ControlFactory::ControlFactory() {
    Register(u"Button", Maker<CWndButton>());
    Register(u"CheckBox", Maker<CWndCheckBox>());
    Register(u"ComboBox", Maker<CWndComboBox>());
    Register(u"GroupBox", Maker<CWndGroupBox>());
    Register(u"IpAddress", Maker<CWndIpAddress>());
    Register(u"Label", Maker<CWndLabel>());
    Register(u"ListBox", Maker<CWndListBox>());
    Register(u"RadioButton", Maker<CWndRadioButton>());
    Register(u"SpinButton", Maker<CWndSpinButton>());
    Register(u"TextBox", Maker<CWndTextBox>());
    Register(u"TrackBar", Maker<CWndTrackBar>());
    Register(u"WebBrowser", Maker<CWndWebBrowser>());
}

void ControlFactory::Register(std::u16string typeName, ControlMaker makeControl) {
    // emplace leaves an existing entry in place, so the first registration of a name wins.
    makers_.emplace(std::move(typeName), std::move(makeControl));
}

bool ControlFactory::Knows(std::u16string_view typeName) const {
    // The transparent comparator lets a u16string_view be looked up without building a string.
    return makers_.find(typeName) != makers_.end();
}

std::unique_ptr<CWndControl> ControlFactory::MakeControl(std::u16string_view typeName) const {
    auto it = makers_.find(typeName);
    return it == makers_.end() ? nullptr : it->second();
}

std::unique_ptr<WindowObject> ControlFactory::MakeWindow(std::u16string_view typeName) const {
    auto it = makers_.find(typeName);
    // The window object gets the map's own key, so its type name is exactly the registered
    // spelling.
    return it == makers_.end() ? nullptr : std::make_unique<WindowObject>(it->first);
}

}  // namespace vidlark::script::dialogs
