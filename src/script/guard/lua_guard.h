#pragma once
// Every Lua C function of ours runs behind this guard. A C++ exception must never unwind
// through Lua's C frames: it would pass the script's own pcall and the host's protected call
// and end the program. The guard turns it into a script error instead, raised only once the
// function's C++ frames are gone (lua_error jumps and runs no destructors).
#include <lua.hpp>

namespace vidlark::lua {

// Calls `fn` on the running function's stack; a C++ exception it throws becomes the script
// error "not enough memory" (failed allocations, as stock Lua says) or "<where><name>: <text>".
int CallGuarded(lua_State* L, lua_CFunction fn);

// The guard as a plain C function, for closures that use upvalues of their own.
template <lua_CFunction F>
int Guarded(lua_State* L) {
    return CallGuarded(L, F);
}

// Pushes `fn` behind the guard. `fn` runs as the guard's closure, so it must not use upvalues.
void PushGuarded(lua_State* L, lua_CFunction fn);

// As luaL_register (the table on top, or the library `libname`), with every function of
// `list` behind the guard.
void RegisterGuarded(lua_State* L, const char* libname, const luaL_Reg* list);

}  // namespace vidlark::lua
