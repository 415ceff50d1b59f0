#pragma once
// How the net functions take their arguments. A bad argument throws ScriptFault; the function's
// entry turns it into the script error "net.<name> error:<text>" once no C++ object is alive.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "platform/http/HttpClient.h"
#include "script/net/net_handles.h"

namespace vidlark::net {

enum class Fault { kArgument, kType, kDecode, kMemory };

struct ScriptFault {
    Fault fault;
};

// " error:argument error" and the like, after "net." and the function's name.
const char* FaultText(Fault fault);

struct ClientArg {
    NetHandles& handles;
    Tarvo::CHttpClientT& client;
};
struct ResponseArg {
    NetHandles& handles;
    Tarvo::CHttpResponseT& response;
    const void* handle;
};

// A live client of this state as full or light userdata; anything else is the argument error.
ClientArg ArgClient(lua_State* L, int arg);
// A live response of this state as light userdata; anything else is the argument error.
ResponseArg ArgResponse(lua_State* L, int arg);

// A wide string, a number (its Lua text) or UTF-8 bytes; other types are the type error,
// bytes that do not decode the decode error.
std::u16string ArgText(lua_State* L, int arg);
// As ArgText, but a value of another type (nil and none included) is an empty text.
std::u16string OptArgText(lua_State* L, int arg);
// A wide string or a number; other types are the type error.
std::u16string ArgWideOrNumber(lua_State* L, int arg, Fault otherwise);
// A wide string only; other types are the type error.
std::u16string ArgWide(lua_State* L, int arg);
// Bytes of a byte string or number; a wide string as UTF-8.
std::string ArgBytes(lua_State* L, int arg);

bool ArgBoolean(lua_State* L, int arg, Fault otherwise);
// A number truncated toward zero and clamped to the 64-bit range (NaN is 0).
std::int64_t ArgInteger(lua_State* L, int arg, Fault otherwise);

}  // namespace vidlark::net
