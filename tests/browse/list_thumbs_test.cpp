#include <gtest/gtest.h>

#include <FreeImage.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browse/cache_fixtures.h"
#include "browse/image_fixtures.h"
#include "browse/list_fixture.h"
#include "support/http_server.h"

using namespace vidlark;
using namespace vidlark::test;
using namespace std::chrono_literals;

namespace {

std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

HttpReply Image(const std::vector<std::uint8_t>& bytes) {
    return HttpReply::Text(Bytes(bytes), "image/jpeg");
}

// Records the order in which the thumbnail thread hands rows over.
class HandoverLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_THUMBNAIL_HANDOVER)
            rows.push_back(static_cast<int>(m->wParam));
        return false;
    }
    std::vector<int> rows;
};

// Pumps until the list's thread has ended.
bool WaitForThread(CPLListCtrl* list) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (list->IsThumbnailThreadRunning()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        msg::PumpMessages();
    }
    msg::PumpMessages();
    return true;
}

bool Requested(const HttpServer& server, const std::string& path) {
    for (const HttpRequest& r : server.Requests()) {
        if (r.path == path)
            return true;
    }
    return false;
}

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        msg::PumpMessages();
    }
    return true;
}

// Width and height of a row's display bitmap; 0 x 0 without one.
std::pair<unsigned, unsigned> BitmapSize(const CPLListCtrl* list, int row) {
    FIBITMAP* b = list->GetItemData(row)->thumbnail.Bitmap();
    return b ? std::pair{FreeImage_GetWidth(b), FreeImage_GetHeight(b)} : std::pair{0u, 0u};
}

class ListThumbs : public ::testing::Test {
protected:
    void SetUp() override {
        auto src = MakePicture(320, 240);
        jpeg = Encode(src.get(), FIF_JPEG, 90);
        auto tall = MakePicture(100, 300);
        tallPng = Encode(tall.get(), FIF_PNG);
        cache = MakeThumbnailCache(dir);
    }

    // Rows whose thumbnails are the given paths on the server ("" = no thumbnail).
    void Rows(ListHarness& h, const std::vector<std::string>& paths) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const int row = h.list->InsertRow(static_cast<int>(i));
            h.list->SetCellText(row, 1, u"clip", true, u"http://127.0.0.1/watch");
            if (!paths[i].empty())
                h.list->GetItemData(row)->thumbnailUrl = server.Url16(paths[i]);
        }
        h.list->SetThumbnailSource(u"VidlarkTest/1.0", cache);
        h.list->installEventFilter(&log);
    }

    HttpServer server;
    TempDir dir;
    std::filesystem::path cache;
    std::vector<std::uint8_t> jpeg, tallPng;
    HandoverLog log;
};

TEST_F(ListThumbs, RowsFillInOrderFromTheServerAndGoIntoTheCache) {
    server.Route("/t/a.jpg", Image(jpeg));
    server.Route("/t/b.png", Image(tallPng));
    server.Route("/t/it's.jpg", Image(jpeg));
    ListHarness h;
    Rows(h, {"/t/a.jpg", "", "/t/b.png", "/t/it's.jpg"});
    h.list->StartThumbnailThread();
    ASSERT_TRUE(WaitForThread(h.list));

    EXPECT_EQ(log.rows, (std::vector<int>{0, 2, 3}));  // row 1 has no address
    const std::pair<unsigned, unsigned> sizes[] = {{240, 180}, {0, 0}, {80, 240}, {240, 180}};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(BitmapSize(h.list, row), sizes[row]) << row;
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(server.LastRequest().Header("User-Agent").value_or(""), "VidlarkTest/1.0");
    EXPECT_EQ(CachedRows(cache), 3);

    // The rows are drawn with their thumbnails.
    h.list->SetStyle(1, 1);
    const QImage img = h.Grab();
    const QRect f = h.list->GetCellRect(0, 0).adjusted(12, 12, -12, -12);
    int ink = 0;
    for (int y = f.top(); y <= f.bottom(); ++y)
        for (int x = f.left(); x <= f.right(); ++x)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, f.width() * f.height() / 2);
}

TEST_F(ListThumbs, SecondPageComesFromTheCacheWithoutRequests) {
    server.Route("/t/a.jpg", Image(jpeg));
    server.Route("/t/it's.jpg", Image(jpeg));
    {
        ListHarness first;
        Rows(first, {"/t/a.jpg", "/t/it's.jpg"});
        first.list->StartThumbnailThread();
        ASSERT_TRUE(WaitForThread(first.list));
    }
    ASSERT_EQ(server.RequestCount(), 2u);
    log.rows.clear();
    ListHarness again;
    Rows(again, {"/t/it's.jpg", "/t/a.jpg"});
    again.list->StartThumbnailThread();
    ASSERT_TRUE(WaitForThread(again.list));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(BitmapSize(again.list, 0), (std::pair{240u, 180u}));
    EXPECT_EQ(BitmapSize(again.list, 1), (std::pair{240u, 180u}));
    EXPECT_EQ(CachedRows(cache), 2);
}

TEST_F(ListThumbs, WithoutACacheThumbnailsStillArrive) {
    server.Route("/t/a.jpg", Image(jpeg));
    ListHarness h;
    Rows(h, {"/t/a.jpg"});
    h.list->SetThumbnailSource(u"VidlarkTest/1.0", dir / "no-such-folder" / "Vidlark.cache");
    h.list->StartThumbnailThread();
    ASSERT_TRUE(WaitForThread(h.list));
    EXPECT_EQ(BitmapSize(h.list, 0), (std::pair{240u, 180u}));
    EXPECT_EQ(CachedRows(cache), 0);
}

TEST_F(ListThumbs, ClearingStopsTheThreadMidPage) {
    // A body that trickles in for about a minute.
    std::string slow(60 * 512, 'x');
    server.Route("/t/a.jpg", Image(jpeg));
    server.Route("/t/slow.jpg", HttpReply::Text(slow, "image/jpeg").Pieces(512, 1000ms));
    server.Route("/t/c.jpg", Image(jpeg));
    ListHarness h;
    Rows(h, {"/t/a.jpg", "/t/slow.jpg", "/t/c.jpg"});
    h.list->StartThumbnailThread();
    ASSERT_TRUE(PumpUntil([&] { return Requested(server, "/t/slow.jpg"); }));
    ASSERT_TRUE(h.list->IsThumbnailThreadRunning());
    h.list->DeleteAllItems();  // waits for the thread, pumping
    EXPECT_FALSE(h.list->IsThumbnailThreadRunning());
    EXPECT_EQ(log.rows, std::vector<int>{0});
    EXPECT_FALSE(Requested(server, "/t/c.jpg"));
    EXPECT_EQ(CachedRows(cache), 1);
}

// The program's end closes the list's thumbnails while the windows stand: the thread is stopped
// mid-page and waited for, no page shown afterwards starts another, and the list then goes
// without a closing fault.
TEST_F(ListThumbs, ClosingStopsTheThreadAndNoneStartsAfterIt) {
    std::string slow(60 * 512, 'x');
    server.Route("/t/slow.jpg", HttpReply::Text(slow, "image/jpeg").Pieces(512, 1000ms));
    server.Route("/t/a.jpg", Image(jpeg));
    const int faults = msg::ClosingFaults();
    {
        ListHarness h;
        Rows(h, {"/t/slow.jpg", "/t/a.jpg"});
        h.list->StartThumbnailThread();
        ASSERT_TRUE(PumpUntil([&] { return Requested(server, "/t/slow.jpg"); }));
        h.list->CloseThumbnails();
        EXPECT_FALSE(h.list->IsThumbnailThreadRunning());
        const std::size_t asked = server.RequestCount();
        h.list->StartThumbnailThread();
        EXPECT_FALSE(h.list->IsThumbnailThreadRunning());
        msg::PumpMessages();
        EXPECT_EQ(server.RequestCount(), asked);
        EXPECT_TRUE(log.rows.empty());
    }
    EXPECT_EQ(msg::ClosingFaults(), faults);
}

TEST_F(ListThumbs, RestartingForTheNextPageStopsTheFirstRun) {
    std::string slow(60 * 512, 'x');
    server.Route("/t/slow.jpg", HttpReply::Text(slow, "image/jpeg").Pieces(512, 1000ms));
    server.Route("/t/a.jpg", Image(jpeg));
    ListHarness h;
    Rows(h, {"/t/slow.jpg", "/t/a.jpg"});
    h.list->StartThumbnailThread();
    ASSERT_TRUE(PumpUntil([&] { return Requested(server, "/t/slow.jpg"); }));
    h.list->StartThumbnailThread();  // the same rows again: the first run gives up
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 2; }));
    h.list->DeleteAllItems();
    EXPECT_FALSE(h.list->IsThumbnailThreadRunning());
    EXPECT_TRUE(log.rows.empty());
}

// A row deleted while the thread fetches its thumbnail: the thumbnail that arrives for it
// afterwards is dropped (the row's record is gone), and the other rows still get theirs and
// are redrawn where they are now.
TEST_F(ListThumbs, DeletingARowDropsItsThumbnailStillOnTheWay) {
    std::atomic<bool> release{false};
    server.Route("/t/held.jpg", [&](const HttpRequest&) {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        return Image(jpeg);
    });
    server.Route("/t/a.png", Image(tallPng));
    server.Route("/t/b.jpg", Image(jpeg));
    ListHarness h;
    Rows(h, {"/t/a.png", "/t/held.jpg", "/t/b.jpg"});
    h.list->StartThumbnailThread();
    ASSERT_TRUE(PumpUntil([&] { return Requested(server, "/t/held.jpg"); }));
    ASSERT_EQ(h.list->DeleteRow(1), 1);
    // The address of a row is read once, at the start: a later change does not reach the thread.
    h.list->GetItemData(1)->thumbnailUrl = u"http://127.0.0.1:1/changed.jpg";
    release.store(true);
    ASSERT_TRUE(WaitForThread(h.list));

    EXPECT_EQ(log.rows, (std::vector<int>{0, 1, 2}));  // handed over, the second one dropped
    ASSERT_EQ(h.list->GetItemCount(), 2);
    EXPECT_EQ(BitmapSize(h.list, 0), (std::pair{80u, 240u}));
    EXPECT_EQ(BitmapSize(h.list, 1), (std::pair{240u, 180u}));
    EXPECT_FALSE(Requested(server, "/changed.jpg"));
    h.Grab();
}

TEST_F(ListThumbs, BrokenAndHostileThumbnailsEndOnlyTheirRow) {
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    std::vector<std::uint8_t> huge = GifClaiming(65535, 65535);
    std::vector<std::uint8_t> oversized(200000, 0xFF);  // longer than the download buffer
    std::copy(jpeg.begin(), jpeg.end(), oversized.begin());
    server.Route("/t/cut.jpg", Image(cut));
    server.Route("/t/html.jpg", HttpReply::Text("<html>not found</html>", "text/html"));
    server.Route("/t/huge.gif", Image(huge));
    server.Route("/t/big.jpg", Image(oversized));
    server.Route("/t/dropped.jpg",
                 HttpReply::Text(std::string(5000, 'x'), "image/jpeg").Header("X", "y"));
    server.Route("/t/reset.jpg", [](const HttpRequest&) {
        HttpReply r = HttpReply::Text(std::string(4000, 'x'), "image/jpeg");
        r.cutAfter = 100;
        return r;
    });
    server.Route("/t/a.jpg", Image(jpeg));
    ListHarness h;
    const std::vector<std::string> paths = {"/t/cut.jpg", "/t/html.jpg", "/t/huge.gif",
                                            "/t/big.jpg", "/t/missing",  "/t/reset.jpg",
                                            "/t/a.jpg"};
    Rows(h, paths);
    // A refused port: the kit raises, the row is skipped.
    h.list->InsertRow(7);
    h.list->GetItemData(7)->thumbnailUrl = u"http://127.0.0.1:1/t/refused.jpg";
    h.list->InsertRow(8);
    h.list->GetItemData(8)->thumbnailUrl = server.Url16("/t/a.jpg");
    h.list->StartThumbnailThread();
    ASSERT_TRUE(WaitForThread(h.list));

    // A JPEG cut short decodes as far as it goes; one cut by the buffer too.
    EXPECT_EQ(BitmapSize(h.list, 0), (std::pair{240u, 180u}));
    EXPECT_EQ(BitmapSize(h.list, 3), (std::pair{240u, 180u}));
    for (int row : {1, 2, 4, 5, 7}) {
        EXPECT_EQ(BitmapSize(h.list, row), (std::pair{0u, 0u})) << row;
        EXPECT_EQ(h.list->GetItemData(row)->thumbnail.Length(), 0) << row;
    }
    EXPECT_EQ(BitmapSize(h.list, 6), (std::pair{240u, 180u}));
    EXPECT_EQ(BitmapSize(h.list, 8), (std::pair{240u, 180u}));
    EXPECT_EQ(log.rows, (std::vector<int>{0, 3, 6, 8}));
    EXPECT_EQ(CachedRows(cache), 3);  // row 8 shares row 6's address: found in the cache
    h.Grab();                         // and the rows still paint
}

}  // namespace
