// The download queue with the fixture site: duplicates, analysis through the hidden movie,
// the connection limit, recording, failures, retry, cancel and closing mid-download.
#include <gtest/gtest.h>

#include <QApplication>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include <sys/resource.h>

#include "browse/explorer_fixtures.h"
#include "browse/image_fixtures.h"
#include "browse/widget_app.h"
#include "common/utf.h"
#include "download/click_movie.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"
#include "support/http_server.h"
#include "support/stalled_replies.h"
#include "support/test_bytes.h"
#include "support/temp_dir.h"

namespace vidlark::download {
namespace {

using test::HttpReply;
using test::HttpServer;

constexpr std::uint32_t kYouTube = 1;

std::u16string Repeat(std::u16string_view unit, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Writes the media file in small blocks with progress; a gate holds every transfer back until
// the test opens it, and an address containing "broken" fails. Or, when asked, transfers it
// for real.
class QueueHost : public IDownloadingHost {
public:
    explicit QueueHost(const test::TempDir& dir) {
        std::filesystem::copy_file(test::BinDir() / "Downloaded.qzd", dir / "Downloaded.qzd");
        std::filesystem::copy_file(test::BinDir() / "Thumbnail.qzd", dir / "DownloadedThumb.qzd");
        catalog.open(dir / "Downloaded.qzd");
        thumbs = dir / "DownloadedThumb.qzd";
        handle = FPC_LoadRegisteredOCX();
    }
    ~QueueHost() override { FPC_UnloadCode(handle); }

    CppSQDove3DB* DownloadedCatalog() override { return &catalog; }
    std::filesystem::path DownloadedThumbPath() override { return thumbs; }
    std::u16string UserAgent() override { return u"Vidlark test"; }
    Settings& AppSettings() override { return Settings::Instance(); }
    HFPC FlashHandle() override { return handle; }
    script::HostContext ScriptContext() override {
        script::HostContext context;
        context.programDir = test::BinDir();
        context.reportError = [this](std::string_view m) {
            std::lock_guard lock(mu);
            scriptErrors.emplace_back(m);
        };
        return context;
    }
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    int TransferFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                     std::u16string& errorText, const std::u16string& mediaUrl,
                     const std::u16string& localPath, IProgressSink* sink,
                     const std::atomic<int>* stop, const std::atomic<int>* cancel) override {
        if (realTransfer)
            return DownloadUrlToFile(playerUrl, userAgent, errorText, mediaUrl, localPath, sink,
                                     stop, cancel);
        {
            std::lock_guard lock(mu);
            ++running;
            maxRunning = std::max(maxRunning, running);
        }
        std::ofstream out(std::filesystem::path(localPath), std::ios::binary);
        int result = 1;
        for (int block = 1; block <= 10; ++block) {
            {
                std::unique_lock lock(mu);
                // The flags are set without a notification: look at them now and then.
                while (!gateChanged.wait_for(lock, std::chrono::milliseconds(10), [&] {
                    return gateOpen || released.contains(mediaUrl) || stop->load() ||
                           cancel->load();
                })) {
                }
            }
            if (stop->load() || cancel->load()) {
                result = 0;
                break;
            }
            out << std::string(100, 'x');
            sink->SetProgressPos(block * 10);
            if (mediaUrl.find(u"broken") != std::u16string::npos && block == 3) {
                errorText = u"connection reset";
                result = 0;
                break;
            }
        }
        std::lock_guard lock(mu);
        --running;
        return result;
    }
    void AddDownloadedItem(const DownloadedRecord& record) override { recorded.push_back(record); }
    QObject* MainWindow() override { return &mainWindow; }

    void OpenGate(bool open) {
        {
            std::lock_guard lock(mu);
            gateOpen = open;
        }
        gateChanged.notify_all();
    }

    // Lets the transfer of that one media address through the closed gate.
    void Release(const std::u16string& mediaUrl) {
        {
            std::lock_guard lock(mu);
            released.insert(mediaUrl);
        }
        gateChanged.notify_all();
    }
    int Running() {
        std::lock_guard lock(mu);
        return running;
    }

    CppSQDove3DB catalog;
    std::filesystem::path thumbs;
    HFPC handle = nullptr;
    std::vector<std::u16string> messages;
    std::vector<DownloadedRecord> recorded;
    std::vector<std::string> scriptErrors;
    test::MessageRecorder mainWindow;
    std::mutex mu;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    std::set<std::u16string> released;
    bool realTransfer = false;  // the program's own transfer instead of the gated writer
    int running = 0;
    int maxRunning = 0;
};

class QueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::WidgetApp();
        ASSERT_TRUE(FPC_AttachToProcess());
    }
    void SetUp() override {
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        server.Route("/player/*",
                     HttpReply::Text(test::EmptyMovie(), "application/x-shockwave-flash"));
        const auto jpeg =
            test::Encode(test::MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
        thumbJpeg.assign(jpeg.begin(), jpeg.end());
        server.Route("/thumb/*", HttpReply::Text(thumbJpeg, "image/jpeg"));
        script = test::SiteScript(test::FixtureCatalogPath(), kYouTube);
        Settings::Instance().WriteString(u"Settings", u"Download Folder",
                                         (dir / "videos").u16string());
        std::filesystem::create_directory(dir / "videos");
        Settings::Instance().WriteInt(u"Settings", u"Max Connections", 2);
        host = std::make_unique<QueueHost>(dir);
        view = std::make_unique<CFormDownloading>(*host);
        view->OnInitialUpdate();
        view->StopTimer();  // the test drives the clock
        faultsAtStart = msg::ClosingFaults();
    }
    void TearDown() override {
        OpenMedia();  // a served media request may be held back
        if (host)     // SetUp may have stopped before making it
            host->OpenGate(true);
        // As the program's end does: the workers end while the view stands.
        if (view)
            view->StopWorkers();
        view.reset();
        host.reset();
        EXPECT_EQ(msg::ClosingFaults(), faultsAtStart);
    }

    // The fixture's player movie names its media file as a Flash variable.
    std::u16string PlayerUrl(const std::string& id) const {
        return server.Url16("/player/youtube.swf?file=" +
                            server.Url("/media/youtube/" + id + ".flv"));
    }
    int Add(const std::string& id, bool withPlayer = true) {
        return view->AddToQueue(
            u"Clip " + std::u16string(id.begin(), id.end()), server.Url16("/watch/youtube/" + id),
            withPlayer ? PlayerUrl(id) : std::u16string(), u"YouTube", u"author", u"describe",
            u"00:01:00", server.Url16("/thumb/" + id + ".jpg"), script.data(),
            static_cast<std::int32_t>(script.size()));
    }
    QString Status(int row) const {
        return view->list()->CellText(row, CFormDownloading::kColumnStatus);
    }
    // Ticks (pumping between them) until `done` or the tick budget runs out.
    bool TickUntil(const std::function<bool()>& done, int ticks = 400) {
        for (int i = 0; i < ticks; ++i) {
            if (done())
                return true;
            view->OnTimer();
            test::PumpFor(10);
        }
        return done();
    }
    int CountStatus(int status) const {
        int n = 0;
        for (int row = 0; row < view->EntryCount(); ++row)
            n += view->Entry(row)->status.load() == status;
        return n;
    }

    // Media files served by the local server, each answer held back until OpenMedia.
    void ServeHeldMedia(std::string body) {
        server.Route("/media/*", [this, body = std::move(body)](const test::HttpRequest&) {
            std::unique_lock lock(mediaMu);
            ++mediaRequests;
            mediaChanged.notify_all();
            mediaChanged.wait(lock, [this] { return mediaOpen; });
            return HttpReply::Text(body, "video/x-flv");
        });
        std::lock_guard lock(mediaMu);
        mediaOpen = false;
    }
    void OpenMedia() {
        {
            std::lock_guard lock(mediaMu);
            mediaOpen = true;
        }
        mediaChanged.notify_all();
    }
    int MediaRequests() {
        std::lock_guard lock(mediaMu);
        return mediaRequests;
    }

    std::mutex mediaMu;
    std::condition_variable mediaChanged;
    bool mediaOpen = true;
    int mediaRequests = 0;
    std::string thumbJpeg;
    test::TempDir dir;
    HttpServer server;
    std::vector<std::uint8_t> script;
    std::unique_ptr<QueueHost> host;
    std::unique_ptr<CFormDownloading> view;
    int faultsAtStart = 0;
};

TEST_F(QueueTest, DuplicatesAreRefusedWithTheirTexts) {
    ASSERT_EQ(Add("a"), 1);
    EXPECT_EQ(Add("a"), 0);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0], u"Video [Clip a] already in download queue.");

    host->catalog.execDML(u"insert into t_item (iname,url) values ('old','" +
                          SqlQuote(server.Url16("/watch/youtube/o'ld")) + u"')");
    EXPECT_EQ(Add("o'ld"), 0);
    ASSERT_EQ(host->messages.size(), 2u);
    EXPECT_EQ(host->messages[1], u"Video [Clip o'ld] already downloaded.");
    EXPECT_EQ(view->EntryCount(), 1);
    EXPECT_EQ(Status(0), "Analyzing...");
}

TEST_F(QueueTest, FiveVideosAreAnalysedWaitAndDownloadTwoAtATime) {
    host->OpenGate(false);
    for (const char* id : {"v1", "v2", "v3", "v4", "v5"})
        ASSERT_EQ(Add(id), 1);
    // Analysis finds each media address; the first two start, the others wait.
    ASSERT_TRUE(
        TickUntil([&] { return CountStatus(kDownloading) == 2 && CountStatus(kWaiting) == 3; }));
    EXPECT_EQ(view->Entry(0)->mediaUrl, server.Url16("/media/youtube/v1.flv"));
    EXPECT_EQ(Status(4), "Waiting...");
    EXPECT_EQ(Status(0), "Downloading...");
    EXPECT_TRUE(view->IsDownloadActive());

    host->OpenGate(true);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 5; }));
    EXPECT_LE(host->maxRunning, 2);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Status(row), "Completed.");
        EXPECT_EQ(view->list()->RowData(row)->progress->value(), 100);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(view->Entry(row)->localPath)));
    }
    EXPECT_EQ(view->Entry(0)->localPath, (dir / "videos" / "YouTube-Clip v1.flv").u16string());
    EXPECT_FALSE(view->IsDownloadActive());

    // Catalog rows with their thumbnails, and the main window heard of each.
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item where download is not null"),
              5);
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item where thumb >= 1"), 5);
    ASSERT_EQ(host->recorded.size(), 5u);
    std::set<std::u16string> titles;
    for (const auto& r : host->recorded)
        titles.insert(r.title);
    EXPECT_EQ(titles, (std::set<std::u16string>{u"Clip v1", u"Clip v2", u"Clip v3", u"Clip v4",
                                                u"Clip v5"}));
    EXPECT_EQ(host->mainWindow.Count(WM_DOWNLOAD_COMPLETED), 5u);
    CppSQDove3DB thumbs;
    thumbs.open(host->thumbs);
    EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail where length(thumbnail) > 0"), 5);
}

// One slot frees while several entries wait: exactly one of them takes it.
TEST_F(QueueTest, AFreedSlotStartsOneOfTheWaitingEntries) {
    host->OpenGate(false);
    for (const char* id : {"w1", "w2", "w3", "w4", "w5"})
        ASSERT_EQ(Add(id), 1);
    ASSERT_TRUE(
        TickUntil([&] { return CountStatus(kDownloading) == 2 && CountStatus(kWaiting) == 3; }));
    ASSERT_TRUE(TickUntil([&] { return host->Running() == 2; }));

    const std::u16string first = view->Entry(0)->mediaUrl;
    ASSERT_EQ(view->Entry(0)->status.load(), kDownloading);
    host->Release(first);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 1; }));
    EXPECT_EQ(Status(0), "Completed.");
    EXPECT_TRUE(TickUntil([&] { return host->Running() == 2; }));
    // More ticks change nothing while the two transfers are held.
    for (int tick = 0; tick < 5; ++tick) {
        view->OnTimer();
        test::PumpFor(10);
    }
    EXPECT_EQ(CountStatus(kDownloading), 2);
    EXPECT_EQ(CountStatus(kWaiting), 2);
    EXPECT_EQ(host->Running(), 2);
    EXPECT_EQ(Status(2), "Downloading...");
    EXPECT_EQ(Status(3), "Waiting...");
    EXPECT_EQ(Status(4), "Waiting...");

    host->OpenGate(true);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 5; }));
    EXPECT_LE(host->maxRunning, 2);
}

TEST_F(QueueTest, AMovieThatNamesNoMediaFailsAfterItsTwoPhases) {
    ASSERT_EQ(view->AddToQueue(u"Nothing", server.Url16("/watch/youtube/n"),
                               server.Url16("/player/other.swf"), u"YouTube", {}, {}, {}, {},
                               script.data(), static_cast<std::int32_t>(script.size())),
              1);
    int ticks = 0;
    while (view->Entry(0)->status.load() == kAnalysing && ticks < 200) {
        view->OnTimer();
        ++ticks;
    }
    EXPECT_EQ(ticks, CFormDownloading::kTicksPerPhase + 1);
    EXPECT_EQ(view->Entry(0)->status.load(), kFailed);
    EXPECT_TRUE(view->Entry(0)->clickPhase);
    for (int i = 0; i < CFormDownloading::kTicksPerPhase; ++i)
        view->OnTimer();
    EXPECT_NE(Status(0), "Get flv URL failed.");
    view->OnTimer();
    EXPECT_EQ(Status(0), "Get flv URL failed.");
    EXPECT_FALSE(view->Entry(0)->clickPhase);
    EXPECT_FALSE(view->IsDownloadActive());
}

TEST_F(QueueTest, TheClickPhaseFindsTheMediaBehindTheMovieButton) {
    const std::string media = server.Url("/media/youtube/button-1.flv");
    server.Route("/button/youtube.swf",
                 HttpReply::Text(test::ClickRevealedMovie(media), "application/x-shockwave-flash"));
    ASSERT_EQ(view->AddToQueue(u"Button", server.Url16("/watch/youtube/button-1"),
                               server.Url16("/button/youtube.swf"), u"YouTube", {}, {}, {}, {},
                               script.data(), static_cast<std::int32_t>(script.size())),
              1);
    // The loading phase: the movie loads but names nothing, so no click happens yet.
    for (int tick = 0; tick < CFormDownloading::kTicksPerPhase; ++tick) {
        view->OnTimer();
        test::PumpFor(5);
        ASSERT_EQ(view->Entry(0)->status.load(), kAnalysing) << "tick " << tick;
    }
    view->OnTimer();
    ASSERT_EQ(view->Entry(0)->status.load(), kFailed);
    ASSERT_TRUE(view->Entry(0)->clickPhase);
    EXPECT_EQ(Status(0), "Analyzing...");

    // The click phase presses the hidden movie; its button asks for the media file.
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kWaiting; },
                          CFormDownloading::kTicksPerPhase));
    EXPECT_EQ(Status(0), "Waiting...");
    EXPECT_EQ(view->Entry(0)->mediaUrl, server.Url16("/media/youtube/button-1.flv"));
    EXPECT_FALSE(view->Entry(0)->clickPhase);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 1; }));
    EXPECT_EQ(Status(0), "Completed.");
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item where download is not null"),
              1);
}

TEST_F(QueueTest, AFailedTransferShowsItsErrorAndRetryStartsOver) {
    ASSERT_EQ(Add("broken"), 1);
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    EXPECT_EQ(Status(0), "Internet Error: connection reset");
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item"), 0);

    view->list()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(view->retryAction()->isEnabled());
    EXPECT_FALSE(view->cancelAction()->isEnabled());
    view->retryAction()->trigger();
    EXPECT_EQ(view->Entry(0)->status.load(), kAnalysing);
    EXPECT_EQ(Status(0), "Analyzing...");
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    EXPECT_EQ(Status(0), "Internet Error: connection reset");
}

// The queue's clock runs only while an entry moves on by it: an empty or settled queue sleeps,
// and adding a video or retrying a failed one wakes it.
TEST_F(QueueTest, TheClockSleepsWhileNothingMovesAndWakesForANewOrRetriedVideo) {
    view->OnTimer();
    EXPECT_FALSE(view->TimerActive()) << "an empty queue";
    ASSERT_EQ(Add("broken"), 1);
    EXPECT_TRUE(view->TimerActive());
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    // Once its transfer has ended, a tick leaves the clock stopped.
    ASSERT_TRUE(TickUntil([&] { return !view->TimerActive(); }));
    view->list()->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(view->retryAction()->isEnabled());
    view->retryAction()->trigger();
    EXPECT_EQ(view->Entry(0)->status.load(), kAnalysing);
    EXPECT_TRUE(view->TimerActive());
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    ASSERT_TRUE(TickUntil([&] { return !view->TimerActive(); }));
    EXPECT_EQ(Status(0), "Internet Error: connection reset");
}

// While it lives, no file of this process grows beyond `bytes`: a write past the limit writes
// what fits and then fails (EFBIG), as one on a disk that fills up does (ENOSPC). Unlike a full
// file system it needs no mount and no other user, and root is held to it as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // the failed write returns, not the process
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
    bool set_ = false;
};

// A file that cannot be written to its end fails with the system's text, and its bar shows
// what reached the file, never a full bar: when its last piece fails, when a piece midway
// fails, and for a body of unknown length.
TEST_F(QueueTest, AFileThatCannotBeWrittenFailsAndItsBarShowsWhatWasWritten) {
    host->realTransfer = true;
    constexpr std::size_t kLimit = 100 * 1024;
    const struct Case {
        const char* id;
        std::size_t size;
        HttpReply::Framing framing;
        int value;  // the bar's position at the end
        const char* caption;
    } cases[] = {
        {"lastpiece", 200 * 1024, HttpReply::Framing::kLength, 50, "50%"},
        {"midway", 1024 * 1024, HttpReply::Framing::kLength, 9, "9%"},
        {"nolength", 200 * 1024, HttpReply::Framing::kClose, 0, "100 Kb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HttpReply reply = HttpReply::Text(test::Pattern(c.size), "video/x-flv");
        reply.framing = c.framing;
        server.Route("/media/youtube/" + std::string(c.id) + ".flv", reply);
        const int row = view->EntryCount();
        {
            const FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.Set());
            ASSERT_EQ(Add(c.id), 1);
            ASSERT_TRUE(TickUntil([&] { return view->Entry(row)->status.load() == kFailed; }));
        }
        view->list()->ApplyPendingProgress();
        EXPECT_EQ(Status(row), "Internet Error: " + QString::fromStdString(std::strerror(EFBIG)));
        const std::filesystem::path file(view->Entry(row)->localPath);
        EXPECT_EQ(std::filesystem::file_size(file), kLimit);
        const CTxtProgressCtrl* bar = view->list()->RowData(row)->progress;
        EXPECT_EQ(bar->value(), c.value);
        EXPECT_EQ(bar->Caption().toStdString(), c.caption);
    }
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item"), 0);
}

TEST_F(QueueTest, AVideoWithoutPlayerAddressAsksTheScriptFirst) {
    ASSERT_EQ(Add("p1", false), 1);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 1; }));
    EXPECT_EQ(view->Entry(0)->playerUrl.substr(0, server.Url16("/player/").size()),
              server.Url16("/player/"));
}

TEST_F(QueueTest, CancelKeepsThePartialFileAndClosingMidDownloadStopsTheWorkers) {
    host->OpenGate(false);
    ASSERT_EQ(Add("c1"), 1);
    ASSERT_EQ(Add("c2"), 1);
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kDownloading) == 2; }));
    view->list()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(view->cancelAction()->isEnabled());
    view->cancelAction()->trigger();
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kCancelled; }));
    EXPECT_EQ(Status(0), "Cancelled by user.");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(view->Entry(0)->localPath)));

    // The second one is still held back: the program's end stops and waits for it, and no
    // tick starts anything after that.
    EXPECT_TRUE(view->IsDownloadActive());
    ASSERT_EQ(Add("c3"), 1);
    view->StopWorkers();
    EXPECT_EQ(host->running, 0);
    EXPECT_FALSE(TickUntil([&] { return view->Entry(2)->status.load() != kAnalysing; }, 100));
    EXPECT_EQ(host->running, 0);
    EXPECT_FALSE(view->TimerActive());
    EXPECT_EQ(view->Entry(2)->worker, nullptr);
    view.reset();
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item"), 0);
}

// The tests of this fixture listen on the RTMP client's fixed port and hold its ctest lock.
class QueueRtmp : public QueueTest {};

// Videos of the fixture's RTMP listing from a server that sends no more than its window
// before the client acknowledges it, and only whole messages, queued one after the other: each
// is downloaded whole.
TEST_F(QueueRtmp, VideosFromAServerThatMetersItsStreamDownloadWhole) {
    host->realTransfer = true;
    constexpr int kVideos = 3;
    constexpr std::uint32_t kWindow = 65536;
    const test::rtmp::MediaStream media = test::rtmp::InterleavedMedia(4 * kWindow, 20'000);
    std::mutex recordsMu;
    std::vector<test::rtmp::MeteredRecord> records;
    test::rtmp::MeteredServer metering;
    metering.window = kWindow;
    metering.wholeMessages = true;
    test::rtmp::FakeRtmpServer rtmp(
        [&](test::rtmp::FakeConnection& connection) {
            test::rtmp::MeteredRecord record;
            test::rtmp::MeteredPlay(connection, metering, media, &record);
            std::lock_guard lock(recordsMu);
            records.push_back(std::move(record));
        },
        RtmpClient::kPort, kVideos);
    for (int i = 1; i <= kVideos; ++i)
        ASSERT_EQ(Add("rtmp-" + std::to_string(i)), 1);
    ASSERT_TRUE(
        TickUntil([&] { return CountStatus(kRecorded) + CountStatus(kFailed) == kVideos; }, 6000));
    rtmp.Finish();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kVideos));
    for (int row = 0; row < kVideos; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view->Entry(row)->mediaUrl, u"rtmp://127.0.0.1/DidovaZirod|clip");
        EXPECT_EQ(Status(row), "Completed.");
        const std::filesystem::path file(view->Entry(row)->localPath);
        EXPECT_EQ(test::rtmp::CompareTags(test::rtmp::ReadFlv(file), media.tags), "");
        EXPECT_EQ(records[row].problem, "");
        EXPECT_EQ(test::rtmp::AcknowledgementProblem(records[row], kWindow, 0), "");
        EXPECT_GE(records[row].acknowledgements.size(), 4u);
    }
}

// What the server says decides how a download ends: a video whose metadata title reads like
// the end of the stream is downloaded whole, up to the server's stop; a connection the server
// refuses fails at once with the server's words in the status column.
TEST_F(QueueRtmp, TheServersStatusesDecideHowADownloadEnds) {
    host->realTransfer = true;
    test::rtmp::MediaStream media;
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (i == 3) {
            test::rtmp::AddMessage(
                media, 5, 18, 120,
                test::rtmp::AmfString("onMetaData") + "\x08" + test::rtmp::Be32(1) +
                    test::rtmp::AmfProperty("title",
                                            test::rtmp::AmfString("NetStream.Play.Complete")) +
                    test::rtmp::AmfObjectEnd(),
                4096);
        }
        test::rtmp::AddMessage(media, 6, 9, 40 * i, test::rtmp::Pattern(9000 + i, 'v'), 4096);
    }
    std::atomic<int> served{0};
    test::rtmp::FakeRtmpServer rtmp(
        [&](test::rtmp::FakeConnection& connection) {
            test::rtmp::MeteredConnection server(connection, 0x7FFFFFFF);
            test::rtmp::ClientMessage command;
            if (!connection.Handshake() || !server.Next(20, &command))
                return;
            if (served++ == 1) {
                server.Write(test::rtmp::Message(
                    3, 20, 0, 0,
                    test::rtmp::AmfString("_error") + test::rtmp::AmfNumber(1) + '\x05' +
                        test::rtmp::AmfInfo("error", "NetConnection.Connect.Rejected",
                                            "No such application.")));
            } else if (server.Write(test::rtmp::SetChunkSize(4096) +
                                    test::rtmp::ConnectSuccess()) &&
                       server.Next(20, &command) &&
                       server.Write(test::rtmp::CreateStreamResult()) &&
                       server.Next(20, &command)) {
                server.Write(test::rtmp::Message(
                                 5, 20, 0, 1,
                                 test::rtmp::OnStatusBody("status", "NetStream.Play.Start", "")) +
                             media.bytes +
                             test::rtmp::Message(
                                 5, 20, 0, 1,
                                 test::rtmp::OnStatusBody("status", "NetStream.Play.Stop", "")));
            }
            // The connection stays open: the client alone ends it.
            server.ReadUntilClosed();
        },
        RtmpClient::kPort, 2);
    ASSERT_EQ(Add("rtmp-1"), 1);
    ASSERT_TRUE(
        TickUntil([&] { return CountStatus(kRecorded) + CountStatus(kFailed) == 1; }, 6000));
    ASSERT_EQ(Add("rtmp-2"), 1);
    ASSERT_TRUE(
        TickUntil([&] { return CountStatus(kRecorded) + CountStatus(kFailed) == 2; }, 6000));
    rtmp.Finish();
    EXPECT_EQ(Status(0), "Completed.");
    EXPECT_EQ(
        test::rtmp::CompareTags(
            test::rtmp::ReadFlv(std::filesystem::path(view->Entry(0)->localPath)), media.tags),
        "");
    EXPECT_EQ(view->Entry(1)->status.load(), kFailed);
    EXPECT_EQ(Status(1),
              "Internet Error: The server reported an error: "
              "NetConnection.Connect.Rejected (No such application.)");
}

// The same video queued from a listing and from a search: two page addresses, one player
// address. The second one's analysis must neither take over nor restart the first one's
// running transfer; both are transferred for real, once each.
TEST_F(QueueTest, TwoEntriesSharingAPlayerAddressEachDownloadOnce) {
    host->realTransfer = true;
    const std::string media(200 * 1024, 'm');
    ServeHeldMedia(media);
    const std::u16string player = PlayerUrl("shared");
    auto add = [&](const std::u16string& title, const std::string& page) {
        return view->AddToQueue(title, server.Url16(page), player, u"YouTube", {}, {}, {},
                                server.Url16("/thumb/shared.jpg"), script.data(),
                                static_cast<std::int32_t>(script.size()));
    };
    ASSERT_EQ(add(u"Shared from a listing", "/watch/youtube/shared"), 1);
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kDownloading; }));
    // The worker may wait for the UI thread on its way to the request: pump while waiting.
    ASSERT_TRUE(TickUntil([&] { return MediaRequests() == 1; }));

    ASSERT_EQ(add(u"Shared from a search", "/watch/youtube/shared?from=search"), 1);
    XDOWNLOADINGPARA& first = *view->Entry(0);
    XDOWNLOADINGPARA& second = *view->Entry(1);
    ASSERT_TRUE(TickUntil(
        [&] { return first.status.load() != kDownloading || second.status.load() != kAnalysing; }));
    ASSERT_EQ(first.status.load(), kDownloading);
    ASSERT_EQ(second.status.load(), kWaiting);
    EXPECT_EQ(second.mediaUrl, first.mediaUrl);

    OpenMedia();
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == 2; }));
    EXPECT_EQ(MediaRequests(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Status(row), "Completed.");
        const std::filesystem::path file(view->Entry(row)->localPath);
        EXPECT_EQ(std::filesystem::file_size(file), media.size());
    }
    EXPECT_NE(first.localPath, second.localPath);
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item where download is not null"),
              2);
}

// Videos of one site with one title: each download gets a file of its own, numbered when its
// name is taken on disk or by another entry, whether they run one after the other or at once.
TEST_F(QueueTest, DownloadsWithOneTitleNeverShareAFile) {
    host->realTransfer = true;
    std::map<std::string, std::string> bodies;
    bool holdMedia = false;  // each answer waits until both transfers asked for theirs
    server.Route("/media/*", [&](const test::HttpRequest& request) {
        std::unique_lock lock(mediaMu);
        ++mediaRequests;
        mediaChanged.notify_all();
        mediaChanged.wait(lock, [&] { return !holdMedia || mediaOpen; });
        return HttpReply::Text(bodies.at(request.path), "video/x-flv");
    });
    struct Case {
        const char* name;
        std::u16string title;
        bool atOnce;
        int taken;  // files of the plain name and its first numbers already on disk
        std::vector<std::u16string> expected;
    } cases[] = {
        {"one after the other",
         u"Trailer",
         false,
         0,
         {u"YouTube-Trailer.flv", u"YouTube-Trailer (2).flv"}},
        {"at once",
         u"Funny cat",
         true,
         0,
         {u"YouTube-Funny cat.flv", u"YouTube-Funny cat (2).flv"}},
        {"names taken on disk",
         u"Teaser",
         true,
         2,
         {u"YouTube-Teaser (3).flv", u"YouTube-Teaser (4).flv"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> foreign;
        for (int copy = 1; copy <= c.taken; ++copy) {
            foreign.push_back(dir / "videos" / DownloadFileName(u"YouTube", c.title, copy));
            std::ofstream(foreign.back()) << "another program's file";
        }
        {
            std::lock_guard lock(mediaMu);
            holdMedia = c.atOnce;
            mediaOpen = false;
            mediaRequests = 0;
        }
        std::vector<int> rows;
        std::vector<std::string> sources;
        for (int k = 0; k < 2; ++k) {
            const std::string id = "same" + std::to_string(n++);
            // Two videos of nearly one size: a mix of them is neither.
            sources.push_back(std::string(1, static_cast<char>('a' + k)) +
                              test::Pattern(200000 + 3000 * static_cast<std::size_t>(k)));
            {
                std::lock_guard lock(mediaMu);
                bodies["/media/youtube/" + id + ".flv"] = sources.back();
            }
            rows.push_back(view->EntryCount());
            ASSERT_EQ(view->AddToQueue(c.title, server.Url16("/watch/youtube/" + id), PlayerUrl(id),
                                       u"YouTube", {}, {}, {}, {}, script.data(),
                                       static_cast<std::int32_t>(script.size())),
                      1);
            if (!c.atOnce) {
                ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == n; }, 2000));
            }
        }
        if (c.atOnce) {
            ASSERT_TRUE(TickUntil([&] { return MediaRequests() == 2; }, 2000));
            OpenMedia();
            ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == n; }, 2000));
        }
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const int row = rows[static_cast<std::size_t>(k)];
            EXPECT_EQ(Status(row), "Completed.");
            const std::filesystem::path file(view->Entry(row)->localPath);
            EXPECT_EQ(file, dir / "videos" / c.expected[static_cast<std::size_t>(k)]);
            EXPECT_EQ(view->list()->CellText(row, CFormDownloading::kColumnLocalFile),
                      QString::fromStdU16String(file.u16string()));
            EXPECT_TRUE(test::FileBytes(file) == sources[static_cast<std::size_t>(k)]);
            CppSQDove3Statement rowsAt =
                host->catalog.compileStatement("select count(*) from t_item where path=?");
            rowsAt.bind(1, file.u16string());
            EXPECT_EQ(rowsAt.execQuery().getIntField(0), 1);
        }
        for (const auto& file : foreign)
            EXPECT_EQ(test::FileBytes(file), "another program's file");
        // Deleting one download with its file leaves the other whole.
        std::filesystem::remove(std::filesystem::path(view->Entry(rows[0])->localPath));
        EXPECT_TRUE(test::FileBytes(std::filesystem::path(view->Entry(rows[1])->localPath)) ==
                    sources[1]);
    }
}

// A cancelled download keeps its name while another of its title takes the next one, whether
// its file stayed (cancelled during its transfer) or went (cancelled while its thumbnail was
// awaited); Retry writes its own file again and leaves the other's alone.
TEST_F(QueueTest, RetryAfterCancelRewritesItsOwnFileOnly) {
    host->realTransfer = true;
    const struct Case {
        const char* name;
        const char* title;
        bool duringThumbnail;
    } cases[] = {{"during its transfer", "Retry me", false},
                 {"during its thumbnail wait", "Retry thumb", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string firstId = std::string(c.duringThumbnail ? "thumb" : "media") + "1";
        const std::string secondId = std::string(c.duringThumbnail ? "thumb" : "media") + "2";
        const std::string first = "1" + test::Pattern(150000);
        const std::string second = "2" + test::Pattern(160000);
        bool holdFirst = !c.duringThumbnail;  // the first attempt waits here until cancelled
        server.Route("/media/*", [&, firstId](const test::HttpRequest& request) {
            std::unique_lock lock(mediaMu);
            ++mediaRequests;
            mediaChanged.notify_all();
            const bool isFirst = request.path == "/media/youtube/" + firstId + ".flv";
            mediaChanged.wait(lock, [&] { return !isFirst || !holdFirst; });
            return HttpReply::Text(isFirst ? first : second, "video/x-flv");
        });
        const std::string firstThumb = "/thumb/" + firstId + ".jpg";
        if (c.duringThumbnail)
            server.Route(firstThumb, test::NeverAnswers());
        const auto add = [&](const std::string& id) {
            const std::u16string title(c.title, c.title + std::strlen(c.title));
            return view->AddToQueue(title, server.Url16("/watch/youtube/" + id), PlayerUrl(id),
                                    u"YouTube", {}, {}, {}, server.Url16("/thumb/" + id + ".jpg"),
                                    script.data(), static_cast<std::int32_t>(script.size()));
        };
        const std::filesystem::path plain =
            dir / "videos" / ("YouTube-" + std::string(c.title) + ".flv");
        const std::filesystem::path numbered =
            dir / "videos" / ("YouTube-" + std::string(c.title) + " (2).flv");
        const int firstRow = view->EntryCount();
        const int recorded = CountStatus(kRecorded);
        ASSERT_EQ(add(firstId), 1);
        const auto thumbAsked = [&] {
            for (const auto& request : server.Requests())
                if (request.path == firstThumb)
                    return true;
            return false;
        };
        if (c.duringThumbnail)
            ASSERT_TRUE(TickUntil(thumbAsked, 2000));
        else
            ASSERT_TRUE(TickUntil([&] { return MediaRequests() >= 1; }, 2000));
        view->list()->clearSelection();
        view->list()->topLevelItem(firstRow)->setSelected(true);
        view->cancelAction()->trigger();
        ASSERT_TRUE(
            TickUntil([&] { return view->Entry(firstRow)->status.load() == kCancelled; }, 2000));
        EXPECT_EQ(std::filesystem::exists(plain), !c.duringThumbnail)
            << "a complete file goes, a partial one stays";
        {
            std::lock_guard lock(mediaMu);
            holdFirst = false;
            mediaRequests = 0;
        }
        mediaChanged.notify_all();

        const int secondRow = view->EntryCount();
        ASSERT_EQ(add(secondId), 1);
        ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == recorded + 1; }, 2000));
        EXPECT_EQ(std::filesystem::path(view->Entry(secondRow)->localPath), numbered);

        if (c.duringThumbnail)  // the thumbnail answers this time
            server.Route(firstThumb, HttpReply::Text(thumbJpeg, "image/jpeg"));
        view->list()->clearSelection();
        view->list()->topLevelItem(firstRow)->setSelected(true);
        view->retryAction()->trigger();
        ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) == recorded + 2; }, 2000));
        EXPECT_EQ(std::filesystem::path(view->Entry(firstRow)->localPath), plain);
        EXPECT_TRUE(test::FileBytes(plain) == first);
        EXPECT_TRUE(test::FileBytes(numbered) == second);
        std::size_t files = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir / "videos"))
            files += f.path().filename().string().starts_with("YouTube-" + std::string(c.title));
        EXPECT_EQ(files, 2u) << "a file of its own for each download, and nothing else";
    }
}

// With the plain name and every number taken, the download fails and writes nothing.
TEST_F(QueueTest, ADownloadWhoseNamesAreAllTakenFailsAndWritesNothing) {
    for (int copy = 1; copy <= 9999; ++copy)
        std::ofstream(dir / "videos" / DownloadFileName(u"YouTube", u"Clip full", copy)) << "kept";
    ASSERT_EQ(Add("full"), 1);
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    EXPECT_EQ(Status(0), "Internet Error: " + QString::fromStdString(std::strerror(EEXIST)));
    EXPECT_EQ(host->maxRunning, 0) << "no transfer started";
    EXPECT_EQ(test::FileBytes(dir / "videos" / "YouTube-Clip full.flv"), "kept");
    EXPECT_EQ(test::FileBytes(dir / "videos" / "YouTube-Clip full (9999).flv"), "kept");
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item"), 0);
}

// The thumbnail asked for after a transfer stalls: Cancel, and closing the view, end the wait
// long before the client's own 60 s limit, and end as they do after any complete transfer.
TEST_F(QueueTest, CancelAndCloseEndAThumbnailFetchThatStalls) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kPromptly = std::chrono::seconds(10);
    const struct Stall {
        const char* name;
        HttpReply (*reply)();
    } stalls[] = {{"headers-then-nothing", &test::HeadersThenNothing},
                  {"never-answers", &test::NeverAnswers}};
    host->realTransfer = true;
    server.Route("/media/*", HttpReply::Text(test::Pattern(4096), "video/x-flv"));
    int n = 0;
    for (const Stall& stall : stalls) {
        for (const bool close : {false, true}) {
            SCOPED_TRACE(std::string(stall.name) + (close ? " close" : " cancel"));
            server.Route("/thumb/*", stall.reply());
            const std::string id = "stall" + std::to_string(n++);
            const auto asked = [&] {
                for (const auto& request : server.Requests())
                    if (request.path == "/thumb/" + id + ".jpg")
                        return true;
                return false;
            };
            ASSERT_EQ(Add(id), 1);
            const int row = view->EntryCount() - 1;
            ASSERT_TRUE(TickUntil(asked, 2000));
            ASSERT_EQ(view->Entry(row)->status.load(), kDownloading);
            const auto start = Clock::now();
            if (close) {
                view->StopWorkers();
                view.reset();
            } else {
                view->list()->clearSelection();
                view->list()->topLevelItem(row)->setSelected(true);
                view->cancelAction()->trigger();
                const bool ended = TickUntil(
                    [&] {
                        return view->Entry(row)->status.load() == kCancelled ||
                               Clock::now() - start > kPromptly;
                    },
                    100000);
                ASSERT_TRUE(ended);
                EXPECT_EQ(view->Entry(row)->status.load(), kCancelled);
                EXPECT_EQ(Status(row), "Cancelled by user.");
            }
            EXPECT_LT(Clock::now() - start, kPromptly);
            // Cancelled after its transfer, the complete file goes, as it does on closing.
            EXPECT_FALSE(std::filesystem::exists(dir / "videos" / ("YouTube-Clip " + id + ".flv")));
            if (close) {
                view = std::make_unique<CFormDownloading>(*host);
                view->OnInitialUpdate();
                view->StopTimer();
            }
        }
    }
}

// A numbered name keeps its number inside the 255 bytes, cut between whole characters.
TEST(DownloadFileName, ANumberedNameKeepsItsNumberInside255Bytes) {
    struct Case {
        const char* name;
        std::u16string title;
        int copy;
        std::u16string expected;
    } cases[] = {
        {"short", u"Trailer", 2, u"YouTube-Trailer (2).flv"},
        {"plain", u"Trailer", 1, u"YouTube-Trailer.flv"},
        // " (2)" takes 4 of the 243 bytes: 79 characters of 3 bytes.
        {"CJK", Repeat(u"漢", 120), 2, u"YouTube-" + Repeat(u"漢", 79) + u" (2).flv"},
        // " (1234)" takes 7: 236 bytes hold 47 letters with their marks.
        {"combining marks", Repeat(u"á̂", 80), 1234,
         u"YouTube-" + Repeat(u"á̂", 47) + u" (1234).flv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name = DownloadFileName(u"YouTube", c.title, c.copy);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(U8(name).size(), 255u);
    }
}

// Long titles outside ASCII are transferred under a name the file system can create.
TEST_F(QueueTest, LongTitlesOutsideAsciiDownloadUnderNamesTheFileSystemHolds) {
    host->realTransfer = true;
    const std::string media = test::Pattern(4096);
    server.Route("/media/*", HttpReply::Text(media, "video/x-flv"));
    const std::u16string titles[] = {
        Repeat(u"\u6F22", 120),
        Repeat(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 30),
        Repeat(u"a\u0301\u0302", 80),
    };
    for (int i = 0; i < 3; ++i) {
        const std::string id = "long" + std::to_string(i);
        ASSERT_EQ(view->AddToQueue(titles[i], server.Url16("/watch/youtube/" + id), PlayerUrl(id),
                                   u"YouTube", {}, {}, {}, {}, script.data(),
                                   static_cast<std::int32_t>(script.size())),
                  1);
    }
    ASSERT_TRUE(TickUntil([&] { return CountStatus(kRecorded) + CountStatus(kFailed) == 3; }));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Status(row), "Completed.");
        const std::filesystem::path file(view->Entry(row)->localPath);
        EXPECT_LE(file.filename().string().size(), 255u);
        EXPECT_EQ(file.extension(), ".flv");
        EXPECT_EQ(test::FileBytes(file), media);
        // The name is the start of the title, in whole characters.
        const std::u16string stem = file.stem().u16string();
        ASSERT_TRUE(stem.starts_with(u"YouTube-"));
        EXPECT_TRUE(titles[row].starts_with(stem.substr(8)));
    }
}

// Running out of memory while copying the site script: "Out of memory.", no entry is left
// behind and no request starts; the timer runs again.
TEST_F(QueueTest, OutOfMemoryWhileCopyingTheScriptLeavesNothingBehind) {
    struct Case {
        const char* name;
        bool withPlayer;
        int failingCopy;  // 1: the entry's copy, 2: the copy for the player address request
    } cases[] = {
        {"the entry's copy", true, 1},
        {"the entry's copy, player address to ask for", false, 1},
        {"the request's copy", false, 2},
    };
    int copies = 0;
    int failAt = 0;
    view->SetScriptCopyHookForTests([&] {
        if (++copies == failAt)
            throw std::bad_alloc();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copies = 0;
        failAt = c.failingCopy;
        host->messages.clear();
        view->StopTimer();
        EXPECT_EQ(Add("oom", c.withPlayer), 0);
        ASSERT_EQ(host->messages.size(), 1u);
        EXPECT_EQ(host->messages[0], u"Out of memory.");
        EXPECT_EQ(view->EntryCount(), 0);
        EXPECT_EQ(view->list()->RowCount(), 0);
        EXPECT_TRUE(view->TimerActive());
    }
    view->StopTimer();

    // Retry of a video whose player address request failed: nothing starts, and a later
    // Retry with memory to spare does.
    failAt = 0;
    ASSERT_EQ(Add("fail", false), 1);
    ASSERT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
    const QString failedText = Status(0);
    view->list()->topLevelItem(0)->setSelected(true);
    copies = 0;
    failAt = 1;
    host->messages.clear();
    view->retryAction()->trigger();
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0], u"Out of memory.");
    EXPECT_EQ(view->Entry(0)->status.load(), kFailed);
    EXPECT_EQ(Status(0), failedText);
    copies = 0;
    failAt = 0;
    view->retryAction()->trigger();
    EXPECT_EQ(view->Entry(0)->status.load(), kAnalysing);
    EXPECT_EQ(Status(0), "Analyzing...");
    EXPECT_EQ(copies, 1);
    // The request runs against this host: its answer comes before the host goes.
    EXPECT_TRUE(TickUntil([&] { return view->Entry(0)->status.load() == kFailed; }));
}

TEST_F(QueueTest, AFolderThatCannotBeMadeIsReportedAtStart) {
    std::ofstream(dir / "file") << "not a folder";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (dir / "file" / "home").c_str(), 1);
    CFormDownloading second(*host);
    second.OnInitialUpdate();
    second.StopTimer();
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_FALSE(host->messages.empty());
    EXPECT_EQ(host->messages.back(),
              u"Can not create download folder.\nPlease select main menu->Options->Downloading to "
              u"change download folder.");
    // The saved folder still holds.
    EXPECT_EQ(second.DownloadFolder(), (dir / "videos").u16string() + u"/");
}

TEST_F(QueueTest, SettersWriteTheirSettingsOnlyOnChange) {
    view->SetMaxConnections(7);
    EXPECT_EQ(Settings::Instance().GetInt(u"Settings", u"Max Connections", 0), 7);
    view->SetDownloadFolder(u"/tmp/somewhere");
    EXPECT_EQ(view->DownloadFolder(), u"/tmp/somewhere/");
    EXPECT_EQ(Settings::Instance().GetString(u"Settings", u"Download Folder", {}),
              u"/tmp/somewhere/");
    view->SetToolbarLocation(1);
    EXPECT_EQ(Settings::Instance().GetInt(u"Settings", u"Downloading Toolbar Location", 0), 1);
}

// The default download folder: the user's videos folder, else documents, else a folder made in
// the home folder; a folder that cannot be made is reported when the view starts.
TEST(DownloadFolder, DefaultFollowsTheUsersFoldersAndReportsAFailedCreation) {
    test::TempDir home;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* name;
        std::vector<std::string> make;
        std::string homeBelow;  // HOME relative to the temp folder
        std::string expected;   // relative to the temp folder; empty: none could be made
    } cases[] = {
        {"videos", {"a/Videos", "a/Documents"}, "a", "a/Videos/"},
        {"documents", {"b/Documents"}, "b", "b/Documents/"},
        {"made", {"c"}, "c", "c/My Kesto/"},
        {"unmakeable", {}, "file/home", ""},
    };
    std::ofstream(home / "file") << "not a folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& d : c.make)
            std::filesystem::create_directories(home / d);
        setenv("HOME", (home / c.homeBelow).c_str(), 1);
        bool made = false;
        const std::u16string folder = DefaultDownloadFolder(made);
        EXPECT_EQ(made, !c.expected.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(folder, (home / c.expected).u16string());
            EXPECT_TRUE(std::filesystem::is_directory(home / c.expected));
        }
    }
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(DownloadFileName, IsCutAndCleaned) {
    struct Case {
        std::u16string site, title, expected;
    } cases[] = {
        {u"YouTube", u"A clip", u"YouTube-A clip.flv"},
        {u"Site", u"a/b\\c:d*e?f\"g<h>i|j", u"Site-a_b_c_d_e_f_g_h_i_j.flv"},
        {u".hidden", u"x", u"_hidden-x.flv"},
        {std::u16string(70, u's'), std::u16string(200, u't'),
         std::u16string(64, u's') + u"-" + std::u16string(180, u't') + u".flv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileName(c.site, c.title), c.expected);
}

// A Linux name holds 255 bytes: the title is cut to fit in UTF-8, between whole characters
// (a letter keeps its combining marks, an emoji sequence stays whole), and ".flv" stays.
TEST(DownloadFileName, FitsIn255BytesCutBetweenWholeCharacters) {
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 18 bytes
    struct Case {
        const char* name;
        std::u16string site, title, expected;
    } cases[] = {
        // "YouTube-" and ".flv" leave 243 bytes: 81 characters of 3 bytes.
        {"CJK", u"YouTube", Repeat(u"\u6F22", 120), u"YouTube-" + Repeat(u"\u6F22", 81) + u".flv"},
        {"emoji", u"YouTube", Repeat(u"\U0001F600", 100),
         u"YouTube-" + Repeat(u"\U0001F600", 60) + u".flv"},
        {"emoji sequences", u"YouTube", Repeat(family, 30),
         u"YouTube-" + Repeat(family, 13) + u".flv"},
        // 5 bytes each: 48 fit in 240; a cut at 243 would part a letter from its marks.
        {"combining marks", u"YouTube", Repeat(u"a\u0301\u0302", 80),
         u"YouTube-" + Repeat(u"a\u0301\u0302", 48) + u".flv"},
        // 64 CJK characters of site name leave 58 bytes for the title.
        {"CJK site", Repeat(u"\u7AD9", 70), Repeat(u"\u6F22", 30),
         Repeat(u"\u7AD9", 64) + u"-" + Repeat(u"\u6F22", 19) + u".flv"},
        // The 64-unit cut of the site does not part a surrogate pair.
        {"emoji site", u"x" + Repeat(u"\U0001F600", 40), u"x",
         u"x" + Repeat(u"\U0001F600", 31) + u"-x.flv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name = DownloadFileName(c.site, c.title);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(U8(name).size(), 255u);
    }
}

}  // namespace
}  // namespace vidlark::download
