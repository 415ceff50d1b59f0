// Putting a page of 50 cached videos into the list: rows, texts, ratings and thumbnails
// decoded from their cache blobs, then painting the page (offscreen platform).
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/list/PLListCtrl.h"
#include "browse/list_bench_fixtures.h"

namespace {

// Fill indexes both the videos and the blobs up to this count, so each vector must hold at least
// this many entries; the items-processed counter also uses it.
constexpr int kPageRows = 50;

// The texts of one list row as UTF-16 strings, plus the value passed to SetRating.
struct Video {
    std::u16string title, url, duration, added, author, views, description, vurl, thumb;
    double rating;
};

// The texts differ only by the row number. For i=12, u is "12", the duration is "00:03:21" because
// substr(0, 1) keeps the first digit only, and the rating is (12 % 6) * 0.9 = 0. Ratings cycle
// through 0, 0.9, 1.8, 2.7, 3.6 and 4.5.
std::vector<Video> MakeVideos() {
    std::vector<Video> v;
    for (int i = 0; i < kPageRows; ++i) {
        const std::string n = std::to_string(i);
        // The digits are ASCII, so widening each char to char16_t copies it unchanged.
        const std::u16string u(n.begin(), n.end());
        v.push_back(
            {u"A video title number " + u + u" with some words", u"http://127.0.0.1/watch?v=" + u,
             u"00:03:2" + u.substr(0, 1), u"2026-12-12", u"author" + u, u"12345",
             u"A description of the video that runs long enough to wrap over more than "
             u"one line of the extra column below the details.",
             u"http://127.0.0.1/play/" + u, u"http://127.0.0.1/t/" + u + u".jpg", (i % 6) * 0.9});
    }
    return v;
}

// A list set up like the "Videos" view, with its settings kept in memory.
struct Page {
    // Returns the default it is given for each read and reports each write as done, so the list
    // runs on its built-in defaults and no settings file is read or written.
    class NoStore : public vidlark::IListSettingsStore {
    public:
        int GetInt(std::u16string_view, std::u16string_view, int def) const override { return def; }
        bool WriteInt(std::u16string_view, std::u16string_view, int) override { return true; }
        std::u16string GetString(std::u16string_view, std::u16string_view,
                                 std::u16string_view def) const override {
            return std::u16string(def);
        }
        bool WriteString(std::u16string_view, std::u16string_view, std::u16string_view) override {
            return true;
        }
    } store;
    // Declared after store, so it is built after it and destroyed before it, and the pointer
    // handed to SetSettingsStore stays valid for the list's whole life.
    vidlark::CPLListCtrl list;

    // The window is shown and pending events are processed here, in set-up, so that the first
    // timed iteration does not also pay for them.
    Page() {
        list.SetSettingsStore(&store);
        list.SetSettingsSection(u"Videos");
        list.InitControl();
        const char* captions[] = {"", "Video Name", "Duration", "Added Time", "Author", "Views"};
        // The widths sum to 742 pixels, which fits inside the 1000 pixel width set below.
        const int widths[] = {32, 340, 60, 120, 95, 95};
        for (int c = 0; c < 6; ++c)
            list.InsertColumn(c, QString::fromLatin1(captions[c]), Qt::AlignLeft, widths[c]);
        list.SetExtraCaption(QStringLiteral("About This Video"));
        list.SetStyle(1, 1);
        list.resize(1000, 800);
        list.show();
        QApplication::processEvents();
    }

    // Inserts kPageRows rows in order. Each row gets a rating, five cells of text plus cell 6, and
    // item data holding the key, the thumbnail address and the thumbnail decoded from its blob.
    void Fill(const std::vector<Video>& videos,
              const std::vector<std::vector<std::uint8_t>>& blobs) {
        // Clearing first makes each iteration start from an empty list, so the count stays at 50
        // instead of growing by 50 per iteration.
        list.DeleteAllItems();
        for (int i = 0; i < kPageRows; ++i) {
            const Video& v = videos[i];
            const int row = list.InsertRow(i);
            list.SetRating(row, v.rating);
            list.SetCellText(row, 1, v.title, true, v.url);
            list.SetCellText(row, 2, v.duration);
            list.SetCellText(row, 3, v.added);
            list.SetCellText(row, 4, v.author);
            list.SetCellText(row, 5, v.views);
            list.SetCellText(row, 6, v.description);
            vidlark::PLItemData* data = list.GetItemData(row);
            data->itemKey = v.vurl;
            data->thumbnailUrl = v.thumb;
            data->thumbnail.targetSize = 240;
            data->thumbnail.quality = 75;
            // Here the size comes before the pointer, the reverse of the argument order of
            // LoadFromDownload in the fixtures.
            data->thumbnail.LoadFromCache(static_cast<std::int32_t>(blobs[i].size()),
                                          blobs[i].data());
        }
    }
};

// The app, blobs, videos and page are made outside the loop, so only Fill is timed.
void BM_PutCachedPageIntoList(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    const auto blobs = vidlark::bench::MakeThumbnailBlobs(kPageRows);
    const auto videos = MakeVideos();
    Page page;
    for (auto _ : state) {
        page.Fill(videos, blobs);
        // Reading the count keeps the filled list observed, so the fill cannot be dropped as
        // unused.
        benchmark::DoNotOptimize(page.list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kPageRows);
}
BENCHMARK(BM_PutCachedPageIntoList)->Unit(benchmark::kMillisecond);

// Rows and texts only: what the "Videos" view does before its thumbnail thread starts.
void BM_PutPageTextsIntoList(benchmark::State& state) {
    // Must run before Page is built, because widgets need an existing QApplication.
    vidlark::bench::OffscreenApp();
    const auto videos = MakeVideos();
    Page page;
    for (auto _ : state) {
        // This is Fill without the item data and thumbnail decoding, so the gap between the two
        // benchmarks is roughly the cost of the thumbnails.
        page.list.DeleteAllItems();
        for (int i = 0; i < kPageRows; ++i) {
            const int row = page.list.InsertRow(i);
            page.list.SetRating(row, videos[i].rating);
            page.list.SetCellText(row, 1, videos[i].title, true, videos[i].url);
            page.list.SetCellText(row, 2, videos[i].duration);
            page.list.SetCellText(row, 3, videos[i].added);
            page.list.SetCellText(row, 4, videos[i].author);
            page.list.SetCellText(row, 5, videos[i].views);
            page.list.SetCellText(row, 6, videos[i].description);
        }
    }
}
BENCHMARK(BM_PutPageTextsIntoList)->Unit(benchmark::kMillisecond);

// Painting the visible part of the filled page once.
void BM_PaintPage(benchmark::State& state) {
    vidlark::bench::OffscreenApp();
    const auto blobs = vidlark::bench::MakeThumbnailBlobs(kPageRows);
    const auto videos = MakeVideos();
    Page page;
    page.Fill(videos, blobs);
    // The canvas matches the viewport's size and is made once; each iteration paints over it.
    QImage canvas(page.list.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // Paints the viewport into the image directly, so no event loop is needed.
        page.list.viewport()->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main; the QApplication is created by the first benchmark's call to OffscreenApp.
BENCHMARK_MAIN();
