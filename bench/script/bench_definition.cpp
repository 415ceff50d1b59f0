// Opening a script window through win.Open (offscreen) for large definitions of the shapes that
// once took time out of proportion to their size: radio buttons of one name, a long page name
// with unknown elements, one element with many attributes, a long window name with many labels.
// Each window closes from its "_Init" handler. max_rss_mb is the process's peak: run one input
// at a time (--benchmark_filter) to read it per input.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf.h"
#include "script/dialogs/ScriptDialogService.h"
#include "script/host/script_state.h"
#include "support/large_definitions.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_definition." + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void OpenDefinition(benchmark::State& state, vidlark::test::LargeShape shape) {
    const vidlark::test::LargeDefinition d = vidlark::test::MakeLargeDefinition(shape);
    const fs::path xml =
        WorkDir() / ("definition" + std::to_string(static_cast<int>(shape)) + ".xml");
    std::ofstream(xml, std::ios::binary) << d.xml;
    vidlark::script::ScriptState script(WorkDir());
    if (!script.RunText(vidlark::U16(vidlark::test::OpenAndCloseScript(xml.string(), d.windowName)))
             .ok) {
        state.SkipWithError("the driving script does not run");
        return;
    }
    // The load's notes for the author would drown the figures.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
    bool opened = true;
    for (auto _ : state) {
        const vidlark::script::RunResult r = script.RunText(u"out = GetVideoUrl('x')");
        opened = opened && r.ok;
    }
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    if (!opened) {
        state.SkipWithError("win.Open failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.xml.size()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RadioButtonsOfOneName(benchmark::State& state) {
    OpenDefinition(state, vidlark::test::LargeShape::RadioButtonsOfOneName);
}
void BM_LongPageNameAndUnknownElements(benchmark::State& state) {
    OpenDefinition(state, vidlark::test::LargeShape::LongPageNameAndUnknownElements);
}
void BM_OneElementWithManyAttributes(benchmark::State& state) {
    OpenDefinition(state, vidlark::test::LargeShape::OneElementWithManyAttributes);
}
void BM_LongWindowNameAndManyLabels(benchmark::State& state) {
    OpenDefinition(state, vidlark::test::LargeShape::LongWindowNameAndManyLabels);
}

BENCHMARK(BM_RadioButtonsOfOneName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPageNameAndUnknownElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneElementWithManyAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWindowNameAndManyLabels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    vidlark::script::dialogs::InstallScriptDialogService();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vidlark::script::dialogs::UninstallScriptDialogService();
    std::error_code ec;
    fs::remove_all(WorkDir(), ec);
    return 0;
}
