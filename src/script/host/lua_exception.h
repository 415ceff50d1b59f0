#pragma once
// The exception our state wrapper throws when Lua panics (an error outside any protected call).
#include <stdexcept>
#include <string>

namespace LuaPlus {

class LuaException : public std::runtime_error {
public:
    explicit LuaException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace LuaPlus
