// The program at rest: no clock runs but the idle title's, and only while that can be seen;
// the commands still follow the selection and the workers, and favorites added through the
// views still get their thumbnails.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app/BrowsingShell.h"
#include "app/FavoritesShell.h"
#include "app/app_fixture.h"
#include "app/app_listing.h"
#include "app/catalogs/catalog_files.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/image_fixtures.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"
#include "platform/flashkit/ui/IdleView.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using flashkit::IdleView;

class AppIdleTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
        server.Route("/thumb/*",
                     HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
        ShipFixtureCatalog();
        settings->WriteInt(catalogs::kSettingsSection, u"Favorites Notice", 1);  // no notice box
    }
    void TearDown() override {
        unsetenv("VIDLARK_FIXTURE_BASE");
        AppTest::TearDown();
    }

    // The repeating clocks that run, named by their owners' classes.
    static std::vector<std::string> RunningClocks() {
        std::vector<std::string> running;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (const QTimer* timer : top->findChildren<QTimer*>())
                if (timer->isActive() && !timer->isSingleShot())
                    running.push_back(std::string(timer->parent()->metaObject()->className()) +
                                      " every " + std::to_string(timer->interval()) + " ms");
        return running;
    }
    static std::vector<IdleView*> IdleViews(QWidget* frame) {
        std::vector<IdleView*> views;
        for (QWidget* w : frame->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<IdleView*>(w))
                views.push_back(view);
        return views;
    }
    // Every idle title that can be seen breathes, no other does.
    static bool OnlyTheSeenBreathe(const std::vector<IdleView*>& views, bool windowShown) {
        for (const IdleView* view : views)
            if (view->animating() != (windowShown && view->isVisible()))
                return false;
        return true;
    }

    HttpServer server;
};

TEST_F(AppIdleTest, AtRestOnlyTheIdleTitleThatCanBeSeenRuns) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    ASSERT_NE(frame, nullptr);
    download::CFormDownloading* queue = frame->downloading();
    ASSERT_NE(queue, nullptr);
    // The empty queue's first tick finds nothing to move on and stops its clock.
    ASSERT_TRUE(PumpFor([&] { return !queue->TimerActive(); }, 10));
    EXPECT_EQ(RunningClocks(), std::vector<std::string>{});

    const std::vector<IdleView*> views = IdleViews(frame);
    ASSERT_FALSE(views.empty());
    ASSERT_TRUE(PumpFor([&] { return OnlyTheSeenBreathe(views, true); }, 10));
    frame->showMinimized();
    ASSERT_TRUE(PumpFor([&] { return OnlyTheSeenBreathe(views, false); }, 10));
    frame->showNormal();
    ASSERT_TRUE(PumpFor([&] { return OnlyTheSeenBreathe(views, true); }, 10));
    app->ExitInstance();
}

// The explorer's Retrieve and Organize, with no clock behind them: they follow the selection
// in the tree and the end of the listing's worker.
TEST_F(AppIdleTest, TheExplorersCommandsFollowTheSelectionAndTheWorkers) {
    auto app = Start();
    BrowsingShell* shell = app->mainFrame()->browsing();
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }, 20));
    CExplorerPane* pane = shell->explorerPane();
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* folder = tree->topLevelItem(0);
    ASSERT_NE(folder, nullptr);
    tree->setCurrentItem(folder);
    EXPECT_FALSE(pane->retrieveAction()->isEnabled());
    EXPECT_TRUE(pane->organizeAction()->isEnabled());

    CThumbView* view = OpenMostViewed(*app);
    ASSERT_EQ(view->list().GetItemCount(), 24);
    QTreeWidgetItem* listing = tree->currentItem();
    ASSERT_NE(listing, nullptr);
    ASSERT_TRUE(PumpFor(
        [&] { return pane->retrieveAction()->isEnabled() && pane->organizeAction()->isEnabled(); },
        20));
    tree->setCurrentItem(folder);
    EXPECT_FALSE(pane->retrieveAction()->isEnabled());
    tree->setCurrentItem(listing);
    EXPECT_TRUE(pane->retrieveAction()->isEnabled());
    EXPECT_EQ(RunningClocks(), std::vector<std::string>{});
    app->ExitInstance();
}

// Favorites picked in the Videos view: the completion, asleep until then, fetches and stores
// each one's thumbnail and the favorites view shows it.
TEST_F(AppIdleTest, FavoritesAddedInTheVideosViewGetTheirThumbnails) {
    auto app = Start();
    CFavoritesView* mine = app->mainFrame()->favorites()->view();
    ASSERT_NE(mine, nullptr);
    CThumbView* videos = OpenMostViewed(*app);
    ASSERT_EQ(videos->list().GetItemCount(), 24);
    for (int row = 0; row < 3; ++row)
        videos->list().SetSelected(row, true);
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    ASSERT_EQ(mine->list().GetItemCount(), 3);
    CppSQDove3DB thumbs;
    thumbs.open(app->m_favoritesThumbPath);
    thumbs.setBusyTimeout(15000);
    ASSERT_TRUE(PumpFor(
        [&] {
            return thumbs.execScalar(
                       "select count(*) from t_thumbnail where thumbnail is not null "
                       "and length(thumbnail)>0") == 3;
        },
        20));
    EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail"), 3);
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
