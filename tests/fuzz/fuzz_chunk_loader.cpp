// Site-script chunks as a catalog holds them: byte text with wide literals, UTF-16 text, and
// the byte literals the program quotes into UTF-16 chunks. Chunks are loaded, never run.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "script/wide/chunk_loader.h"
#include "script/wide/wstring.h"

using vidlark::fuzz::Check;

namespace {

struct State {
    State() : L(luaL_newstate()) {
        luaL_openlibs(L);
        lua_pushcfunction(L, luaopen_wstring);
        lua_call(L, 0, 0);
    }
    ~State() { lua_close(L); }
    lua_State* L;
};

// A quoted literal must give the script exactly the low byte of every unit, and nothing else.
void CheckQuotedLiteral(lua_State* L, const std::u16string& value) {
    const std::u16string chunk = u"return " + vidlark::lua::QuoteLuaByteLiteral(value);
    Check(vidlark::lua::LoadUtf16Text(L, chunk, "=quoted") == 0, "a quoted literal loads");
    Check(lua_pcall(L, 0, 1, 0) == 0, "a quoted literal runs");
    std::size_t length = 0;
    const char* got = lua_tolstring(L, -1, &length);
    bool same = got && length == value.size();
    for (std::size_t i = 0; same && i < length; ++i)
        same = static_cast<unsigned char>(got[i]) == (value[i] & 0xFF);
    Check(same, "a quoted literal gives the low byte of each unit");
    lua_pop(L, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // ESC starts a precompiled chunk, which goes to stock Lua unchanged.
    if (size > 0 && data[0] == 0x1B)
        return 0;
    State s;
    const int top = lua_gettop(s.L);
    const auto* text = reinterpret_cast<const char*>(data);
    const int byteStatus = vidlark::lua::LoadWideAwareBuffer(s.L, text, size, "=fuzz");
    Check(byteStatus == 0 || byteStatus == LUA_ERRSYNTAX || byteStatus == LUA_ERRMEM,
          "a byte chunk loads or fails as lua_load does");
    lua_settop(s.L, top);

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const int wideStatus = vidlark::lua::LoadUtf16Text(s.L, units, "=fuzz");
    Check(wideStatus == 0 || wideStatus == LUA_ERRSYNTAX || wideStatus == LUA_ERRMEM,
          "a UTF-16 chunk loads or fails as lua_load does");
    lua_settop(s.L, top);

    CheckQuotedLiteral(s.L, units);
    return 0;
}
