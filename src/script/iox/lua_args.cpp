/*
 * Reads script arguments from the Lua stack as wide text, bytes, numbers or flags, and pushes
 * results back. The Check functions raise a Lua argument error, which does not return. The Guard
 * functions and NumberOrNumericText give nothing for an unsuitable type instead. Each Push
 * function returns how many values it left on the stack, so a C function can return that count
 * directly.
 */
#include "script/iox/lua_args.h"

#include <cstdio>

#include "script/wide/wstring.h"

namespace vidlark::iox::lua {

namespace {

void NumberToText(lua_State* L, int arg) {
    char buf[64];
    // At most 14 significant digits: 0.1 gives "0.1", 3 gives "3" and 1e20 gives "1e+20".
    const int n = std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, arg));
    Text text(buf, buf + n);  // ASCII digits, signs, "inf" and "nan"
    vidlark::lua::PushWString(L, text);
    // The wide string goes into the argument's own slot, so the wide-string check that follows
    // reads it as if the script had passed text.
    lua_replace(L, arg);
}

}  // namespace

TextView CheckText(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER)
        NumberToText(L, arg);
    return vidlark::lua::CheckWString(L, arg);
}

TextView CheckStrictText(lua_State* L, int arg) {
    if (!vidlark::lua::IsWString(L, arg))
        luaL_argerror(L, arg, "bad argument");
    return vidlark::lua::ToWString(L, arg);
}

bool CheckFlag(lua_State* L, int arg) {
    // An index past the top counts as absent, so a missing flag is an error rather than false.
    const int type = arg <= lua_gettop(L) ? lua_type(L, arg) : LUA_TNONE;
    if (type != LUA_TBOOLEAN && type != LUA_TNIL) {
        luaL_argerror(
            L, arg, lua_pushfstring(L, "boolean expected, got %s", vidlark::lua::TypeName(L, arg)));
    }
    return lua_toboolean(L, arg) != 0;
}

std::optional<TextView> GuardText(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER)
        NumberToText(L, arg);
    if (!vidlark::lua::IsWString(L, arg))
        return std::nullopt;
    return vidlark::lua::ToWString(L, arg);
}

std::optional<std::string> GuardBytes(lua_State* L, int arg) {
    const int type = lua_type(L, arg);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::nullopt;
    std::size_t n = 0;
    // For a number, lua_tolstring also turns the stack slot itself into a string.
    const char* bytes = lua_tolstring(L, arg, &n);
    return std::string(bytes, n);
}

std::optional<double> NumberOrNumericText(lua_State* L, int arg) {
    const int type = lua_type(L, arg);
    if ((type != LUA_TNUMBER && type != LUA_TSTRING) || !lua_isnumber(L, arg)) {
        return std::nullopt;
    }
    return lua_tonumber(L, arg);
}

int PushText(lua_State* L, TextView text) {
    vidlark::lua::PushWString(L, text);
    return 1;
}

int PushText(lua_State* L, const Text& text) {
    return PushText(L, TextView(text));
}

int PushText(lua_State* L, const std::optional<Text>& text) {
    return text ? PushText(L, TextView(*text)) : 0;
}

int PushPosition(lua_State* L, std::optional<std::size_t> offset) {
    if (!offset)
        return 0;
    // Offsets are 0-based while scripts see 1-based positions, so offset 0 is pushed as 1.
    lua_pushnumber(L, static_cast<lua_Number>(*offset + 1));
    return 1;
}

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

}  // namespace vidlark::iox::lua
