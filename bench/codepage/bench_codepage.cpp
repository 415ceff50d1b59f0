// Conversion and detection costs for texts of the size scripts handle (a web page's worth), with
// a descriptor opened per call beside the per-thread cache that the conversion layer uses.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "common/utf.h"
#include "platform/codepage/charset_detect.h"
#include "platform/codepage/text_convert.h"

namespace {

// Repeats the line until the text is at least 32 KiB, so it ends on a whole line slightly past
// 32768 bytes.
std::string Page() {
    std::string page;
    while (page.size() < 32 * 1024) {
        page += "<p>Видео дня: 夏天的时候 — a short clip, 3:15, 12 345 views.</p>\n";
    }
    return page;
}

// Built once during static initialisation, outside any timed loop.
const std::string kPage = Page();
const std::u16string kWidePage = vidlark::Utf8ToUtf16(kPage);

void Utf8ToWide(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vidlark::Utf8ToWideAlloc(kPage));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPage.size()));
}
BENCHMARK(Utf8ToWide);

// Opens and closes a descriptor in each iteration, so its gap from Utf8ToWide is the cost of
// opening one per call.
void Utf8ToWideOpeningIconvPerCall(benchmark::State& state) {
    for (auto _ : state) {
        iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
        // One UTF-16 unit per UTF-8 byte is always enough, since no UTF-8 sequence yields more
        // units than it has bytes.
        std::u16string out(kPage.size() + 1, u'\0');
        char* in = const_cast<char*>(kPage.data());
        std::size_t inleft = kPage.size();
        char* outp = reinterpret_cast<char*>(out.data());
        // iconv counts space in bytes: two for each char16_t.
        std::size_t outleft = out.size() * 2;
        iconv(cd, &in, &inleft, &outp, &outleft);
        iconv_close(cd);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPage.size()));
}
BENCHMARK(Utf8ToWideOpeningIconvPerCall);

void WideToWindows1251(benchmark::State& state) {
    for (auto _ : state) {
        // Bytes are counted as the UTF-8 size of kPage, so the rate can be compared directly with
        // Utf8ToWide.
        benchmark::DoNotOptimize(vidlark::WideToMultiByteAlloc(kWidePage, 1251));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPage.size()));
}
BENCHMARK(WideToWindows1251);

void RussianToWindows1251(benchmark::State& state) {
    std::u16string russian;
    // Grows by whole sentences until it is at least as long as kWidePage in UTF-16 units.
    while (russian.size() < kWidePage.size()) {
        russian += u"Видео дня: короткий ролик, 3:15, 12 345 просмотров. ";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vidlark::WideToMultiByteAlloc(russian, 1251));
    }
    // The input is UTF-16, so it is counted at two bytes per unit.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * russian.size() * 2));
}
BENCHMARK(RussianToWindows1251);

void ShortTextToWide(benchmark::State& state) {
    for (auto _ : state) {
        // A short literal with no byte count, so only the fixed cost of each call is reported.
        benchmark::DoNotOptimize(vidlark::Utf8ToWideAlloc("Заголовок видео"));
    }
}
BENCHMARK(ShortTextToWide);

void Detect(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vidlark::DetectCharset(kPage));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPage.size()));
}
BENCHMARK(Detect);

}  // namespace

BENCHMARK_MAIN();
