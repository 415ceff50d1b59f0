// One listing operation as the listing worker runs it: a fresh state with every library, a
// 100 KB site script (compiled on the first run, from the process's bytecode cache after), Setting,
// Initalize and GetVideoInfo with 50 entries read into records; and pages of 24 to 4,800 videos.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "script/host/call_texts.h"
#include "script/host/compiled_chunk_cache.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/wide/chunk_loader.h"

namespace {

using namespace vidlark::script;

// Helper functions of the kind real scripts carry (page scraping with patterns). `Dense`: one
// short function per line, the worst case for the compiler; `Typical`: longer functions.
enum class Shape { Dense, Typical };

std::string Helper(Shape shape, int i) {
    const std::string n = std::to_string(i);
    if (shape == Shape::Dense) {
        return "H[" + n +
               "] = function(page) local out = {} for id, title in string.gmatch(page, "
               "'<a href=\"/watch%?v=([%w_-]+)\"[^>]*>([^<]*)</a>') do out[#out + 1] = id .. "
               "title end return out end\n";
    }
    return "H[" + n + R"lua(] = function(page, base)
  local videos = {}
  local total = tonumber(string.match(page, "of about <b>([%d,]+)</b>") or "0") or 0
  for block in string.gmatch(page, '<div class="video%-entry">(.-)</div>') do
    local id = string.match(block, 'href="/watch%?v=([%w_-]+)"')
    local title = string.match(block, 'title="([^"]*)"') or ""
    local seconds = tonumber(string.match(block, "(%d+) sec") or "0")
    if id then
      videos[#videos + 1] = { id = id, title = title, seconds = seconds,
        url = base .. "/watch?v=" .. id, thumb = base .. "/vi/" .. id .. "/default.jpg" }
    end
  end
  if #videos == 0 and string.find(page, "No videos found", 1, true) then
    total = 0
  end
  return videos, total
end
)lua";
}

// The interface functions: a page of Setting.maxResults videos of ten wide-string fields each.
constexpr const char* kInterface = R"lua(
local adult = 0
function Initalize(a) adult = a end
function GetVideoInfo(list, total)
  local infos = {}
  for k = 0, Setting.maxResults - 1 do
    local i = Setting.startIndex + k
    local id = list .. "-" .. i
    infos[k] = {
      url = L"http://127.0.0.1/watch/" .. id, author = L"author " .. i % 7,
      title = L"A title of some length for video " .. i, describe = L"A description that " ..
        "runs for a while, as descriptions do, with a few more words " .. i,
      duration = L"" .. (60 + i), thumb = L"http://127.0.0.1/thumb/" .. id .. ".jpg",
      added = L"2007-01-01", views = L"" .. (1000 * i), rating = L"4.5",
      vurl = L"http://127.0.0.1/player.swf?file=" .. id,
    }
  end
  return total, infos, L"'" .. list .. "'," .. total
end
)lua";

// A site script of about `bytes` bytes: helpers, then the interface functions.
std::vector<std::uint8_t> SiteScript(size_t bytes, Shape shape) {
    std::string s = "local H = {}\n";
    for (int i = 0; s.size() < bytes - 1200; ++i) {
        s += Helper(shape, i);
    }
    s += kInterface;
    return {s.begin(), s.end()};
}

void BM_ListingPage(benchmark::State& st, Shape shape) {
    const std::vector<std::uint8_t> script = SiteScript(100 * 1024, shape);
    HostContext context;
    context.programDir = std::filesystem::temp_directory_path();
    ListingPageRequest request{script, u"Vidlark",           u"All", u"Today", 0,
                               50,     u"'most_viewed',500", true};
    for (auto _ : st) {
        VideoPage page = RunListingPage(context, request);
        if (page.videos.size() != 50) {
            st.SkipWithError("the listing did not give 50 videos");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
    st.counters["script_bytes"] = static_cast<double>(script.size());
}
BENCHMARK_CAPTURE(BM_ListingPage, typical, Shape::Typical)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_ListingPage, dense, Shape::Dense)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

// A listing page of `videos` videos, the script nothing but its interface functions: the cost
// of the page itself, per video ("per_video") and in all. A page's cost should grow with its
// videos and no faster (bench/listing_growth.sh prints the growth against 24 videos).
void BM_ListingPageSize(benchmark::State& st) {
    const std::string text = std::string("local H = {}\n") + kInterface;
    const std::vector<std::uint8_t> script(text.begin(), text.end());
    const auto videos = static_cast<std::int32_t>(st.range(0));
    HostContext context;
    context.programDir = std::filesystem::temp_directory_path();
    ListingPageRequest request{
        script, u"Vidlark", u"All", u"Today", 0, videos, u"'most_viewed',1000000", true};
    for (auto _ : st) {
        VideoPage page = RunListingPage(context, request);
        if (page.videos.size() != static_cast<size_t>(videos)) {
            st.SkipWithError("the listing did not give every video");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
    st.counters["per_video"] = benchmark::Counter(
        static_cast<double>(videos),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListingPageSize)
    ->Arg(24)
    ->Arg(240)
    ->Arg(2400)
    ->Arg(4800)
    ->Unit(benchmark::kMillisecond);

// Loading the site script alone into a fresh state: compiled from source as without a cache, on
// a cache miss (compiled, dumped and kept) and on a hit (bytecode loaded).
enum class Load { Uncached, Miss, Hit };
void BM_ScriptLoad(benchmark::State& st, Load mode) {
    const std::vector<std::uint8_t> script = SiteScript(100 * 1024, Shape::Dense);
    const auto dir = std::filesystem::temp_directory_path();
    CompiledChunkCache warm(64u << 20);
    for (auto _ : st) {
        ScriptState state(dir);
        int status = 0;
        if (mode == Load::Uncached) {
            status = vidlark::lua::LoadWideAwareBuffer(
                state.L(), reinterpret_cast<const char*>(script.data()), script.size(), "?");
        } else if (mode == Load::Miss) {
            CompiledChunkCache cold(64u << 20);
            status = cold.Load(state.L(), script, "?");
        } else {
            status = warm.Load(state.L(), script, "?");
        }
        if (status != 0) {
            st.SkipWithError("the script did not load");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_ScriptLoad, uncached, Load::Uncached)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_ScriptLoad, miss, Load::Miss)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_ScriptLoad, hit, Load::Hit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

// The part of it that is the fresh state with the whole library list.
void BM_FreshState(benchmark::State& st) {
    const auto dir = std::filesystem::temp_directory_path();
    for (auto _ : st) {
        ScriptState state(dir);
        benchmark::DoNotOptimize(state.L());
    }
}
BENCHMARK(BM_FreshState)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

// The floor under a listing: stock Lua compiling the same script, nothing else.
void BM_StockCompile(benchmark::State& st, Shape shape) {
    const std::vector<std::uint8_t> script = SiteScript(100 * 1024, shape);
    lua_State* L = luaL_newstate();
    for (auto _ : st) {
        if (luaL_loadbuffer(L, reinterpret_cast<const char*>(script.data()), script.size(), "?") !=
            0) {
            st.SkipWithError("the script did not compile");
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK_CAPTURE(BM_StockCompile, typical, Shape::Typical)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_StockCompile, dense, Shape::Dense)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
