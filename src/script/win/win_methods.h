#pragma once
#include <lua.hpp>

namespace vidlark::script::win {

// Creates the thirteen method tables as globals, each with __index set to itself.
void RegisterMethodTables(lua_State* L);

}  // namespace vidlark::script::win
