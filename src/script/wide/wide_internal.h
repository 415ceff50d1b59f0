#pragma once
// Pieces shared by the wide-string files; not part of the module API.
#include <lua.hpp>

#include <new>
#include <stdexcept>

namespace vidlark::lua {

// A library function whose C++ allocation failures become the script error that stock Lua
// raises when memory runs out. Nothing C++ may unwind through Lua's C frames: it would escape
// the script's pcall and the host's protected call and end the program.
template <lua_CFunction F>
int NoThrow(lua_State* L) {
    try {
        return F(L);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    lua_pushliteral(L, "not enough memory");
    return lua_error(L);
}

// Pushes the metatable shared by all wide strings.
void PushWideMetatable(lua_State* L);

// Points the metatable's __index at the library table at `libIndex`, replaces the base `type`
// and installs the hook that turns the loader's `<unit bytes> ^ false` into a wide string.
void InstallWideBase(lua_State* L, int libIndex);

}  // namespace vidlark::lua
