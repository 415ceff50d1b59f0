// The program's own child window: its tabs at their places, and the favorites thumbnail
// completion thread started with it, filling "FavoritesThumb.qzd" from a local server.
#include <QTabWidget>

#include <chrono>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/app_fixture.h"
#include "browse/child/ChildView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/image_fixtures.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

// Records the WM_THUMBNAIL_READY messages a view gets, without taking them from it.
class ThumbnailReadyRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_THUMBNAIL_READY)
            rows.push_back(static_cast<std::int64_t>(m->wParam));
        return false;
    }
    std::vector<std::int64_t> rows;
};

QStringList Captions(const QTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

TEST_F(AppTest, ChildWindowPlacesItsViewsAndCompletesFavoriteThumbnails) {
    HttpServer server;
    const auto jpeg = Encode(MakePicture(320, 180).get(), FIF_JPEG);
    server.Route("/fav/*", HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));

    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    BrowsingShell* shell = app->mainFrame()->browsing();
    CChildView* child = shell->childView();
    QTabWidget* tabs = child->tabs();
    // Every view is at its place, whatever order the main frame made them in.
    EXPECT_EQ(Captions(tabs), (QStringList{"Videos", "Meta Search", "Downloaded Videos",
                                           "My Favorites", "Downloading..."}));
    EXPECT_EQ(child->View(CChildView::kVideosTab), shell->thumbView());
    EXPECT_EQ(child->View(CChildView::kDownloadingTab),
              static_cast<QWidget*>(app->mainFrame()->downloading()));
    QWidget* favorites = child->View(CChildView::kFavoritesTab);
    ASSERT_NE(favorites, nullptr);
    EXPECT_TRUE(child->ThumbnailCompletionRunning());
    // A taken place stays taken.
    EXPECT_FALSE(child->SetView(CChildView::kFavoritesTab, new QWidget(child)));
    EXPECT_EQ(tabs->count(), 5);
    ThumbnailReadyRecorder recorder;
    favorites->installEventFilter(&recorder);

    // A favorite added as the views add them, its thumbnail pending: the completion, woken by
    // the addition, fetches it with the program's agent, stores it and tells the favorites view.
    auto* view = dynamic_cast<CFavoritesView*>(favorites);
    ASSERT_NE(view, nullptr);
    videos::VideoHandOff video;
    video.title = u"A favorite";
    video.pageUrl = server.Url16("/watch/1");
    video.siteKey = 1;
    video.siteName = u"YouTube";
    video.thumbnailUrl = server.Url16("/fav/1.jpg");
    ASSERT_NE(child->CompletingFavorites(view->logic())->AddFavorite(video), 0);
    CppSQDove3DB db;
    db.open(app->m_favoritesThumbPath);
    db.setBusyTimeout(15000);
    const std::int64_t row = db.execScalar("select max(rowid) from t_thumbnail");
    ASSERT_TRUE(PumpFor([&] { return !recorder.rows.empty(); }, 10));
    EXPECT_EQ(recorder.rows, std::vector<std::int64_t>{row});
    auto stored =
        db.execQuery("select thumbnail from t_thumbnail where rowid=" + std::to_string(row));
    ASSERT_FALSE(stored.eof());
    EXPECT_FALSE(stored.getBlobField(0).empty());
    stored.finalize();
    EXPECT_EQ(server.LastRequest().Header("User-Agent"),
              std::string(app->m_userAgent.begin(), app->m_userAgent.end()));

    // Opening a listing shows the Videos tab again.
    tabs->setCurrentIndex(3);
    msg::SendMessage(app->mainFrame(), WM_OPEN_LISTING, 0, 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    db.close();
    app->ExitInstance();
    EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
}  // namespace vidlark::test
