#pragma once
// Runs test code in a script state and reads back what it left in the global `out`.
#include <string>

#include "common/utf.h"
#include "script/host/script_state.h"

namespace vidlark::test {

// Runs `code` (UTF-8) as generated text; returns the global `out` as text ("nil" when it is
// neither string nor number), or "error: <message>".
inline std::string RunForOut(script::ScriptState& state, const std::string& code) {
    script::RunResult r = state.RunText(U16(code));
    if (!r.ok) {
        return "error: " + r.error;
    }
    lua_getglobal(state.L(), "out");
    std::string out = lua_isstring(state.L(), -1) ? lua_tostring(state.L(), -1) : "nil";
    lua_pop(state.L(), 1);
    return out;
}

}  // namespace vidlark::test
