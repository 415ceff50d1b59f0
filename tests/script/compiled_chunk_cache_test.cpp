// The compiled-chunk cache: a chunk loaded from the cache must behave exactly like one compiled
// from its source, errors included, in any number of fresh states and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "script/host/compiled_chunk_cache.h"
#include "script/host/script_state.h"
#include "script/wide/chunk_loader.h"
#include "support/temp_dir.h"

namespace {

using vidlark::script::CompiledChunkCache;
using vidlark::script::ErrorText;
using vidlark::script::ScriptState;
using vidlark::test::TempDir;

// Copies each char of the view into a byte vector, the form the cache and the loaders take for
// both source text and dumped bytecode.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// What loading and running a chunk gave: the load status and message, then what `probe` (run
// after the chunk) left as text, or the error of either run.
struct Outcome {
    // Status returned by the load step: 0 when the chunk compiled or loaded, otherwise a Lua error
    // code such as LUA_ERRSYNTAX.
    int loadStatus = 0;
    std::string text;
    // The defaulted equality compares both fields, so a cached run and an uncached one must agree
    // on the status and on the exact message text.
    bool operator==(const Outcome&) const = default;
};

// Expects the loader's result on top of the stack: the chunk function when `loadStatus` is 0,
// otherwise its error message.
Outcome RunProbe(lua_State* L, int loadStatus, const char* probe) {
    Outcome o{loadStatus, ""};
    // On a failed load only the message is recorded and popped, so the stack ends empty and the
    // probe never runs.
    if (loadStatus != 0) {
        o.text = ErrorText(L, -1);
        lua_pop(L, 1);
        return o;
    }
    // The chunk runs with no arguments or results, then the probe; a failure in either is prefixed
    // with "error: ", which keeps an uncaught error (probe "Fail()") apart from one a probe caught
    // with pcall and stored in `out`.
    if (lua_pcall(L, 0, 0, 0) != 0 || luaL_dostring(L, probe) != 0) {
        o.text = "error: " + ErrorText(L, -1);
        lua_pop(L, 1);
        return o;
    }
    // After a clean run the global `out` is turned into text with the same ErrorText used for
    // messages, so both paths render values alike.
    lua_getglobal(L, "out");
    o.text = ErrorText(L, -1);
    lua_pop(L, 1);
    // The stack must be back to empty here; anything the load path left behind shows up as a
    // failure.
    EXPECT_EQ(lua_gettop(L), 0);
    return o;
}

// Each call builds a fresh ScriptState in its own temporary folder, so only the cache carries over
// between calls and the chunk's top-level code runs anew every time.
Outcome ThroughCache(CompiledChunkCache& cache, const std::vector<std::uint8_t>& script,
                     const char* probe, const char* name = "?") {
    TempDir dir;
    ScriptState state(dir.path());
    // Load leaves either the chunk or an error message on the stack and returns the status,
    // matching what RunProbe expects.
    return RunProbe(state.L(), cache.Load(state.L(), script, name), probe);
}

// The reference result: the same bytes loaded straight through LoadWideAwareBuffer with the same
// chunk name, bypassing the cache.
Outcome Uncached(const std::vector<std::uint8_t>& script, const char* probe,
                 const char* name = "?") {
    TempDir dir;
    ScriptState state(dir.path());
    const auto* bytes = reinterpret_cast<const char*>(script.data());
    return RunProbe(
        state.L(), vidlark::lua::LoadWideAwareBuffer(state.L(), bytes, script.size(), name), probe);
}

// Wide literals, a runtime error on a known line, line info and the chunk name as seen by debug.
const std::string kScript =
    "local n = 0\n"
    "function Title(i) return L\"T\\195\\169l\" .. i end\n"
    "function Fail()\n"
    "  local t = nil\n"
    "  return t.field\n"
    "end\n"
    "function Raise() error(L'wide failure') end\n"
    "n = n + 1\n"
    "count = n\n"
    "function Spanning()\n"
    "  local s = L\"a\\\nb\" .. nil\n"
    "end\n"
    "function SpanningCall()\n"
    "  Missing L\"a\\\nb\"\n"
    "end\n";

TEST(CompiledChunkCache, CachedChunkBehavesLikeACompiledOne) {
    const auto script = Bytes(kScript);
    const char* probes[] = {
        "out = tostring(wstring.len(Title(42))) .. wstring.sub(Title(42), 1, 2):toutf8()",
        "local ok, e = pcall(Fail) out = e",
        "local ok, e = pcall(Raise) out = e",
        "local i = debug.getinfo(Fail, 'S') out = i.source .. ' ' .. i.short_src .. ' ' .. "
        "i.linedefined .. '-' .. i.lastlinedefined",
        "out = count",  // top-level code ran once in this fresh state
        "local ok, e = pcall(Spanning) out = e",
        "local ok, e = pcall(SpanningCall) out = e",
        "local i = debug.getinfo(SpanningCall, 'S') out = i.linedefined .. '-' .. "
        "i.lastlinedefined",
        "Fail()",
    };
    for (const char* probe : probes) {
        // A fresh cache per probe, so the stats below count exactly these three runs: the first
        // compiles and stores, the next two load the stored bytecode.
        CompiledChunkCache cache(1 << 20);
        const Outcome expected = Uncached(script, probe);
        EXPECT_EQ(ThroughCache(cache, script, probe), expected) << probe;  // compiles, stores
        EXPECT_EQ(ThroughCache(cache, script, probe), expected) << probe;  // from bytecode
        EXPECT_EQ(ThroughCache(cache, script, probe), expected) << probe;
        const auto stats = cache.stats();
        EXPECT_EQ(stats.misses, 1u) << probe;
        EXPECT_EQ(stats.hits, 2u) << probe;
        EXPECT_EQ(stats.entries, 1u) << probe;
    }
    CompiledChunkCache cache(1 << 20);
    // Warms the cache so every check that follows runs from stored bytecode.
    ThroughCache(cache, script, "out = 1");
    EXPECT_EQ(ThroughCache(cache, script, "local ok, e = pcall(Fail) out = e").text,
              "[string \"?\"]:5: attempt to index local 't' (a nil value)");
    EXPECT_EQ(ThroughCache(cache, script, "Fail()").text,
              "error: [string \"?\"]:5: attempt to index local 't' (a nil value)");
    // Literals spanning lines: the lines of the plain literals' tokens, as stock Lua gives them.
    EXPECT_EQ(ThroughCache(cache, script, "local ok, e = pcall(Spanning) out = e").text,
              "[string \"?\"]:12: attempt to concatenate a nil value");
    EXPECT_EQ(ThroughCache(cache, script, "local ok, e = pcall(SpanningCall) out = e").text,
              "[string \"?\"]:16: attempt to call global 'Missing' (a nil value)");
    // Only the warm-up compiled; every later run was a hit.
    EXPECT_EQ(cache.stats().misses, 1u);
}

// A chunk that fails to compile is never stored, and each attempt gives the same status and
// message as a plain load.
TEST(CompiledChunkCache, ChunksThatDoNotCompileFailTheSameEveryTime) {
    const struct {
        std::string source;
        std::string error;
    } cases[] = {
        {"function f() return 1 end\nlocal = 2", "[string \"?\"]:2: '<name>' expected near '='"},
        {"x = L\"open\n", "[string \"?\"]:1: unfinished string near '\"open'"},
        {"x = 1\n\ny = = L'w'", "[string \"?\"]:3: unexpected symbol near '='"},
    };
    for (const auto& c : cases) {
        CompiledChunkCache cache(1 << 20);
        const auto script = Bytes(c.source);
        // The probe never runs here, because the load fails first.
        const Outcome expected = Uncached(script, "out = 1");
        EXPECT_EQ(expected.loadStatus, LUA_ERRSYNTAX) << c.source;
        EXPECT_EQ(expected.text, c.error) << c.source;
        // Three attempts through the same cache; each must match the uncached failure.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ThroughCache(cache, script, "out = 1"), expected) << c.source;
        }
        // No entry and no hit: the failed chunk was compiled afresh each time.
        EXPECT_EQ(cache.stats().entries, 0u) << c.source;
        EXPECT_EQ(cache.stats().hits, 0u) << c.source;
    }
}

TEST(CompiledChunkCache, KeysAreTheFullBytesAndTheChunkName) {
    CompiledChunkCache cache(1 << 20);
    // Same length, differing only in the last byte.
    const auto a = Bytes("out = 'a' .. string.rep('-', 10) .. '1'");
    // Same length and same prefix as `a`, so a key built from only the length or a prefix of the
    // bytes would make these two collide.
    const auto b = Bytes("out = 'a' .. string.rep('-', 10) .. '2'");
    EXPECT_EQ(ThroughCache(cache, a, "").text, "a----------1");
    EXPECT_EQ(ThroughCache(cache, b, "").text, "a----------2");
    EXPECT_EQ(ThroughCache(cache, a, "").text, "a----------1");
    EXPECT_EQ(ThroughCache(cache, b, "").text, "a----------2");
    // Two distinct entries, and the second round of runs were both hits.
    EXPECT_EQ(cache.stats().entries, 2u);
    EXPECT_EQ(cache.stats().hits, 2u);

    const auto named = Bytes("function f() error('x') end");
    const char* probe = "local ok, e = pcall(f) out = e";
    // The chunk name shows up in error positions, so it is part of the key: the run named "site"
    // must not reuse the "?" entry, and the third call must still report "?".
    EXPECT_EQ(ThroughCache(cache, named, probe, "?").text, "[string \"?\"]:1: x");
    EXPECT_EQ(ThroughCache(cache, named, probe, "site").text, "[string \"site\"]:1: x");
    EXPECT_EQ(ThroughCache(cache, named, probe, "?").text, "[string \"?\"]:1: x");
}

TEST(CompiledChunkCache, StaysWithinItsSizeDroppingTheLeastRecentlyUsed) {
    // The 2000-character comment gives each entry a sizeable footprint of about the same size, so
    // capacity can be set in whole entries.
    auto Script = [](char tag) {
        return Bytes("out = '" + std::string(1, tag) + "'\n-- " + std::string(2000, tag) + "\n");
    };
    const auto a = Script('a'), b = Script('b'), c = Script('c');
    CompiledChunkCache probeSize(1 << 20);
    ThroughCache(probeSize, a, "");
    // `one` is the byte count of a single stored entry, measured in a separate large cache; it
    // exceeds the source length.
    const std::size_t one = probeSize.stats().bytes;
    ASSERT_GT(one, a.size());

    // Capacity of two and a half entries: two fit, so a third forces an eviction (e.g. one = 3000
    // gives 7500 bytes).
    CompiledChunkCache cache(2 * one + one / 2);  // room for two
    ThroughCache(cache, a, "");
    ThroughCache(cache, b, "");
    // Touching `a` again makes `b` the least recently used, so storing `c` drops `b`.
    ThroughCache(cache, a, "");  // a is now more recent than b
    EXPECT_EQ(ThroughCache(cache, c, "").text, "c");
    auto stats = cache.stats();
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_LE(stats.bytes, 2 * one + one / 2);
    const std::size_t hits = stats.hits;
    EXPECT_EQ(ThroughCache(cache, a, "").text, "a");
    EXPECT_EQ(cache.stats().hits, hits + 1);  // kept
    EXPECT_EQ(ThroughCache(cache, b, "").text, "b");
    EXPECT_EQ(cache.stats().hits, hits + 1);  // b was dropped and compiled again

    // Capacity below one entry: each load still succeeds, but nothing is stored.
    CompiledChunkCache tiny(one / 2);  // a chunk too large is loaded but never kept
    EXPECT_EQ(ThroughCache(tiny, a, "").text, "a");
    EXPECT_EQ(ThroughCache(tiny, a, "").text, "a");
    EXPECT_EQ(tiny.stats().entries, 0u);
    EXPECT_EQ(tiny.stats().bytes, 0u);
}

// Bytecode made by lua_dump loads through the cache but is not stored as an entry.
TEST(CompiledChunkCache, PrecompiledChunksPassThrough) {
    TempDir dir;
    ScriptState state(dir.path());
    ASSERT_EQ(luaL_loadstring(state.L(), "out = 'from bytecode'"), 0);
    std::string dump;
    // The writer appends each piece to `dump`; returning 0 tells lua_dump the write succeeded.
    lua_dump(
        state.L(),
        [](lua_State*, const void* p, size_t n, void* d) {
            static_cast<std::string*>(d)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &dump);
    lua_pop(state.L(), 1);
    CompiledChunkCache cache(1 << 20);
    EXPECT_EQ(ThroughCache(cache, Bytes(dump), "").text, "from bytecode");
    EXPECT_EQ(cache.stats().entries, 0u);
}

TEST(CompiledChunkCache, SeveralThreadsShareOneCache) {
    CompiledChunkCache cache(1 << 20);
    std::vector<std::vector<std::uint8_t>> scripts;
    // Each script gets its own trailing line setting `out`, so the three are distinct keys with
    // distinct results.
    for (int s = 0; s < 3; ++s) {
        scripts.push_back(Bytes(kScript + "out = L'script " + std::to_string(s) + "'\n"));
    }
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // (t + i) % 3 spreads all three scripts over every thread, so threads load the
                // same script at overlapping times.
                const int s = (t + i) % 3;
                const Outcome o = ThroughCache(cache, scripts[s], "out = out .. ' ' .. Title(7)");
                // Expected: the script's own `out`, a space, then Title(7), which is "Tél7" with é
                // as the UTF-8 bytes C3 A9.
                if (o.loadStatus == 0 && o.text == "script " + std::to_string(s) + " T\xC3\xA9l7") {
                    ++good;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(good.load(), 6 * 20);
    const auto stats = cache.stats();
    EXPECT_EQ(stats.entries, 3u);
    // Each of the 120 runs counts once as a hit or a miss; at least three misses are needed, one
    // per script, and the check allows more.
    EXPECT_EQ(stats.hits + stats.misses, 6u * 20u);
    EXPECT_GE(stats.misses, 3u);
}

// States load site scripts through the process-wide SiteScriptCache; hits are read first because
// other tests may have used the same cache.
TEST(CompiledChunkCache, StatesLoadTheirSiteScriptThroughIt) {
    const auto script = Bytes("marker = 'site script of the state test'\n");
    auto& cache = vidlark::script::SiteScriptCache();
    const std::size_t hits = cache.stats().hits;
    TempDir dir;
    for (int i = 0; i < 2; ++i) {
        ScriptState state(dir.path());
        ASSERT_TRUE(state.RunScript(script).ok);
        lua_getglobal(state.L(), "marker");
        EXPECT_STREQ(lua_tostring(state.L(), -1), "site script of the state test");
        lua_pop(state.L(), 1);
    }
    // Two fresh states running the same bytes: the first compiles and stores, the second is one
    // extra hit.
    EXPECT_EQ(cache.stats().hits, hits + 1);
}

}  // namespace
