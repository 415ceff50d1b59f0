// The child window's tabs and message routing, and the favorites thumbnail completion thread
// against a real "FavoritesThumb.qzd" and a local HTTP server; offscreen.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <QTabWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browse/child/ChildView.h"
#include "common/utf.h"
#include "browse/child/FixThumbnail.h"
#include "browse/child/FixThumbnailPass.h"
#include "browse/fake_response.h"
#include "browse/image_fixtures.h"
#include "browse/thumbs/ThumbImage.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos_fakes.h"
#include "browse/widget_app.h"
#include "platform/db/CppSQDove3.h"
#include "platform/http/HttpClient.h"
#include "platform/msg/WindowMessage.h"
#include "platform/msg/WorkerThread.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

using namespace vidlark;
using namespace vidlark::test;
using namespace std::chrono_literals;

namespace {

const std::array<QString, CChildView::kTabCount> kCaptions = {
    "Videos", "Meta Search", "Downloaded Videos", "My Favorites", "Downloading..."};

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        msg::PumpMessages();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records the window messages a view gets and answers them with `answer`, in place of the
// view's own handling.
class MessageLog : public QObject {
public:
    struct Entry {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
        int currentTab;  // the child window's tab when the view got it
    };
    bool eventFilter(QObject*, QEvent* e) override {
        auto* m = msg::AsWindowMessage(e);
        if (!m)
            return false;
        entries.push_back({m->message(), m->wParam, m->lParam, tabs ? tabs->currentIndex() : -1});
        m->result = answer;
        return true;
    }
    std::vector<Entry> entries;
    QTabWidget* tabs = nullptr;
    LRESULT answer = 0;
};

class ChildViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetApp();
        videos = new CThumbView(settings, sites);
        child = std::make_unique<CChildView>(videos);
    }

    // Captions of the tabs, left to right.
    std::vector<QString> Captions() const {
        std::vector<QString> out;
        for (int i = 0; i < child->tabs()->count(); ++i)
            out.push_back(child->tabs()->tabText(i));
        return out;
    }

    test::videos::MemorySettings settings;
    test::videos::FakeSites sites;
    CThumbView* videos = nullptr;
    std::unique_ptr<CChildView> child;
};

TEST_F(ChildViewTest, TabsKeepTheirPlaceWhateverOrderTheViewsComeIn) {
    using Id = CChildView::TabId;
    const std::vector<std::vector<Id>> orders = {
        {CChildView::kSearchTab, CChildView::kDownloadedTab, CChildView::kFavoritesTab,
         CChildView::kDownloadingTab},
        {CChildView::kDownloadingTab, CChildView::kFavoritesTab, CChildView::kDownloadedTab,
         CChildView::kSearchTab},
        {CChildView::kFavoritesTab, CChildView::kDownloadingTab, CChildView::kSearchTab,
         CChildView::kDownloadedTab},
        {CChildView::kDownloadedTab, CChildView::kSearchTab, CChildView::kDownloadingTab,
         CChildView::kFavoritesTab},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(order.begin(), order.end())));
        SetUp();
        std::array<QWidget*, CChildView::kTabCount> made{videos};
        for (Id id : order) {
            made[id] = new QWidget;
            ASSERT_TRUE(child->SetView(id, made[id]));
            // Whatever is placed so far stands in tab order.
            std::vector<QWidget*> shown;
            for (int i = 0; i < child->tabs()->count(); ++i)
                shown.push_back(child->tabs()->widget(i));
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
                return std::find(made.begin(), made.end(), a) <
                       std::find(made.begin(), made.end(), b);
            }));
        }
        ASSERT_EQ(child->tabs()->count(), CChildView::kTabCount);
        for (int i = 0; i < CChildView::kTabCount; ++i) {
            EXPECT_EQ(child->tabs()->tabText(i), kCaptions[i]) << i;
            EXPECT_EQ(child->tabs()->widget(i), made[i]) << i;
            EXPECT_EQ(child->View(Id(i)), made[i]) << i;
        }
        // The Videos tab stays selected while the others come in.
        EXPECT_EQ(child->tabs()->currentIndex(), 0);
    }
}

TEST_F(ChildViewTest, ATakenPlaceKeepsItsViewAndCaptionsPlaceViewsTheOldWay) {
    auto* queue = new QWidget;
    auto refused = std::make_unique<QWidget>();
    ASSERT_TRUE(child->SetView(CChildView::kDownloadingTab, queue));
    EXPECT_FALSE(child->SetView(CChildView::kDownloadingTab, refused.get()));
    EXPECT_FALSE(child->SetView(CChildView::TabId(5), refused.get()));
    EXPECT_FALSE(child->SetView(CChildView::kVideosTab, refused.get()));
    EXPECT_EQ(child->View(CChildView::kDownloadingTab), queue);
    EXPECT_EQ(child->tabs()->indexOf(refused.get()), -1);

    // By caption: a tab of the five goes to its place, anything else after them.
    auto* extra = new QWidget;
    auto* favorites = new QWidget;
    auto* search = new QWidget;
    child->AddTab(extra, "Extra");
    child->AddTab(favorites, "My Favorites");
    child->AddTab(search, CChildView::Caption(CChildView::kSearchTab));
    EXPECT_EQ(Captions(), (std::vector<QString>{"Videos", "Meta Search", "My Favorites",
                                                "Downloading...", "Extra"}));
    EXPECT_EQ(child->View(CChildView::kFavoritesTab), favorites);
    EXPECT_EQ(child->View(CChildView::kSearchTab), search);
    // The favorites view becomes the completion thread's target.
    EXPECT_EQ(child->fixThreadArg().favoritesView.load(), favorites);
}

TEST_F(ChildViewTest, OpenListingShowsTheVideosTabAndVideosReadyNeverChangesIt) {
    for (int id = CChildView::kSearchTab; id < CChildView::kTabCount; ++id)
        child->SetView(CChildView::TabId(id), new QWidget);
    MessageLog log;
    log.tabs = child->tabs();
    log.answer = 77;
    videos->installEventFilter(&log);

    struct Case {
        unsigned message;
        int tabBefore;
        int tabAfter;
    };
    const Case cases[] = {
        {WM_OPEN_LISTING, 3, 0}, {WM_OPEN_LISTING, 0, 0}, {WM_OPEN_LISTING, 4, 0},
        {WM_VIDEOS_READY, 3, 3}, {WM_VIDEOS_READY, 1, 1}, {WM_VIDEOS_READY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " from tab " + std::to_string(c.tabBefore));
        child->tabs()->setCurrentIndex(c.tabBefore);
        log.entries.clear();
        EXPECT_EQ(msg::SendMessage(child.get(), c.message, 0x1234, -5), 77);
        EXPECT_EQ(child->tabs()->currentIndex(), c.tabAfter);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, c.message);
        EXPECT_EQ(log.entries[0].wParam, 0x1234u);
        EXPECT_EQ(log.entries[0].lParam, -5);
        // The tab is shown before the listing arrives in the view.
        EXPECT_EQ(log.entries[0].currentTab, c.tabAfter);
    }

    // Through the frame's router, and nothing else is taken by it.
    QEvent other(QEvent::User);
    EXPECT_FALSE(RouteListingMessage(&other, child.get()));
    msg::WindowMessage thumb(WM_THUMBNAIL_READY, 1, 0);
    EXPECT_FALSE(RouteListingMessage(&thumb, child.get()));
    msg::WindowMessage open(WM_OPEN_LISTING, 9, 8);
    child->tabs()->setCurrentIndex(2);
    EXPECT_TRUE(RouteListingMessage(&open, child.get()));
    EXPECT_EQ(open.result, 77);
    EXPECT_EQ(child->tabs()->currentIndex(), 0);
    videos->removeEventFilter(&log);
}

// ---- The completion thread ---------------------------------------------------------------

std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// A JPEG made to exactly `size` bytes with filler after its end marker, which decoders skip.
std::string JpegOfSize(std::size_t size) {
    std::string jpeg = Bytes(Encode(MakePicture(320, 240).get(), FIF_JPEG));
    if (jpeg.size() < size)
        jpeg.append(size - jpeg.size(), '\0');
    return jpeg;
}

// Receives WM_THUMBNAIL_READY like the favorites view; notes whether the row was stored by
// then.
class FavoritesStandIn : public QObject {
public:
    explicit FavoritesStandIn(std::filesystem::path db) : db_(std::move(db)) {}
    bool event(QEvent* e) override {
        auto* m = msg::AsWindowMessage(e);
        if (!m || m->message() != WM_THUMBNAIL_READY)
            return QObject::event(e);
        CppSQDove3DB db;
        db.open(db_);
        db.setBusyTimeout(kFixThumbnailBusyTimeout);
        auto q = db.execQuery("select thumbnail from t_thumbnail where rowid=" +
                              std::to_string(m->wParam));
        storedWhenSent.push_back(!q.eof() && !q.fieldIsNull(0));
        rows.push_back(static_cast<std::int64_t>(m->wParam));
        EXPECT_EQ(m->lParam, 0);
        m->result = 0;
        return true;
    }
    std::vector<std::int64_t> rows;
    std::vector<bool> storedWhenSent;

private:
    std::filesystem::path db_;
};

class FixThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetApp();
        std::filesystem::copy_file(BinDir() / "Cache.qzd", dbPath);
        db.open(dbPath);
        db.setBusyTimeout(kFixThumbnailBusyTimeout);
        arg.thumbDbPath = dbPath;
        arg.userAgent = u"Vidlark completion test";
        arg.favoritesView.store(&view);
        arg.idle = [this](std::chrono::milliseconds d) {
            {
                const std::lock_guard lock(mutex);
                idles.push_back(d);
                if (onIdle)
                    onIdle();
            }
            std::this_thread::sleep_for(5ms);
        };
        server.Route("/img/good.jpg", HttpReply::Text(JpegOfSize(0), "image/jpeg"));
    }
    void TearDown() override { Stop(); }

    std::int64_t AddRow(const std::u16string& url) {
        auto st = db.compileStatement("insert into t_thumbnail (url) values (?)");
        st.bind(1, url);
        st.execDML();
        return db.lastRowId();
    }
    // The stored blob; none while the row is still empty.
    std::optional<std::vector<std::uint8_t>> Blob(std::int64_t row) {
        auto q =
            db.execQuery("select thumbnail from t_thumbnail where rowid=" + std::to_string(row));
        if (q.eof() || q.fieldIsNull(0))
            return std::nullopt;
        return q.getBlobField(0);
    }
    std::size_t Requests(const std::string& path) const {
        const auto all = server.Requests();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const HttpRequest& r) { return r.path == path; }));
    }
    std::size_t Idles() {
        const std::lock_guard lock(mutex);
        return idles.size();
    }
    void Start() {
        thread =
            std::make_unique<msg::WorkerThread>([this] { return FixThumbnailThreadProc(&arg); });
        ASSERT_TRUE(thread->Resume());
    }
    void Stop() {
        arg.RequestStop();
        if (thread)
            thread->WaitPumping();
        thread.reset();
    }

    TempDir dir;
    std::filesystem::path dbPath = dir / "FavoritesThumb.qzd";
    CppSQDove3DB db;
    HttpServer server;
    FavoritesStandIn view{dbPath};
    FIXTHREADARG arg;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> idles;
    std::function<void()> onIdle;  // under `mutex`, on the thread
    // A clock for the retry waits that only the test moves, and a count of answers.
    const FixRetryPlan::Clock::time_point clockStart = FixRetryPlan::Clock::now();
    std::atomic<std::int64_t> clockSeconds{0};
    std::atomic<int> answers{0};
    std::unique_ptr<msg::WorkerThread> thread;
};

TEST_F(FixThumbnailTest, FillsEmptyRowsOneAtATimeAndAnnouncesEachStoredOne) {
    const std::int64_t done = AddRow(server.Url16("/img/done.jpg"));
    db.execDML("update t_thumbnail set thumbnail=x'0102' where rowid=" + std::to_string(done));
    const std::int64_t first = AddRow(server.Url16("/img/good.jpg"));
    const std::int64_t second = AddRow(server.Url16("/img/good.jpg"));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 2 && Idles() > 0; }));
    EXPECT_EQ(view.rows, (std::vector<std::int64_t>{first, second}));
    EXPECT_EQ(view.storedWhenSent, (std::vector<bool>{true, true}));
    EXPECT_EQ(Requests("/img/good.jpg"), 2u);
    EXPECT_EQ(Requests("/img/done.jpg"), 0u);
    EXPECT_EQ(server.LastRequest().Header("User-Agent"), "Vidlark completion test");
    EXPECT_EQ(Blob(done), (std::vector<std::uint8_t>{1, 2}));
    for (std::int64_t row : {first, second}) {
        const auto blob = Blob(row);
        ASSERT_TRUE(blob);
        ThumbImage image;
        ASSERT_GE(image.LoadFromCache(static_cast<std::int32_t>(blob->size()), blob->data()), 0);
        ASSERT_NE(image.Bitmap(), nullptr);
        EXPECT_EQ(FreeImage_GetWidth(image.Bitmap()), 240u);  // the longer side, 320 x 240 in
    }
    // With every row filled, the thread waits for a new favorite and asks nothing more.
    ASSERT_TRUE(PumpUntil([&] { return Idles() >= 4; }));
    Stop();
    for (auto d : idles)
        EXPECT_EQ(d, kFixThumbnailUntilWoken);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(view.rows.size(), 2u);
}

TEST_F(FixThumbnailTest, WithNothingToDoEveryPassIdlesAndAFavoriteAddedLaterIsFilled) {
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Idles() >= 3; }));
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(view.rows.empty());
    const std::int64_t row = AddRow(server.Url16("/img/good.jpg"));
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 1; }));
    EXPECT_EQ(view.rows[0], row);
    EXPECT_TRUE(Blob(row));
}

TEST_F(FixThumbnailTest, WithoutAFavoritesViewRowsAreStoredAndNothingIsSent) {
    arg.favoritesView.store(nullptr);
    const std::int64_t row = AddRow(server.Url16("/img/good.jpg"));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Blob(row).has_value() && Idles() > 0; }));
    Stop();
    EXPECT_TRUE(view.rows.empty());
}

// Row id 0 is filled like any other, but a row id names no favorite when it is 0.
TEST_F(FixThumbnailTest, RowZeroIsStoredWithoutAnnouncement) {
    auto st = db.compileStatement("insert into t_thumbnail (rowid,url) values (0,?)");
    st.bind(1, server.Url16("/img/good.jpg"));
    st.execDML();
    Tarvo::CHttpClientT client;
    client.SetInternet(u"Vidlark completion test");
    ThumbImage image;
    image.targetSize = 240;
    image.quality = 75;
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFilled);
    msg::PumpMessages();
    EXPECT_TRUE(Blob(0));
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
}

TEST_F(FixThumbnailTest, PausedThreadNeitherDownloadsNorStoresAndGoesOnWhenResumed) {
    const std::int64_t row = AddRow(server.Url16("/img/good.jpg"));
    arg.pause.store(1);
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Idles() >= 3; }));
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(Blob(row));
    EXPECT_TRUE(view.rows.empty());
    arg.pause.store(0);
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 1; }));
    EXPECT_EQ(view.rows[0], row);
    EXPECT_TRUE(Blob(row));
}

TEST_F(FixThumbnailTest, PauseDuringADownloadEndsItWithoutConvertingOrStoring) {
    // The flag goes up when the request arrives; the body then trickles in.
    std::atomic<int> asked{0};
    server.Route("/img/slow.jpg", [this, &asked](const HttpRequest&) {
        if (++asked == 1)
            arg.pause.store(1);
        return HttpReply::Text(JpegOfSize(20000), "image/jpeg").Pieces(1024, 20ms);
    });
    const std::int64_t row = AddRow(server.Url16("/img/slow.jpg"));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Idles() >= 2; }));
    EXPECT_EQ(Requests("/img/slow.jpg"), 1u);
    EXPECT_FALSE(Blob(row));
    EXPECT_TRUE(view.rows.empty());
    arg.pause.store(0);
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 1; }, 20s));
    EXPECT_TRUE(Blob(row));
}

// Hands out one body in pieces for every request, so reads land on exact lengths.
struct BodyClient {
    struct Error {};
    std::unique_ptr<FakeResponse> RequestGet(std::u16string_view, std::uint32_t flags) {
        EXPECT_EQ(flags, 0x400E00u);
        ++requests;
        return std::make_unique<FakeResponse>(body, piece, firstPiece);
    }
    bool Cancel() { return false; }
    std::vector<std::uint8_t> body;
    std::size_t piece = 1024;
    std::size_t firstPiece = 0;
    int requests = 0;
};

// The length read decides: 131071 bytes are dropped, anything shorter is converted (a long
// body is cut after the read that passes 130047 bytes).
TEST_F(FixThumbnailTest, ABodyReadTo131071BytesIsNotConverted) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t firstPiece;
        bool converted;
    };
    const Case cases[] = {
        {"131070 read whole", 131070, 1022, true},
        {"131071 read whole", 131071, 1023, false},
        {"longer, read to 131071", 300000, 1023, false},
        {"longer, cut at 130048", 500000, 1024, true},
    };
    ThumbImage image;
    image.targetSize = 240;
    image.quality = 75;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = JpegOfSize(c.size);
        BodyClient client;
        client.body.assign(jpeg.begin(), jpeg.end());
        client.firstPiece = c.firstPiece;
        // An address of its own: a failed one waits before it is taken again.
        const std::int64_t row = AddRow(u"http://127.0.0.1/img.jpg?" + U16(c.name));
        EXPECT_EQ(FixThumbnailPassWith<BodyClient::Error>(arg, client, image),
                  c.converted ? FixPass::kFilled : FixPass::kFailed);
        EXPECT_EQ(client.requests, 1);
        EXPECT_EQ(Blob(row).has_value(), c.converted);
        msg::PumpMessages();
        EXPECT_EQ(view.rows.size(), c.converted ? 1u : 0u);
        view.rows.clear();
        db.execDML("delete from t_thumbnail where rowid=" + std::to_string(row));
    }
}

// A row that cannot be filled stays empty and nothing is announced; it waits before it is
// taken again, twice as long after each failure up to ten minutes, while the rows after it
// are taken meanwhile.
TEST_F(FixThumbnailTest, AFailingRowWaitsLongerAfterEachFailureWhileOtherRowsAreTaken) {
    server.Route("/img/missing.jpg", HttpReply::Status(404, "<html>gone</html>"));
    server.Route("/img/text.jpg", HttpReply::Text("not a picture", "image/jpeg"));
    HttpReply cut = HttpReply::Text(JpegOfSize(60000), "image/jpeg");
    cut.cutAfter = 5000;
    server.Route("/img/cut.jpg", cut);
    const std::uint16_t closed = UnusedLoopbackPort();
    struct Case {
        std::u16string url;
        std::string path;  // what the server sees, empty when nothing reaches it
    };
    const Case cases[] = {
        {server.Url16("/img/missing.jpg"), "/img/missing.jpg"},
        {server.Url16("/img/text.jpg"), "/img/text.jpg"},
        {server.Url16("/img/cut.jpg"), "/img/cut.jpg"},
        {u"http://127.0.0.1:" + U16(std::to_string(closed)) + u"/x.jpg", ""},
    };
    auto clock = FixRetryPlan::Clock::now();
    arg.now = [&clock] { return clock; };
    Tarvo::CHttpClientT client;
    client.SetInternet(u"Vidlark completion test");
    ThumbImage image;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        const std::int64_t failing = AddRow(c.url);
        const std::int64_t good = AddRow(server.Url16("/img/good.jpg"));
        const auto asked = [&] { return c.path.empty() ? 0 : Requests(c.path); };
        const std::size_t before = asked();
        EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFailed);
        EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFilled) << "the next row";
        EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
        EXPECT_TRUE(Blob(good));
        // Each wait, then the row is asked for again: 5 s, 10 s, ... up to 600 s.
        std::size_t expected = c.path.empty() ? 0 : 1;
        for (const auto wait : {5s, 10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s}) {
            SCOPED_TRACE(wait.count());
            clock += wait - 1s;
            EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
            clock += 1s;
            EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFailed);
            expected += c.path.empty() ? 0 : 1;
            EXPECT_EQ(asked(), before + expected);
        }
        EXPECT_FALSE(Blob(failing));
        db.execDML("delete from t_thumbnail where rowid=" + std::to_string(failing));
    }
    msg::PumpMessages();
    EXPECT_EQ(view.rows.size(), std::size(cases)) << "only the good rows are announced";
}

// Rows without an address are never asked for and leave the thread idle.
TEST_F(FixThumbnailTest, ARowWithoutAnAddressIsNeverAskedFor) {
    for (const char* empty : {"''", "'   '", "NULL"})
        db.execDML(std::string("insert into t_thumbnail (url) values (") + empty + ")");
    Tarvo::CHttpClientT client;
    client.SetInternet(u"Vidlark completion test");
    ThumbImage image;
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
    const std::int64_t good = AddRow(server.Url16("/img/good.jpg"));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 1 && Idles() >= 3; }));
    Stop();
    EXPECT_EQ(view.rows[0], good);
    EXPECT_EQ(server.RequestCount(), 1u);
    for (auto d : idles)
        EXPECT_EQ(d, kFixThumbnailUntilWoken);
}

// On the thread: a failing row is asked for once and the thread waits until the row's wait is
// over, while a row added after it is filled; then it is asked for again, and filled when the
// address answers. With no row left to fetch the thread waits for a new favorite.
TEST_F(FixThumbnailTest, OnTheThreadAFailingRowWaitsWhileTheThreadIdlesAndOthersAreFilled) {
    server.Route("/img/later.jpg", [this](const HttpRequest&) {
        return ++answers < 3 ? HttpReply::Status(503)
                             : HttpReply::Text(JpegOfSize(0), "image/jpeg");
    });
    arg.now = [this] { return clockStart + std::chrono::seconds(clockSeconds.load()); };
    const std::int64_t later = AddRow(server.Url16("/img/later.jpg"));
    const std::int64_t good = AddRow(server.Url16("/img/good.jpg"));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 1 && Idles() >= 5; }));
    EXPECT_EQ(view.rows[0], good);
    EXPECT_EQ(Requests("/img/later.jpg"), 1u) << "no retry while the wait lasts";
    {
        const std::lock_guard lock(mutex);
        for (auto d : idles)
            EXPECT_EQ(d, 5000ms) << "the failed row's first wait, on the test's clock";
    }
    const std::size_t idled = Idles();
    clockSeconds = 5;
    ASSERT_TRUE(PumpUntil([&] { return Requests("/img/later.jpg") == 2u && Idles() > idled + 2; }));
    EXPECT_EQ(Requests("/img/later.jpg"), 2u);
    clockSeconds = 5 + 10;
    ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == 2; }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::lock_guard lock(mutex);
        return idles.back() == kFixThumbnailUntilWoken;
    }));
    Stop();
    EXPECT_EQ(view.rows[1], later);
    EXPECT_EQ(Requests("/img/later.jpg"), 3u);
    EXPECT_TRUE(Blob(later));
    for (auto d : idles)
        EXPECT_TRUE(d == 5000ms || d == 10000ms || d == kFixThumbnailUntilWoken) << d.count();
}

TEST_F(FixThumbnailTest, AnUnreadableDatabaseIdlesInsteadOfSpinning) {
    db.close();
    std::filesystem::remove(dbPath);
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Idles() >= 2; }));
    Stop();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dbPath));
    for (auto d : idles)
        EXPECT_EQ(d, kFixThumbnailUnreadableIdle);
}

// Without the test's wait: once nothing is left to fetch the thread sleeps; a new favorite
// wakes it, and so does the stop, which ends it. Its first look adds the index that keeps
// its looks as cheap with thousands of favorites as with none.
TEST_F(FixThumbnailTest, TheThreadSleepsUntilAFavoriteIsAddedOrItIsStopped) {
    arg.idle = nullptr;
    const auto indexed = [this] {
        return db.execScalar(
                   "select count(*) from sqlite_master where name='i_thumbnail_pending'") == 1;
    };
    ASSERT_FALSE(indexed());
    Start();
    ASSERT_TRUE(PumpUntil(indexed));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t row = AddRow(server.Url16("/img/good.jpg"));
        arg.Wake();
        ASSERT_TRUE(PumpUntil([&] { return view.rows.size() == std::size_t(round + 1); }));
        EXPECT_EQ(view.rows.back(), row);
        EXPECT_TRUE(Blob(row));
    }
    EXPECT_EQ(Requests("/img/good.jpg"), 3u);
    arg.RequestStop();
    ASSERT_TRUE(PumpUntil([&] { return !thread->Running(); }));
    Stop();
}

// The wait after each kind of pass: a failed row's wait on the plan's clock, none left once
// that row is filled or gone.
TEST_F(FixThumbnailTest, TheWaitFollowsTheFailedRowsAndEndsWithThem) {
    server.Route("/img/missing.jpg", HttpReply::Status(404));
    server.Route("/img/gone.jpg", HttpReply::Status(404));
    auto clock = FixRetryPlan::Clock::now();
    arg.now = [&clock] { return clock; };
    Tarvo::CHttpClientT client;
    client.SetInternet(u"Vidlark completion test");
    ThumbImage image;
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kPaused), kFixThumbnailIdle);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kUnreadable), kFixThumbnailUnreadableIdle);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kFilled), 0ms);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kFailed), 0ms);
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kNothingToDo), kFixThumbnailUntilWoken);

    const std::int64_t first = AddRow(server.Url16("/img/missing.jpg"));
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFailed);
    clock += 2s;
    const std::int64_t second = AddRow(server.Url16("/img/gone.jpg"));
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kFailed);
    clock += 1s;
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kNothingToDo), 2000ms) << "the first row's wait";
    // The first row removed (its favorite deleted): the second row's wait is the one left.
    db.execDML("delete from t_thumbnail where rowid=" + std::to_string(first));
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kNothingToDo), 4000ms);
    // The second filled meanwhile: nothing is left to wait for.
    db.execDML("update t_thumbnail set thumbnail=x'01' where rowid=" + std::to_string(second));
    clock += 10s;
    EXPECT_EQ(FixThumbnailPass(arg, client, image), FixPass::kNothingToDo);
    EXPECT_EQ(FixThumbnailWait(arg, FixPass::kNothingToDo), kFixThumbnailUntilWoken);
    EXPECT_EQ(Requests("/img/missing.jpg"), 1u);
    EXPECT_EQ(Requests("/img/gone.jpg"), 1u);
}

// The program's end stops the completion while the thread waits for the favorites view to take
// a thumbnail: the wait dispatches it, the thread ends, none starts again, and the child window
// then goes without a closing fault.
TEST_F(FixThumbnailTest, StoppingTheCompletionDuringASentThumbnailCompletesIt) {
    test::videos::MemorySettings settings;
    test::videos::FakeSites sites;
    auto child = std::make_unique<CChildView>(new CThumbView(settings, sites));
    auto* favorites = new QWidget;
    MessageLog log;
    favorites->installEventFilter(&log);
    ASSERT_TRUE(child->SetView(CChildView::kFavoritesTab, favorites));
    const std::int64_t row = AddRow(server.Url16("/img/good.jpg"));
    ASSERT_TRUE(child->StartThumbnailCompletion(dbPath, u"Vidlark completion test"));
    EXPECT_FALSE(child->StartThumbnailCompletion(dbPath, u"again"));
    EXPECT_TRUE(child->ThumbnailCompletionRunning());
    // No pumping: once the row is stored the thread is held in its send.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!Blob(row) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(Blob(row));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(log.entries.empty());
    child->StopThumbnailCompletion();
    EXPECT_FALSE(child->ThumbnailCompletionRunning());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, WM_THUMBNAIL_READY);
    EXPECT_EQ(log.entries[0].wParam, static_cast<WPARAM>(row));
    EXPECT_FALSE(child->StartThumbnailCompletion(dbPath, u"after the end"));
    const int faults = msg::ClosingFaults();
    child.reset();
    EXPECT_EQ(msg::ClosingFaults(), faults);
}

}  // namespace
