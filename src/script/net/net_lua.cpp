// The script module `net`: clients, requests and responses of the HTTP kit for site scripts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "platform/http/HttpClient.h"
#include "script/guard/lua_guard.h"
#include "script/net/net_args.h"
#include "script/net/net_error_text.h"
#include "script/net/net_handles.h"
#include "script/net/net_module.h"
#include "script/net/url_escape.h"
#include "script/wide/wstring.h"

namespace vidlark::net {

namespace {

using Tarvo::httpclientexceptionW;

// The registry key of the module table, which every client gets as its metatable.
char kModuleKey;

// A read never needs more than this at once: it returns what has arrived anyway.
constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;

// Runs `body`; a ScriptFault or a failed allocation becomes the script error of the function,
// raised only after every C++ object of the call is gone.
template <class Body>
int NetCall(lua_State* L, const char* name, Body&& body) {
    // Starts as kMemory only so it holds a value on every path; each catch overwrites it. Both
    // catches copy just the fault, and luaL_error never returns, so the body's locals and the
    // exception are already destroyed when it runs.
    Fault fault = Fault::kMemory;
    try {
        return body();
    } catch (const ScriptFault& f) {
        fault = f.fault;
    } catch (const std::bad_alloc&) {
        fault = Fault::kMemory;
    }
    // The message joins "net.", the function's name and the fault text, e.g. "net.Open
    // error:argument error".
    return luaL_error(L, "net.%s%s", name, FaultText(fault));
}

int PushErrorText(lua_State* L, const httpclientexceptionW& error) {
    lua::PushWString(L, KitErrorText(error));
    return 1;
}

// Kit failures of calls that produce a value return two results: nil and the error text.
int PushNilAndErrorText(lua_State* L, const httpclientexceptionW& error) {
    lua_pushnil(L);
    return 1 + PushErrorText(L, error);
}

// A kit call that returns no response gives a lone nil with no error text. A response becomes
// light userdata of its own address and stays owned by the table until Close or until the state
// closes.
int PushResponse(lua_State* L, NetHandles& handles,
                 std::unique_ptr<Tarvo::CHttpResponseT> response) {
    if (!response) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlightuserdata(L, handles.AddResponse(std::move(response)));
    return 1;
}

int Init(lua_State* L) {
    return NetCall(L, "Init", [L] {
        const std::u16string agent = ArgText(L, 1);
        const std::u16string proxy = ArgText(L, 2);
        const std::u16string proxyUser = ArgText(L, 3);
        const std::u16string proxyPassword = ArgText(L, 4);
        // Checked after the arguments are read. A null table (the state closing) is reported here
        // as the memory error, not the argument error.
        NetHandles* handles = HandlesOf(L);
        if (handles == nullptr)
            throw ScriptFault{Fault::kMemory};
        // The one-byte full userdata is the client's key and script handle. It is created before
        // the client so its address exists when AddClient runs. If the kit throws, nil and the
        // text are pushed above it, and only those two are returned.
        void* key = lua_newuserdata(L, 1);
        try {
            auto client = std::make_unique<Tarvo::CHttpClientT>();
            // An empty proxy selects the preconfigured access. The proxy account is set only when
            // a proxy user is given.
            if (proxy.empty())
                client->SetInternet(agent, Tarvo::kAccessPreconfig);
            else
                client->SetInternet(agent, Tarvo::kAccessProxy, proxy);
            if (!proxyUser.empty())
                client->SetProxyAccount(proxyUser, proxyPassword);
            // Only a set abort check is passed on, so a client made before SetAbortCheck keeps
            // none.
            if (handles->AbortCheck())
                client->SetAbortCheck(handles->AbortCheck());
            handles->AddClient(key, std::move(client));
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
        // The module table stored by luaopen_net becomes the client's metatable. Its __index gives
        // the method syntax client:Open(...), and its __gc frees the client through CollectClient.
        lua_pushlightuserdata(L, &kModuleKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_setmetatable(L, -2);
        return 1;
    });
}

// Open, BeginPost and BeginUpload share their arguments: client, address, referer, user, password.
struct RequestArgs {
    ClientArg client;
    std::u16string url, referer, user, password;
};

// Argument 1 must be a live client and argument 2 a text. Arguments 3 to 5 default to empty texts
// when absent or of another type.
RequestArgs ArgRequest(lua_State* L) {
    ClientArg client = ArgClient(L, 1);
    std::u16string url = ArgText(L, 2);
    std::u16string referer = OptArgText(L, 3);
    std::u16string user = OptArgText(L, 4);
    std::u16string password = OptArgText(L, 5);
    return {client, std::move(url), std::move(referer), std::move(user), std::move(password)};
}

int Open(lua_State* L) {
    return NetCall(L, "Open", [L] {
        RequestArgs a = ArgRequest(L);
        try {
            // Success returns the response handle, or a lone nil when the kit returns none. A kit
            // failure returns nil and its text.
            auto response = a.client.client.RequestGet(a.url, Tarvo::kFlagsScript, a.referer,
                                                       a.user, a.password);
            return PushResponse(L, a.client.handles, std::move(response));
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
    });
}

template <bool kUpload>
int BeginBody(lua_State* L) {
    return NetCall(L, kUpload ? "BeginUpload" : "BeginPost", [L] {
        RequestArgs a = ArgRequest(L);
        // These two report the other way round: nil on success and the error text alone on
        // failure, so a script tests the result for non-nil.
        try {
            if (kUpload)
                a.client.client.BeginUpload(a.url, a.referer, a.user, a.password);
            else
                a.client.client.BeginPost(a.url, a.referer, a.user, a.password);
        } catch (const httpclientexceptionW& e) {
            return PushErrorText(L, e);
        }
        lua_pushnil(L);
        return 1;
    });
}

template <bool kHeader>
int AddPair(lua_State* L) {
    return NetCall(L, kHeader ? "AddHeader" : "AddParam", [L] {
        ClientArg c = ArgClient(L, 1);
        // The name may be a number, taken as its Lua text, but the value must already be a wide
        // string.
        const std::u16string name = ArgWideOrNumber(L, 2, Fault::kType);
        const std::u16string value = ArgWide(L, 3);
        try {
            if (kHeader)
                c.client.AddHeader(name, value);
            else
                c.client.AddParam(name, value);
        } catch (const httpclientexceptionW& e) {
            return PushErrorText(L, e);
        }
        // Success returns nothing; a failure returns just the error text.
        return 0;
    });
}

int SetUseUtf8(lua_State* L) {
    return NetCall(L, "SetUseUtf8", [L] {
        ClientArg c = ArgClient(L, 1);
        const bool useUtf8 = ArgBoolean(L, 2, Fault::kType);
        try {
            c.client.SetUseUtf8(useUtf8);
        } catch (const httpclientexceptionW& e) {
            return PushErrorText(L, e);
        }
        return 0;
    });
}

int GetUseUtf8(lua_State* L) {
    return NetCall(L, "GetUseUtf8", [L] {
        lua_pushboolean(L, ArgClient(L, 1).client.GetUseUtf8());
        return 1;
    });
}

int SetAnsiCodePage(lua_State* L) {
    return NetCall(L, "SetAnsiCodePage", [L] {
        ClientArg c = ArgClient(L, 1);
        // The integer is cut to 32 bits, so -1 becomes 4294967295. A non-number is the type error.
        const auto codePage = static_cast<std::uint32_t>(ArgInteger(L, 2, Fault::kType));
        try {
            c.client.SetAnsiCodePage(codePage);
        } catch (const httpclientexceptionW& e) {
            return PushErrorText(L, e);
        }
        return 0;
    });
}

int GetAnsiCodePage(lua_State* L) {
    return NetCall(L, "GetAnsiCodePage", [L] {
        lua_pushnumber(L, ArgClient(L, 1).client.GetAnsiCodePage());
        return 1;
    });
}

int Proceed(lua_State* L) {
    return NetCall(L, "Proceed", [L] {
        ClientArg c = ArgClient(L, 1);
        // A non-number here is the argument error, and a negative count is sent as 0.
        const std::int64_t bytes = ArgInteger(L, 2, Fault::kArgument);
        try {
            auto response =
                c.client.Proceed(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
            return PushResponse(L, c.handles, std::move(response));
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
    });
}

int Cancel(lua_State* L) {
    return NetCall(L, "Cancel", [L] {
        ClientArg c = ArgClient(L, 1);
        try {
            // A kit failure gives nil instead of the error text, so the possible results are nil,
            // true and false.
            lua_pushboolean(L, c.client.Cancel());
        } catch (const httpclientexceptionW&) {
            lua_pushnil(L);
        }
        return 1;
    });
}

int GetHeader(lua_State* L) {
    return NetCall(L, "GetHeader", [L] {
        ResponseArg r = ArgResponse(L, 1);
        const std::u16string name = ArgText(L, 2);
        try {
            const std::optional<std::u16string> value = r.response.GetHeader(name);
            if (value)
                lua::PushWString(L, *value);
            else
                lua_pushnil(L);
            return 1;
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
    });
}

int GetLength(lua_State* L) {
    return NetCall(L, "GetLength", [L] {
        ResponseArg r = ArgResponse(L, 1);
        try {
            std::uint64_t length = 0;
            // An unknown length is reported as 0. Lengths above 2^53 lose precision as a Lua
            // number.
            if (!r.response.GetContentLength(length))
                length = 0;
            lua_pushnumber(L, static_cast<lua_Number>(length));
            return 1;
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
    });
}

int ReadBlock(lua_State* L) {
    return NetCall(L, "ReadBlock", [L] {
        ResponseArg r = ArgResponse(L, 1);
        const std::int64_t wanted = ArgInteger(L, 2, Fault::kArgument);
        // Zero or negative sizes return an empty string without touching the response.
        if (wanted <= 0) {
            lua_pushliteral(L, "");
            return 1;
        }
        // For example, asking for 10,000,000 bytes reads at most 4,194,304. The buffer is sized to
        // the clamped count, not the request.
        const std::size_t size =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), kMaxBlock);
        std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
        if (!block)
            throw ScriptFault{Fault::kMemory};
        std::size_t got = 0;
        try {
            got = r.response.ReadContent(block.get(), size);
        } catch (const httpclientexceptionW& e) {
            return PushNilAndErrorText(L, e);
        }
        // A read that got nothing gives nil, so an empty string comes only from a non-positive
        // size. A shorter read is returned as it is.
        if (got == 0)
            lua_pushnil(L);
        else
            lua_pushlstring(L, block.get(), got);
        return 1;
    });
}

int SaveToFile(lua_State* L) {
    return NetCall(L, "SaveToFile", [L] {
        ResponseArg r = ArgResponse(L, 1);
        // A path that is neither wide nor a number, and a non-boolean overwrite flag, are both the
        // argument error here, not the type error.
        std::u16string path = ArgWideOrNumber(L, 2, Fault::kArgument);
        const bool overwrite = ArgBoolean(L, 3, Fault::kArgument);
        // Script paths may use "\" as iox takes it; the file system needs "/".
        std::replace(path.begin(), path.end(), u'\\', u'/');
        try {
            r.response.SaveContent(path, overwrite);
        } catch (const httpclientexceptionW& e) {
            return PushErrorText(L, e);
        }
        lua_pushnil(L);
        return 1;
    });
}

int Close(lua_State* L) {
    return NetCall(L, "Close", [L] {
        ResponseArg r = ArgResponse(L, 1);
        // Removing the entry destroys the response. The same handle passed again fails the lookup
        // and is the argument error.
        r.handles.CloseResponse(r.handle);
        return 0;
    });
}

template <bool kEscape>
int Escape(lua_State* L) {
    return NetCall(L, kEscape ? "UrlEscape" : "UrlUnEscape", [L] {
        const std::string text = ArgBytes(L, 1);
        // An empty result is pushed as nil, so escaping an empty string also returns nil.
        const std::string out = kEscape ? UrlEscapeBytes(text) : UrlUnEscapeBytes(text);
        if (out.empty())
            lua_pushnil(L);
        else
            lua_pushlstring(L, out.data(), out.size());
        return 1;
    });
}

// Finalizer of clients; scripts may call it too. Anything that is not a live client is ignored.
int CollectClient(lua_State* L) {
    // HandlesOf is null once the table of handles has been finalised, so a client collected after
    // it is skipped. Light userdata is ignored because clients are keyed by full userdata.
    NetHandles* handles = HandlesOf(L);
    if (handles != nullptr && lua_type(L, 1) == LUA_TUSERDATA)
        handles->RemoveClient(lua_touserdata(L, 1));
    return 0;
}

// The __gc entry sits in the module table, which is every client's metatable, so it serves as the
// client finalizer; scripts also reach it as net.__gc.
const luaL_Reg kFunctions[] = {
    {"Init", Init},
    {"Open", Open},
    {"BeginPost", BeginBody<false>},
    {"BeginUpload", BeginBody<true>},
    {"AddParam", AddPair<false>},
    {"AddHeader", AddPair<true>},
    {"SetUseUtf8", SetUseUtf8},
    {"GetUseUtf8", GetUseUtf8},
    {"SetAnsiCodePage", SetAnsiCodePage},
    {"GetAnsiCodePage", GetAnsiCodePage},
    {"Proceed", Proceed},
    {"Cancel", Cancel},
    {"GetHeader", GetHeader},
    {"GetLength", GetLength},
    {"ReadBlock", ReadBlock},
    {"SaveToFile", SaveToFile},
    {"Close", Close},
    {"UrlEscape", Escape<true>},
    {"UrlUnEscape", Escape<false>},
    {"__gc", CollectClient},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace vidlark::net

extern "C" int luaopen_net(lua_State* L) {
    using namespace vidlark::net;
    // The handles must exist before any Init, which finds them through HandlesOf.
    InstallHandles(L);
    lua_newtable(L);
    vidlark::lua::RegisterGuarded(L, nullptr, kFunctions);
    // The table is its own __index, so clients, which share it as their metatable, find the
    // functions as methods.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    // Stored under kModuleKey for Init to fetch. The global and the return value are the same
    // table.
    lua_pushlightuserdata(L, &kModuleKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "net");
    return 1;
}
