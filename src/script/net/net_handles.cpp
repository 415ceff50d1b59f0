#include "script/net/net_handles.h"

#include <new>

#include "script/guard/lua_guard.h"

namespace vidlark::net {

namespace {

// The registry key (its address) and the userdata that holds the table of handles. The
// userdata is reachable from the registry, so it is finalised only when the state closes;
// its memory outlives every finalizer, so a client finalised after it sees a null pointer.
char kHandlesKey;

struct HandlesSlot {
    NetHandles* handles;
};

int CloseHandles(lua_State* L) {
    auto* slot = static_cast<HandlesSlot*>(lua_touserdata(L, 1));
    if (slot != nullptr) {
        delete slot->handles;
        slot->handles = nullptr;
    }
    return 0;
}

HandlesSlot* SlotOf(lua_State* L) {
    lua_pushlightuserdata(L, &kHandlesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* slot = static_cast<HandlesSlot*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return slot;
}

}  // namespace

void NetHandles::AddClient(const void* key, std::unique_ptr<Tarvo::CHttpClientT> client) {
    clients_[key] = std::move(client);
}

Tarvo::CHttpClientT* NetHandles::FindClient(const void* key) const {
    const auto it = clients_.find(key);
    return it == clients_.end() ? nullptr : it->second.get();
}

void NetHandles::RemoveClient(const void* key) {
    clients_.erase(key);
}

void* NetHandles::AddResponse(std::unique_ptr<Tarvo::CHttpResponseT> response) {
    void* handle = response.get();
    responses_[handle] = std::move(response);
    return handle;
}

Tarvo::CHttpResponseT* NetHandles::FindResponse(const void* handle) const {
    const auto it = responses_.find(handle);
    return it == responses_.end() ? nullptr : it->second.get();
}

void NetHandles::CloseResponse(const void* handle) {
    responses_.erase(handle);
}

void InstallHandles(lua_State* L) {
    if (SlotOf(L) != nullptr)
        return;
    auto* slot = static_cast<HandlesSlot*>(lua_newuserdata(L, sizeof(HandlesSlot)));
    slot->handles = nullptr;
    lua_newtable(L);
    lua::PushGuarded(L, CloseHandles);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    slot->handles = new (std::nothrow) NetHandles();
    if (slot->handles == nullptr)
        luaL_error(L, "not enough memory");
    lua_pushlightuserdata(L, &kHandlesKey);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

NetHandles* HandlesOf(lua_State* L) {
    HandlesSlot* slot = SlotOf(L);
    return slot == nullptr ? nullptr : slot->handles;
}

}  // namespace vidlark::net
