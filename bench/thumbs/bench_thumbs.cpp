// Thumbnail conversion speed. The source JPEG is the file named by VIDLARK_BENCH_JPEG
// (bench/thumbs_vs_vips.sh makes one), else a 640x480 picture made here.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "browse/thumbs/ThumbImage.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Throws when the file cannot be opened.
    if (!f)
        throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::uint8_t> MadeJpeg() {
    FIBITMAP* dib = FreeImage_Allocate(640, 480, 24);
    for (unsigned y = 0; y < 480; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < 640; ++x) {
            line[3 * x + 0] = static_cast<BYTE>((x * y) >> 6);
            // Channels: a product pattern, a vertical ramp with a band every 32 columns, and a
            // horizontal ramp reaching 255 at x = 639 (639 * 255 / 639).
            line[3 * x + 1] = static_cast<BYTE>(y / 2 + ((x / 32) % 2) * 64);
            line[3 * x + 2] = static_cast<BYTE>(x * 255 / 639);
        }
    }
    FIMEMORY* mem = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, dib, mem, 90);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(mem, &data, &size);
    // The bytes are copied out before CloseMemory, because the acquired buffer belongs to the
    // memory stream.
    std::vector<std::uint8_t> bytes(data, data + size);
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
    return bytes;
}

std::string SourcePath() {
    const char* path = std::getenv("VIDLARK_BENCH_JPEG");
    return path ? path : "";
}

const std::vector<std::uint8_t>& Source() {
    // Built or read once in a function-local static and shared by every benchmark; SourcePath is
    // empty when VIDLARK_BENCH_JPEG is unset.
    static const std::vector<std::uint8_t> bytes =
        SourcePath().empty() ? MadeJpeg() : ReadFile(SourcePath());
    return bytes;
}

void Convert(vidlark::ThumbImage& t, const std::vector<std::uint8_t>& bytes,
             benchmark::State& state) {
    t.targetSize = 240;
    t.quality = 75;
    // A result of zero or less marks the benchmark as skipped, but the loop still goes on.
    if (t.LoadFromDownload(bytes.data(), static_cast<std::int32_t>(bytes.size())) <= 0) {
        state.SkipWithError("conversion failed");
    }
}

// The conversion alone, as the thumbnail threads run it on a downloaded body.
void BM_LoadFromDownload(benchmark::State& state) {
    const auto& bytes = Source();
    vidlark::ThumbImage t;
    for (auto _ : state)
        Convert(t, bytes, state);
    // The size of the blob from the last conversion.
    state.counters["blob_bytes"] = t.Length();
}
BENCHMARK(BM_LoadFromDownload)->Unit(benchmark::kMicrosecond);

// File in, blob file out: the same work a command-line thumbnailer does per file.
void BM_LoadFromDownloadFiles(benchmark::State& state) {
    if (SourcePath().empty()) {
        state.SkipWithError("VIDLARK_BENCH_JPEG is not set");
        return;
    }
    const std::string out = SourcePath() + ".blob";
    vidlark::ThumbImage t;
    for (auto _ : state) {
        // The file is read again on every iteration, so the read is timed along with the
        // conversion.
        Convert(t, ReadFile(SourcePath()), state);
        // The temporary stream is closed at the end of the statement, so each iteration writes and
        // closes the whole blob file.
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(t.Data()), t.Length());
    }
}
BENCHMARK(BM_LoadFromDownloadFiles)->Unit(benchmark::kMicrosecond);

// Reading a cached blob back into a bitmap.
void BM_LoadFromCache(benchmark::State& state) {
    vidlark::ThumbImage source;
    Convert(source, Source(), state);
    // The blob is made once, outside the timed loop, and copied into a buffer of its own for t to
    // read.
    const std::vector<std::uint8_t> blob(source.Data(), source.Data() + source.Length());
    vidlark::ThumbImage t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            t.LoadFromCache(static_cast<std::int32_t>(blob.size()), blob.data()));
    }
}
BENCHMARK(BM_LoadFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
