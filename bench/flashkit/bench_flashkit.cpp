// Costs of running a player movie: finding the addresses of a large movie (plain and
// compressed) and one movie run through a chain of watching handlers with loads from memory.
#include <benchmark/benchmark.h>

#include <map>

#include "common/utf.h"
#include "flashkit/swf_builder.h"
#include "platform/flashkit/MovieRunner.h"
#include "platform/flashkit/SwfScan.h"

namespace {

using vidlark::test::Actions;
using vidlark::test::Bytes;
using vidlark::test::SwfBuilder;

SwfBuilder BigMovie(int strings) {
    std::vector<std::string> pool, abc;
    for (int i = 0; i < strings; ++i) {
        pool.push_back(i % 4 ? "identifier" + std::to_string(i)
                             : "media/clip" + std::to_string(i) + ".flv");
        abc.push_back(i % 4 ? "flash.events.Event" + std::to_string(i)
                            : "http://127.0.0.1/api/v" + std::to_string(i) + ".xml");
    }
    SwfBuilder b;
    b.DoAction(Actions().ConstantPool(pool).End()).DoAbc(abc);
    return b;
}

// One movie stored plain ('F'), with zlib ('C') or with LZMA ('Z').
void Scan(benchmark::State& state, char compression) {
    // Built once per argument, outside timing.
    const SwfBuilder b = BigMovie(static_cast<int>(state.range(0)));
    // Any character other than 'F' or 'C' selects the LZMA form.
    const Bytes movie = compression == 'F' ? b.Fws() : compression == 'C' ? b.Cws() : b.Zws();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vidlark::flashkit::ScanMovie(movie, "http://127.0.0.1/p/player.swf"));
    }
    // Counts the stored size, so the compressed forms report fewer bytes per iteration than the
    // plain one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * movie.size()));
}
BENCHMARK_CAPTURE(Scan, plain, 'F')->Arg(100)->Arg(4000);
BENCHMARK_CAPTURE(Scan, zlib, 'C')->Arg(100)->Arg(4000);
BENCHMARK_CAPTURE(Scan, lzma, 'Z')->Arg(100)->Arg(4000);

// Fails every resource it is handed.
HRESULT Watch(const char16_t*, IFlashStream**, HFPC, std::intptr_t) {
    return E_FAIL;
}

void RunMovie(benchmark::State& state) {
    // Attached once, with one handle shared by every runner, and detached only after all
    // iterations.
    FPC_AttachToProcess();
    HFPC handle = FPC_LoadRegisteredOCX();
    for (int i = 0; i < 3; ++i)
        FPC_AddOnLoadExternalResourceHandlerW(handle, &Watch, i);
    const Bytes movie = BigMovie(static_cast<int>(state.range(0))).Cws();
    vidlark::flashkit::MovieRunnerOptions options;
    // Returns the movie itself for any .swf address and a four-byte FLV stub for anything else;
    // the stop flag is ignored.
    options.loader = [&](const std::u16string& url,
                         const std::atomic<bool>&) -> std::optional<Bytes> {
        if (url.ends_with(u".swf"))
            return movie;
        return Bytes{'F', 'L', 'V', 1};
    };
    options.onMedia = [](const vidlark::flashkit::MediaItem& m) { benchmark::DoNotOptimize(m); };
    // Set well above the 4000 strings of the largest movie.
    options.maxRequests = 100000;
    for (auto _ : state) {
        // A fresh runner in each iteration, so no state carries over from one run to the next.
        vidlark::flashkit::MovieRunner runner(handle, options);
        runner.Run(u"http://127.0.0.1/p/player.swf");
    }
    FPC_UnloadCode(handle);
    FPC_DetachFromProcess();
}
BENCHMARK(RunMovie)->Arg(100)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
