#pragma once
// Openers of the script modules iox (paths, files, times, code pages, strings, libraries)
// and FileFind (directory searches). Each stores its table as a global of the same name and
// returns it. The wide-string library must be open in the state.
#include <lua.hpp>

extern "C" int luaopen_iox(lua_State* L);
extern "C" int luaopen_FileFind(lua_State* L);
