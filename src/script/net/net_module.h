#pragma once
// Opener of the script module `net`: HTTP for site scripts over the HTTP kit. It stores the
// module table as the global `net` (also the metatable of every client) and returns it.
// The wide-string library must be open in the state.
#include <lua.hpp>

extern "C" int luaopen_net(lua_State* L);
