// What the abort hook costs a script that computes: a loop of arithmetic, table work and calls
// in a state of ours, with its abort check (an atomic, as the workers' flags are) and without
// any hook at all.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "script/host/script_state.h"

namespace {

using namespace vidlark::script;

constexpr char kWork[] = R"lua(
local t = {}
local function f(x) return x * 2 + 1 end
local n = 0
for i = 1, 200000 do
  n = n + f(i) % 7
  t[i % 64] = n
end
return n
)lua";

void RunWork(benchmark::State& bench, bool withHook) {
    ScriptState state(std::filesystem::temp_directory_path());
    std::atomic<int> stop{0};
    state.SetAbortCheck([&stop] { return stop.load() != 0; });
    if (!withHook)
        lua_sethook(state.L(), nullptr, 0, 0);
    if (luaL_loadbuffer(state.L(), kWork, sizeof kWork - 1, "work") != 0) {
        bench.SkipWithError("the work does not load");
        return;
    }
    const int chunk = luaL_ref(state.L(), LUA_REGISTRYINDEX);
    for (auto _ : bench) {
        lua_rawgeti(state.L(), LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(state.L(), 0, 1, 0) != 0) {
            bench.SkipWithError(lua_tostring(state.L(), -1));
            return;
        }
        benchmark::DoNotOptimize(lua_tonumber(state.L(), -1));
        lua_pop(state.L(), 1);
    }
}

void BM_ScriptWithAbortHook(benchmark::State& state) {
    RunWork(state, true);
}
void BM_ScriptWithoutHook(benchmark::State& state) {
    RunWork(state, false);
}
BENCHMARK(BM_ScriptWithAbortHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptWithoutHook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
