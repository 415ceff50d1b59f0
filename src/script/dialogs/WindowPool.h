#pragma once
// Window objects taken back from controls wait here, hidden, for the next control of the type.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/dialogs/WndControl.h"

namespace vidlark::script::dialogs {

class WindowPool {
public:
    void Put(std::u16string typeName, std::unique_ptr<WindowObject> window);
    // Removes and returns the window of the first entry of exactly that type; null for none.
    std::unique_ptr<WindowObject> Take(std::u16string_view typeName);
    std::size_t Size() const { return entries_.size(); }
    // The window object of entry `i` (for tests).
    const WindowObject* At(std::size_t i) const { return entries_.at(i).second.get(); }

private:
    std::vector<std::pair<std::u16string, std::unique_ptr<WindowObject>>> entries_;
};

}  // namespace vidlark::script::dialogs
