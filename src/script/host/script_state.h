#pragma once
// A fresh Lua state for one script operation: every library of the program opened in its fixed
// order, the host globals registered, closed when the object goes (also on every error path).
#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/guard/abort_hook.h"
#include "script/host/lua_exception.h"

namespace vidlark::script {

// The libraries of a state in the order they are opened; "" is the base library. A name whose
// opener is not linked into this program (see library_registry.h) is skipped.
const std::vector<std::string_view>& LibraryOrder();

// "<programDir>/modules/": where `require` looks for the program's Lua and native modules.
std::string ModulesFolder(const std::filesystem::path& programDir);

// Sets LUA_SOPATH and LUA_CPATH for the modules folder. A program calls it at start, before it
// starts any thread: the environment is not safe to change while other threads read it, so
// states never set it themselves. Later calls (with any folder) change nothing.
void InitScriptEnvironment(const std::filesystem::path& programDir);

struct RunResult {
    bool ok = true;
    std::string error;  // the error message as bytes when !ok
    explicit operator bool() const { return ok; }
};

// Clamps a Lua number into a 32-bit signed integer (NaN gives 0).
std::int32_t ToInt32(lua_Number n);

class ScriptState {
public:
    // Creates and initialises the state; throws LuaPlus::LuaException when that fails.
    explicit ScriptState(const std::filesystem::path& programDir);
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    lua_State* L() const { return L_; }

    // Names of the libraries opened, in order.
    const std::vector<std::string>& libraries() const { return libraries_; }

    // The global `mainWnd`: a light userdata holding the handle (null when there is no window).
    void SetMainWnd(void* handle);

    // The operation's abort: once it answers true, the script ends with an error wherever it
    // runs, also in a loop that calls nothing. Ask it from any thread.
    void SetAbortCheck(std::function<bool()> check) { hook_->SetCheck(std::move(check)); }
    // From now on the script may use `budget` of the calling thread's CPU time (see AbortHook).
    void SetCpuBudget(std::chrono::nanoseconds budget) { hook_->SetCpuBudget(budget); }

    // How error messages name the site script and the generated texts: Lua chunk names,
    // "?" and "buffer" unless set.
    void SetChunkNames(std::string script, std::string text) {
        scriptChunk_ = std::move(script);
        textChunk_ = std::move(text);
    }

    // Loads a generated UTF-16 text as chunk "buffer" and runs it in protected mode.
    RunResult RunText(std::u16string_view text);

    // Loads the site script's bytes as chunk "?" and runs it in protected mode.
    RunResult RunScript(std::span<const std::uint8_t> bytes);

    // Result globals, read with a raw lookup. Nullopt when the value is not of the type asked for.
    std::optional<std::u16string> WStringGlobal(const char* name);
    std::optional<std::int32_t> IntegerGlobal(const char* name);

private:
    RunResult RunLoaded(int loadStatus);
    lua_State* L_ = nullptr;
    std::unique_ptr<lua::AbortHook> hook_;  // outlives the state: it closes in the destructor
    std::vector<std::string> libraries_;
    std::string scriptChunk_ = "?";
    std::string textChunk_ = "buffer";
};

// The error value at `idx` as a byte text (a wide string as UTF-8).
std::string ErrorText(lua_State* L, int idx);

}  // namespace vidlark::script
