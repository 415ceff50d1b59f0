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
#include "browse/many_rows_fixture.h"
#include "browse/videos/ThumbView.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace vidlark::test {
namespace {

class AppFavoritesTest : public AppTest {
protected:
    // SetUp runs in this order because the base SetUp first creates the program folder and the
    // settings file. The catalog copy and the settings write both need them.
    void SetUp() override {
        AppTest::SetUp();
        ShipFixtureCatalog();
        settings->WriteInt(catalogs::kSettingsSection, u"Favorites Notice", 1);  // no notice box
    }

    // Opens Google Video / Most Viewed in the Videos view and selects only `rows`.
    CThumbView* OpenListingAndSelect(CKestoClientApp& app, std::initializer_list<int> rows) {
        // Every row is deselected before `rows` are selected, so an earlier selection never
        // carries over. In the first test, the second call with {0} leaves only row 0 selected,
        // not rows 0, 2 and 3.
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
    // The tab exists and is empty before anything is added, so every row counted later comes from
    // the add command.
    EXPECT_EQ(mine->list().GetItemCount(), 0);

    CThumbView* videos = OpenListingAndSelect(*app, {0, 2, 3});
    // The title of Videos row 3 is read from the list itself, so the favorites row can be compared
    // without writing the title out.
    const std::u16string third = videos->list().GetCellText(3, 1);
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    // Rows 0, 2 and 3 are added in that order: favorites row 0 is Videos row 0, and favorites row
    // 2 is Videos row 3.
    ASSERT_EQ(mine->list().GetItemCount(), 3);
    EXPECT_EQ(mine->list().GetCellText(0, favorites::kTitleColumn), u"Google Video most_viewed #0");
    EXPECT_EQ(mine->list().GetCellText(2, favorites::kTitleColumn), third);
    EXPECT_EQ(mine->list().GetCellText(0, favorites::kSiteColumn), u"Google Video");
    EXPECT_EQ(favorites->pauseFlag()->load(), 0);
    EXPECT_TRUE(boxes.texts().empty());
    // Each added row is stored under the site's name with a positive site id.
    EXPECT_EQ(app->m_favoritesDb.execScalar(
                  "select count(*) from t_item where sname='Google Video' and sid>0"),
              3);
    {
        CppSQDove3DB thumbs;
        thumbs.open(app->m_favoritesThumbPath);
        // The three thumbnails are stored as pending: no image yet, only an http address to fetch
        // it from.
        EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail where thumbnail is null "
                                    "and url like 'http%'"),
                  3);
    }

    // The same video again is refused with the title named.
    OpenListingAndSelect(*app, {0});
    videos->command(videos::ID_ADD_FAVORITES)->trigger();
    // Row 0 is already in the favorites, so the count stays 3 and a single message box names that
    // video's title.
    EXPECT_EQ(mine->list().GetItemCount(), 3);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], u"Video [Google Video most_viewed #0] already in my favorites.");
    app->ExitInstance();

    // The next start lists them from the catalog.
    app = Start();
    // The view is fetched again from the new application; the old pointer belonged to the
    // application that was shut down.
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
    // Rows 0 and 2 are selected, so of 3 rows 1 remains and the message counts 2.
    mine->list().SetSelected(0, true);
    mine->list().SetSelected(2, true);
    mine->command(videos::ID_DELETE)->trigger();
    EXPECT_EQ(mine->list().GetItemCount(), 1);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"2 video(s) removed.");
    // MB_ICONMASK keeps only the icon bits of the box type, so the other style bits do not affect
    // the check.
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    app->ExitInstance();
}

// A library of 10,000 favorites: the tab lists them all, draws each row's own thumbnail after
// a sort and a scroll, and Shift+End then Delete removes them all in one go.
TEST_F(AppFavoritesTest, TenThousandFavoritesAreSortedScrolledAndRemovedTogether) {
    constexpr int kRows = 10000;
    settings->WriteInt(catalogs::kSettingsSection, u"Delete Favorites", 1);  // no question
    std::int64_t site = 0;
    {
        // The first run adds one favorite through the interface, so the catalogs written at its
        // exit hold a real site id and thumbnail row 1.
        auto app = Start();
        CThumbView* videos = OpenListingAndSelect(*app, {0});
        videos->command(videos::ID_ADD_FAVORITES)->trigger();
        // The only row's site id is reused for every inserted row, so all 10,001 rows belong to
        // the same site.
        site = app->m_favoritesDb.execScalar("select sid from t_item");
        ASSERT_GT(site, 0);
        app->ExitInstance();
    }
    {
        CppSQDove3DB thumbs;
        thumbs.open(Data("FavoritesThumb.qzd"));
        // The one existing thumbnail has rowid 1, so the colour thumbnails are added starting from
        // rowid 2.
        ASSERT_EQ(thumbs.execScalar("select max(rowid) from t_thumbnail"), 1);
        AddColourThumbnails(thumbs, 2, kRows);
        CppSQDove3DB db;
        db.open(Data("Favorites.qzd"));
        // All 10,000 inserts run in one transaction; the statement is compiled once and reset
        // before each row is bound.
        db.execDML("begin");
        CppSQDove3Statement add = db.compileStatement(
            "insert into t_item (iname,fid,idescribe,author,thumb,duration,sid,url,vurl,sname,"
            "turl) values (?,1,'about','someone',?,'00:01:00',?,?,'http://127.0.0.1/v',"
            "'Google Video','http://127.0.0.1/t')");
        for (int i = 0; i < kRows; ++i) {
            add.reset();
            add.bind(1, ManyTitle(i));
            // Row i points at thumbnail i+2: row 0 at 2, row 9999 at 10001. None of them reuses
            // thumbnail 1, which belongs to the added video.
            add.bind(2, i + 2);
            add.bind(3, site);
            add.bind(4, u"http://127.0.0.1/watch?v=" + ManyTitle(i));
            add.execDML();
        }
        db.execDML("commit");
    }

    auto app = Start();
    CFavoritesView* mine = app->mainFrame()->favorites()->view();
    CPLListCtrl& list = mine->list();
    // 10,000 inserted rows plus the one added through the Videos view gives 10,001.
    ASSERT_EQ(list.GetItemCount(), kRows + 1);
    // Nothing is decoded for a tab that was never drawn.
    EXPECT_EQ(DecodedThumbnails(list), 0);
    QTabWidget* tabs = app->mainFrame()->browsing()->childView()->tabs();
    // The tab is made current before sorting, so its rows are drawn and their thumbnails decoded.
    tabs->setCurrentWidget(mine);
    // By title, descending: the added video ("Google ...") last, "video 009999" first.
    for (int click = 0; click < 2; ++click)
        emit list.GetHeaderCtrl()->itemClicked(favorites::kTitleColumn);
    EXPECT_EQ(list.GetCellText(0, favorites::kTitleColumn), ManyTitle(kRows - 1));
    // Row kRows, here 10,000, is the last of the 10,001 rows.
    EXPECT_EQ(list.GetCellText(kRows, favorites::kTitleColumn), u"Google Video most_viewed #0");
    // An empty result means no drawn row shows another row's thumbnail after the sort moved every
    // row.
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    // Even after scrolling to the middle of 10,001 rows, the decoded thumbnails stay within the
    // list's stored limit.
    EXPECT_LE(DecodedThumbnails(list), static_cast<int>(list.StoredThumbnailLimit()));

    list.setFocus();
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Home, Qt::NoModifier}, std::pair{Qt::Key_End, Qt::ShiftModifier}}) {
        // Home then Shift+End selects from the first row through the last, 10,001 rows in all.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&list, &press);
    }
    EXPECT_EQ(list.GetSelectedCount(), kRows + 1);
    // The test asserts the command is enabled first, because triggering a disabled action does
    // nothing.
    ASSERT_TRUE(mine->command(videos::ID_DELETE)->isEnabled());
    mine->command(videos::ID_DELETE)->trigger();
    EXPECT_EQ(list.GetItemCount(), 0);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], u"10001 video(s) removed.");
    // Both the favorites catalog and its thumbnail catalog are emptied, not only the list.
    EXPECT_EQ(app->m_favoritesDb.execScalar("select count(*) from t_item"), 0);
    {
        CppSQDove3DB thumbs;
        thumbs.open(app->m_favoritesThumbPath);
        EXPECT_EQ(thumbs.execScalar("select count(*) from t_thumbnail"), 0);
    }
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
