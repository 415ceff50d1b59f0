#pragma once
// Runs Lua API calls in protected mode from C++ code outside any Lua call (event handlers of
// the dialog, its loading and its destruction), so that a Lua error, even a failed allocation,
// never jumps over C++ frames. The body must not throw and must hold nothing that needs a
// destructor; the stack is restored afterwards.
#include <lua.hpp>

namespace vidlark::script::dialogs {

template <typename Body>
bool RunProtected(lua_State* L, Body& body) {
    const int top = lua_gettop(L);
    const int rc = lua_cpcall(
        L,
        [](lua_State* S) -> int {
            auto* b = static_cast<Body*>(lua_touserdata(S, 1));
            lua_pop(S, 1);
            (*b)(S);
            return 0;
        },
        &body);
    lua_settop(L, top);
    return rc == 0;
}

}  // namespace vidlark::script::dialogs
