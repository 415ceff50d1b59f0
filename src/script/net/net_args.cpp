/*
 * Reads the arguments of the net functions from the Lua stack into C++ values, and throws
 * ScriptFault for anything unusable so the caller can raise the script error after its own objects
 * are gone. Client and response arguments are resolved only through the state's table of handles,
 * never by using the address directly. The text readers share TextOf and NumberText. The integer
 * and boolean readers let the caller pick which fault a wrong type reports.
 */
#include "script/net/net_args.h"

#include <cmath>
#include <optional>

#include "platform/codepage/text_convert.h"
#include "script/wide/wstring.h"

namespace vidlark::net {

namespace {

// A state without its table of handles (not installed yet, or already closing) makes every client
// or response argument the argument error.
NetHandles& Handles(lua_State* L) {
    NetHandles* handles = HandlesOf(L);
    if (handles == nullptr)
        throw ScriptFault{Fault::kArgument};
    return *handles;
}

bool IsAnyUserdata(lua_State* L, int arg) {
    const int type = lua_type(L, arg);
    return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
}

// Lua's own text of a number ("%.14g"), taken from a copy so the argument stays a number.
std::u16string NumberText(lua_State* L, int arg) {
    // Each byte of the digits becomes one UTF-16 unit, which is exact because Lua's number text is
    // ASCII.
    lua_pushvalue(L, arg);
    std::size_t n = 0;
    const char* digits = lua_tolstring(L, -1, &n);
    std::u16string text(digits, digits + n);
    lua_pop(L, 1);
    return text;
}

std::optional<std::u16string> TextOf(lua_State* L, int arg) {
    // A wide string is tried first, then the Lua types. A number such as 1.5 gives "1.5", a byte
    // string is decoded as UTF-8, and any other type yields no text, so the caller chooses between
    // an error and an empty default.
    if (lua::IsWString(L, arg))
        return std::u16string(lua::ToWString(L, arg));
    switch (lua_type(L, arg)) {
        case LUA_TNUMBER:
            return NumberText(L, arg);
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* bytes = lua_tolstring(L, arg, &n);
            std::optional<std::u16string> text = Utf8ToWideAlloc(std::string_view(bytes, n));
            if (!text)
                throw ScriptFault{Fault::kDecode};
            return text;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// kMemory, and any value outside the listed cases, falls through to the memory text.
const char* FaultText(Fault fault) {
    switch (fault) {
        case Fault::kArgument:
            return " error:argument error";
        case Fault::kType:
            return " error:Wrong type of arguments";
        case Fault::kDecode:
            return " error:Decode arguments error";
        case Fault::kMemory:
            break;
    }
    return " error:Memory not enough";
}

ClientArg ArgClient(lua_State* L, int arg) {
    NetHandles& handles = Handles(L);
    // Full and light userdata are both looked up by address. A value of another type, or an
    // address the table does not hold, is the argument error.
    Tarvo::CHttpClientT* client =
        IsAnyUserdata(L, arg) ? handles.FindClient(lua_touserdata(L, arg)) : nullptr;
    if (client == nullptr)
        throw ScriptFault{Fault::kArgument};
    return {handles, *client};
}

ResponseArg ArgResponse(lua_State* L, int arg) {
    NetHandles& handles = Handles(L);
    // Only light userdata counts here, matching how PushResponse hands responses out. The handle
    // is returned as well so Close can remove the entry.
    const void* handle = lua_type(L, arg) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, arg) : nullptr;
    Tarvo::CHttpResponseT* response = handle ? handles.FindResponse(handle) : nullptr;
    if (response == nullptr)
        throw ScriptFault{Fault::kArgument};
    return {handles, *response, handle};
}

std::u16string ArgText(lua_State* L, int arg) {
    std::optional<std::u16string> text = TextOf(L, arg);
    if (!text)
        throw ScriptFault{Fault::kType};
    return std::move(*text);
}

std::u16string OptArgText(lua_State* L, int arg) {
    // Only a wrong type becomes empty: nil, a table or a missing argument gives "". A byte string
    // that is not valid UTF-8 still throws the decode error from TextOf.
    return TextOf(L, arg).value_or(std::u16string());
}

std::u16string ArgWideOrNumber(lua_State* L, int arg, Fault otherwise) {
    if (lua::IsWString(L, arg))
        return std::u16string(lua::ToWString(L, arg));
    if (lua_type(L, arg) == LUA_TNUMBER)
        return NumberText(L, arg);
    throw ScriptFault{otherwise};
}

std::u16string ArgWide(lua_State* L, int arg) {
    if (!lua::IsWString(L, arg))
        throw ScriptFault{Fault::kType};
    return std::u16string(lua::ToWString(L, arg));
}

std::string ArgBytes(lua_State* L, int arg) {
    if (lua::IsWString(L, arg)) {
        std::optional<std::string> bytes = WideToUtf8Alloc(lua::ToWString(L, arg));
        if (!bytes)
            throw ScriptFault{Fault::kDecode};
        return std::move(*bytes);
    }
    const int type = lua_type(L, arg);
    // A number is copied and converted as in NumberText, so 10 gives the bytes "10". Booleans, nil
    // and tables are the type error.
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        throw ScriptFault{Fault::kType};
    lua_pushvalue(L, arg);
    std::size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    std::string out(bytes, n);
    lua_pop(L, 1);
    return out;
}

bool ArgBoolean(lua_State* L, int arg, Fault otherwise) {
    // Only a real boolean passes; nil is not read as false but raises the given fault.
    if (lua_type(L, arg) != LUA_TBOOLEAN)
        throw ScriptFault{otherwise};
    return lua_toboolean(L, arg) != 0;
}

std::int64_t ArgInteger(lua_State* L, int arg, Fault otherwise) {
    if (lua_type(L, arg) != LUA_TNUMBER)
        throw ScriptFault{otherwise};
    // For example, 3.9 becomes 3, -3.9 becomes -3 and 1e19 becomes INT64_MAX. The bounds are plus
    // and minus 2^63, so the cast only runs on values that fit.
    const double value = std::trunc(lua_tonumber(L, arg));
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

}  // namespace vidlark::net
