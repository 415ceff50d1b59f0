/*
 * Tests ThumbViewLogic, the Videos view logic, against the fakes: paging, row filling, filters,
 * view modes, thumbnail sizing, commands, texts and the PageState rules. Most tests use
 * ViewFixture, whose pane answers each request at once by filling the node from a synthetic
 * listing and calling VideosReady. As a result, one call to Open or to a page move runs the full
 * request-and-answer cycle before returning. Tests that need control over the answer clear
 * `answer` and fill the node by hand before calling VideosReady. The page size is 24 unless a test
 * changes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include <QCoreApplication>
#include <QTranslator>

#include "browse/videos/PageState.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/ViewTexts.h"
#include "videos_fakes.h"

using namespace vidlark::videos;
using namespace vidlark::test::videos;
using vidlark::browse::XQZTREEDATA;
using vidlark::browse::XVIDEOINFO;

namespace {

constexpr TreeItem kItem = 7;
constexpr std::uint32_t kSite = 2;

// A view with a pane whose cache answers at once: every request is served from a listing of
// `listingSize` videos reporting `total`.
struct ViewFixture {
    FakePane pane;
    FakeList list;
    MemorySettings settings;
    FakeSites sites;
    std::unique_ptr<ThumbViewLogic> view;
    int total = 100;

    explicit ViewFixture(std::u16string nodeCategories = {}, std::u16string nodeOrders = {}) {
        // The site offers two categories and two orders, each list ending in a comma, and has no
        // script.
        sites.sites[kSite] = SiteFacts{u"Tube", u"music,news,", u"new,top,", nullptr, 1, 0};
        pane.AddListing(kItem, kSite, std::move(nodeCategories), std::move(nodeOrders));
        // The view must exist before any request, because the answer lambda dereferences `view`.
        view = std::make_unique<ThumbViewLogic>(list, settings, sites);
        // The cache is replaced with entries from start to min(start + count, total) - 1. For
        // example, start 96, count 24 and total 100 give entries 96 to 99. When start is at or
        // past total, the cache is left empty.
        pane.answer = [this](TreeItem item, int start, int count) {
            XQZTREEDATA& node = *pane.GetNodeData(item);
            node.total = total;
            node.cache.clear();
            if (start < total)
                FillCache(node, start, std::min(start + count, total) - 1);
            view->VideosReady(item, &node);
        };
    }
    void Open() { view->OpenListing(kItem, &pane); }
    Request Last() const { return pane.requests.back(); }
};

}  // namespace

// The page count is total / 24 rounded up: 96 gives 4 pages, while 97 gives 5 (four full pages and
// one more). A total of 0 or -1 gives no pages and the bare "Page" label. The slider is enabled
// only when there is more than one page.
TEST(VideosPaging, PageCountFollowsTotal) {
    struct Case {
        int total, pages;
        const char16_t* label;
    } cases[] = {{100, 5, u"Page 1 of 5"}, {96, 4, u"Page 1 of 4"}, {97, 5, u"Page 1 of 5"},
                 {0, 0, u"Page"},          {-1, 0, u"Page"},        {1, 1, u"Page 1 of 1"}};
    for (const Case& c : cases) {
        ViewFixture f;
        f.total = c.total;
        f.Open();
        EXPECT_EQ(f.view->paging().pageCount(), c.pages) << c.total;
        EXPECT_EQ(f.view->pageLabel(), c.label) << c.total;
        EXPECT_EQ(f.view->paging().SliderEnabled(), c.pages > 1) << c.total;
    }
}

// Opening asks for start 0 and count 24 without a reset. Column 1 holds the title, column 6 the
// description, the page URL becomes the link and the player URL becomes the key. The thumbnail
// thread starts once, and the item's image is set to (0, 1) after the answer.
TEST(VideosPaging, OpeningShowsFirstPageRows) {
    ViewFixture f;
    f.Open();
    EXPECT_EQ(f.pane.requests.front(), (Request{kItem, 0, 24, 0, 0}));
    ASSERT_EQ(f.list.RowCount(), 24);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 0");
    EXPECT_EQ(f.list.GetItemUrl(23), u"http://127.0.0.1/watch/23");
    EXPECT_EQ(f.list.GetItemKey(5), u"http://127.0.0.1/player/5");
    EXPECT_EQ(f.list.GetThumbnailUrl(5), u"http://127.0.0.1/thumb/5.jpg");
    EXPECT_EQ(f.list.GetCellText(5, 6), u"about 5");
    EXPECT_EQ(f.list.thumbnailStarts, 1);
    ASSERT_FALSE(f.pane.images.empty());
    EXPECT_EQ(f.pane.images.back().image, 0);
    EXPECT_EQ(f.pane.images.back().selected, 1);
}

// On the first page, Previous and First do nothing; Last jumps to page 4 (start 96). On the last
// page, Next and Last do nothing. Each real move requests start = page * 24.
TEST(VideosPaging, MovesRequestTheirPageAndStopAtTheEnds) {
    ViewFixture f;
    f.Open();
    struct Step {
        void (ThumbViewLogic::*move)();
        int page;
        bool requests;
    } steps[] = {{&ThumbViewLogic::PreviousPage, 0, false}, {&ThumbViewLogic::FirstPage, 0, false},
                 {&ThumbViewLogic::NextPage, 1, true},      {&ThumbViewLogic::LastPage, 4, true},
                 {&ThumbViewLogic::NextPage, 4, false},     {&ThumbViewLogic::LastPage, 4, false},
                 {&ThumbViewLogic::PreviousPage, 3, true},  {&ThumbViewLogic::FirstPage, 0, true}};
    for (const Step& s : steps) {
        const auto before = f.pane.requests.size();
        (f.view.get()->*s.move)();
        EXPECT_EQ(f.view->paging().currentPage(), s.page);
        EXPECT_EQ(f.pane.requests.size() > before, s.requests) << s.page;
        if (s.requests) {
            EXPECT_EQ(f.Last(), (Request{kItem, s.page * 24, 24, 0, 0}));
        }
    }
    f.view->LastPage();
    // 100 - 96 = 4 rows on the last page.
    EXPECT_EQ(f.list.RowCount(), 4);  // videos 96..99
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 96");
    EXPECT_EQ(f.view->pageLabel(), u"Page 5 of 5");
}

// Slider positions are 1-based, so position 3 means page index 2. Repeating the current position
// sends no request. Positions 0, 6 and -4 fall outside 1 to 5 and are ignored; 5 selects page 4
// and 1 selects page 0.
TEST(VideosPaging, SliderPositionsOutsideTheListingAreIgnored) {
    ViewFixture f;
    f.Open();
    struct Case {
        int position, page;
    } cases[] = {{3, 2}, {3, 2}, {0, 2}, {6, 2}, {-4, 2}, {5, 4}, {1, 0}};
    for (const Case& c : cases) {
        f.view->PageSlider(c.position);
        EXPECT_EQ(f.view->paging().currentPage(), c.page) << c.position;
        EXPECT_EQ(f.Last().start, f.view->paging().currentPage() * 24) << c.position;
    }
    EXPECT_EQ(f.pane.requests.size(), 4u);  // open, 3, 5, 1
}

// The shrunken answer is fed to the view by hand. A total of 50 gives 3 pages, so page 4 no longer
// exists and the view moves to page 2, asking for start 48. The fixture answers that with videos
// 48 and 49, which is a valid page, so no further request follows.
TEST(VideosPaging, ShrunkenTotalBringsThePageBackOnce) {
    ViewFixture f;
    f.Open();
    f.view->LastPage();
    ASSERT_EQ(f.view->paging().currentPage(), 4);
    // The site now reports 50 videos: the answer for page 5 lies beyond the end.
    f.total = 50;
    const auto before = f.pane.requests.size();
    XQZTREEDATA& node = *f.pane.GetNodeData(kItem);
    node.total = 50;
    node.cache.clear();
    f.view->VideosReady(kItem, &node);
    EXPECT_EQ(f.view->paging().pageCount(), 3);
    EXPECT_EQ(f.view->paging().currentPage(), 2);
    ASSERT_EQ(f.pane.requests.size(), before + 1);  // asked again once, for page 3
    EXPECT_EQ(f.Last(), (Request{kItem, 48, 24, 0, 0}));
    ASSERT_EQ(f.list.RowCount(), 2);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 48");
    EXPECT_EQ(f.view->pageLabel(), u"Page 3 of 3");
}

// ceil(2147483647 / 24) = 89478486 pages. The last page starts at 89478485 * 24 = 2147483640,
// which leaves 7 videos: 2147483640 to 2147483646.
TEST(VideosPaging, LastPageOfTheLargestListingShowsItsVideos) {
    // A script's total is clamped to the 32-bit limit; the last page starts 7 below it.
    constexpr int kTotal = std::numeric_limits<std::int32_t>::max();
    ViewFixture f;
    f.pane.answer = [&f](TreeItem item, int start, int count) {
        XQZTREEDATA& node = *f.pane.GetNodeData(item);
        node.total = kTotal;
        node.cache.clear();
        // The loop runs in 64 bits because start + count (2147483640 + 24) would overflow int.
        for (std::int64_t i = start;
             i < std::min<std::int64_t>(std::int64_t{start} + count, kTotal); ++i) {
            XVIDEOINFO v;
            v.index = static_cast<int>(i);
            v.title = u"Video " + vidlark::Utf8ToUtf16(std::to_string(i));
            node.cache.push_back(v);
        }
        f.view->VideosReady(item, &node);
    };
    f.Open();
    f.view->LastPage();
    EXPECT_EQ(f.Last(), (Request{kItem, 2147483640, 24, 0, 0}));
    ASSERT_EQ(f.list.RowCount(), 7);
    EXPECT_EQ(f.list.GetCellText(6, 1), u"Video 2147483646");
    EXPECT_EQ(f.view->pageLabel(), u"Page 89478486 of 89478486");
}

// A total of 0 empties the rows, drops the page numbers from the label and blocks forward moves.
TEST(VideosPaging, TotalBelowOneClearsTheList) {
    ViewFixture f;
    f.Open();
    ASSERT_EQ(f.list.RowCount(), 24);
    XQZTREEDATA& node = *f.pane.GetNodeData(kItem);
    node.total = 0;
    f.view->VideosReady(kItem, &node);
    EXPECT_EQ(f.list.RowCount(), 0);
    EXPECT_EQ(f.view->pageLabel(), u"Page");
    EXPECT_FALSE(f.view->paging().CanGoForward());
}

// The answer for item 99 arrives while item 7 is shown: the list keeps item 7's rows, and only
// item 99 gets its image reset.
TEST(VideosPaging, AnswerForAnotherListingOnlyResetsItsImage) {
    ViewFixture f;
    f.Open();
    XQZTREEDATA& other = f.pane.AddListing(99, kSite);
    other.total = 3;
    FillCache(other, 0, 2);
    f.view->VideosReady(99, &other);
    EXPECT_EQ(f.list.RowCount(), 24);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 0");
    EXPECT_EQ(f.pane.images.back().item, 99u);
}

// The answer is dropped when the node pointer is not the one the pane holds for the item, or when
// the pane has no node for that item; neither rows nor images change.
TEST(VideosPaging, AnswerForAnItemThePaneNoLongerHasIsDropped) {
    ViewFixture f;
    f.Open();
    const auto images = f.pane.images.size();
    XQZTREEDATA gone;  // a node of an item the tree reload removed
    gone.total = 3;
    FillCache(gone, 0, 2);
    f.view->VideosReady(kItem, &gone);  // the item's address now names another node
    f.view->VideosReady(55, &gone);
    EXPECT_EQ(f.list.RowCount(), 24);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 0");
    EXPECT_EQ(f.pane.images.size(), images);
}

// Changing to 50 per page from page 1 gives 2 pages, returns to page 0, sends a cache-resetting
// request and stores the value under Settings/Videos Per Page. Setting the same value again
// returns false and neither requests nor writes.
TEST(VideosPaging, ItemsPerPageAppliesAtOnceAndIsWritten) {
    ViewFixture f;
    f.Open();
    f.view->NextPage();
    EXPECT_TRUE(f.view->SetItemsPerPage(50));
    EXPECT_EQ(f.view->paging().pageCount(), 2);
    EXPECT_EQ(f.view->paging().currentPage(), 0);
    EXPECT_EQ(f.Last(), (Request{kItem, 0, 50, 1, 0}));
    EXPECT_EQ(f.settings.GetInt(u"Settings", u"Videos Per Page", 0), 50);
    const auto requests = f.pane.requests.size();
    const int writes = f.settings.writes;
    EXPECT_FALSE(f.view->SetItemsPerPage(50));
    EXPECT_EQ(f.pane.requests.size(), requests);
    EXPECT_EQ(f.settings.writes, writes);
}

// Both locations start at 0. Setting a value equal to the current one returns false without
// writing; real changes are stored and read back by a new view on the same settings.
TEST(VideosSettings, LocationSettersWriteOnlyChanges) {
    ViewFixture f;
    EXPECT_EQ(f.view->toolbarLocation(), 0);
    EXPECT_EQ(f.view->pagebarLocation(), 0);
    EXPECT_FALSE(f.view->SetToolbarLocation(0));
    EXPECT_EQ(f.settings.writes, 0);
    EXPECT_TRUE(f.view->SetToolbarLocation(1));
    EXPECT_TRUE(f.view->SetPagebarLocation(1));
    EXPECT_EQ(f.settings.GetInt(u"Settings", u"Videos Toolbar Location", -1), 1);
    EXPECT_EQ(f.settings.GetInt(u"Settings", u"Videos Pagebar Location", -1), 1);
    // A new view reads them back.
    ThumbViewLogic again(f.list, f.settings, f.sites);
    EXPECT_EQ(again.toolbarLocation(), 1);
    EXPECT_EQ(again.pagebarLocation(), 1);
}

// As these cases show, only pieces ended by a comma are kept, so "a,b,c" drops c. Empty pieces
// between commas stay. Text without a comma, and text starting with a comma, give no entries.
TEST(VideosTexts, ListEntries) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> entries;
    } cases[] = {{u"a,b,c", {u"a", u"b"}},
                 {u"a,,b,", {u"a", u"", u"b"}},
                 {u"", {}},
                 {u",a,b,", {}},
                 {u"only", {}},
                 {u"x,", {u"x"}}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseListEntries(c.text), c.entries) << vidlark::Utf16ToUtf8(c.text);
}

// Durations are shown as hours, minutes and seconds: 3725 = 1:02:05. Negative views show "n/a".
// Thumbnail heights are truncated: 121 * 0.75 = 90.75 gives 90.
TEST(VideosTexts, DurationsViewsAndSizes) {
    EXPECT_EQ(FormatDuration(3725), u"01:02:05");
    EXPECT_EQ(FormatDuration(-1), u"00:00:-1");
    EXPECT_EQ(FormatDuration(59), u"00:00:59");
    EXPECT_EQ(FormatViews(-1), u"n/a");
    EXPECT_EQ(FormatViews(0), u"0");
    EXPECT_EQ(FormatViews(123456), u"123456");
    EXPECT_EQ(ThumbnailHeightFor(121, 0.75f), 90);
    EXPECT_EQ(ThumbnailSizeTip(121, 90), u"Thumbnail Size:121X90");
}

// Translated formats come from a language file: only the number markers are filled in.
TEST(VideosTexts, NumbersGoIntoTheirMarkersAndNothingElseIsRead) {
    // Markers %d, %ld, %u and %lu take the numbers in order, and %% becomes %. Other conversions,
    // surplus markers and a trailing lone % stay as text, and surplus numbers are ignored.
    // 2147483648 prints intact because the numbers are long long.
    struct Case {
        const char16_t* format;
        std::initializer_list<long long> numbers;
        const char16_t* text;
    } const cases[] = {
        {u"Page %ld of %ld", {2, 5}, u"Page 2 of 5"},
        {u"%d mal %d", {-1, 2147483648LL}, u"-1 mal 2147483648"},
        {u"%lu / %u", {7, 8}, u"7 / 8"},
        {u"100%% %d", {3}, u"100% 3"},
        {u"%s%n%x %d", {4}, u"%s%n%x 4"},        // other conversions stay text
        {u"%d %d %d", {1}, u"1 %d %d"},          // more markers than numbers
        {u"no markers", {1, 2}, u"no markers"},  // numbers left over
        {u"ends in %", {1}, u"ends in %"},
        {u"%ld%ld", {1, 2}, u"12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillNumbers(c.format, c.numbers), c.text) << vidlark::Utf16ToUtf8(c.format);
}

// The view's texts are looked up by their source text, context "CThumbView".
TEST(VideosTexts, TextsComeThroughTheLanguageFile) {
    // Installing a translator needs a QCoreApplication; argc is passed by reference, so it must
    // outlive `app`.
    int argc = 1;
    char name[] = "test_videos_logic";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Without a translator the source texts are used. PageLabel takes a 0-based page, so (1, 4)
    // reads "Page 2 of 4".
    EXPECT_EQ(PageLabel(1, 4), u"Page 2 of 4");
    EXPECT_EQ(QueueNoticeText(2),
              u"2 video(s) added to download queue!\nYou can switch to \"Downloading...\" view "
              u"to check download queue.");
    EXPECT_EQ(FavoritesNoticeText(0),
              u"0 video(s) added to my favorites!\nYou can switch to \"My Favorites...\" view "
              u"to see your favorites videos.");

    // Answers only for context "CThumbView". For any other context, or for an unknown source, it
    // returns a null QString, so no translation applies.
    class German : public QTranslator {
    public:
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            const std::map<std::string, QString> texts = {
                {"Page %ld of %ld", QStringLiteral("Seite %ld von %ld")},
                {"Page", QStringLiteral("Seite")},
                {"n/a", QStringLiteral("k. A.")},
                {"Thumbnail Size:%dX%d", QStringLiteral("Gr\u00f6\u00dfe %d x %d")},
                {"No video selected.", QStringLiteral("Kein Video.")},
                {"%d video(s) added to download queue!\nYou can switch to \"Downloading...\" "
                 "view to check download queue.",
                 QStringLiteral("%d in der Warteschlange")},
                {"%d video(s) added to my favorites!\nYou can switch to \"My Favorites...\" "
                 "view to see your favorites videos.",
                 QStringLiteral("%d Favoriten %s%n")},
            };
            const auto it = texts.find(source);
            return std::string(context) == "CThumbView" && it != texts.end() ? it->second
                                                                             : QString();
        }
        bool isEmpty() const override { return false; }
    } german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(PageLabel(1, 4), u"Seite 2 von 4");
    EXPECT_EQ(PageLabel(0, 0), u"Seite");
    EXPECT_EQ(ThumbnailSizeTip(120, 90), u"Gr\u00f6\u00dfe 120 x 90");
    EXPECT_EQ(QueueNoticeText(3), u"3 in der Warteschlange");
    // The translated favorites text carries %s%n, which FillNumbers leaves as text.
    EXPECT_EQ(FavoritesNoticeText(4), u"4 Favoriten %s%n");
    EXPECT_EQ(ViewText(kNoVideoSelected), u"Kein Video.");
    EXPECT_EQ(FormatViews(-1), u"k. A.");
    EXPECT_EQ(FormatViews(12), u"12");

    // The translator is removed before `german` goes out of scope.
    QCoreApplication::removeTranslator(&german);
}

// One hand-made video: the title is shown unescaped, duration 3725 becomes "01:02:05", views of -1
// show "n/a", and the rating goes to SetRating.
TEST(VideosRows, CellsOfOneVideo) {
    ViewFixture f;
    XQZTREEDATA& node = *f.pane.GetNodeData(kItem);
    // Without an answer, Open only records the request, which sets the node's window to start 0
    // and count 24.
    f.pane.answer = nullptr;
    f.Open();
    node.total = 1;
    XVIDEOINFO v;
    v.title = u"A & B";
    v.url = u"http://127.0.0.1/w";
    v.duration = 3725;
    v.views = -1;
    v.added = u"today";
    v.author = u"me";
    v.describe = u"long text";
    v.rating = 4.51;
    node.cache.push_back(v);
    f.view->VideosReady(kItem, &node);
    ASSERT_EQ(f.list.RowCount(), 1);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"A & B");
    EXPECT_EQ(f.list.GetCellText(0, 2), u"01:02:05");
    EXPECT_EQ(f.list.GetCellText(0, 3), u"today");
    EXPECT_EQ(f.list.GetCellText(0, 4), u"me");
    EXPECT_EQ(f.list.GetCellText(0, 5), u"n/a");
    EXPECT_EQ(f.list.GetCellText(0, 6), u"long text");
    EXPECT_DOUBLE_EQ(f.list.rows[0].rating, 4.51);
}

// The node's window covers 24 to 47. Rows take cache entries from index 24 onward for as long as
// the indexes run consecutively: 24 to 30 gives 7 rows. Entry 60 does not follow 30, so it is not
// shown.
TEST(VideosRows, OnlyConsecutiveCacheEntriesOfThePage) {
    ViewFixture f;
    f.pane.answer = nullptr;
    f.Open();
    XQZTREEDATA& node = *f.pane.GetNodeData(kItem);
    node.total = 100;
    node.startIndex = 24;
    node.count = 24;
    FillCache(node, 20, 30);  // the page starts inside, runs out at 30
    FillCache(node, 60, 61);  // beyond the page
    f.view->VideosReady(kItem, &node);
    ASSERT_EQ(f.list.RowCount(), 7);
    EXPECT_EQ(f.list.GetCellText(0, 1), u"Video 24");
    EXPECT_EQ(f.list.GetCellText(6, 1), u"Video 30");
}

// An empty node category list falls back to the site's list; otherwise the node's own list is
// parsed the same way. Orders come from the site in every case.
TEST(VideosFilters, CategoriesFromListingOrSite) {
    struct Case {
        const char16_t* nodeCategories;
        std::vector<std::u16string> entries;
    } cases[] = {
        {u"", {u"music", u"news"}}, {u"a,,b,", {u"a", u"", u"b"}}, {u"a,b,c", {u"a", u"b"}}};
    for (const Case& c : cases) {
        ViewFixture f(c.nodeCategories);
        f.Open();
        EXPECT_EQ(f.view->categoryEntries(), c.entries);
        EXPECT_TRUE(f.view->categoriesEnabled());
        EXPECT_EQ(f.view->orderEntries(), (std::vector<std::u16string>{u"new", u"top"}));
    }
    ViewFixture empty;
    // The site is changed before Open, so the view reads the changed facts when the listing opens.
    empty.sites.sites[kSite].categories.clear();
    empty.Open();
    EXPECT_TRUE(empty.view->categoryEntries().empty());
    EXPECT_FALSE(empty.view->categoriesEnabled());
    EXPECT_TRUE(empty.view->ordersEnabled());
}

// Entry 0 means no filter, and entries from 1 index the list, so 2 selects "news". A real change
// stores the choice on the node, returns to page 0 and sends a resetting request. Repeating the
// current choice, or choosing an entry beyond the list, sends nothing. Orders follow the same
// rule; entry 0 clears the order.
TEST(VideosFilters, ChoosingRequestsOnlyRealChanges) {
    ViewFixture f;
    f.Open();
    f.view->NextPage();
    const auto base = f.pane.requests.size();
    f.view->ChooseCategory(0);  // "All" while none is set
    EXPECT_EQ(f.pane.requests.size(), base);
    f.view->ChooseCategory(2);  // news
    ASSERT_EQ(f.pane.requests.size(), base + 1);
    EXPECT_EQ(f.Last(), (Request{kItem, 0, 24, 1, 0}));
    EXPECT_EQ(f.pane.GetNodeData(kItem)->category, u"news");
    EXPECT_EQ(f.view->paging().currentPage(), 0);
    EXPECT_EQ(f.view->pageLabel(), u"Page 1 of 5");
    f.view->ChooseCategory(2);  // already in force
    f.view->ChooseCategory(3);  // no such entry
    EXPECT_EQ(f.pane.requests.size(), base + 1);
    f.view->ChooseOrder(1);
    EXPECT_EQ(f.pane.GetNodeData(kItem)->order, u"new");
    f.view->ChooseOrder(0);  // back to "Defult"
    EXPECT_EQ(f.pane.GetNodeData(kItem)->order, u"");
    EXPECT_EQ(f.pane.requests.size(), base + 3);
}

// Reloading with an item asks for page 0 with both reset arguments set to 1. Reloading with item 0
// empties the list, the pages and the site key and disables categories, and later page moves then
// send nothing.
TEST(VideosFilters, ReloadWithAndWithoutItem) {
    ViewFixture f;
    f.Open();
    f.view->LastPage();
    f.view->ReloadListing(&f.pane, kItem);
    EXPECT_EQ(f.Last(), (Request{kItem, 0, 24, 1, 1}));
    EXPECT_EQ(f.view->paging().currentPage(), 0);
    f.view->ReloadListing(&f.pane, 0);
    EXPECT_EQ(f.list.RowCount(), 0);
    EXPECT_EQ(f.view->paging().pageCount(), 0);
    EXPECT_EQ(f.view->siteKey(), 0u);
    EXPECT_FALSE(f.view->categoriesEnabled());
    const auto n = f.pane.requests.size();
    f.view->NextPage();
    EXPECT_EQ(f.pane.requests.size(), n);
}

// Starting from list style 0, cycling goes ThumbnailsWithDetails, Details, Thumbnails and back.
// Entry 2 sets style 1 with detail 0; entry 0 sets style 0 and the fake keeps detail 0; entry 1
// sets style 1 with detail 1.
TEST(VideosDisplay, ViewModesCycleAndEntries) {
    ViewFixture f;
    f.list.SetStyle(0, 0);
    const ViewMode cycle[] = {ViewMode::ThumbnailsWithDetails, ViewMode::Details,
                              ViewMode::Thumbnails, ViewMode::ThumbnailsWithDetails};
    for (ViewMode expected : cycle) {
        f.view->CycleViewMode();
        EXPECT_EQ(f.view->CurrentViewMode(), expected);
    }
    struct Case {
        int entry, style, detail;
    } cases[] = {{2, 1, 0}, {0, 0, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        f.view->SetViewMode(c.entry);
        EXPECT_EQ(f.list.style, c.style) << c.entry;
        EXPECT_EQ(f.list.detail, c.detail) << c.entry;
    }
}

// The width moves by one step within 60 to 240: 239 grows to 240, 240 stays, 61 shrinks to 60 and
// 60 stays. The height is width * 0.75 truncated, so 121 gives 90.
TEST(VideosDisplay, ThumbnailSizeBounds) {
    struct Case {
        int width;
        bool larger;
        int expectWidth, expectHeight;
    } cases[] = {{240, true, 240, 180},
                 {239, true, 240, 180},
                 {60, false, 60, 45},
                 {61, false, 60, 45},
                 {120, true, 121, 90}};
    for (const Case& c : cases) {
        ViewFixture f;
        f.list.width = c.width;
        f.list.height = static_cast<int>(c.width * 0.75f);
        c.larger ? f.view->ThumbnailLarger() : f.view->ThumbnailSmaller();
        EXPECT_EQ(f.list.width, c.expectWidth) << c.width;
        EXPECT_EQ(f.list.height, c.expectHeight) << c.width;
    }
}

namespace {

// One object serves all four ports. AddToQueue rejects "Video 1" so the count of successes can be
// checked, and AddFavorite records whether the pause flag was 1 during the call.
struct Recorder final : IVideoPlayer, IDownloadQueue, IFavorites, IViewPrompts {
    void Play(const VideoHandOff& v) override { played.push_back(v); }
    int AddToQueue(const VideoHandOff& v) override {
        queued.push_back(v.title);
        return v.title != u"Video 1";  // the second row fails
    }
    int AddFavorite(const VideoHandOff& v) override {
        pausedDuring = pause && pause->load() == 1;
        favorites.push_back(v.title);
        return 1;
    }
    void MessageBox(std::u16string_view text) override { boxes.emplace_back(text); }
    void Notice(std::u16string_view name, std::u16string_view text) override {
        notices.emplace_back(std::u16string(name) + u"|" + std::u16string(text));
    }
    std::vector<VideoHandOff> played;
    std::vector<std::u16string> queued, favorites, boxes, notices;
    std::atomic<int>* pause = nullptr;
    bool pausedDuring = false;
};

}  // namespace

// With nothing selected, PlaySelected(true), Download and AddFavorites each show "No video
// selected."; Enter and double clicks outside the rows do nothing.
TEST(VideosCommands, NoSelectionReportsExceptForKeysAndClicks) {
    ViewFixture f;
    Recorder r;
    f.view->SetPlayer(&r);
    f.view->SetDownloadQueue(&r);
    f.view->SetFavorites(&r);
    f.view->SetPrompts(&r);
    f.Open();
    f.view->PlaySelected(true);
    f.view->Download();
    f.view->AddFavorites();
    f.view->PlaySelected(false);  // Enter
    f.view->PlayRow(-1);          // double click below the rows
    f.view->PlayRow(24);
    EXPECT_EQ(r.boxes, std::vector<std::u16string>(3, u"No video selected."));
    EXPECT_TRUE(r.played.empty());
}

// Only the first selected row (row 3) is played. The hand-off combines that row's cells with the
// site's name, key and script pointer; the duration of 30 becomes "00:00:30".
TEST(VideosCommands, PlayHandsTheRowAndSiteOver) {
    ViewFixture f;
    std::vector<char> script{'x', 'y'};
    f.sites.sites[kSite].script = &script;
    Recorder r;
    f.view->SetPlayer(&r);
    f.Open();
    f.list.selected = {3, 5};
    f.view->PlaySelected(true);
    ASSERT_EQ(r.played.size(), 1u);
    const VideoHandOff& v = r.played[0];
    EXPECT_EQ(v.title, u"Video 3");
    EXPECT_EQ(v.pageUrl, u"http://127.0.0.1/watch/3");
    EXPECT_EQ(v.playerUrl, u"http://127.0.0.1/player/3");
    EXPECT_EQ(v.siteKey, kSite);
    EXPECT_EQ(v.siteName, u"Tube");
    EXPECT_EQ(v.author, u"author3");
    EXPECT_EQ(v.description, u"about 3");
    EXPECT_EQ(v.durationText, u"00:00:30");
    EXPECT_EQ(v.thumbnailUrl, u"http://127.0.0.1/thumb/3.jpg");
    EXPECT_EQ(v.script, &script);
    EXPECT_EQ(v.flvFirst, 1);
}

// Three videos are queued and two are accepted, so the notice says 2. The pause flag is 1 while
// favorites are added and back to 0 afterwards. Storing 1 under "Queue Notice" and "Favorites
// Notice" silences the notices, while the commands still run: 6 videos are queued in all.
TEST(VideosCommands, QueueAndFavoritesCountSuccessesAndHonourNotices) {
    ViewFixture f;
    Recorder r;
    std::atomic<int> pause{0};
    r.pause = &pause;
    f.view->SetDownloadQueue(&r);
    f.view->SetFavorites(&r);
    f.view->SetFavoritesPauseFlag(&pause);
    f.view->SetPrompts(&r);
    f.Open();
    f.list.selected = {0, 1, 2};
    f.view->Download();
    EXPECT_EQ(r.queued, (std::vector<std::u16string>{u"Video 0", u"Video 1", u"Video 2"}));
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0], u"Queue Notice|2 " + std::u16string(kQueueNoticeTail));
    f.view->AddFavorites();
    EXPECT_TRUE(r.pausedDuring);
    EXPECT_EQ(pause.load(), 0);
    ASSERT_EQ(r.notices.size(), 2u);
    EXPECT_EQ(r.notices[1], u"Favorites Notice|3 " + std::u16string(kFavoritesNoticeTail));
    f.settings.WriteInt(u"Settings", u"Queue Notice", 1);
    f.settings.WriteInt(u"Settings", u"Favorites Notice", 1);
    f.view->Download();
    f.view->AddFavorites();
    EXPECT_EQ(r.notices.size(), 2u);
    EXPECT_EQ(r.queued.size(), 6u);
}

// Updating with the same total keeps the current page. A total of 30 gives 2 pages, so page 4
// drops to page 1; the slider then runs from 1 to 2 at position 2. A total of -1 gives 0 pages and
// zeroes the slider.
TEST(VideosPageState, DirectRules) {
    PageState p;
    p.Update(100);
    EXPECT_EQ(p.pageCount(), 5);
    p.SetCurrentPage(4);
    p.Update(100);  // same total: nothing
    EXPECT_EQ(p.currentPage(), 4);
    p.Update(30);
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_EQ(p.SliderMin(), 1);
    EXPECT_EQ(p.SliderMax(), 2);
    EXPECT_EQ(p.SliderPosition(), 2);
    p.Update(-1);
    EXPECT_EQ(p.pageCount(), 0);
    EXPECT_EQ(p.SliderMax(), 0);
    EXPECT_EQ(p.SliderPosition(), 0);
    EXPECT_FALSE(p.CanGoBack());
}
