// The guard of our Lua C functions: a C++ exception becomes a script error that pcall sees,
// raised after the function's C++ objects are gone.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/guard/lua_guard.h"
#include "script/lua_fixture.h"

namespace {

using vidlark::test::LuaFixture;
using Results = std::vector<std::string>;

int destroyed = 0;

struct Counted {
    ~Counted() { ++destroyed; }
};

// Throws what its first argument names, after pushing a result and making a C++ object.
int Thrower(lua_State* L) {
    const std::string what = luaL_checkstring(L, 1);
    Counted counted;
    lua_pushliteral(L, "half done");
    if (what == "runtime")
        throw std::runtime_error("control is gone");
    if (what == "memory")
        throw std::bad_alloc();
    if (what == "length")
        throw std::length_error("basic_string::_M_create");
    if (what == "other")
        throw 42;
    return 1;
}

// A closure that keeps its own upvalue: the template form of the guard.
int UpvalueThrower(lua_State* L) {
    if (lua_toboolean(L, 1))
        throw std::out_of_range("stoull");
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

class LuaGuard : public ::testing::Test {
protected:
    LuaGuard() {
        lua_State* L = lua.L();
        const luaL_Reg functions[] = {{"Thrower", Thrower}, {nullptr, nullptr}};
        vidlark::lua::RegisterGuarded(L, "guarded", functions);
        lua_pop(L, 1);
        lua_pushliteral(L, "kept");
        lua_pushcclosure(L, vidlark::lua::Guarded<UpvalueThrower>, 1);
        lua_setglobal(L, "Upvalue");
    }
    LuaFixture lua;
};

TEST_F(LuaGuard, ExceptionsBecomeScriptErrorsThatPcallSees) {
    const struct {
        const char* code;
        Results expected;
    } cases[] = {
        {"return guarded.Thrower('none')", {"b:half done"}},
        {"return pcall(function() return guarded.Thrower('runtime') end)",
         {"false", "b:[string \"?\"]:1: Thrower: control is gone"}},
        // Called by pcall itself there is neither a position nor a name to give.
        {"return pcall(guarded.Thrower, 'runtime')", {"false", "b:control is gone"}},
        {"return pcall(guarded.Thrower, 'memory')", {"false", "b:not enough memory"}},
        {"return pcall(guarded.Thrower, 'length')", {"false", "b:not enough memory"}},
        {"return pcall(function() local x = guarded.Thrower('other') end)",
         {"false", "b:[string \"?\"]:1: Thrower: unexpected internal error"}},
        {"return Upvalue(false), pcall(Upvalue, true)", {"b:kept", "false", "b:stoull"}},
        {"return package.loaded.guarded == guarded", {"true"}},
    };
    for (const auto& c : cases) {
        destroyed = 0;
        try {
            EXPECT_EQ(lua.Results(c.code), c.expected) << c.code;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.code << ": " << e.what();
        }
        if (std::string(c.code).find("Thrower") != std::string::npos) {
            EXPECT_EQ(destroyed, 1) << c.code;
        }
    }
}

TEST_F(LuaGuard, ExceptionOutsidePcallEndsOnlyTheChunk) {
    destroyed = 0;
    EXPECT_EQ(lua.Run("guarded.Thrower('runtime')"), "[string \"?\"]:1: Thrower: control is gone");
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lua.Results("return 1 + 1"), Results{"n:2"});
}

}  // namespace
