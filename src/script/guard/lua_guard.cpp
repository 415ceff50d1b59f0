#include "script/guard/lua_guard.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace vidlark::lua {
namespace {

struct Caught {
    bool memory = false;
    char text[256] = {};
};

// A frame of its own, so that the exception and every C++ object of the call are gone before
// the caller raises the Lua error.
int RunCatching(lua_State* L, lua_CFunction fn, Caught& caught) noexcept {
    try {
        return fn(L);
    } catch (const std::bad_alloc&) {
        caught.memory = true;
    } catch (const std::length_error&) {
        caught.memory = true;
    } catch (const std::exception& e) {
        std::snprintf(caught.text, sizeof caught.text, "%s", e.what());
    } catch (...) {
        std::snprintf(caught.text, sizeof caught.text, "unexpected internal error");
    }
    return -1;
}

int GuardClosure(lua_State* L) {
    return CallGuarded(L, lua_tocfunction(L, lua_upvalueindex(1)));
}

}  // namespace

int CallGuarded(lua_State* L, lua_CFunction fn) {
    Caught caught;
    const int results = RunCatching(L, fn, caught);
    if (results >= 0)
        return results;
    if (caught.memory) {
        lua_pushliteral(L, "not enough memory");
        return lua_error(L);
    }
    // The name the script called the function by, as argument errors report it.
    lua_Debug ar;
    const bool named = lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name;
    luaL_where(L, 1);
    if (named)
        lua_pushfstring(L, "%s: %s", ar.name, caught.text);
    else
        lua_pushstring(L, caught.text);
    lua_concat(L, 2);
    return lua_error(L);
}

void PushGuarded(lua_State* L, lua_CFunction fn) {
    lua_pushcfunction(L, fn);
    lua_pushcclosure(L, GuardClosure, 1);
}

void RegisterGuarded(lua_State* L, const char* libname, const luaL_Reg* list) {
    static const luaL_Reg kNone[] = {{nullptr, nullptr}};
    luaL_register(L, libname, kNone);
    for (; list->name; ++list) {
        PushGuarded(L, list->func);
        lua_setfield(L, -2, list->name);
    }
}

}  // namespace vidlark::lua
