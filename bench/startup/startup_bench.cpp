// Start-up and shut-down of the application object with every catalog already in place: the
// upgrade check, the three connections, the site records, the cache trim and the main window.
// The catalog templates of the built program are used when present, else small ones.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "app/KestoClientApp.h"
#include "app/catalog_fixtures.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

namespace {

class CountingMessageBox : public vidlark::IMessageBoxService {
public:
    int Show(std::u16string_view, std::u16string_view, unsigned type) override {
        ++shown;
        return vidlark::DefaultAnswer(type);
    }
    int shown = 0;
};

std::filesystem::path ProgramFolderFor(const vidlark::test::TempDir& dir) {
    const char* built = std::getenv("VIDLARK_BIN_DIR");
    if (built && std::filesystem::exists(std::filesystem::path(built) / "Kestos.qzd")) {
        return built;
    }
    const auto program = dir / "bin";
    std::filesystem::create_directories(program);
    vidlark::test::WriteTemplates(program, vidlark::test::ShippedCatalog(30));
    return program;
}

void BM_StartupAndShutdown(benchmark::State& state) {
    vidlark::test::TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    vidlark::test::WriteThumbnailCache(dir / "tmp" / "Vidlark.cache", 8000);  // a full cache
    vidlark::Settings settings(dir / "config" / "Vidlark.ini");
    settings.WriteInt(u"Settings", u"Show Splash Window", 0);
    CountingMessageBox boxes;
    vidlark::AppEnvironment env;
    env.catalogs = {dir / "appdata", ProgramFolderFor(dir), dir / "tmp", &settings, &boxes};
    {
        CKestoClientApp first(env);  // provisions everything once
        if (!first.InitInstance())
            state.SkipWithError("start-up failed");
        first.ExitInstance();
    }
    for (auto _ : state) {
        CKestoClientApp app(env);
        const bool started = app.InitInstance();
        benchmark::DoNotOptimize(started);
        app.ExitInstance();
        if (!started)
            state.SkipWithError("start-up failed");
    }
    if (boxes.shown)
        state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_StartupAndShutdown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);  // made once, outside what is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
