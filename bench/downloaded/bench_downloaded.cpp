// The "Downloaded Videos" view over catalogs of 1,000 and 10,000 finished downloads, each with
// its own thumbnail row: opening the view up to its first painted page, and a header sort
// (which reloads every row and decodes every thumbnail again). Offscreen platform.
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
#include "browse/thumbs/ThumbImage.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDistinctPictures = 50;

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
        const auto blobs = vidlark::bench::MakeThumbnailBlobs(kDistinctPictures);
        CppSQDove3DB thumbs;
        thumbs.open(dir / "DownloadedThumb.qzd", true);
        thumbs.execDML("create table t_thumbnail (thumbnail blob);");
        thumbs.execDML("begin");
        CppSQDove3Statement addThumb =
            thumbs.compileStatement("insert into t_thumbnail (thumbnail) values (?)");
        db.open(dir / "Downloaded.qzd", true);
        db.execDML(
            "create table t_item (iname text, fid integer, idescribe text, author text, thumb "
            "integer, download text, duration text, path text, sname text, url text);");
        db.execDML("begin");
        CppSQDove3Statement add = db.compileStatement(
            "insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,sname,"
            "url) values (?,1,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < rows; ++i) {
            addThumb.bind(1, blobs[static_cast<std::size_t>(i % kDistinctPictures)]);
            addThumb.execDML();
            addThumb.reset();
            const std::string n = std::to_string((i * 7919) % rows);
            const std::u16string u(n.begin(), n.end());
            add.bind(1, u"A downloaded video number " + u + u" with some words");
            add.bind(2,
                     u"A description of the video that runs long enough to wrap over more "
                     u"than one line of the extra column below the details.");
            add.bind(3, u"author" + u);
            add.bind(4, static_cast<int>(thumbs.lastRowId()));
            add.bind(5, u"2026-12-12 10:" + u.substr(0, 2) + u":00");
            add.bind(6, u"00:0" + u.substr(0, 1) + u":2" + u.substr(0, 1));
            add.bind(7, u"/videos/Site-video " + u + u".flv");
            add.bind(8, u"Site " + u.substr(0, 1));
            add.bind(9, u"http://127.0.0.1/watch?v=" + u);
            add.execDML();
            add.reset();
        }
        thumbs.execDML("commit");
        db.execDML("commit");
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
