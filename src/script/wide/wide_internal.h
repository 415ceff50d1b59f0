#pragma once
// Pieces shared by the wide-string files; not part of the module API.
#include <lua.hpp>

#include "script/guard/lua_guard.h"

namespace vidlark::lua {

// Method name, on byte strings, of the function that turns a wide literal's unit bytes into
// the wide string. The chunk loader writes calls of it.
inline constexpr const char* kLiteralHookName = "__wliteral";

// Pushes the metatable shared by all wide strings.
void PushWideMetatable(lua_State* L);

// Points the metatable's __index at the library table at `libIndex`, replaces the base `type`
// and installs the literal hook.
void InstallWideBase(lua_State* L, int libIndex);

}  // namespace vidlark::lua
