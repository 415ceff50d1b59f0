#pragma once
// How the iox and FileFind functions take their arguments from scripts and give results.
#include <lua.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "script/iox/path_text.h"

namespace vidlark::iox::lua {

// A wide string, or a number that is replaced in its slot by its wide text ("%.14g");
// anything else raises "bad argument #n to 'name' (wstring expected, got T)".
TextView CheckText(lua_State* L, int arg);
// A wide string only; anything else raises the argument error with the detail "bad argument".
TextView CheckStrictText(lua_State* L, int arg);
// A boolean or nil that is present; anything else raises an argument error.
bool CheckFlag(lua_State* L, int arg);
// As CheckText, but a value of another type gives nothing instead of an error.
std::optional<TextView> GuardText(lua_State* L, int arg);
// A byte string or a number (as its text); nothing for other types.
std::optional<std::string> GuardBytes(lua_State* L, int arg);
// A number, or a byte string holding one; nothing otherwise.
std::optional<double> NumberOrNumericText(lua_State* L, int arg);

int PushText(lua_State* L, TextView text);
int PushText(lua_State* L, const Text& text);
int PushText(lua_State* L, const std::optional<Text>& text);        // nothing when empty
int PushPosition(lua_State* L, std::optional<std::size_t> offset);  // 1-based
int PushBool(lua_State* L, bool value);

}  // namespace vidlark::iox::lua
