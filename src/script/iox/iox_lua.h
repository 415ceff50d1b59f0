#pragma once
// The pieces of the iox and FileFind modules, shared between their source files.
#include <lua.hpp>

#include "script/guard/lua_guard.h"

namespace vidlark::iox::lua {

extern const luaL_Reg kPathFunctions[];
extern const luaL_Reg kFileFunctions[];
// The search functions that iox offers beside the FileFind table.
extern const luaL_Reg kFindFunctions[];

// Pushes the FileFind table: the methods and the metatable of every search handle.
void PushFileFindTable(lua_State* L);

}  // namespace vidlark::iox::lua
