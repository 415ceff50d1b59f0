// wstring.find, match and gsub against string on the same 1 MiB ASCII text, in one run.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

#include "script/wide/chunk_loader.h"
#include "script/wide/wstring.h"

namespace {

// 1 MiB of words, spaces and numbers; the only "needle" is at the very end.
std::string MakeText() {
    // Nine words, matching the % 9 that picks one of them.
    static const char* const kWords[] = {"alpha",   "beta", "video",  "title", "x",
                                         "listing", "page", "rating", "views"};
    std::string text;
    // A fixed seed and the linear congruential step below give the same text on every run; the
    // unsigned arithmetic wraps modulo 2^32.
    unsigned seed = 12345;
    // Stops 64 bytes short of 1 MiB: one more word, separator and number add at most 13 bytes and
    // the needle 15, so the text stays under 1 MiB before padding.
    while (text.size() < (1u << 20) - 64) {
        seed = seed * 1103515245u + 12345u;
        text += kWords[(seed >> 16) % 9];
        text += (seed >> 8) % 7 == 0 ? "  " : " ";
        if ((seed >> 4) % 5 == 0) {
            // A number from 0 to 999 followed by '=' is what the '(%d+)=' gsub cases capture.
            text += std::to_string(seed % 1000) + "=";
        }
    }
    text += "needle12345 end";
    // Pads with '.' to exactly 1 << 20 bytes, the size SetBytesProcessed counts for each
    // iteration.
    text.resize(1u << 20, '.');
    return text;
}

class LuaText {
public:
    LuaText() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        lua_pushcfunction(L_, luaopen_wstring);
        lua_call(L_, 0, 0);
        const std::string text = MakeText();
        lua_pushlstring(L_, text.data(), text.size());
        lua_setglobal(L_, "s");
        const std::string init = "w = wstring.sub(s, 1)";
        luaL_dostring(L_, init.c_str());
    }
    ~LuaText() { lua_close(L_); }

    // Compiles `code` once; Run calls it.
    void Prepare(const char* code) {
        // Empties the stack so the loaded chunk sits at index 1, where Run looks for it.
        lua_settop(L_, 0);
        vidlark::lua::LoadWideAwareBuffer(L_, code, std::char_traits<char>::length(code), "bench");
    }
    void Run() {
        // lua_pcall pops the function it calls, so a copy is pushed and index 1 stays ready for
        // the next iteration.
        lua_pushvalue(L_, 1);
        if (lua_pcall(L_, 0, 0, 0) != 0) {
            throw std::runtime_error(lua_tostring(L_, -1));
        }
    }

private:
    lua_State* L_;
};

void RunLua(benchmark::State& state, const char* code) {
    LuaText lua;
    lua.Prepare(code);
    for (auto _ : state) {
        lua.Run();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

}  // namespace

BENCHMARK_CAPTURE(RunLua, FindPattern_string, "string.find(s, 'n%a+(%d+)')");
BENCHMARK_CAPTURE(RunLua, FindPattern_wstring, "wstring.find(w, L'n%a+(%d+)')");
BENCHMARK_CAPTURE(RunLua, FindPlain_string, "string.find(s, 'needle', 1, true)");
BENCHMARK_CAPTURE(RunLua, FindPlain_wstring, "wstring.find(w, L'needle', 1, true)");
BENCHMARK_CAPTURE(RunLua, Match_string, "string.match(s, '(%a+)(%d%d%d%d%d) end')");
BENCHMARK_CAPTURE(RunLua, Match_wstring, "wstring.match(w, L'(%a+)(%d%d%d%d%d) end')");
BENCHMARK_CAPTURE(RunLua, GsubSpaces_string, "string.gsub(s, '%s+', ' ')");
BENCHMARK_CAPTURE(RunLua, GsubSpaces_wstring, "wstring.gsub(w, L'%s+', L' ')");
BENCHMARK_CAPTURE(RunLua, GsubCaptures_string, "string.gsub(s, '(%d+)=', '[%1]')");
BENCHMARK_CAPTURE(RunLua, GsubCaptures_wstring, "wstring.gsub(w, L'(%d+)=', L'[%1]')");

BENCHMARK_MAIN();
