/*
 * Tests FillThumbnails, which walks a page's rows and, for each non-empty address, takes the
 * thumbnail from a cache pass or requests it through a client, reads the body into a shared
 * buffer, loads it into the row's ThumbImage, stores new images in the cache and calls back with
 * the row to redraw. FakeClient answers from a table, records every request and can fail or raise
 * the stop flag during a chosen read. Page ties each target to an image slot and collects the
 * redrawn rows. The tests cover a second pass served from the cache, running without a cache,
 * bodies at the buffer limit, and stopping before and during a pass.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "browse/fake_response.h"
#include "browse/image_fixtures.h"
#include "browse/thumbs/ThumbnailFill.h"
#include "browse/cache_fixtures.h"
#include "support/temp_dir.h"

using namespace vidlark;
using namespace vidlark::test;

namespace {

struct ClientError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Answers from a table of addresses; an address not in it gets no response.
class FakeClient {
public:
    struct Answer {
        std::vector<std::uint8_t> body;
        bool fails = false;          // the request raises the client's error
        std::size_t firstPiece = 0;  // size of the first read, 0 = like the others
        int stopOnRead = 0;          // raise the stop flag during this read
    };

    // Every address is recorded before the lookup, so requests that fail or get no answer appear
    // in the list too.
    std::unique_ptr<FakeResponse> RequestGet(std::u16string_view url, std::uint32_t flags) {
        requests.emplace_back(url);
        EXPECT_EQ(flags, 0x400E00u);
        const auto it = answers.find(std::u16string(url));
        // An address that is not in the table, like kGone, gets a null response.
        if (it == answers.end())
            return nullptr;
        if (it->second.fails)
            throw ClientError("connection refused");
        // Bodies come in 1024-byte reads, with an optional different first read, as in the body
        // tests.
        auto response =
            std::make_unique<FakeResponse>(it->second.body, 1024, it->second.firstPiece);
        // The response gets the same flag the fill watches, so it can raise it during the chosen
        // read.
        response->stop = stop;
        response->stopOnRead = it->second.stopOnRead;
        return response;
    }

    std::map<std::u16string, Answer> answers;
    std::vector<std::u16string> requests;
    std::atomic<int>* stop = nullptr;
};

// The rows of one page and what happened to them.
struct Page {
    // The images are sized here and never grown, because each target holds a pointer into the
    // vector and growing it would move the elements.
    explicit Page(const std::vector<std::u16string>& urls) : images(urls.size()) {
        for (std::size_t i = 0; i < urls.size(); ++i) {
            targets.push_back({urls[i], &images[i], static_cast<int>(i)});
        }
    }
    void Fill(FakeClient& client, const std::filesystem::path& cachePath, std::atomic<int>& stop) {
        // The pass ends with the function, so the cache checks that follow see its inserts.
        ThumbnailCachePass cache(cachePath);
        // The fail row throws ClientError, and these tests expect Fill to return normally.
        FillThumbnails<ClientError>(client, cache, targets, buffer.span(), stop,
                                    [this](int row) { redrawn.push_back(row); });
    }
    struct Buffer {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kThumbnailBufferSize);
        std::span<std::uint8_t, kThumbnailBufferSize> span() {
            return std::span<std::uint8_t, kThumbnailBufferSize>(bytes.data(), bytes.size());
        }
    } buffer;
    std::vector<ThumbImage> images;
    std::vector<ThumbnailTarget> targets;
    std::vector<int> redrawn;
};

const std::u16string kPlain = u"http://127.0.0.1/a.png";
const std::u16string kQuoted = u"http://127.0.0.1/it's.jpg";
const std::u16string kNotImage = u"http://127.0.0.1/404.html";
const std::u16string kGone = u"http://127.0.0.1/gone.jpg";
const std::u16string kFails = u"http://127.0.0.1/refused.jpg";

FakeClient SiteClient() {
    FakeClient client;
    // A 320x240 PNG and a 100x300 JPEG load as images; the HTML body does not, kFails throws and
    // kGone is absent.
    client.answers[kPlain].body = Encode(MakePicture(320, 240).get(), FIF_PNG);
    client.answers[kQuoted].body = Encode(MakePicture(100, 300).get(), FIF_JPEG, 90);
    const std::string html = "<html>Not Found</html>";
    client.answers[kNotImage].body.assign(html.begin(), html.end());
    client.answers[kFails].fails = true;
    return client;
}

TEST(ThumbnailFill, SecondPassTakesCachedThumbnailsIncludingQuotedAddresses) {
    TempDir dir;
    const auto cachePath = MakeThumbnailCache(dir);
    // The empty address is never requested: five requests for six rows.
    const std::vector<std::u16string> urls = {kPlain, u"", kNotImage, kQuoted, kGone, kFails};
    std::atomic<int> stop{0};

    FakeClient first = SiteClient();
    Page page1(urls);
    page1.Fill(first, cachePath, stop);
    EXPECT_EQ(first.requests,
              (std::vector<std::u16string>{kPlain, kNotImage, kQuoted, kGone, kFails}));
    // Only the two rows that loaded an image are redrawn, and only they are cached.
    EXPECT_EQ(page1.redrawn, (std::vector<int>{0, 3}));
    EXPECT_EQ(CachedRows(cachePath), 2);
    EXPECT_EQ(page1.images[2].Length(), 0);
    EXPECT_EQ(page1.images[2].Bitmap(), nullptr);

    FakeClient second = SiteClient();
    Page page2(urls);
    page2.Fill(second, cachePath, stop);
    // The second pass requests only the addresses with no cache entry; cached rows 0 and 3 are
    // still redrawn.
    EXPECT_EQ(second.requests, (std::vector<std::u16string>{kNotImage, kGone, kFails}));
    EXPECT_EQ(page2.redrawn, (std::vector<int>{0, 3}));
    EXPECT_EQ(CachedRows(cachePath), 2);
    for (int row : {0, 3}) {
        EXPECT_TRUE(SamePixels(page2.images[row].Bitmap(), page1.images[row].Bitmap()));
        // The stored thumbnail keeps the first pass's size: 180 high for row 0 and 240 for row 3.
        EXPECT_EQ(FreeImage_GetHeight(page2.images[row].Bitmap()), 240u - 60u * (row == 0));
    }
}

TEST(ThumbnailFill, WithoutCacheThumbnailsAreShownAndDownloadedEveryTime) {
    std::atomic<int> stop{0};
    for (int pass = 0; pass < 2; ++pass) {
        FakeClient client = SiteClient();
        Page page({kPlain, kQuoted});
        // An empty path gives a pass with no cache, so each pass downloads both images again.
        page.Fill(client, {}, stop);
        EXPECT_EQ(client.requests.size(), 2u);
        EXPECT_EQ(page.redrawn, (std::vector<int>{0, 1}));
    }
}

TEST(ThumbnailFill, BodyFillingTheBufferIsDroppedAndShorterOnesAreCut) {
    TempDir dir;
    const auto cachePath = MakeThumbnailCache(dir);
    const auto png = Encode(MakePicture(320, 240).get(), FIF_PNG);
    auto padded = png;
    padded.resize(300000, 0);  // trailing bytes after a complete image
    FakeClient client;
    // A 1023-byte first read leads to 131071 bytes, which are dropped; the other body is cut at
    // 130048 and the test expects it to load, since the image comes before the zero padding.
    client.answers[u"http://127.0.0.1/exact"] = {padded, false, 1023, 0};  // reads 131071
    client.answers[u"http://127.0.0.1/cut"] = {padded, false, 0, 0};       // reads 130048
    std::atomic<int> stop{0};
    Page page({u"http://127.0.0.1/exact", u"http://127.0.0.1/cut"});
    page.Fill(client, cachePath, stop);
    EXPECT_EQ(page.redrawn, (std::vector<int>{1}));
    EXPECT_EQ(page.images[0].Length(), 0);
    EXPECT_GT(page.images[1].Length(), 144);
    EXPECT_EQ(CachedRows(cachePath), 1);
}

// The flag is looked at before each row and while a body is read: set before the pass, it
// ends the pass before any row.
TEST(ThumbnailFill, StopEndsThePassAtTheNextRead) {
    TempDir dir;
    const auto cachePath = MakeThumbnailCache(dir);
    {
        std::atomic<int> stop{0};
        FakeClient warm = SiteClient();
        Page page({kPlain, kQuoted});
        page.Fill(warm, cachePath, stop);
        ASSERT_EQ(CachedRows(cachePath), 2);
    }
    struct Case {
        const char* name;
        int stopBefore;
        int stopOnRead;
        std::vector<int> redrawn;
        std::size_t requests;
    };
    const std::u16string slow = u"http://127.0.0.1/slow.png";
    // Stopping during a read of the slow row ends the pass there: row 0, from the cache, has been
    // redrawn, and row 2 is never reached, although it is cached.
    const std::vector<Case> cases = {
        {"set_before_the_pass", 1, 0, {}, 0},
        {"set_during_first_read", 0, 1, {0}, 1},
        {"set_during_third_read", 0, 3, {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> stop{c.stopBefore};
        FakeClient client = SiteClient();
        client.stop = &stop;
        // A 200x200 BMP is more than three 1024-byte reads long, so each chosen stop read falls
        // inside the body.
        client.answers[slow] = {Encode(MakeNoise(200, 200, 4).get(), FIF_BMP), false, 0,
                                c.stopOnRead};
        Page page({kPlain, slow, kQuoted});
        page.Fill(client, cachePath, stop);
        EXPECT_EQ(page.redrawn, c.redrawn);
        EXPECT_EQ(client.requests.size(), c.requests);
        EXPECT_EQ(page.images[1].Length(), 0);
        EXPECT_EQ(page.images[2].Bitmap(), nullptr);  // cached, but after the stop
    }
    // Still the two rows from the warm-up: nothing stopped was stored.
    EXPECT_EQ(CachedRows(cachePath), 2);
}

}  // namespace
