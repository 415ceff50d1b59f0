// Lookups by address in catalogs of 1,000, 10,000 and 100,000 rows, each with the index the
// program adds (index=1) and without it, as files of earlier versions are until opened
// (index=0): a thumbnail of the cache (hit and miss, 5 KB thumbnails, through the cache's own
// lookup), the queue's check of a video against Downloaded.qzd and the favorites' check against
// Favorites.qzd (a miss: a new video), and the favorites thumbnail completion's look for rows
// to fetch (10 of them pending). Then the thumbnail cache's trim to 8,000 rows: the file's
// size before and after, and the trim's time.
// Growth: compare the 100,000 row times with the 1,000 row ones.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogs/thumbnail_cache.h"
#include "browse/thumbs/ThumbCache.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"

namespace {

namespace fs = std::filesystem;
namespace lookups = vidlark::lookups;

constexpr int kThumbnailBytes = 5000;

fs::path BenchDir() {
    const fs::path dir = fs::temp_directory_path() / "vidlark-bench-lookups";
    fs::create_directories(dir);
    return dir;
}

std::u16string Address(int i) {
    const std::string s = "http://127.0.0.1/watch/video-" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// A catalog file of `rows` rows, made once per size and kind; the index is dropped or added
// for each run.
enum class Kind { kCache, kDownloaded, kFavorites, kFavoritesThumb };

fs::path Catalog(Kind kind, int rows) {
    static const char* names[] = {"cache", "downloaded", "favorites", "favthumb"};
    const fs::path file =
        BenchDir() / (std::string(names[static_cast<int>(kind)]) + "-" + std::to_string(rows));
    if (fs::exists(file))
        return file;
    const fs::path partial = file.string() + ".part";
    fs::remove(partial);
    CppSQDove3DB db;
    db.open(partial, true);
    const bool thumbs = kind == Kind::kCache || kind == Kind::kFavoritesThumb;
    db.execDML(thumbs ? "create table t_thumbnail (url text, thumbnail blob)"
                      : "create table t_item (iname text, fid integer, idescribe text, author "
                        "text, thumb integer, download text, duration text, path text, sname "
                        "text, url text)");
    db.execDML("begin");
    auto st = db.compileStatement(thumbs ? "insert into t_thumbnail (url, thumbnail) values (?, ?)"
                                         : "insert into t_item (iname, fid, idescribe, author, "
                                           "thumb, duration, sname, url) values ('A video title "
                                           "of some length', 1, 'Its description, a sentence or "
                                           "two long.', 'author', 1, '123', 'YouTube', ?)");
    std::vector<std::uint8_t> blob(kThumbnailBytes);
    for (int i = 0; i < rows; ++i) {
        for (std::size_t b = 0; b < blob.size(); ++b)
            blob[b] = static_cast<std::uint8_t>((i * 31 + b * 7) & 0xff);
        st.reset();
        st.bind(1, Address(i));
        if (thumbs) {
            if (kind == Kind::kFavoritesThumb && i % (rows / 10) == 5)
                st.bindNull(2);
            else
                st.bind(2, blob);
        }
        st.execDML();
    }
    db.execDML("commit");
    db.close();
    fs::rename(partial, file);
    return file;
}

std::string_view IndexOf(Kind kind) {
    switch (kind) {
        case Kind::kCache:
            return lookups::kThumbnailUrlIndex;
        case Kind::kFavoritesThumb:
            return lookups::kPendingThumbnailIndex;
        default:
            return lookups::kItemUrlIndex;
    }
}

void OpenWithIndex(CppSQDove3DB& db, Kind kind, int rows, bool index) {
    db.open(Catalog(kind, rows));
    if (index) {
        lookups::AddIndex(db, IndexOf(kind));
    } else {
        for (const char* name : {"i_thumbnail_url", "i_thumbnail_pending", "i_item_url"})
            db.execDML(std::string("drop index if exists ") + name);
    }
}

void BM_CacheLookup(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool hit = state.range(1) != 0;
    CppSQDove3DB db;
    OpenWithIndex(db, Kind::kCache, rows, state.range(2) != 0);
    int i = 0;
    for (auto _ : state) {
        const std::u16string url = hit ? Address((i++ * 7919) % rows) : Address(rows + i++);
        const auto blob = vidlark::LookupThumbnail(db, url);
        if (blob.empty() == hit)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(blob.data());
    }
}

// The statement the queue (Downloaded.qzd) and the favorites (Favorites.qzd) run before
// taking a video: a new video is a miss.
void BM_ItemCheck(benchmark::State& state, Kind kind) {
    const int rows = static_cast<int>(state.range(0));
    CppSQDove3DB db;
    OpenWithIndex(db, kind, rows, state.range(1) != 0);
    auto st = db.compileStatement(lookups::kItemByUrl);
    int i = 0;
    for (auto _ : state) {
        st.reset();
        st.bind(1, Address(rows + i++));
        if (!st.execQuery().eof())
            state.SkipWithError("wrong answer");
    }
}

// The completion's look for rows to fetch, as each of its passes opens the file and asks.
void BM_PendingThumbnails(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    {
        CppSQDove3DB db;
        OpenWithIndex(db, Kind::kFavoritesThumb, rows, state.range(1) != 0);
    }
    for (auto _ : state) {
        CppSQDove3DB db;
        db.open(Catalog(Kind::kFavoritesThumb, rows));
        int pending = 0;
        for (auto q = db.execQuery(lookups::kPendingThumbnails); !q.eof(); q.nextRow())
            ++pending;
        if (pending != 10)
            state.SkipWithError("wrong answer");
    }
}

// A copy of the cache trimmed to 8,000 rows; counters give the file's size before and after.
void BM_TrimCache(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const fs::path copy = BenchDir() / "trimmed.cache";
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(Catalog(Kind::kCache, rows), copy, fs::copy_options::overwrite_existing);
        before = static_cast<double>(fs::file_size(copy));
        state.ResumeTiming();
        if (!vidlark::catalogs::TrimThumbnailCache(copy))
            state.SkipWithError("trim failed");
        state.PauseTiming();
        after = static_cast<double>(fs::file_size(copy));
        state.ResumeTiming();
    }
    state.counters["MB_before"] = before / 1e6;
    state.counters["MB_after"] = after / 1e6;
    fs::remove(copy);
}

constexpr int kSizes[] = {1000, 10000, 100000};

void Sizes(benchmark::internal::Benchmark* b, std::vector<std::vector<std::int64_t>> more) {
    std::vector<std::vector<std::int64_t>> all{{kSizes[0], kSizes[1], kSizes[2]}};
    all.insert(all.end(), more.begin(), more.end());
    b->ArgsProduct(all)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CacheLookup)->ArgNames({"rows", "hit", "index"})->Apply([](auto* b) {
    Sizes(b, {{1, 0}, {1, 0}});
});
BENCHMARK_CAPTURE(BM_ItemCheck, queue_downloaded, Kind::kDownloaded)
    ->ArgNames({"rows", "index"})
    ->Apply([](auto* b) {
        Sizes(b, {{1, 0}});
    });
BENCHMARK_CAPTURE(BM_ItemCheck, favorites, Kind::kFavorites)
    ->ArgNames({"rows", "index"})
    ->Apply([](auto* b) {
        Sizes(b, {{1, 0}});
    });
BENCHMARK(BM_PendingThumbnails)->ArgNames({"rows", "index"})->Apply([](auto* b) {
    Sizes(b, {{1, 0}});
});
BENCHMARK(BM_TrimCache)
    ->ArgNames({"rows"})
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
