/*
 * Builds a Lua state with the stock libraries and wstring open, runs test chunks through the
 * wide-aware loader under the chunk name "?", and turns each returned value into a tagged text so
 * tests can compare results as strings. Run empties the stack first, so after a successful Run the
 * stack holds only that chunk's results, which Results walks from index 1 through Describe.
 */
#include "script/lua_fixture.h"

#include <stdexcept>

#include "common/utf.h"
#include "script/wide/chunk_loader.h"
#include "script/wide/wstring.h"

namespace vidlark::test {

LuaFixture::LuaFixture() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    // The opener is called the way require would call it, with the module name as its one
    // argument, and anything it returns is dropped.
    lua_pushcfunction(L_, luaopen_wstring);
    lua_pushliteral(L_, "wstring");
    lua_call(L_, 1, 0);
}

LuaFixture::~LuaFixture() {
    lua_close(L_);
}

std::string LuaFixture::Run(std::string_view code) {
    lua_settop(L_, 0);
    if (vidlark::lua::LoadWideAwareBuffer(L_, code.data(), code.size(), "?") != 0 ||
        lua_pcall(L_, 0, LUA_MULTRET, 0) != 0) {
        const char* msg = lua_tostring(L_, -1);
        return msg ? std::string(msg) : std::string("(error object)");
    }
    return "";
}

std::vector<std::string> LuaFixture::Results(std::string_view code) {
    const std::string error = Run(code);
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    std::vector<std::string> out;
    for (int i = 1; i <= lua_gettop(L_); ++i) {
        out.push_back(Describe(i));
    }
    return out;
}

std::string LuaFixture::Describe(int idx) {
    if (vidlark::lua::IsWString(L_, idx)) {
        return "w:" + Utf16ToUtf8(vidlark::lua::ToWString(L_, idx));
    }
    switch (lua_type(L_, idx)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L_, idx) ? "true" : "false";
        case LUA_TNUMBER: {
            // Converting a copy keeps lua_tostring from turning the number in the result slot
            // itself into a string.
            lua_pushvalue(L_, idx);
            std::string s = std::string("n:") + lua_tostring(L_, -1);
            lua_pop(L_, 1);
            return s;
        }
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L_, idx, &n);
            return "b:" + std::string(s, n);
        }
        default:
            return luaL_typename(L_, idx);
    }
}

}  // namespace vidlark::test
