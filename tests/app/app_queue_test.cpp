// The program's own download queue: five videos of the fixture site picked in the Videos view,
// analysed through their player movies, downloaded two at a time, recorded with thumbnails.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/PlayerShell.h"
#include "app/app_fixture.h"
#include "app/app_listing.h"
#include "app/catalogs/catalog_files.h"
#include "browse/child/ChildView.h"
#include "browse/list/PLListCtrl.h"
#include "browse/player/ViewPlayer.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/image_fixtures.h"
#include "browse/videos/ThumbView.h"
#include "common/message_box.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "platform/msg/WindowMessage.h"
#include "support/http_server.h"
#include "support/test_bytes.h"

namespace vidlark::test {
namespace {

using download::CFormDownloading;

// Fixture for the queue tests: SetUp points the program at this test's HTTP server and writes the
// download settings before any test starts the app, and StartAndQueueFive sets the queue pointer
// that CountStatus and the tests then read.
class AppQueueTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The third argument 1 makes setenv replace any value already in the environment, so each
        // test's own server address is the one in force.
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
        // A single 160x120 red-and-blue JPEG is served for every thumbnail path; the first test
        // later counts five recorded thumbnails made from it.
        const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
        server.Route("/thumb/*",
                     HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
        ShipFixtureCatalog();
        // The folder must exist before the program starts; the tests check that every finished
        // file lands directly in it.
        std::filesystem::create_directories(videos);
        settings->WriteString(catalogs::kSettingsSection, u"Download Folder", videos.u16string());
        // Two connections is the cap the first test expects the queue to reach and never pass.
        settings->WriteInt(catalogs::kSettingsSection, u"Max Connections", 2);
        settings->WriteInt(catalogs::kSettingsSection, u"Queue Notice", 1);  // no notice box
    }

    // The test's clock: the program ticks every 500 ms and gives a video's analysis 90 ticks;
    // five times as fast still leaves the analysis 9 s on a loaded machine.
    static constexpr std::chrono::milliseconds kTick{100};

    // Starts the program with the real Flash kit, opens Google Video / Most Viewed and presses
    // Download on its first five rows.
    std::unique_ptr<CKestoClientApp> StartAndQueueFive() {
        AppEnvironment env = Env();
        env.flash = FlashApi{};  // the real kit: the hidden window loads the player movies
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function and this
        // one returns the app.
        EXPECT_TRUE(app->InitInstance());
        // Set before anything else here, since CountStatus and every later queue check go through
        // this pointer.
        queue = app->mainFrame()->downloading();
        CThumbView* view = OpenMostViewed(*app);
        // The streamed count of message boxes explains a failure where a box stopped the listing
        // from loading.
        EXPECT_EQ(view->list().GetItemCount(), 24) << "boxes: " << boxes.texts().size();
        for (int row = 0; row < 5; ++row)
            view->list().SetSelected(row, true);
        // Stopped before Download is triggered, so no tick of the program's own timer runs between
        // queuing and the test's first OnTimer call.
        queue->StopTimer();  // the test drives the clock
        view->command(videos::ID_DOWNLOAD)->trigger();
        return app;
    }
    // Counts the entries whose status equals the given one; status is read with load() because the
    // download workers change it while the test's loop reads it.
    int CountStatus(int status) const {
        int n = 0;
        // Each comparison adds 1 when true and 0 otherwise.
        for (int row = 0; row < queue->EntryCount(); ++row)
            n += queue->Entry(row)->status.load() == status;
        return n;
    }

    HttpServer server;
    std::filesystem::path videos = dir / "videos";
    // Null until a test starts the program.
    CFormDownloading* queue = nullptr;
};

TEST_F(AppQueueTest, FiveVideosPickedInTheVideosViewAreDownloadedTwoAtATime) {
    // Each body is 300000 bytes; in ten 30000-byte pieces 50 ms apart, a transfer outlasts several
    // 100 ms ticks, so the queue has time to start more than two at once if its cap fails.
    const std::string media(300000, 'm');
    server.Route(
        "/media/*",
        HttpReply::Text(media, "video/x-flv").Pieces(30000, std::chrono::milliseconds(50)));
    auto app = StartAndQueueFive();
    ASSERT_NE(queue, nullptr);
    QTabWidget* tabs = app->mainFrame()->browsing()->childView()->tabs();
    const int queueTab = tabs->indexOf(queue);
    // The queue's tab exists and is not the first tab.
    ASSERT_GE(queueTab, 1);
    EXPECT_EQ(tabs->tabText(queueTab), QStringLiteral("Downloading..."));
    CDownloadedView* downloaded = app->mainFrame()->downloaded()->view();
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(downloaded)), QStringLiteral("Downloaded Videos"));
    EXPECT_EQ(downloaded->list().GetItemCount(), 0);
    ASSERT_EQ(queue->EntryCount(), 5);
    EXPECT_EQ(queue->list()->CellText(0, 0), QStringLiteral("Google Video most_viewed #0"));
    // Right after queuing, even the last row is still being analysed.
    EXPECT_EQ(queue->list()->CellText(4, 1), QStringLiteral("Analyzing..."));

    // Every tick: never more than two transfers; remember what each row showed.
    std::vector<std::set<QString>> shown(5);
    int mostDownloading = 0;
    // One pass calls OnTimer once and then sleeps kTick, so each pass stands for one program tick
    // at 100 ms instead of 500.
    const bool finished = PumpFor(
        [&] {
            queue->OnTimer();
            mostDownloading = std::max(mostDownloading, CountStatus(download::kDownloading));
            // Collects every status text each row ever showed, checked after the loop.
            for (int row = 0; row < 5; ++row)
                shown[static_cast<std::size_t>(row)].insert(queue->list()->CellText(row, 1));
            msg::PumpMessages();
            std::this_thread::sleep_for(kTick);
            return CountStatus(download::kRecorded) == 5;
        },
        60);
    ASSERT_TRUE(finished);
    // Exactly two: the cap was reached, not merely kept.
    EXPECT_EQ(mostDownloading, 2);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const auto& texts = shown[static_cast<std::size_t>(row)];
        // Every row went through a waiting or downloading state before it completed.
        EXPECT_TRUE(texts.count("Waiting...") || texts.count("Downloading..."));
        EXPECT_EQ(queue->list()->CellText(row, 1), QStringLiteral("Completed."));
        const std::filesystem::path file(queue->Entry(row)->localPath);
        EXPECT_EQ(file.parent_path(), videos);
        // The whole 300000-byte body was written.
        EXPECT_EQ(std::filesystem::file_size(file), media.size());
    }
    EXPECT_TRUE(shown[4].count("Waiting...")) << "the fifth waited for a connection";
    EXPECT_EQ(app->m_downloadedDb.execScalar("select count(*) from t_item"), 5);
    // Each recorded item has a thumbnail reference, the site name and a download value.
    EXPECT_EQ(app->m_downloadedDb.execScalar("select count(*) from t_item where thumb >= 1 and "
                                             "sname = 'Google Video' and download is not null"),
              5);
    // Thumbnails are counted in their own database file, separate from the item catalog.
    CppSQDove3DB thumbs;
    thumbs.open(app->m_downloadedThumbPath);
    EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail"), 5);
    EXPECT_FALSE(queue->IsDownloadActive());
    EXPECT_TRUE(boxes.texts().empty());

    // Each finished download became a row of "Downloaded Videos", with its thumbnail.
    ASSERT_EQ(downloaded->list().GetItemCount(), 5);
    std::set<std::u16string> titles;
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Row data carries the catalog rowid that ties the view row to t_item.
        const PLItemData* data = downloaded->list().GetItemData(row);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->thumbnail.Bitmap(), nullptr);
        EXPECT_EQ(downloaded->list().GetCellText(row, 4), u"Google Video");
        CppSQDove3Statement path =
            app->m_downloadedDb.compileStatement("select iname from t_item where rowid=?");
        path.bind(1, data->itemRowId);
        // The catalog's iname for this rowid is the title shown in column 1.
        EXPECT_EQ(path.execQuery().getStringField(0), downloaded->list().GetCellText(row, 1));
        titles.insert(downloaded->list().GetCellText(row, 1));
    }
    // Five distinct titles, so no row was recorded twice.
    EXPECT_EQ(titles.size(), 5u);

    // Sorting reloads the same rows from the catalog.
    downloaded->logic().OnHeaderClick(1);
    ASSERT_EQ(downloaded->list().GetItemCount(), 5);
    // The set orders titles ascending, so after the header click the first row holds the smallest
    // title.
    EXPECT_EQ(downloaded->list().GetCellText(0, 1), *titles.begin());
    EXPECT_NE(downloaded->list().GetItemData(0)->thumbnail.Bitmap(), nullptr);
    app->ExitInstance();
}

TEST_F(AppQueueTest, ClosingTheProgramMidDownloadStopsTheWorkersAndRecordsNothing) {
    // Bodies that take far longer than the test: the workers are mid-transfer at the close.
    server.Route("/media/*", HttpReply::Text(std::string(400000, 'm'), "video/x-flv")
                                 .Pieces(1000, std::chrono::milliseconds(50)));
    auto app = StartAndQueueFive();
    // Pumps ticks until both connections are busy, so the close below happens mid-transfer.
    ASSERT_TRUE(PumpFor(
        [&] {
            queue->OnTimer();
            msg::PumpMessages();
            std::this_thread::sleep_for(kTick);
            return CountStatus(download::kDownloading) == 2;
        },
        20));
    EXPECT_TRUE(queue->IsDownloadActive());
    // The catalog path is copied before the app is destroyed, because it is read afterwards.
    const auto downloaded = app->m_downloadedDbPath;
    app->ExitInstance();
    // Destroying the app releases its database before the catalog is opened again here.
    app.reset();
    CppSQDove3DB catalog;
    catalog.open(downloaded);
    // No item was recorded for a transfer that was cut off.
    EXPECT_EQ(catalog.execScalar("select count(*) from t_item"), 0);
    // Stopped transfers are deleted only after a complete file; the partial ones stay.
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(videos))
        files += f.path().extension() == ".flv";
    // Two files: one partial file per transfer that was running when the program closed.
    EXPECT_EQ(files, 2);
}

// Two videos of one title listed by the site, downloaded at once through the windows: two
// files, each its own video, two rows of "Downloaded Videos" that play and delete their own.
TEST_F(AppQueueTest, TwoVideosWithOneTitleDownloadIntoTwoFiles) {
    // Request path to body, used both to serve each request and to check each file afterwards.
    std::map<std::string, std::string> media;
    std::string listing = "2\n";
    for (int k = 1; k <= 2; ++k) {
        const std::string id = "trailer-" + std::to_string(k);
        const std::string file = server.Url("/media/youtube/" + id + ".flv");
        // Bodies differ in first byte and length: for k = 1 the body is '1' plus 203000 pattern
        // bytes, 203001 bytes in all; for k = 2 it is '2' plus 206000 bytes.
        media["/media/youtube/" + id + ".flv"] =
            std::string(1, static_cast<char>('0' + k)) + Pattern(200000 + 3000 * k);
        // Tab-separated row; both rows carry the same title "Trailer", and the player URL names
        // the media file to fetch.
        listing += server.Url("/watch/youtube/" + id) + "\tauthor\tTrailer\tdescribe\t60\t" +
                   server.Url("/thumb/" + id + ".jpg") + "\t2007-01-01\t1000\t4.5\t" +
                   server.Url("/player/youtube.swf?file=" + file) + "\n";
    }
    server.Route("/list/youtube", HttpReply::Text(listing));
    // Each answer waits until both transfers asked: they run at the same time.
    std::mutex mu;
    std::condition_variable asked;
    int requests = 0;
    // Each request increments the count, wakes any waiting request and waits up to 30 s for the
    // other; if the second never comes, the first is answered after the timeout.
    server.Route("/media/*", [&](const HttpRequest& request) {
        std::unique_lock lock(mu);
        ++requests;
        asked.notify_all();
        asked.wait_for(lock, std::chrono::seconds(30), [&] { return requests >= 2; });
        // at() throws for a path not in the map rather than serving an empty body.
        return HttpReply::Text(media.at(request.path), "video/x-flv");
    });

    AppEnvironment env = Env();
    env.flash = FlashApi{};
    auto app = std::make_unique<CKestoClientApp>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
    queue = app->mainFrame()->downloading();
    BrowsingShell* shell = app->mainFrame()->browsing();
    // The explorer pane appears only after startup has pumped for a while.
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }, 20));
    CExplorerPane* pane = shell->explorerPane();
    auto* remote = pane->FindTreeItem(pane->tree()->topLevelItem(0), 6, 0);  // YouTube / Remote
    ASSERT_NE(remote, nullptr);
    pane->tree()->setCurrentItem(remote);
    emit pane->tree()->itemDoubleClicked(remote, 0);
    CThumbView* view = shell->thumbView();
    // The listing is fetched asynchronously, so its two rows are waited for.
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 2; }, 20));
    for (int row = 0; row < 2; ++row)
        view->list().SetSelected(row, true);
    queue->StopTimer();  // the test drives the clock
    view->command(videos::ID_DOWNLOAD)->trigger();
    ASSERT_EQ(queue->EntryCount(), 2);
    ASSERT_TRUE(PumpFor(
        [&] {
            queue->OnTimer();
            msg::PumpMessages();
            std::this_thread::sleep_for(kTick);
            // Waits for both entries to finish either way; the checks below then demand that both
            // completed.
            return CountStatus(download::kRecorded) + CountStatus(download::kFailed) == 2;
        },
        60));
    {
        // The lock guards requests, which the server's handler wrote.
        std::lock_guard lock(mu);
        // Exactly two requests: neither transfer asked twice.
        EXPECT_EQ(requests, 2);
    }
    std::set<std::filesystem::path> files;
    std::map<std::filesystem::path, std::string> sources;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(queue->list()->CellText(row, CFormDownloading::kColumnStatus),
                  QStringLiteral("Completed."));
        const std::filesystem::path file(queue->Entry(row)->localPath);
        files.insert(file);
        EXPECT_EQ(queue->list()->CellText(row, CFormDownloading::kColumnLocalFile),
                  QString::fromStdU16String(file.u16string()));
        const std::string page = "/watch/youtube/trailer-" + std::to_string(row + 1);
        sources[file] = media.at("/media/youtube/trailer-" + std::to_string(row + 1) + ".flv");
        // Each file is byte for byte the body of its own video, not the other's.
        EXPECT_TRUE(FileBytes(file) == sources[file]) << "the file holds its own video whole";
        CppSQDove3Statement path =
            app->m_downloadedDb.compileStatement("select path from t_item where url=?");
        path.bind(1, server.Url16(page));
        // The catalog row for each watch page records that page's own file path.
        EXPECT_EQ(path.execQuery().getStringField(0), file.u16string());
    }
    // The second file with the same title gets a " (2)" suffix instead of overwriting the first.
    EXPECT_EQ(files, (std::set<std::filesystem::path>{videos / "YouTube-Trailer.flv",
                                                      videos / "YouTube-Trailer (2).flv"}));

    // Each row of "Downloaded Videos" plays its own file; deleting one with its file leaves the
    // other row and its file.
    CDownloadedView* downloaded = app->mainFrame()->downloaded()->view();
    ASSERT_EQ(downloaded->list().GetItemCount(), 2);
    player::CViewPlayer* player = app->mainFrame()->player()->player();
    std::set<std::u16string> played;
    for (int row = 0; row < 2; ++row) {
        downloaded->PlayItem(row);
        // Each play sets the player's local file path, so two distinct paths mean each row plays
        // its own file.
        played.insert(player->localFilePath());
    }
    EXPECT_EQ(played.size(), 2u);
    // In UTF-16 a space sorts before '.', so the set's first path is "YouTube-Trailer (2).flv",
    // and kept becomes "YouTube-Trailer.flv".
    const std::u16string kept = *played.begin() == (videos / "YouTube-Trailer.flv").u16string()
                                    ? (videos / "YouTube-Trailer (2).flv").u16string()
                                    : (videos / "YouTube-Trailer.flv").u16string();
    int deleteRow = -1;
    // Plays each row to learn which one holds the other file; that row is the one to delete.
    for (int row = 0; row < 2; ++row) {
        downloaded->PlayItem(row);
        if (player->localFilePath() != kept)
            deleteRow = row;
    }
    ASSERT_GE(deleteRow, 0);
    downloaded->list().SetSelected(deleteRow, true);
    QTimer answer;  // answers the real question: Yes, the file too
    int questions = 0;
    answer.setInterval(5);
    // Every 5 ms, while the question is open inside trigger(), unticks a checked box if there is
    // one and clicks the Yes button, found by its object name built from IDYES.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        ++questions;
        if (auto* keep = modal->findChild<QCheckBox*>(); keep && keep->isChecked())
            keep->click();
        modal->findChild<QPushButton*>(QStringLiteral("button%1").arg(IDYES))->click();
    });
    answer.start();
    downloaded->command(downloaded::ID_DELETE)->trigger();
    answer.stop();
    // One question for one selected row.
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(downloaded->list().GetItemCount(), 1);
    EXPECT_EQ(app->m_downloadedDb.execScalar("select count(*) from t_item"), 1);
    CppSQDove3Statement left = app->m_downloadedDb.compileStatement("select path from t_item");
    EXPECT_EQ(left.execQuery().getStringField(0), kept);
    // The kept file is still whole; the deleted row's file is gone from disk.
    for (const auto& [file, bytes] : sources) {
        if (file.u16string() == kept)
            EXPECT_TRUE(FileBytes(file) == bytes) << "the other video's file is whole";
        else
            EXPECT_FALSE(std::filesystem::exists(file));
    }
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
