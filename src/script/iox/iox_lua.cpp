/*
 * Builds the iox table from the path, search and file function lists, then rebinds some names so
 * each alias shares one function value. CreateDirectory and RemoveDirectory take the values of
 * PathCreate and PathDestroy. Four search names take the FileFind table's methods, with its __gc
 * release serving as FindClose. The table is stored as the global iox and returned.
 */
#include "script/iox/iox_lua.h"
#include "script/iox/iox_module.h"

#include <initializer_list>
#include <utility>

namespace {

// Stores under `alias` the very function value that the table at `from` holds under `name`.
void Share(lua_State* L, int from, const char* name, const char* alias) {
    // The destination table must be on top of the stack: the value pushed here lands at -1, which
    // puts that table at -2.
    lua_getfield(L, from, name);
    lua_setfield(L, -2, alias);
}

}  // namespace

extern "C" int luaopen_iox(lua_State* L) {
    using namespace vidlark::iox::lua;
    lua_newtable(L);
    for (const luaL_Reg* list : {kPathFunctions, kFindFunctions, kFileFunctions}) {
        vidlark::lua::RegisterGuarded(L, nullptr, list);
    }
    const int iox = lua_gettop(L);
    Share(L, iox, "PathCreate", "CreateDirectory");
    Share(L, iox, "PathDestroy", "RemoveDirectory");
    PushFileFindTable(L);
    const int fileFind = lua_gettop(L);
    // A copy of iox on top makes it the destination for the Share calls below, which overwrite the
    // kFindFunctions entries of those names.
    lua_pushvalue(L, iox);
    for (const auto& [method, name] : {std::pair{"First", "FindFirstFile"},
                                       {"GetFileName", "FindGetFileName"},
                                       {"IsDirectory", "FindIsDirectory"},
                                       {"__gc", "FindClose"}}) {
        Share(L, fileFind, method, name);
    }
    // Drops the FileFind table and the iox copy, leaving iox on top.
    lua_settop(L, iox);
    // One copy becomes the global, the other is the module's return value.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "iox");
    return 1;
}
