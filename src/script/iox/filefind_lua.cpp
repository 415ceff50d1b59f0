// The FileFind module and the search functions of iox: one search record per handle.
#include <memory>

#include "script/iox/file_find.h"
#include "script/iox/file_ops.h"
#include "script/iox/iox_lua.h"
#include "script/iox/iox_module.h"
#include "script/iox/lua_args.h"
#include "script/iox/native.h"

namespace vidlark::iox::lua {

namespace {

// The registry field under which the FileFind table is cached.
constexpr char kRegistryKey[] = "vidlark.FileFind";

// The record of a handle; null once the handle has been released.
struct FindHandle {
    // Owned by the handle: created by First and deleted only by Release.
    FileSearch* search;
};

// The open or finished search of argument 1, or null for any other value (light userdata,
// another module's userdata, a released handle).
FileSearch* SearchAt(lua_State* L) {
    // For full userdata lua_objlen gives its block size, so foreign userdata of another size is
    // rejected before the metatable is fetched. The metatable must then be the FileFind table
    // itself, compared raw so no __eq metamethod runs.
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(FindHandle))
        return nullptr;
    if (!lua_getmetatable(L, 1))
        return nullptr;
    PushFileFindTable(L);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    // Pops the handle's metatable and the FileFind table, leaving the stack as it was.
    lua_pop(L, 2);
    return ours ? static_cast<FindHandle*>(lua_touserdata(L, 1))->search : nullptr;
}

int First(lua_State* L) {
    const auto pattern = GuardText(L, 1);
    if (!pattern)
        return 0;
    auto* handle = static_cast<FindHandle*>(lua_newuserdata(L, sizeof(FindHandle)));
    // search is nulled before the metatable is set, so __gc on this block finds nothing to delete
    // until the search exists.
    handle->search = nullptr;
    PushFileFindTable(L);
    lua_setmetatable(L, -2);
    // Ownership passes to the userdata. With no match the userdata is not returned, and its __gc
    // later sees null.
    handle->search = FileSearch::First(*pattern).release();
    return handle->search ? 1 : 0;
}

int Next(lua_State* L) {
    FileSearch* search = SearchAt(L);
    if (!search || !search->Next())
        return 0;
    // The handle itself is returned, so Next can serve directly as a loop condition.
    lua_pushvalue(L, 1);
    return 1;
}

int FindNextFile(lua_State* L) {
    FileSearch* search = SearchAt(L);
    // After Close or the end of the search, Next returns false and this gives nothing.
    if (!search || !search->Next())
        return 0;
    // The iox form returns true rather than the handle.
    return PushBool(L, true);
}

int Close(lua_State* L) {
    // Close only ends the search; the handle and its last entry stay readable, unlike Release.
    if (FileSearch* search = SearchAt(L))
        search->Close();
    return 0;
}

int Release(lua_State* L) {
    if (SearchAt(L)) {
        auto* handle = static_cast<FindHandle*>(lua_touserdata(L, 1));
        // Once nulled, SearchAt gives null for this handle, so every method returns nothing, and a
        // second Release or the __gc call does no harm.
        delete handle->search;
        handle->search = nullptr;
    }
    return 0;
}

int GetFileName(lua_State* L) {
    const FileSearch* search = SearchAt(L);
    return search ? PushText(L, TextView(search->Data().name)) : 0;
}

int GetLastWriteTime(lua_State* L) {
    const FileSearch* search = SearchAt(L);
    if (!search)
        return 0;
    // A time that FileTimeToTime_t cannot convert reads as 0.
    lua_pushnumber(L, FileTimeToTime_t(search->Data().lastWriteTime).value_or(0));
    return 1;
}

int FindGetLastWriteTime(lua_State* L) {
    const FileSearch* search = SearchAt(L);
    if (!search)
        return 0;
    // Low half first, then high, each as signed 32 bits.
    lua_pushnumber(L, SignedLow(search->Data().lastWriteTime));
    lua_pushnumber(L, SignedHigh(search->Data().lastWriteTime));
    return 2;
}

int GetFileSize(lua_State* L) {
    const FileSearch* search = SearchAt(L);
    if (!search)
        return 0;
    // lua_Number holds sizes exactly only up to 2^53.
    lua_pushnumber(L, static_cast<lua_Number>(search->Data().size));
    return 1;
}

template <std::uint32_t Bit>
int HasAttribute(lua_State* L) {
    const FileSearch* search = SearchAt(L);
    return search ? PushBool(L, (search->Data().attributes & Bit) != 0) : 0;
}

const luaL_Reg kMethods[] = {
    {"First", First},
    {"Next", Next},
    {"Close", Close},
    {"GetFileName", GetFileName},
    {"GetLastWriteTime", GetLastWriteTime},
    {"GetFileSize", GetFileSize},
    {"IsDirectory", HasAttribute<kAttrDirectory>},
    {"IsReadOnly", HasAttribute<kAttrReadOnly>},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg kFindFunctions[] = {
    {"FindFirstFile", First},
    {"FindNextFile", FindNextFile},
    {"FindClose", Release},
    {"FindGetFileName", GetFileName},
    {"FindIsDirectory", HasAttribute<kAttrDirectory>},
    {"FindGetLastWriteTime", FindGetLastWriteTime},
    {nullptr, nullptr},
};

void PushFileFindTable(lua_State* L) {
    // The table is built once and cached in the registry, so every caller and every handle share
    // the same table.
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    vidlark::lua::RegisterGuarded(L, nullptr, kMethods);
    // The table is its own __index, so method calls on a handle find the functions above.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    // Collecting a handle runs Release, which frees its search.
    vidlark::lua::PushGuarded(L, Release);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
}

}  // namespace vidlark::iox::lua

extern "C" int luaopen_FileFind(lua_State* L) {
    vidlark::iox::lua::PushFileFindTable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "FileFind");
    return 1;
}
