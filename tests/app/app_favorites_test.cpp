// The program's own "My Favorites" tab: videos picked in the Videos view are added to it, kept
// in the favorites catalog with pending thumbnails, and listed again at the next start.
#include <QAction>
#include <QTabWidget>

#include "app/BrowsingShell.h"
#include "app/FavoritesShell.h"
#include "app/app_fixture.h"
#include "app/app_listing.h"
#include "app/catalogs/catalog_files.h"
#include "browse/child/ChildView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/videos/ThumbView.h"

namespace vidlark::test {
namespace {

class AppFavoritesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ShipFixtureCatalog();
        settings->WriteInt(catalogs::kSettingsSection, u"Favorites Notice", 1);  // no notice box
    }

    // Opens Google Video / Most Viewed in the Videos view and selects only `rows`.
    CThumbView* OpenListingAndSelect(CKestoClientApp& app, std::initializer_list<int> rows) {
        CThumbView* view = OpenMostViewed(app);
        for (int row = 0; row < view->list().GetItemCount(); ++row)
            view->list().SetSelected(row, false);
        for (int row : rows)
            view->list().SetSelected(row, true);
        return view;
    }
};

TEST_F(AppFavoritesTest, VideosAddedInTheVideosViewAreListedInMyFavorites) {
    auto app = Start();
    FavoritesShell* favorites = app->mainFrame()->favorites();
    ASSERT_NE(favorites, nullptr);
    CFavoritesView* mine = favorites->view();
    ASSERT_NE(mine, nullptr);
    QTabWidget* tabs = app->mainFrame()->browsing()->childView()->tabs();
    ASSERT_GE(tabs->indexOf(mine), 0);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(mine)), QStringLiteral("My Favorites"));
    EXPECT_EQ(mine->list().GetItemCount(), 0);

    CThumbView* videos = OpenListingAndSelect(*app, {0, 2, 3});
    const std::u16string third = videos->list().GetCellText(3, 1);
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    ASSERT_EQ(mine->list().GetItemCount(), 3);
    EXPECT_EQ(mine->list().GetCellText(0, favorites::kTitleColumn), u"Google Video most_viewed #0");
    EXPECT_EQ(mine->list().GetCellText(2, favorites::kTitleColumn), third);
    EXPECT_EQ(mine->list().GetCellText(0, favorites::kSiteColumn), u"Google Video");
    EXPECT_EQ(favorites->pauseFlag()->load(), 0);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(app->m_favoritesDb.execScalar(
                  "select count(*) from t_item where sname='Google Video' and sid>0"),
              3);
    {
        CppSQDove3DB thumbs;
        thumbs.open(app->m_favoritesThumbPath);
        EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail where thumbnail is null "
                                    "and url like 'http%'"),
                  3);
    }

    // The same video again is refused with the title named.
    OpenListingAndSelect(*app, {0});
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    EXPECT_EQ(mine->list().GetItemCount(), 3);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], u"Video [Google Video most_viewed #0] already in my favorites.");
    app->ExitInstance();

    // The next start lists them from the catalog.
    app = Start();
    mine = app->mainFrame()->favorites()->view();
    ASSERT_EQ(mine->list().GetItemCount(), 3);
    EXPECT_EQ(mine->list().GetCellText(2, favorites::kTitleColumn), third);
    app->ExitInstance();
}

// Deleting favorites reports the count as information, not as a warning.
TEST_F(AppFavoritesTest, TheRemovedCountIsAnInformationMessage) {
    settings->WriteInt(catalogs::kSettingsSection, u"Delete Favorites", 1);  // no question
    auto app = Start();
    CFavoritesView* mine = app->mainFrame()->favorites()->view();
    ASSERT_NE(mine, nullptr);
    CThumbView* videos = OpenListingAndSelect(*app, {0, 1, 2});
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    ASSERT_EQ(mine->list().GetItemCount(), 3);
    mine->list().SetSelected(0, true);
    mine->list().SetSelected(2, true);
    mine->command(videos::ID_DELETE)->trigger();
    EXPECT_EQ(mine->list().GetItemCount(), 1);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"2 video(s) removed.");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
