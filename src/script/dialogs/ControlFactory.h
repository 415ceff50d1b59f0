#pragma once
// The twelve control types by their definition tag names: the control object with its
// defaults, and the window object (not yet a window) that a control of the type is lent.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "script/dialogs/WndControl.h"

namespace vidlark::script::dialogs {

class ControlFactory {
public:
    ControlFactory();
    // Null for a name that is not one of the types (case counts).
    std::unique_ptr<CWndControl> MakeControl(std::u16string_view typeName) const;
    std::unique_ptr<WindowObject> MakeWindow(std::u16string_view typeName) const;
    bool Knows(std::u16string_view typeName) const;

    using ControlMaker = std::function<std::unique_ptr<CWndControl>()>;
    // A registration under a name already present is ignored.
    void Register(std::u16string typeName, ControlMaker makeControl);

private:
    std::map<std::u16string, ControlMaker, std::less<>> makers_;
};

}  // namespace vidlark::script::dialogs
