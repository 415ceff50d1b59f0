// Patterns and format strings that site scripts build from page text, through the `wstring`
// library as scripts call it: find, match, gmatch, gsub and format.
#include <fuzzer/FuzzedDataProvider.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/wide/wstring.h"

namespace {

// Bytes as units, so that pattern characters are frequent; 0xFF takes the next two bytes as
// one unit of any value.
std::u16string Units(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFF && i + 2 < bytes.size()) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                                (static_cast<unsigned char>(bytes[i + 2]) << 8)));
            i += 2;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

int Run(lua_State* L) {
    const char* script = static_cast<const char*>(lua_touserdata(L, 1));
    if (luaL_loadstring(L, script) != 0)
        return lua_error(L);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// Each call on its own: an error in one (a malformed pattern) must not hide the others.
constexpr const char* kCalls[] = {
    "local s, p = ... ; wstring.find(s, p)",
    "local s, p = ... ; wstring.find(s, p, -3, true)",
    "local s, p = ... ; wstring.match(s, p, 2)",
    "local s, p = ... ; local n = 0 for _ in wstring.gmatch(s, p) do n = n + 1 end",
    "local s, p = ... ; wstring.gsub(s, p, '<%0%1>', 50)",
    "local s, p = ... ; wstring.gsub(s, p, function(a) return a end)",
    "local s, p = ... ; wstring.format(p, s, 1.5, 42, s)",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Short texts: backtracking is exponential in stock Lua as well.
    const std::u16string pattern = Units(in.ConsumeRandomLengthString(48));
    const std::u16string subject = Units(in.ConsumeRandomLengthString(200));
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_wstring);
    lua_call(L, 0, 0);
    for (const char* call : kCalls) {
        lua_pushcfunction(L, Run);
        lua_pushlightuserdata(L, const_cast<char*>(call));
        vidlark::lua::PushWString(L, subject);
        vidlark::lua::PushWString(L, pattern);
        lua_pcall(L, 3, 0, 0);
        lua_settop(L, 0);
    }
    lua_close(L);
    return 0;
}
