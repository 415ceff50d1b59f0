// The download queue with the fixture site: duplicates, analysis through the hidden movie,
// the connection limit, recording, failures, retry, cancel and closing mid-download.
#include <gtest/gtest.h>

#include <QApplication>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include "browse/explorer_fixtures.h"
#include "browse/image_fixtures.h"
#include "browse/widget_app.h"
#include "download/click_movie.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"
#include "support/http_server.h"
#include "support/test_bytes.h"
#include "support/temp_dir.h"

namespace vidlark::download {
namespace {

using test::HttpReply;
using test::HttpServer;

constexpr std::uint32_t kYouTube = 1;

// Writes the media file in small blocks with progress; a gate holds every transfer back until
// the test opens it, and an address containing "broken" fails.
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
    int TransferFile(const std::u16string&, const std::u16string&, std::u16string& errorText,
                     const std::u16string& mediaUrl, const std::u16string& localPath,
                     IProgressSink* sink, const std::atomic<int>* stop,
                     const std::atomic<int>* cancel) override {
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
                    return gateOpen || stop->load() || cancel->load();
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
        server.Route("/thumb/*",
                     HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
        script = test::SiteScript(test::FixtureCatalogPath(), kYouTube);
        Settings::Instance().WriteString(u"Settings", u"Download Folder",
                                         (dir / "videos").u16string());
        std::filesystem::create_directory(dir / "videos");
        Settings::Instance().WriteInt(u"Settings", u"Max Connections", 2);
        host = std::make_unique<QueueHost>(dir);
        view = std::make_unique<CFormDownloading>(*host);
        view->OnInitialUpdate();
        view->StopTimer();  // the test drives the clock
    }
    void TearDown() override {
        if (host)  // SetUp may have stopped before making it
            host->OpenGate(true);
        view.reset();
        host.reset();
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

    test::TempDir dir;
    HttpServer server;
    std::vector<std::uint8_t> script;
    std::unique_ptr<QueueHost> host;
    std::unique_ptr<CFormDownloading> view;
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

    // The second one is still held back: closing the view stops and waits for it.
    EXPECT_TRUE(view->IsDownloadActive());
    view.reset();
    EXPECT_EQ(host->running, 0);
    EXPECT_EQ(host->catalog.execScalar("select count(*) from t_item"), 0);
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

}  // namespace
}  // namespace vidlark::download
