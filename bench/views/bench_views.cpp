// The "Downloaded Videos" and "My Favorites" views over catalogs of 1,000, 10,000 and 100,000
// videos, each with a thumbnail row of its own (5-7 KB): opening the view to its first painted
// page, a header sort, paging down, select all with Shift+End and back to one row, and removing
// 200 rows spread over the list. Offscreen platform; the prompts answer Yes at once.
// Counters: rss_MB, the process's resident memory grown over the run of the benchmark.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browse/downloaded/DownloadedView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/list/PLItemData.h"
#include "browse/list/PLListCtrl.h"
#include "browse/list_bench_fixtures.h"
#include "views/view_catalogs.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace {

namespace fs = std::filesystem;
using vidlark::CPLListCtrl;

// The only key Sites answers, and the site given to every favorite that AddBack adds.
constexpr std::uint32_t kSite = 7;
constexpr int kRemoved = 200;

// Reads the second field of /proc/self/statm (resident pages) and assumes 4096-byte pages: 25600
// pages give 100 MB. It returns 0 when the file cannot be opened or parsed.
double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

std::u16string U(const std::string& s) {
    // Widens byte by byte, which is enough for the ASCII text used here.
    return std::u16string(s.begin(), s.end());
}

// A number not added before, also by an earlier run on kept catalogs.
std::u16string NextAdded() {
    // Counts up by one per call from the current time in seconds times a million.
    static long long next = static_cast<long long>(std::time(nullptr)) * 1000000;
    return U(std::to_string(next++));
}

// Both catalogs of `rows` videos and their thumbnail databases, made once per size.
struct Catalogs {
    fs::path dir;
    CppSQDove3DB downloaded;
    CppSQDove3DB favorites;
    std::unique_ptr<vidlark::Settings> settings;

    // VIDLARK_BENCH_KEEP set: the catalogs are kept after the run and used again by the next.
    const bool keep = std::getenv("VIDLARK_BENCH_KEEP") != nullptr;

    explicit Catalogs(int rows) {
        // Each size gets its own folder, such as vidlark-bench-views-10000.
        dir = fs::temp_directory_path() / ("vidlark-bench-views-" + std::to_string(rows));
        // The "made" marker is written only after filling succeeds, so a fill that was cut short
        // is never reused; reuse also needs VIDLARK_BENCH_KEEP.
        const bool made = keep && fs::exists(dir / "made");
        if (!made) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        // The settings file is opened on both paths, fresh or reused.
        settings = std::make_unique<vidlark::Settings>(dir / "Vidlark.ini");
        settings->WriteInt(u"Settings", u"Delete Favorites", 1);  // no question
        if (made) {
            downloaded.open(dir / "Downloaded.qzd");
            favorites.open(dir / "Favorites.qzd");
            return;
        }
        vidlark::bench::FillViewCatalogs(dir, rows, kSite, downloaded, favorites);
        // The marker holds the row count.
        std::ofstream(dir / "made") << rows;
    }
    ~Catalogs() {
        // Both databases are closed before the folder is removed.
        downloaded.close();
        favorites.close();
        if (!keep)
            fs::remove_all(dir);
    }
};

// Builds one Catalogs per row count on first use and keeps it in a static map until the program
// exits, so every benchmark of a size shares the same databases.
Catalogs& CatalogsOf(int rows) {
    static std::map<int, std::unique_ptr<Catalogs>> made;
    auto& c = made[rows];
    if (!c)
        c = std::make_unique<Catalogs>(rows);
    return *c;
}

struct Sites final : vidlark::videos::ISiteLookup {
    // Answers only kSite; every other key gets nullopt.
    std::optional<vidlark::videos::SiteFacts> Site(std::uint32_t key) const override {
        if (key != kSite)
            return std::nullopt;
        vidlark::videos::SiteFacts s;
        s.name = u"Bench Site";
        // Points to this object's own member, so the answer is valid only while this Sites lives.
        s.script = &script;
        return s;
    }
    std::vector<char> script{'x'};
};

struct DownloadedPrompts final : vidlark::downloaded::IDownloadedPrompts {
    void MessageBox(std::u16string_view) override {}
    void Information(std::u16string_view) override {}
    std::optional<std::u16string> ChooseFolder(std::u16string_view, std::u16string_view) override {
        return std::nullopt;
    }
    vidlark::downloaded::Answer AskOverwrite(std::u16string_view, std::u16string_view) override {
        return {};
    }
    // Always keeps the links, so no further prompt follows.
    bool AskKeepLinks(std::u16string_view) override { return true; }
    // Yes, and keep the files: only the catalog rows go.
    vidlark::downloaded::Answer AskDelete(std::u16string_view, std::u16string_view, bool) override {
        return {true, true};
    }
};

struct FavoritesPrompts final : vidlark::favorites::IFavoritesPrompts {
    void MessageBox(std::u16string_view) override {}
    void Notice(std::u16string_view, std::u16string_view) override {}
    // Every question is answered Yes, so deletions go ahead.
    bool Ask(std::u16string_view, std::u16string_view) override { return true; }
    void Inform(std::u16string_view) override {}
};

// One view over its catalog, with what the benchmarks do to it.
struct DownloadedSide {
    static constexpr const char* kName = "Downloaded";
    Catalogs& c;
    DownloadedPrompts prompts;
    std::unique_ptr<CDownloadedView> view;

    explicit DownloadedSide(Catalogs& catalogs) : c(catalogs) {}
    // Each call builds a fresh view; assigning to view destroys the previous one first.
    void Open() {
        view = std::make_unique<CDownloadedView>(*c.settings, &c.downloaded,
                                                 c.dir / "DownloadedThumb.qzd");
        view->logic().SetPrompts(&prompts);
        view->resize(1000, 800);
        view->show();
    }
    CPLListCtrl& list() { return view->list(); }
    void Sort(int column) { view->logic().OnHeaderClick(column); }
    void Remove() { view->logic().OnDelete(); }
    // Counts rows in the database itself, apart from the list, so BM_Remove200 can check both.
    int CatalogRows() { return c.downloaded.execScalar("select count(*) from t_item"); }
    // Puts back as many rows as were removed, so the list keeps its size.
    void AddBack(int count) {
        // One transaction around all the inserts, closed by the commit below.
        c.downloaded.execDML("begin");
        for (int i = 0; i < count; ++i) {
            CppSQDove3Statement s = c.downloaded.compileStatement(
                "insert into t_item (iname,thumb,download,duration,path,sname,url) values "
                "(?,1,'2026-12-12 11:00:00','00:01:00','/videos/x.flv','Site 1',?)");
            const std::u16string n = NextAdded();
            s.bind(1, u"An added video " + n);
            s.bind(2, u"http://127.0.0.1/added?v=" + n);
            s.execDML();
            // The row id of the insert just made ties the list row to its catalog row, so the list
            // and the catalog grow together.
            view->AddItem({u"An added video " + n, u"http://127.0.0.1/added?v=" + n, u"Site 1",
                           u"author", u"about", 1, u"00:01:00", c.downloaded.lastRowId()});
        }
        c.downloaded.execDML("commit");
    }
};

struct FavoritesSide {
    static constexpr const char* kName = "Favorites";
    Catalogs& c;
    Sites sites;
    FavoritesPrompts prompts;
    // Declared after c, so *c.settings is already set when this member is built.
    vidlark::ListSettingsStoreOf<vidlark::Settings> store{*c.settings};
    std::unique_ptr<CFavoritesView> view;

    explicit FavoritesSide(Catalogs& catalogs) : c(catalogs) {}
    void Open() {
        view = std::make_unique<CFavoritesView>(store, sites, c.favorites,
                                                c.dir / "FavoritesThumb.qzd");
        view->SetPrompts(&prompts);
        view->resize(1000, 800);
        view->show();
    }
    CPLListCtrl& list() { return view->list(); }
    void Sort(int column) { view->logic().HeaderClicked(column); }
    void Remove() { view->logic().OnDelete(); }
    int CatalogRows() { return c.favorites.execScalar("select count(*) from t_item"); }
    void AddBack(int count) {
        // The favorites added by the view's logic below are grouped in one transaction on the
        // favorites database.
        c.favorites.execDML("begin");
        for (int i = 0; i < count; ++i) {
            vidlark::videos::VideoHandOff v;
            const std::u16string n = NextAdded();
            v.title = u"An added video " + n;
            v.pageUrl = u"http://127.0.0.1/added?v=" + n;
            v.playerUrl = v.pageUrl;
            v.siteKey = kSite;
            v.siteName = u"Bench Site";
            v.thumbnailUrl = u"http://127.0.0.1/thumbs/added.jpg";
            view->logic().AddFavorite(v);
        }
        c.favorites.execDML("commit");
    }
};

void Paint(CPLListCtrl& list) {
    // Rendering the viewport into a 1000x800 image, the size the views are given, makes the list
    // paint under the offscreen platform; the one canvas is reused by every call.
    static QImage canvas(1000, 800, QImage::Format_RGB32);
    list.viewport()->render(&canvas);
    benchmark::DoNotOptimize(canvas.bits());
}

void Key(CPLListCtrl& list, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    // sendEvent delivers the key synchronously, so its effect is complete before Key returns.
    QCoreApplication::sendEvent(&list, &press);
}

template <class Side>
void Finish(benchmark::State& state, double rssBefore) {
    // Growth since rssBefore, not the total resident size.
    state.counters["rss_MB"] = ResidentMb() - rssBefore;
    state.SetLabel(Side::kName);
}

template <class Side>
void BM_Open(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Side side(CatalogsOf(static_cast<int>(state.range(0))));
    const double rss = ResidentMb();
    // Only opening and the first paint are timed; the checks, Finish and destroying the view run
    // while timing is paused.
    for (auto _ : state) {
        side.Open();
        Paint(side.list());
        state.PauseTiming();
        const int top = side.list().GetTopIndex();
        // The top row of the first page must already hold its thumbnail bitmap once it has been
        // painted.
        if (!side.list().GetItemData(top) || !side.list().GetItemData(top)->thumbnail.Bitmap()) {
            state.SkipWithError("the first page was painted without its thumbnails");
            break;
        }
        // Every catalog row must be in the list: the count must equal the size argument.
        if (side.list().GetItemCount() != state.range(0)) {
            state.SkipWithError("rows missing");
            break;
        }
        Finish<Side>(state, rss);
        side.view.reset();  // closing is not part of opening
        state.ResumeTiming();
    }
}

template <class Side>
void BM_Sort(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Side side(CatalogsOf(static_cast<int>(state.range(0))));
    side.Open();
    Paint(side.list());
    const double rss = ResidentMb();
    for (auto _ : state) {
        side.Sort(1);  // by title, ascending and descending in turn
        Paint(side.list());
    }
    Finish<Side>(state, rss);
}

template <class Side>
void BM_PageDown(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Side side(CatalogsOf(static_cast<int>(state.range(0))));
    side.Open();
    Paint(side.list());
    QScrollBar* v = side.list().verticalScrollBar();
    const double rss = ResidentMb();
    for (auto _ : state) {
        // Moves down one page and goes back to the top once the next step would reach the maximum:
        // with a maximum of 100 and a page step of 30, the values run 0, 30, 60, 90, 0.
        v->setValue(v->value() + v->pageStep() >= v->maximum() ? 0 : v->value() + v->pageStep());
        Paint(side.list());
    }
    Finish<Side>(state, rss);
}

// Shift+End from the first row, then a click's worth of Home: all rows selected, then one.
template <class Side>
void BM_SelectAllAndBack(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Side side(CatalogsOf(static_cast<int>(state.range(0))));
    side.Open();
    // Home makes row 0 current, so each Shift+End selects from the first row to the last.
    side.list().setFocus();
    Key(side.list(), Qt::Key_Home, Qt::NoModifier);
    for (auto _ : state) {
        Key(side.list(), Qt::Key_End, Qt::ShiftModifier);
        // The check runs inside the timed loop.
        if (!side.list().IsSelected(side.list().GetItemCount() - 1))
            state.SkipWithError("the last row was not selected");
        Key(side.list(), Qt::Key_Home, Qt::NoModifier);
    }
    state.SetLabel(Side::kName);
}

template <class Side>
void BM_Remove200(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    Side side(CatalogsOf(static_cast<int>(state.range(0))));
    side.Open();
    // Counted once; every iteration must end at this same size.
    const int rows = side.list().GetItemCount();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kRemoved; ++i)
            side.list().SetSelected(i * (rows / kRemoved), true);
        state.ResumeTiming();
        // Only the removal itself is timed.
        side.Remove();
        state.PauseTiming();
        if (side.list().GetItemCount() != rows - kRemoved) {
            state.SkipWithError("not every selected row was removed");
            break;
        }
        // Puts the rows back so the next iteration, and any later benchmark on this shared
        // catalog, sees the same size.
        side.AddBack(kRemoved);
        if (side.list().GetItemCount() != rows || side.CatalogRows() != rows) {
            state.SkipWithError("the rows were not put back");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(Side::kName);
}

// Registers a benchmark for each view at 1,000, 10,000 and 100,000 rows.
#define VIEW_BENCH(fn)                     \
    BENCHMARK_TEMPLATE(fn, DownloadedSide) \
        ->Arg(1000)                        \
        ->Arg(10000)                       \
        ->Arg(100000)                      \
        ->Unit(benchmark::kMillisecond);   \
    BENCHMARK_TEMPLATE(fn, FavoritesSide)  \
        ->Arg(1000)                        \
        ->Arg(10000)                       \
        ->Arg(100000)                      \
        ->Unit(benchmark::kMillisecond)

VIEW_BENCH(BM_Open);
VIEW_BENCH(BM_Sort);
VIEW_BENCH(BM_PageDown);
VIEW_BENCH(BM_SelectAllAndBack);
// Putting the rows back between runs takes far longer than the removal: a few runs.
BENCHMARK_TEMPLATE(BM_Remove200, DownloadedSide)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// Like the DownloadedSide registration, these are fixed at 5 iterations.
BENCHMARK_TEMPLATE(BM_Remove200, FavoritesSide)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
