/*
 * Keeps pooled window objects in the order they were put. Take removes and returns the oldest one
 * of a type, leaving the rest in their order.
 */
#include "script/dialogs/WindowPool.h"

namespace vidlark::script::dialogs {

void WindowPool::Put(std::u16string typeName, std::unique_ptr<WindowObject> window) {
    entries_.emplace_back(std::move(typeName), std::move(window));
}

std::unique_ptr<WindowObject> WindowPool::Take(std::u16string_view typeName) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == typeName) {
            auto window = std::move(it->second);
            entries_.erase(it);
            return window;
        }
    }
    return nullptr;
}

}  // namespace vidlark::script::dialogs
