#pragma once
// A Lua state with the stock libraries and `wstring` open, and helpers to run test code.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vidlark::test {

class LuaFixture {
public:
    LuaFixture();
    ~LuaFixture();
    LuaFixture(const LuaFixture&) = delete;
    LuaFixture& operator=(const LuaFixture&) = delete;

    lua_State* L() const { return L_; }

    // Loads `code` through the wide-aware loader as chunk "?" and runs it; returns "" on
    // success, else the error message.
    std::string Run(std::string_view code);

    // Runs `code` and returns its results, each as described by Describe.
    std::vector<std::string> Results(std::string_view code);

    // "w:<utf8>" for a wide string, "b:<bytes>" for a byte string, "n:<number>", "nil",
    // "true"/"false", or the type name.
    std::string Describe(int idx);

private:
    lua_State* L_;
};

}  // namespace vidlark::test
