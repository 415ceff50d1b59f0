// The "Downloaded Videos" view over catalogs of 1,000 and 10,000 finished downloads, each with
// its own thumbnail row: opening the view up to its first painted page, and a header sort.
// Offscreen platform. (bench_views covers both views at up to 100,000 videos.)
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browse/downloaded/DownloadedView.h"
#include "browse/list/PLItemData.h"
#include "browse/list/PLListCtrl.h"
#include "browse/list_bench_fixtures.h"
#include "views/view_catalogs.h"
#include "browse/thumbs/ThumbImage.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace {

namespace fs = std::filesystem;

// A catalog of `rows` downloads and its thumbnail database in a folder of their own.
struct Catalog {
    fs::path dir;
    CppSQDove3DB db;
    std::unique_ptr<vidlark::Settings> settings;

    explicit Catalog(int rows) {
        dir = fs::temp_directory_path() / ("vidlark-bench-downloaded-" + std::to_string(rows));
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings = std::make_unique<vidlark::Settings>(dir / "Vidlark.ini");
        db.open(dir / "Downloaded.qzd", true);
        vidlark::bench::FillViewCatalog(
            db, dir / "DownloadedThumb.qzd", rows,
            vidlark::bench::MakeThumbnailBlobs(vidlark::bench::kDistinctPictures),
            "create table t_item (iname text, fid integer, idescribe text, author text, thumb "
            "integer, download text, duration text, path text, sname text, url text);",
            "insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,sname,"
            "url) values (?1,1,?2,?3,?4,?5,?6,?7,?8,?9)");
    }
    ~Catalog() {
        db.close();
        fs::remove_all(dir);
    }
    std::unique_ptr<CDownloadedView> OpenView() {
        auto view = std::make_unique<CDownloadedView>(*settings, &db, dir / "DownloadedThumb.qzd");
        view->resize(1000, 800);
        return view;
    }
};

void Paint(CDownloadedView& view, QImage& canvas) {
    view.list().viewport()->render(&canvas);
    benchmark::DoNotOptimize(canvas.bits());
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Catalog catalog(static_cast<int>(state.range(0)));
    QImage canvas(1000, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        auto view = catalog.OpenView();
        view->show();
        Paint(*view, canvas);
        state.PauseTiming();
        const int top = view->list().GetTopIndex();
        if (!view->list().GetItemData(top) || !view->list().GetItemData(top)->thumbnail.Bitmap())
            state.SkipWithError("the first page was painted without its thumbnails");
        view.reset();  // closing is not part of opening
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenToFirstPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HeaderSort(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Catalog catalog(static_cast<int>(state.range(0)));
    QImage canvas(1000, 800, QImage::Format_RGB32);
    auto view = catalog.OpenView();
    view->show();
    for (auto _ : state) {
        view->logic().OnHeaderClick(2);  // ascending, then descending, in turn
        Paint(*view, canvas);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeaderSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
