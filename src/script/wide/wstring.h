#pragma once
// The wide string: a Lua value type holding a sequence of UTF-16 code units.
//
// A wide string is a full userdata that is interned per state: equal texts are one value, so
// `==` and table keys behave as for byte strings, and `type(w)` answers "wstring". Its
// metatable gives `..` (with wide strings, byte strings taken as UTF-8, and numbers), `<` and
// `<=` (code-unit order), `#` (code units), `tostring` (UTF-8) and method calls through the
// `wstring` library (`w:find(...)`).
//
// All functions here are for C++ modules that take or return texts from scripts. Functions
// named Check* raise a Lua error on a bad argument, in the style of luaL_check*.
#include <lua.hpp>

#include <string_view>

namespace vidlark::lua {

// Pushes `text` as a wide string (the interned value when an equal one exists).
void PushWString(lua_State* L, std::u16string_view text);

// True when the value at `idx` is a wide string.
bool IsWString(lua_State* L, int idx);

// The units of the wide string at `idx`, or an empty view when it is not one. The view stays
// valid while the value stays on the stack (or is otherwise reachable); the units are followed
// by a 0 unit, so view.data() may be read as a terminated text.
std::u16string_view ToWString(lua_State* L, int idx);

// The wide string argument `arg`; raises "bad argument #n (wstring expected, got T)" otherwise.
std::u16string_view CheckWString(lua_State* L, int arg);

// Argument `arg` taken as text: a wide string as it is, a byte string as UTF-8, a number as its
// Lua text. A byte string or number is replaced on the stack by the converted wide string, so
// the view lives as long as the argument slot. Raises for any other type.
std::u16string_view CheckWText(lua_State* L, int arg);

// As CheckWText, but none or nil gives `def`.
std::u16string_view OptWText(lua_State* L, int arg, std::u16string_view def);

// The type name of the value at `idx`, with "wstring" for wide strings (for error messages).
const char* TypeName(lua_State* L, int idx);

}  // namespace vidlark::lua

// Opens the `wstring` library (global table `wstring`), sets up the wide-string metatable,
// replaces the base `type` with one that knows "wstring", and installs the hook that the chunk
// loader's wide literals use. Call it after the base and string libraries; it returns the
// library table like the stock openers.
extern "C" int luaopen_wstring(lua_State* L);
