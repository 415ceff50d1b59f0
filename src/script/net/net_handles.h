#pragma once
// The clients and responses that one script state owns. Scripts hold them as userdata
// addresses; every address a script passes back is looked up here, so a stale, foreign or
// wrong-kind handle is refused instead of followed. Whatever a script leaves open is freed
// when its state closes.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/http/HttpClient.h"

namespace vidlark::net {

class NetHandles {
public:
    // A client, keyed by the address of the userdata that stands for it.
    void AddClient(const void* key, std::unique_ptr<Tarvo::CHttpClientT> client);
    Tarvo::CHttpClientT* FindClient(const void* key) const;
    void RemoveClient(const void* key);

    // A response; its handle is its own address.
    void* AddResponse(std::unique_ptr<Tarvo::CHttpResponseT> response);
    Tarvo::CHttpResponseT* FindResponse(const void* handle) const;
    void CloseResponse(const void* handle);

    // Handed to every client made afterwards: true ends its waits for the network.
    void SetAbortCheck(std::function<bool()> check) { abort_ = std::move(check); }
    const std::function<bool()>& AbortCheck() const { return abort_; }

    std::size_t ClientCount() const { return clients_.size(); }
    std::size_t ResponseCount() const { return responses_.size(); }

private:
    std::unordered_map<const void*, std::unique_ptr<Tarvo::CHttpClientT>> clients_;
    std::unordered_map<const void*, std::unique_ptr<Tarvo::CHttpResponseT>> responses_;
    std::function<bool()> abort_;
};

// Creates the state's table of handles unless it exists (raises a Lua error when out of memory).
void InstallHandles(lua_State* L);
// The state's table of handles; null before InstallHandles and once the state is closing.
NetHandles* HandlesOf(lua_State* L);

}  // namespace vidlark::net
