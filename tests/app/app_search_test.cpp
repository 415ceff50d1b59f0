// The program's own start-up with the fixture site catalog: a text typed into the "Meta Search"
// tab's search box runs against the three fixture sites, pages across them, and a result plays
// in the player pane.
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

#include "app/BrowsingShell.h"
#include "app/PlayerShell.h"
#include "app/app_search_fixture.h"
#include "browse/child/ChildView.h"
#include "browse/player/ViewPlayer.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "common/utf.h"
#include "platform/flashkit/ui/MediaEngine.h"

namespace vidlark::test {
namespace {

std::vector<std::u16string> Titles(CPLListCtrl& list) {
    std::vector<std::u16string> titles;
    for (int r = 0; r < list.GetItemCount(); ++r)
        titles.push_back(list.GetCellText(r, 1));
    return titles;
}

std::vector<std::u16string> Expected(const char* site, int first, int last,
                                     const std::u16string& text) {
    std::vector<std::u16string> titles;
    for (int i = first; i <= last; ++i)
        titles.push_back(Utf8ToUtf16(std::string(site) + " search #" + std::to_string(i) + ": ") +
                         text);
    return titles;
}

// Types the text into the view's own search box and presses Enter.
void Search(CSearchView* view, const std::u16string& text) {
    TypeAndEnter(view->searchBox(), QString::fromStdU16String(text));
}

TEST_F(AppSearchTest, ASearchTypedInTheMetaSearchTabPagesAcrossTheSitesAndPlays) {
    settings->WriteString(u"History", u"URL1", u"older");
    settings->WriteString(u"History", u"URL2", u"oldest");
    flashkit::MediaEngine::SetDefaultOptions({{"vo", "null"}, {"ao", "null"}});
    AppEnvironment env = Env();
    env.flash = FlashApi{};  // the real kit, so the result plays in the player pane
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.mainFrame();
    CSearchView* view = frame->searchView();
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = frame->browsing()->childView()->tabs();
    ASSERT_GE(tabs->indexOf(view), 0);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(view)), QStringLiteral("Meta Search"));
    ASSERT_EQ(view->searchBox()->count(), 2);
    EXPECT_EQ(view->searchBox()->itemText(0), QStringLiteral("older"));

    const std::u16string text = u"cats youtube=30 google=0 yahoo=3000 yahoo.max=10";
    Search(view, text);
    CPLListCtrl& list = view->list();
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && list.GetItemCount() == 24; }))
        << list.GetItemCount() << " rows";
    EXPECT_EQ(Titles(list), Expected("YouTube", 0, 23, text));
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(view->searchBox()->itemText(0), QString::fromStdU16String(text));
    EXPECT_TRUE(view->waitWindow()->isHidden());

    // Page 2: YouTube's last 6, nothing from Google Video, 10 of Yahoo! Video's 500, then short.
    ASSERT_TRUE(view->command(videos::ID_NEXT_PAGE)->isEnabled());
    view->command(videos::ID_NEXT_PAGE)->trigger();
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && list.GetItemCount() == 16; }))
        << list.GetItemCount() << " rows";
    auto expected = Expected("YouTube", 24, 29, text);
    const auto yahoo = Expected("Yahoo! Video", 0, 9, text);
    expected.insert(expected.end(), yahoo.begin(), yahoo.end());
    EXPECT_EQ(Titles(list), expected);
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 2 of 23"));
    EXPECT_EQ(list.GetCellText(6, 3), u"Yahoo! Video");
    EXPECT_TRUE(boxes.texts().empty());

    // The first Yahoo! Video row plays in the player pane with its site's player movie.
    list.SetSelected(6, true);
    ASSERT_TRUE(view->command(videos::ID_PLAY)->isEnabled());
    view->command(videos::ID_PLAY)->trigger();
    player::CViewPlayer* player = frame->player()->player();
    EXPECT_EQ(player->title(), expected[6]);
    EXPECT_EQ(player->siteName(), u"Yahoo! Video");
    EXPECT_EQ(player->playerUrl(), Utf8ToUtf16(server.Url("/player/yahoo.swf?file=") +
                                               server.Url("/media/yahoo/search-0.flv")));
    app.ExitInstance();
}

// A quote in the search text is part of the text the site searches for.
TEST_F(AppSearchTest, AQuoteInTheSearchTextReachesTheScriptAsData) {
    auto app = Start();
    CSearchView* view = app->mainFrame()->searchView();
    ASSERT_NE(view, nullptr);
    const std::u16string text = u"it's \"x\" youtube=2 google=0 yahoo=0";
    Search(view, text);
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 2; }));
    EXPECT_EQ(Titles(view->list()), Expected("YouTube", 0, 1, text));
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 1 of 1"));
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// Closing the program while a search runs waits for it and shows nothing afterwards.
TEST_F(AppSearchTest, ClosingDuringASearchWaitsForIt) {
    auto app = Start();
    CSearchView* view = app->mainFrame()->searchView();
    ASSERT_NE(view, nullptr);
    Search(view, u"cats youtube=3000");
    EXPECT_TRUE(view->logic().busy());
    EXPECT_FALSE(view->waitWindow()->isHidden());
    EXPECT_EQ(view->waitText()->text(), QStringLiteral("Searching YouTube, please wait..."));
    EXPECT_FALSE(view->searchBox()->isEnabled());
    app->ExitInstance();
    EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
}  // namespace vidlark::test
