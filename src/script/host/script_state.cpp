/*
 * Builds and drives one Lua state per operation. The constructor installs a panic handler that
 * throws, attaches the abort hook, opens each linked library of LibraryOrder inside a protected
 * call, then adds GetTickCount, the module paths and the host globals. A failure during
 * construction closes the state before the exception leaves, so no half-built state is returned.
 * RunText and RunScript only load a chunk and pass the load status to RunLoaded, which runs it and
 * turns an error into a RunResult. Result globals are read with raw lookups, so no metamethod of
 * the globals table runs.
 */
#include "script/host/script_state.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "common/utf.h"
#include "script/guard/lua_guard.h"
#include "script/host/compiled_chunk_cache.h"
#include "script/host/host_globals.h"
#include "script/host/library_registry.h"
#include "script/iox/iox_module.h"
#include "script/net/net_module.h"
#include "script/wide/chunk_loader.h"
#include "script/wide/wstring.h"
#include "script/win/win_module.h"

extern "C" int luaopen_rex_pcre2(lua_State* L);

namespace vidlark::script {
namespace {

struct BuiltIn {
    std::string_view name;
    lua_CFunction opener;
};

// Libraries that are part of every build; others may come from the registry.
constexpr BuiltIn kBuiltIns[] = {
    {"", luaopen_base},
    {"package", luaopen_package},
    {"table", luaopen_table},
    {"io", luaopen_io},
    {"win", luaopen_win},
    {"iox", luaopen_iox},
    {"FileFind", luaopen_FileFind},
    {"rex", luaopen_rex_pcre2},
    {"net", luaopen_net},
    {"os", luaopen_os},
    {"string", luaopen_string},
    {"math", luaopen_math},
    {"debug", luaopen_debug},
    {"wstring", luaopen_wstring},
};

// Built-ins win over the registry: a name in both gets the built-in opener; a name in neither
// gives null, which OpenLibraries skips.
lua_CFunction OpenerOf(std::string_view name) {
    for (const BuiltIn& b : kBuiltIns) {
        if (b.name == name) {
            return b.opener;
        }
    }
    return FindLibraryOpener(name);
}

// Runs when Lua raises an error outside any protected call; throwing keeps control from returning
// to Lua, which would end the process once the panic function returns.
int Panic(lua_State* L) {
    std::string message = ErrorText(L, -1);
    std::fprintf(stderr, "%s\n", message.c_str());
    throw LuaPlus::LuaException(message);
}

struct OpenArgs {
    std::vector<std::string>* opened;
};

// Runs under lua_cpcall, so its argument is the light userdata at index 1. Each opener gets its
// library name as its one argument and leaves one result; only rex keeps it, as a global.
int OpenLibraries(lua_State* L) {
    auto* args = static_cast<OpenArgs*>(lua_touserdata(L, 1));
    for (std::string_view name : LibraryOrder()) {
        lua_CFunction opener = OpenerOf(name);
        if (!opener) {
            continue;
        }
        lua::PushGuarded(L, opener);
        lua_pushlstring(L, name.data(), name.size());
        lua_call(L, 1, 1);
        // lrexlib registers itself as rex_pcre2; scripts know it as rex.
        if (name == "rex") {
            lua_setglobal(L, "rex");
        } else {
            lua_pop(L, 1);
        }
        // A name is recorded only after its opener returned, so libraries_ lists just the
        // libraries that opened.
        args->opened->emplace_back(name);
    }
    return 0;
}

// The epoch of steady_clock is unspecified, so only the difference between two calls means
// anything.
int GetTickCount(lua_State* L) {
    using Seconds = std::chrono::duration<double>;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, std::chrono::duration_cast<Seconds>(now).count());
    return 1;
}

// package.path gets the modules folder after the standard places, package.cpath before them.
void AddModulePaths(lua_State* L, const std::string& folder) {
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "path");
    std::string path = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    // For example, "./?.lua" becomes "./?.lua;<programDir>/modules/?.lua"; a missing or non-string
    // path starts from empty.
    path += ";" + folder + "?.lua";
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, -2, "path");

    lua_getfield(L, -1, "cpath");
    std::string cpath = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    // Put first so that the program's native modules are found before same-named ones elsewhere.
    cpath = folder + "?.so;" + cpath;
    lua_pushlstring(L, cpath.data(), cpath.size());
    lua_setfield(L, -2, "cpath");
    // Pops the package table, leaving the stack as it was found.
    lua_pop(L, 1);
}

}  // namespace

const std::vector<std::string_view>& LibraryOrder() {
    static const std::vector<std::string_view> order = {
        "",    "package", "table", "io",     "win",  "iox",   "FileFind",
        "rex", "net",     "os",    "string", "math", "debug", "wstring",
    };
    return order;
}

std::string ModulesFolder(const std::filesystem::path& programDir) {
    return (programDir / "modules").string() + "/";
}

void InitScriptEnvironment(const std::filesystem::path& programDir) {
    static std::once_flag once;
    // Only the first call's programDir counts.
    std::call_once(once, [&] {
        std::string folder = ModulesFolder(programDir);
        setenv("LUA_SOPATH", folder.c_str(), 1);
        setenv("LUA_CPATH", (folder + "?.so").c_str(), 1);
    });
}

std::int32_t ToInt32(lua_Number n) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // The checks come before the cast because converting an out-of-range double is undefined. For
    // example, 3e9 gives 2147483647, -1.5 truncates to -1, and NaN gives 0.
    if (std::isnan(n)) {
        return 0;
    }
    if (n <= lo) {
        return lo;
    }
    if (n >= hi) {
        return hi;
    }
    return static_cast<std::int32_t>(n);
}

std::string ErrorText(lua_State* L, int idx) {
    // A value that is neither a wide string nor convertible by lua_tolstring (which turns a number
    // into a string in place) gets a text naming its type, so the message is never empty.
    if (lua::IsWString(L, idx)) {
        return Utf16ToUtf8(lua::ToWString(L, idx));
    }
    size_t n = 0;
    if (const char* s = lua_tolstring(L, idx, &n)) {
        return std::string(s, n);
    }
    return std::string("(error object is a ") + lua::TypeName(L, idx) + " value)";
}

ScriptState::ScriptState(const std::filesystem::path& programDir) {
    L_ = luaL_newstate();
    if (!L_) {
        throw LuaPlus::LuaException("not enough memory");
    }
    // Set before anything else runs, so any later unprotected error throws.
    lua_atpanic(L_, Panic);
    try {
        hook_ = std::make_unique<lua::AbortHook>(L_);
    } catch (...) {
        lua_close(L_);
        throw;
    }
    OpenArgs args{&libraries_};
    // Opened in protected mode so that an opener's error leaves a status and message instead of
    // reaching Panic.
    if (lua_cpcall(L_, lua::Guarded<OpenLibraries>, &args) != 0) {
        std::string message = ErrorText(L_, -1);
        lua_close(L_);
        throw LuaPlus::LuaException(message);
    }
    lua::PushGuarded(L_, GetTickCount);
    lua_setglobal(L_, "GetTickCount");
    // Needs the package table that the libraries created; without it the paths are left alone.
    AddModulePaths(L_, ModulesFolder(programDir));
    RegisterHostGlobals(L_);
}

ScriptState::~ScriptState() {
    lua_close(L_);
}

void ScriptState::SetMainWnd(void* handle) {
    lua_pushlightuserdata(L_, handle);
    lua_setglobal(L_, "mainWnd");
}

RunResult ScriptState::RunLoaded(int loadStatus) {
    // A nonzero load status skips the call; a load error and a run error each leave one message on
    // the stack, which is popped below.
    if (loadStatus == 0) {
        loadStatus = lua_pcall(L_, 0, 0, 0);
    }
    if (loadStatus == 0) {
        return {};
    }
    RunResult r{false, ErrorText(L_, -1)};
    lua_pop(L_, 1);
    return r;
}

RunResult ScriptState::RunText(std::u16string_view text) {
    return RunLoaded(lua::LoadUtf16Text(L_, text, textChunk_.c_str()));
}

RunResult ScriptState::RunScript(std::span<const std::uint8_t> bytes) {
    return RunLoaded(SiteScriptCache().Load(L_, bytes, scriptChunk_.c_str()));
}

std::optional<std::u16string> ScriptState::WStringGlobal(const char* name) {
    lua_pushstring(L_, name);
    lua_rawget(L_, LUA_GLOBALSINDEX);
    std::optional<std::u16string> value;
    if (lua::IsWString(L_, -1)) {
        value = std::u16string(lua::ToWString(L_, -1));
    }
    lua_pop(L_, 1);
    return value;
}

std::optional<std::int32_t> ScriptState::IntegerGlobal(const char* name) {
    lua_pushstring(L_, name);
    lua_rawget(L_, LUA_GLOBALSINDEX);
    std::optional<std::int32_t> value;
    // Only a real number counts: a numeric string such as "5" gives nullopt.
    if (lua_type(L_, -1) == LUA_TNUMBER) {
        value = ToInt32(lua_tonumber(L_, -1));
    }
    lua_pop(L_, 1);
    return value;
}

}  // namespace vidlark::script
