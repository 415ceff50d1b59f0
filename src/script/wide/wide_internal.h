#pragma once
// Pieces shared by the wide-string files; not part of the module API.
#include <lua.hpp>

#include "script/guard/lua_guard.h"

namespace vidlark::lua {

// Pushes the metatable shared by all wide strings.
void PushWideMetatable(lua_State* L);

// Points the metatable's __index at the library table at `libIndex`, replaces the base `type`
// and installs the hook that turns the loader's `<unit bytes> ^ false` into a wide string.
void InstallWideBase(lua_State* L, int libIndex);

}  // namespace vidlark::lua
