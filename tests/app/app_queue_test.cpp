// The program's own download queue: five videos of the fixture site picked in the Videos view,
// analysed through their player movies, downloaded two at a time, recorded with thumbnails.
#include <QTabWidget>
#include <QTreeWidget>

#include <chrono>
#include <set>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/app_fixture.h"
#include "app/app_listing.h"
#include "app/catalogs/catalog_files.h"
#include "browse/child/ChildView.h"
#include "browse/list/PLListCtrl.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/image_fixtures.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "platform/msg/WindowMessage.h"
#include "support/http_server.h"
#include "support/test_bytes.h"

namespace vidlark::test {
namespace {

using download::CFormDownloading;

class AppQueueTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
        const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
        server.Route("/thumb/*",
                     HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
        ShipFixtureCatalog();
        std::filesystem::create_directories(videos);
        settings->WriteString(catalogs::kSettingsSection, u"Download Folder", videos.u16string());
        settings->WriteInt(catalogs::kSettingsSection, u"Max Connections", 2);
        settings->WriteInt(catalogs::kSettingsSection, u"Queue Notice", 1);  // no notice box
    }

    // Starts the program with the real Flash kit, opens Google Video / Most Viewed and presses
    // Download on its first five rows.
    std::unique_ptr<CKestoClientApp> StartAndQueueFive() {
        AppEnvironment env = Env();
        env.flash = FlashApi{};  // the real kit: the hidden window loads the player movies
        auto app = std::make_unique<CKestoClientApp>(std::move(env));
        EXPECT_TRUE(app->InitInstance());
        queue = app->mainFrame()->downloading();
        CThumbView* view = OpenMostViewed(*app);
        EXPECT_EQ(view->list().GetItemCount(), 24) << "boxes: " << boxes.texts().size();
        for (int row = 0; row < 5; ++row)
            view->list().SetSelected(row, true);
        queue->StopTimer();  // the test drives the clock
        view->command(videos::ID_DOWNLOAD)->trigger();
        return app;
    }
    int CountStatus(int status) const {
        int n = 0;
        for (int row = 0; row < queue->EntryCount(); ++row)
            n += queue->Entry(row)->status.load() == status;
        return n;
    }

    HttpServer server;
    std::filesystem::path videos = dir / "videos";
    CFormDownloading* queue = nullptr;
};

TEST_F(AppQueueTest, FiveVideosPickedInTheVideosViewAreDownloadedTwoAtATime) {
    const std::string media(300000, 'm');
    server.Route(
        "/media/*",
        HttpReply::Text(media, "video/x-flv").Pieces(30000, std::chrono::milliseconds(10)));
    auto app = StartAndQueueFive();
    ASSERT_NE(queue, nullptr);
    QTabWidget* tabs = app->mainFrame()->browsing()->childView()->tabs();
    const int queueTab = tabs->indexOf(queue);
    ASSERT_GE(queueTab, 1);
    EXPECT_EQ(tabs->tabText(queueTab), QStringLiteral("Downloading..."));
    CDownloadedView* downloaded = app->mainFrame()->downloaded()->view();
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(downloaded)), QStringLiteral("Downloaded Videos"));
    EXPECT_EQ(downloaded->list().GetItemCount(), 0);
    ASSERT_EQ(queue->EntryCount(), 5);
    EXPECT_EQ(queue->list()->CellText(0, 0), QStringLiteral("Google Video most_viewed #0"));
    EXPECT_EQ(queue->list()->CellText(4, 1), QStringLiteral("Analyzing..."));

    // Every tick: never more than two transfers; remember what each row showed.
    std::vector<std::set<QString>> shown(5);
    int mostDownloading = 0;
    const bool finished = PumpFor(
        [&] {
            queue->OnTimer();
            mostDownloading = std::max(mostDownloading, CountStatus(download::kDownloading));
            for (int row = 0; row < 5; ++row)
                shown[static_cast<std::size_t>(row)].insert(queue->list()->CellText(row, 1));
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return CountStatus(download::kRecorded) == 5;
        },
        60);
    ASSERT_TRUE(finished);
    EXPECT_EQ(mostDownloading, 2);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const auto& texts = shown[static_cast<std::size_t>(row)];
        EXPECT_TRUE(texts.count("Waiting...") || texts.count("Downloading..."));
        EXPECT_EQ(queue->list()->CellText(row, 1), QStringLiteral("Completed."));
        const std::filesystem::path file(queue->Entry(row)->localPath);
        EXPECT_EQ(file.parent_path(), videos);
        EXPECT_EQ(std::filesystem::file_size(file), media.size());
    }
    EXPECT_TRUE(shown[4].count("Waiting...")) << "the fifth waited for a connection";
    EXPECT_EQ(app->m_downloadedDb.execScalar("select count(*) from t_item"), 5);
    EXPECT_EQ(app->m_downloadedDb.execScalar("select count(*) from t_item where thumb >= 1 and "
                                             "sname = 'Google Video' and download is not null"),
              5);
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
        const PLItemData* data = downloaded->list().GetItemData(row);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->thumbnail.Bitmap(), nullptr);
        EXPECT_EQ(downloaded->list().GetCellText(row, 4), u"Google Video");
        CppSQDove3Statement path =
            app->m_downloadedDb.compileStatement("select iname from t_item where rowid=?");
        path.bind(1, data->itemRowId);
        EXPECT_EQ(path.execQuery().getStringField(0), downloaded->list().GetCellText(row, 1));
        titles.insert(downloaded->list().GetCellText(row, 1));
    }
    EXPECT_EQ(titles.size(), 5u);

    // Sorting reloads the same rows from the catalog.
    downloaded->logic().OnHeaderClick(1);
    ASSERT_EQ(downloaded->list().GetItemCount(), 5);
    EXPECT_EQ(downloaded->list().GetCellText(0, 1), *titles.begin());
    EXPECT_NE(downloaded->list().GetItemData(0)->thumbnail.Bitmap(), nullptr);
    app->ExitInstance();
}

TEST_F(AppQueueTest, ClosingTheProgramMidDownloadStopsTheWorkersAndRecordsNothing) {
    // Bodies that take far longer than the test: the workers are mid-transfer at the close.
    server.Route("/media/*", HttpReply::Text(std::string(400000, 'm'), "video/x-flv")
                                 .Pieces(1000, std::chrono::milliseconds(50)));
    auto app = StartAndQueueFive();
    ASSERT_TRUE(PumpFor(
        [&] {
            queue->OnTimer();
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return CountStatus(download::kDownloading) == 2;
        },
        20));
    EXPECT_TRUE(queue->IsDownloadActive());
    const auto downloaded = app->m_downloadedDbPath;
    app->ExitInstance();
    app.reset();
    CppSQDove3DB catalog;
    catalog.open(downloaded);
    EXPECT_EQ(catalog.execScalar("select count(*) from t_item"), 0);
    // Stopped transfers are deleted only after a complete file; the partial ones stay.
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(videos))
        files += f.path().extension() == ".flv";
    EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace vidlark::test
