// The Videos view in a main window with the real explorer pane over the fixture site catalog,
// thumbnails from a local HTTP server; offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "browse/child/BrowseHosting.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/EmptyListMarkup.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/explorer_fixtures.h"
#include "support/http_server.h"
#include "browse/image_fixtures.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "support/temp_dir.h"
#include "browse/videos_fakes.h"
#include "browse/widget_app.h"

using namespace vidlark;
using namespace vidlark::videos;
using vidlark::browse::HTREEITEM;
using vidlark::test::PumpUntil;

namespace {

// Catalog row ids of the fixture listings.
constexpr std::uint32_t kYouTubeMostViewed = 1;  // 45 videos, the site's lists
constexpr std::uint32_t kYouTubeTopRated = 2;    // 7 videos, its own lists
constexpr std::uint32_t kGoogleMostViewed = 7;   // 120 videos

// Main window for the tests. Each window message goes first to the optional onMessage hook, then
// every event goes to RouteListingMessage with the child view, and to QMainWindow only if that
// declines it.
class Frame : public QMainWindow {
public:
    CChildView* child = nullptr;
    // Sees each window message before the view gets it.
    std::function<void(unsigned)> onMessage;
    bool event(QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && onMessage)
            onMessage(m->message());
        return RouteListingMessage(e, child) || QMainWindow::event(e);
    }
};

// Host over a copy of the fixture catalog. It hands out each site's script from that catalog,
// records messages and script errors, and refuses to organise the tree.
class Host final : public VideosViewHost<browse::IExplorerHost> {
public:
    explicit Host(const std::filesystem::path& catalog) : catalog_(catalog) { db.open(catalog); }
    CppSQDove3DB* SiteCatalog() override { return &db; }
    std::u16string UserAgent() override { return u"Vidlark test"; }
    bool AdultAllowed() override { return false; }
    bool TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                        bool& initialise) override {
        script = test::SiteScript(catalog_, siteId);
        // initialise is true only the first time a site id is asked for, because set::insert
        // reports whether the id was new.
        initialise = initialised_.insert(siteId).second;
        return true;
    }
    std::filesystem::path ProgramDir() override { return test::BinDir(); }
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    void ShowScriptError(std::string_view text) override {
        // Script errors are appended under mutex_, so concurrent reports cannot corrupt the
        // vector; messages take no lock.
        const std::lock_guard lock(mutex_);
        scriptErrors.emplace_back(text);
    }
    bool OrganizeTree(CExplorerPane*) override { return false; }

    CppSQDove3DB db;
    std::vector<std::u16string> messages;
    std::vector<std::string> scriptErrors;

private:
    std::filesystem::path catalog_;
    std::set<std::uint32_t> initialised_;
    std::mutex mutex_;
};

// Fixture shared by the view tests: a local HTTP server, a temporary copy of the catalog, fake
// settings and sites, and a main window that hosts CThumbView inside CChildView beside the
// explorer pane.
class ThumbViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WidgetApp();
        const auto jpeg = test::Encode(test::MakePicture(160, 120).get(), FIF_JPEG);
        // Every thumbnail path gets the same 160x120 JPEG, so the tests only check which paths
        // were asked for.
        server.Route("/thumb/*", [jpeg](const test::HttpRequest&) {
            return test::HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
        });
        std::string base = server.Url("/");
        // The base URL is exported without its trailing slash; later checks subtract one from
        // Url16("/").size() for the same reason.
        base.pop_back();
        setenv("VIDLARK_FIXTURE_BASE", base.c_str(), 1);

        // The catalog is copied into the temp directory so the tests can change it without
        // touching the fixture.
        std::filesystem::copy_file(test::FixtureCatalogPath(), temp / "Kestos.qzd");
        host = std::make_unique<Host>(temp / "Kestos.qzd");
        // Site ids 1 to 3 with their category and order lists; every list ends with a comma.
        sites.sites[1] = SiteFacts{
            u"YouTube", u"Comedy,Music,Sports,", u"Today,This Week,All Time,", nullptr, 0, 1};
        sites.sites[2] =
            SiteFacts{u"Google Video", u"Animation,News,", u"Today,All Time,", nullptr, 0, 0};
        sites.sites[3] =
            SiteFacts{u"Yahoo! Video", u"Autos,Music,", u"This Week,All Time,", nullptr, 1, 1};

        frame = std::make_unique<Frame>();
        view = new CThumbView(settings, sites);
        child = new CChildView(view);
        frame->child = child;
        // The host learns of the view before HostBrowsing builds the pane. The pane arrives only
        // through the callback, so SetUp pumps events until it is set.
        host->SetVideosView(view);
        HostBrowsing(*frame, *host, child, [this](CExplorerPane* p) { pane = p; });
        view->list().SetThumbnailSource(u"Vidlark test", {});
        view->logic().SetPrompts(&prompts);
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(PumpUntil([this] { return pane != nullptr; }));
        // Faults counted at closing so far; TearDown fails the test if this count has changed.
        faultsAtStart = msg::ClosingFaults();
    }

    void TearDown() override {
        // As the program's end does: the workers end while the windows stand.
        if (pane)
            pane->StopWorkers();
        // The thumbnail source closes next, still before the frame and its windows are destroyed.
        view->list().CloseThumbnails();
        frame.reset();
        EXPECT_EQ(msg::ClosingFaults(), faultsAtStart);
        unsetenv("VIDLARK_FIXTURE_BASE");
    }

    // Finds the tree item of a catalog row under the first top-level item.
    HTREEITEM Listing(std::uint32_t rowId) {
        return pane->FindTreeItem(pane->tree()->topLevelItem(0), rowId, 0);
    }

    // Double-clicks the listing in the tree and waits for its first page.
    void Open(std::uint32_t rowId) {
        HTREEITEM item = Listing(rowId);
        ASSERT_NE(item, nullptr);
        // Selecting the item and emitting the double-click stands in for a user's double-click in
        // the tree.
        pane->tree()->setCurrentItem(item);
        emit pane->tree()->itemDoubleClicked(item, 0);
        // The listing loads asynchronously, so Open returns only once the list has rows.
        ASSERT_TRUE(PumpUntil([&] { return view->list().GetItemCount() > 0; }));
    }

    // True once the list's first row has the given title, which is how tests tell that a requested
    // page has arrived; false if PumpUntil gives up first.
    bool WaitForPage(const std::u16string& firstTitle) {
        return PumpUntil([&] {
            return view->list().GetItemCount() > 0 && view->list().GetCellText(0, 1) == firstTitle;
        });
    }

    std::u16string Label() const { return view->pageLabel()->text().toStdU16String(); }

    // The remote listing's 30 videos ("Remote #i") from the server, held back while `hold`.
    void RouteRemoteListing(std::atomic<bool>& hold) {
        // The handler runs on the server's thread. It polls hold every 5 ms for at most 10000 ms,
        // so a test that never releases it still ends.
        server.Route("/list/youtube", [&hold](const test::HttpRequest& r) {
            for (int waited = 0; hold.load() && waited < 10000; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int start = std::stoi(r.QueryParam("start").value_or("0"));
            const int max = std::stoi(r.QueryParam("max").value_or("0"));
            // The body's first line is the total, 30, and each row follows as ten tab-separated
            // fields. With start 24 and max 24, only rows 24 to 29 are sent.
            std::string body = "30\n";
            for (int i = start; i < std::min(start + max, 30); ++i) {
                const std::string n = std::to_string(i);
                body += "u" + n + "\ta\tRemote #" + n + "\td\t60\t\t2007\t1\t3\tv" + n + "\n";
            }
            return test::HttpReply::Text(body);
        });
    }
    // The start parameter of each remote listing request, in order; -1 marks a request without
    // one.
    std::vector<int> RemoteStarts() const {
        std::vector<int> starts;
        for (const auto& r : server.Requests())
            if (r.path == "/list/youtube")
                starts.push_back(std::stoi(r.QueryParam("start").value_or("-1")));
        return starts;
    }

    // True once each of rows 0 to rows - 1 has data and a decoded thumbnail bitmap.
    bool ThumbnailsLoaded(int rows) {
        for (int r = 0; r < rows; ++r) {
            const PLItemData* data = view->list().GetItemData(r);
            if (!data || !data->thumbnail.Bitmap())
                return false;
        }
        return true;
    }

    test::HttpServer server;
    test::TempDir temp;
    std::unique_ptr<Host> host;
    test::videos::MemorySettings settings;
    test::videos::FakeSites sites;
    std::unique_ptr<Frame> frame;
    CThumbView* view = nullptr;
    CChildView* child = nullptr;
    CExplorerPane* pane = nullptr;
    int faultsAtStart = 0;

    // Collects message boxes and notices instead of showing them.
    struct Prompts final : IViewPrompts {
        void MessageBox(std::u16string_view text) override { boxes.emplace_back(text); }
        void Notice(std::u16string_view, std::u16string_view text) override {
            notices.emplace_back(text);
        }
        std::vector<std::u16string> boxes, notices;
    } prompts;
};

}  // namespace

TEST_F(ThumbViewTest, OpeningListingShowsPageOneAndThumbnailsFillRowByRow) {
    Open(kGoogleMostViewed);
    CPLListCtrl& list = view->list();
    // 120 videos at 24 per page give 5 pages; page one is rows 0 to 23.
    ASSERT_EQ(list.GetItemCount(), 24);
    EXPECT_EQ(list.GetCellText(0, 1), u"Google Video most_viewed #0");
    EXPECT_EQ(list.GetCellText(23, 1), u"Google Video most_viewed #23");
    EXPECT_EQ(list.GetCellText(0, 2), u"00:01:00");
    EXPECT_EQ(list.GetCellText(9, 5), u"n/a");
    EXPECT_EQ(list.GetCellText(1, 5), u"2000");
    EXPECT_EQ(list.GetItemUrl(0), server.Url16("/watch/google/most_viewed-0"));
    // The item key holds the player path right after the server base, which lacks its trailing
    // slash; hence the size minus one.
    EXPECT_EQ(list.GetItemData(0)->itemKey.find(u"/player/google.swf"),
              server.Url16("/").size() - 1);
    EXPECT_EQ(Label(), u"Page 1 of 5");
    EXPECT_EQ(view->pageSlider()->maximum(), 5);
    EXPECT_EQ(view->pageSlider()->value(), 1);

    ASSERT_TRUE(PumpUntil([&] { return ThumbnailsLoaded(24); }));
    // Thumbnails are requested one per row, in row order, each path built from the listing and the
    // row index.
    std::vector<std::string> thumbs;
    for (const auto& r : server.Requests())
        if (r.path.rfind("/thumb/", 0) == 0)
            thumbs.push_back(r.path);
    ASSERT_EQ(thumbs.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(thumbs[i], "/thumb/google/most_viewed-" + std::to_string(i) + ".jpg");
    // The tree item shows a plain listing again.
    EXPECT_EQ(pane->ItemImage(Listing(kGoogleMostViewed)), 0);
    EXPECT_EQ(pane->ItemSelectedImage(Listing(kGoogleMostViewed)), 1);
}

TEST_F(ThumbViewTest, ShrunkenTotalBringsThePageBackInsideTheListing) {
    Open(kGoogleMostViewed);
    view->command(ID_LAST_PAGE)->trigger();
    ASSERT_TRUE(WaitForPage(u"Google Video most_viewed #96"));
    // The site's listing shrinks to 50 videos: its next answer says so.
    browse::XQZTREEDATA* node = pane->GetNodeData(Listing(kGoogleMostViewed));
    ASSERT_NE(node, nullptr);
    // Clearing the node's cache forces the next page to be fetched, and the new argument reaches
    // the site with that fetch.
    node->cache.clear();
    node->argument = u"'list','most_viewed',50";
    view->command(ID_PREVIOUS_PAGE)->trigger();  // page 4 lies beyond the new end
    // 50 videos make 3 pages. Page 4 would start at 72, past the end, so the view falls back to
    // the last page, which starts at 48 and holds 2 rows.
    ASSERT_TRUE(WaitForPage(u"Google Video most_viewed #48"));
    EXPECT_EQ(view->list().GetItemCount(), 2);
    EXPECT_EQ(Label(), u"Page 3 of 3");
    EXPECT_EQ(node->startIndex, 48);
    EXPECT_FALSE(view->command(ID_NEXT_PAGE)->isEnabled());
}

TEST_F(ThumbViewTest, PagingThroughButtonsAndSlider) {
    Open(kGoogleMostViewed);
    struct Step {
        int id;  // 0: the page slider to `slider`
        int slider;
        const char16_t* first;
        const char16_t* label;
    } steps[] = {
        {ID_NEXT_PAGE, 0, u"Google Video most_viewed #24", u"Page 2 of 5"},
        {ID_LAST_PAGE, 0, u"Google Video most_viewed #96", u"Page 5 of 5"},
        {ID_PREVIOUS_PAGE, 0, u"Google Video most_viewed #72", u"Page 4 of 5"},
        {0, 3, u"Google Video most_viewed #48", u"Page 3 of 5"},
        {ID_FIRST_PAGE, 0, u"Google Video most_viewed #0", u"Page 1 of 5"},
    };
    // Each step either triggers a command or moves the slider, then waits for the page's first
    // title; slider value 3 maps to start (3 - 1) * 24 = 48.
    for (const Step& s : steps) {
        if (s.id)
            view->command(s.id)->trigger();
        else
            view->pageSlider()->setValue(s.slider);
        ASSERT_TRUE(WaitForPage(s.first)) << Label().size();
        EXPECT_EQ(Label(), s.label);
    }
    // Back on page one, first and previous are off while next and the slider stay on.
    EXPECT_FALSE(view->command(ID_FIRST_PAGE)->isEnabled());
    EXPECT_FALSE(view->command(ID_PREVIOUS_PAGE)->isEnabled());
    EXPECT_TRUE(view->command(ID_NEXT_PAGE)->isEnabled());
    EXPECT_TRUE(view->command(ID_PAGE_SLIDER)->isEnabled());
    view->command(ID_LAST_PAGE)->trigger();
    ASSERT_TRUE(WaitForPage(u"Google Video most_viewed #96"));
    // The last page of 120 is full: rows 96 to 119.
    EXPECT_EQ(view->list().GetItemCount(), 24);
    EXPECT_FALSE(view->command(ID_NEXT_PAGE)->isEnabled());
    EXPECT_FALSE(view->command(ID_LAST_PAGE)->isEnabled());
    EXPECT_TRUE(view->command(ID_FIRST_PAGE)->isEnabled());
}

TEST_F(ThumbViewTest, CategoriesFromListingOrSiteAndChoosingOne) {
    Open(kYouTubeTopRated);  // its own lists: "Comedy,Music," and "Today,All Time,"
    auto texts = [](QMenu* menu) {
        std::vector<std::u16string> t;
        for (QAction* a : menu->actions())
            t.push_back(a->text().toStdU16String());
        return t;
    };
    // Each menu starts with "All" or the default entry, spelled "Defult" as the view shows it,
    // followed by the listing's own entries.
    EXPECT_EQ(texts(view->categoryMenu()),
              (std::vector<std::u16string>{u"All", u"Comedy", u"Music"}));
    EXPECT_EQ(texts(view->orderMenu()),
              (std::vector<std::u16string>{u"Defult", u"Today", u"All Time"}));
    EXPECT_EQ(Label(), u"Page 1 of 1");
    EXPECT_TRUE(view->command(ID_CATEGORIES)->isEnabled());
    // Seven videos fit on one page, so the page slider is off while categories stay available.
    EXPECT_FALSE(view->command(ID_PAGE_SLIDER)->isEnabled());

    // Entry 1 is the first real category; the reloaded rows carry it in column 6 as
    // category=Comedy.
    view->categoryMenu()->actions()[1]->trigger();
    ASSERT_TRUE(PumpUntil([&] {
        return view->list().GetItemCount() > 0 &&
               view->list().GetCellText(0, 6).find(u"category=Comedy") != std::u16string::npos;
    }));

    Open(kYouTubeMostViewed);  // empty lists: the site's
    EXPECT_EQ(texts(view->categoryMenu()),
              (std::vector<std::u16string>{u"All", u"Comedy", u"Music", u"Sports"}));
    EXPECT_EQ(texts(view->orderMenu()),
              (std::vector<std::u16string>{u"Defult", u"Today", u"This Week", u"All Time"}));
}

TEST_F(ThumbViewTest, CategoryAndOrderEntriesShowTheirAmpersands) {
    // The site's entries contain ampersands, which a menu would otherwise take as mnemonic marks.
    sites.sites[1].categories = u"R&B,Rock & Roll,";
    sites.sites[1].sort = u"A&Z,";
    Open(kYouTubeMostViewed);  // empty lists: the site's
    auto shown = [](QMenu* menu) {
        std::vector<std::u16string> t;
        for (QAction* a : menu->actions())
            t.push_back(a->iconText().toStdU16String());  // the text without mnemonic marks
        return t;
    };
    EXPECT_EQ(shown(view->categoryMenu()),
              (std::vector<std::u16string>{u"All", u"R&B", u"Rock & Roll"}));
    EXPECT_EQ(shown(view->orderMenu()), (std::vector<std::u16string>{u"Defult", u"A&Z"}));

    view->categoryMenu()->actions()[1]->trigger();
    ASSERT_TRUE(PumpUntil([&] {
        return view->list().GetItemCount() > 0 &&
               view->list().GetCellText(0, 6).find(u"category=R&B ") != std::u16string::npos;
    }));
}

// Opening a listing brings the Videos tab (index 0) to the front, but paging within it leaves the
// current tab alone. Page 2 of 45 videos holds 21 rows.
TEST_F(ThumbViewTest, OpenListingShowsVideosTabReadyDoesNot) {
    auto* other = new QWidget;
    child->tabs()->addTab(other, QStringLiteral("Other"));
    child->tabs()->setCurrentIndex(1);
    Open(kYouTubeMostViewed);
    EXPECT_EQ(child->tabs()->currentIndex(), 0);
    child->tabs()->setCurrentIndex(1);
    view->command(ID_NEXT_PAGE)->trigger();
    ASSERT_TRUE(WaitForPage(u"YouTube most_viewed #24"));
    EXPECT_EQ(child->tabs()->currentIndex(), 1);
    EXPECT_EQ(view->list().GetItemCount(), 21);
}

TEST_F(ThumbViewTest, SelectionDrivesCommandsAndPlayHandsOver) {
    struct Player final : IVideoPlayer {
        void Play(const VideoHandOff& v) override { titles.push_back(v.title); }
        std::vector<std::u16string> titles;
    } player;
    view->logic().SetPlayer(&player);
    Open(kYouTubeMostViewed);
    CPLListCtrl& list = view->list();
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
    EXPECT_FALSE(view->command(ID_DOWNLOAD)->isEnabled());
    // Play needs exactly one selected row: it is on with row 2 alone and off again once row 4 is
    // added.
    list.SetSelected(2, true);
    EXPECT_TRUE(view->command(ID_PLAY)->isEnabled());
    list.SetSelected(4, true);
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
    // No queue or favorites to take the rows: their commands stay off.
    EXPECT_FALSE(view->command(ID_DOWNLOAD)->isEnabled());
    EXPECT_FALSE(view->command(ID_ADD_FAVORITES)->isEnabled());
    struct Receiver final : IDownloadQueue, IFavorites {
        int AddToQueue(const VideoHandOff&) override { return 1; }
        int AddFavorite(const VideoHandOff&) override { return 1; }
    } receiver;
    view->logic().SetDownloadQueue(&receiver);
    view->logic().SetFavorites(&receiver);
    // Row 4 is deselected and selected again so the commands are re-evaluated now that a queue and
    // favorites are set.
    list.SetSelected(4, false);
    list.SetSelected(4, true);
    EXPECT_TRUE(view->command(ID_DOWNLOAD)->isEnabled());
    EXPECT_TRUE(view->command(ID_ADD_FAVORITES)->isEnabled());
    view->contextMenu()->actions()[0]->trigger();  // "Play": the first selected row
    EXPECT_EQ(player.titles, (std::vector<std::u16string>{u"YouTube most_viewed #2"}));
    // -1 is a double-click outside any row and plays nothing, so only row 7 is added.
    emit list.itemDoubleClicked(-1);  // the empty area below the rows
    emit list.itemDoubleClicked(7);
    EXPECT_EQ(player.titles.back(), u"YouTube most_viewed #7");
    EXPECT_EQ(player.titles.size(), 2u);
}

// Height is width * 3 / 4 truncated: 121 gives 90 and 122 gives 91. Width stays between 60 and
// 240, so "larger" at 240 and "smaller" at 60 change nothing.
TEST_F(ThumbViewTest, ThumbnailSizeControls) {
    struct Step {
        int id;  // 0: the size slider to `width`
        int width;
        int expectWidth, expectHeight;
    } steps[] = {{0, 121, 121, 90},  {ID_THUMB_LARGER, 0, 122, 91},
                 {0, 240, 240, 180}, {ID_THUMB_LARGER, 0, 240, 180},
                 {0, 60, 60, 45},    {ID_THUMB_SMALLER, 0, 60, 45}};
    for (const Step& s : steps) {
        if (s.id)
            view->command(s.id)->trigger();
        else
            view->thumbnailSlider()->setValue(s.width);
        EXPECT_EQ(view->list().GetThumbnailWidth(), s.expectWidth);
        EXPECT_EQ(view->list().GetThumbnailHeight(), s.expectHeight);
        EXPECT_EQ(view->thumbnailSlider()->value(), s.expectWidth);
    }
    // The slider's tool tip shows the final size as width X height.
    EXPECT_EQ(view->thumbnailSlider()->toolTip(), QStringLiteral("Thumbnail Size:60X45"));
}

TEST_F(ThumbViewTest, ViewModeButtonCyclesAndListChooses) {
    // Starting from style 0, the button steps through (1, 1), (1, 0) and back to (0, 0).
    view->list().SetStyle(0, 0);
    struct Mode {
        int style, detail;
    } const cycle[] = {{1, 1}, {1, 0}, {0, 0}};
    for (const Mode& m : cycle) {
        view->command(ID_VIEW_MODE)->trigger();
        EXPECT_EQ(view->list().GetStyle(), m.style);
        if (m.style == 1) {
            EXPECT_EQ(view->list().GetDetailAndThumbnail(), m.detail);
        }
    }
    // View menu entry 2 chooses style 1 without the detail flag, and entry 0 returns to style 0.
    view->viewMenu()->actions()[2]->trigger();
    EXPECT_EQ(view->list().GetStyle(), 1);
    EXPECT_EQ(view->list().GetDetailAndThumbnail(), 0);
    view->viewMenu()->actions()[0]->trigger();
    EXPECT_EQ(view->list().GetStyle(), 0);
}

TEST_F(ThumbViewTest, BarLocationsPlaceBarsAndList) {
    view->resize(800, 600);
    struct Case {
        int toolbar, pagebar;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Toolbar location 1 puts the bar at the top and 0 at the bottom; pagebar location 1 puts it
    // on the left and 0 on the right. The page bar takes the height the toolbar leaves and starts
    // level with the list.
    for (const Case& c : cases) {
        view->SetToolbarLocation(c.toolbar);
        view->SetPagebarLocation(c.pagebar);
        const QRect tb = view->toolBar()->geometry();
        const QRect pb = view->pageBar()->geometry();
        const QRect list = view->list().geometry();
        EXPECT_EQ(tb.width(), 800);
        EXPECT_EQ(pb.height(), 600 - tb.height());
        EXPECT_EQ(pb.top(), list.top());
        EXPECT_FALSE(pb.intersects(tb)) << "neither bar lies over the other";
        if (c.toolbar == 1) {
            EXPECT_EQ(tb.top(), 0);
            EXPECT_EQ(list.top(), tb.height());
        } else {
            EXPECT_EQ(tb.bottom(), 599);
            EXPECT_EQ(list.bottom(), 599 - tb.height());
        }
        if (c.pagebar == 1) {
            EXPECT_EQ(pb.left(), 0);
            EXPECT_EQ(list.left(), pb.width());
        } else {
            EXPECT_EQ(pb.right(), 799);
            EXPECT_EQ(list.right(), 799 - pb.width());
        }
        // The page slider is 120 pixels shorter than the list, and both locations are saved in the
        // Settings section.
        EXPECT_EQ(view->pageSlider()->height(), list.height() - 120);
        EXPECT_EQ(settings.GetInt(u"Settings", u"Videos Toolbar Location", 0), c.toolbar);
        EXPECT_EQ(settings.GetInt(u"Settings", u"Videos Pagebar Location", 0), c.pagebar);
    }
}

TEST_F(ThumbViewTest, RetrieveStartsAfreshAndClearingEmptiesTheView) {
    Open(kGoogleMostViewed);
    view->command(ID_NEXT_PAGE)->trigger();
    ASSERT_TRUE(WaitForPage(u"Google Video most_viewed #24"));
    pane->tree()->setCurrentItem(Listing(kGoogleMostViewed));
    // Retrieving the selected listing again returns to page one even after paging forward.
    pane->OnRetrieve();
    ASSERT_TRUE(WaitForPage(u"Google Video most_viewed #0"));
    EXPECT_EQ(Label(), u"Page 1 of 5");
    view->ClearListing();
    EXPECT_EQ(view->list().GetItemCount(), 0);
    // Clearing leaves the label as just "Page" and forgets the current listing.
    EXPECT_EQ(Label(), u"Page");
    EXPECT_EQ(view->CurrentListing(), nullptr);
}

TEST_F(ThumbViewTest, AnswerOvertakenByANewFetchOfItsListingIsDropped) {
    // The remote listing: 30 videos from the server, which can hold its answers back.
    constexpr std::uint32_t kRemote = 6;
    std::atomic<bool> hold{false};
    RouteRemoteListing(hold);
    Open(kRemote);
    HTREEITEM item = Listing(kRemote);
    browse::XQZTREEDATA* node = pane->GetNodeData(item);
    ASSERT_TRUE(WaitForPage(u"Remote #0"));
    ASSERT_EQ(Label(), u"Page 1 of 2");

    // Page 2 is fetched; its answer waits in the queue while the listing is retrieved again.
    view->command(ID_NEXT_PAGE)->trigger();
    // Joining the worker leaves page 2's answer posted but unhandled, so it is still queued when
    // the reload starts.
    node->worker->Join();
    // The reload's own request is held at the server, which keeps its worker busy through the
    // pump.
    hold = true;
    view->ReloadListing(pane, item);
    // 300 ms lets the queued page 2 answer be delivered, yet the view must still show page one's
    // 24 rows.
    test::PumpFor(300);
    // The node belongs to the new worker: the old answer must not touch it or the view.
    EXPECT_EQ(pane->ItemImage(item), browse::kImageBusy);
    EXPECT_EQ(view->list().GetItemCount(), 24);
    EXPECT_EQ(view->list().GetCellText(0, 1), u"Remote #0");

    hold = false;
    // Once released, the item's image returns to 0 and the view stays on page one of two.
    ASSERT_TRUE(PumpUntil([&] { return pane->ItemImage(item) == 0; }));
    EXPECT_EQ(view->list().GetItemCount(), 24);
    EXPECT_EQ(view->list().GetCellText(0, 1), u"Remote #0");
    EXPECT_EQ(Label(), u"Page 1 of 2");
}

TEST_F(ThumbViewTest, PageAskedForWhileTheThumbnailThreadIsBeingStoppedIsShown) {
    // Thumbnails wait at the server until released.
    std::atomic<bool> hold{true};
    std::atomic<bool> asked{false};
    const auto jpeg = test::Encode(test::MakePicture(160, 120).get(), FIF_JPEG);
    // Replaces SetUp's thumbnail route: each request sets asked and then waits while hold is true.
    server.Route("/thumb/*", [&hold, &asked, jpeg](const test::HttpRequest&) {
        asked = true;
        for (int waited = 0; hold.load() && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return test::HttpReply::Text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
    });
    Open(kGoogleMostViewed);
    // The thumbnail thread is now blocked at the server.
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));

    // Page 2's answer stops the thread, which waits at the server. While the view waits for
    // it, the user asks for page 3, whose answer comes in during that wait; only then does
    // the server let the thumbnail go.
    int answers = 0;
    frame->onMessage = [&](unsigned message) {
        if (message != WM_VIDEOS_READY)
            return;
        // The first WM_VIDEOS_READY, for page 2, asks for page 3 from a zero timer, so the request
        // arrives while the view is still waiting; the second message releases the server.
        if (++answers == 1)
            QTimer::singleShot(0, view, [&] { view->command(ID_NEXT_PAGE)->trigger(); });
        else if (answers == 2)
            QTimer::singleShot(0, view, [&] { hold = false; });
    };
    view->command(ID_NEXT_PAGE)->trigger();
    // Passing needs page 3, rows 48 to 71, with all 24 thumbnails loaded.
    ASSERT_TRUE(PumpUntil([&] {
        return answers == 2 && !hold.load() && ThumbnailsLoaded(24) &&
               view->list().GetCellText(0, 1) == u"Google Video most_viewed #48";
    }));
    // The hook captures locals by reference, so it is cleared before they go out of scope.
    frame->onMessage = nullptr;
    EXPECT_EQ(view->list().GetItemCount(), 24);
    EXPECT_EQ(view->list().GetCellText(23, 1), u"Google Video most_viewed #71");
    EXPECT_EQ(Label(), u"Page 3 of 5");
}

TEST_F(ThumbViewTest, RequestMadeWhileAnotherWaitsForTheListingsWorkerWins) {
    constexpr std::uint32_t kRemote = 6;
    std::atomic<bool> hold{true};
    RouteRemoteListing(hold);
    HTREEITEM item = Listing(kRemote);
    browse::XQZTREEDATA* node = pane->GetNodeData(item);
    // The first request's worker stays held at the server.
    pane->RequestVideos(item, 0, 10, 1, 1);  // held at the server

    // The next request waits for that worker; meanwhile a newer one comes in (as a click
    // does while messages are pumped), and then the server answers.
    QTimer::singleShot(0, view, [&] {
        QTimer::singleShot(0, view, [&] { hold = false; });
        pane->RequestVideos(item, 10, 10, 0, 0);
    });
    // The request for 20 waits for the held worker while pumping events. During that wait the
    // outer timer asks for 10 and queues the release, so the server answers only after the newer
    // request exists.
    pane->RequestVideos(item, 20, 10, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return node->busy.load() == 0; }));
    node->worker->WaitPumping();
    // The newest request, for start 10, wins: the server saw starts 0 and 10 only, so the request
    // for 20 was never sent. The cache holds rows 0 to 19.
    EXPECT_EQ(node->startIndex, 10);
    EXPECT_EQ(node->count, 10);
    EXPECT_EQ(RemoteStarts(), (std::vector<int>{0, 10}));
    ASSERT_EQ(node->cache.size(), 20u);
    EXPECT_EQ(node->cache.back().title, u"Remote #19");
}

TEST_F(ThumbViewTest, HelpLinksOpenOnlyWebAddresses) {
    std::vector<QString> opened;
    view->SetUrlOpener([&](const QString& url) {
        opened.push_back(url);
        return true;
    });
    // Only the http address reaches the opener; the file and javascript links are dropped.
    view->OnMarkupHyperlinkClick(QStringLiteral("http://127.0.0.1/help"));
    view->OnMarkupHyperlinkClick(QStringLiteral("file:///etc/passwd"));
    view->OnMarkupHyperlinkClick(QStringLiteral("javascript:x"));
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("http://127.0.0.1/help")}));
    // The list is empty, so it still shows the help markup.
    EXPECT_TRUE(view->list().HasMarkup());
}

namespace {

// Margins of one laid-out block, compared as a whole.
struct BlockSpace {
    int left, top, right, bottom;
    bool operator==(const BlockSpace&) const = default;
};

// Printing for assertion failures; [[maybe_unused]] quiets the warning for an internal function
// that only gtest's lookup calls.
[[maybe_unused]] void PrintTo(const BlockSpace& s, std::ostream* os) {
    *os << "left " << s.left << ", top " << s.top << ", right " << s.right << ", bottom "
        << s.bottom;
}

// The empty-list help as laid out: each block's text with its margins, each link's title.
struct HelpLayout {
    std::map<QString, BlockSpace> blocks;
    std::map<QString, QString> tips;  // link text -> title
    std::map<QString, QString> hrefs;
};

// Parses the markup into a QTextDocument and records each block's margins, keyed by its text, so a
// later block with the same text replaces an earlier one. For each link, the fragment text keys
// its title and target.
HelpLayout LayOut(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    HelpLayout out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        out.blocks[b.text()] = {static_cast<int>(f.leftMargin()), static_cast<int>(f.topMargin()),
                                static_cast<int>(f.rightMargin()),
                                static_cast<int>(f.bottomMargin())};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (cf.isAnchor()) {
                out.tips[it.fragment().text()] = cf.toolTip();
                out.hrefs[it.fragment().text()] = cf.anchorHref();
            }
        }
    }
    return out;
}

}  // namespace

// The help's spaces are given left, top, right, bottom: the three steps share their left
// edge and differ in the space below; the links too.
TEST(EmptyListHelp, BlocksKeepTheirSpacingAndLinksTheirTitles) {
    test::WidgetApp();
    // kHelpBase is the prefix every help link target must start with.
    const HelpLayout help = LayOut(EmptyListMarkup());
    const QString base = QString::fromLatin1(kHelpBase);
    struct Case {
        const char* text;
        BlockSpace space;
        const char* tip;  // nullptr: not a link
        const char* page;
    } const cases[] = {
        {"Getting Start...", {8, 7, 0, 3}, nullptr, nullptr},
        {"1. Focus on left Vidlark pane, double click an item to browse videos.",
         {9, 6, 6, 7},
         nullptr,
         nullptr},
        {"2. Double click a video item or select a video item then press Play \u25b6 button to "
         "start play a video online.",
         {9, 6, 6, 0},
         nullptr,
         nullptr},
        {"3. Select video items then click Download \u2193 button at below toolbar to download "
         "selected videos.",
         {9, 6, 6, 12},
         nullptr,
         nullptr},
        {"Online Help", {7, 0, 0, 0}, nullptr, nullptr},
        {"How to browse online videos",
         {1, 3, 1, 3},
         "Use YouTube as example tell you how to browse online videos",
         "browse-youtube-videos.htm"},
        {"How to search online videos",
         {1, 3, 1, 3},
         "Use YouTube as example tell you how to search online videos",
         "search-youtube-videos.htm"},
        {"How to download online videos",
         {1, 3, 1, 3},
         "Use YouTube as example tell you how to download online videos",
         "download-youtube-videos.htm"},
        {"Vidlark User Forum", {1, 3, 1, 12}, "Vidlark User Forum", "forum"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // Each expected text must be exactly one block.
        ASSERT_EQ(help.blocks.count(text), 1u);
        EXPECT_EQ(help.blocks.at(text), c.space);
        if (c.tip) {
            EXPECT_EQ(help.tips.at(text), QString::fromUtf8(c.tip));
            EXPECT_EQ(help.hrefs.at(text), base + QString::fromLatin1(c.page));
        }
    }
    // Exactly four anchors exist: the three how-to pages and the forum.
    EXPECT_EQ(help.tips.size(), 4u);
}

// A translated help text is shown as text, whatever markup characters it holds.
TEST(EmptyListHelp, TranslationsAreShownAsText) {
    test::WidgetApp();
    // Translates only two CThumbView texts, into strings full of markup characters; returning an
    // empty string leaves every other text untranslated.
    class Translations : public QTranslator {
    public:
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            if (std::string_view(context) != "CThumbView")
                return {};
            if (std::string_view(source) == "Getting Start...")
                return QStringLiteral("Erste <b>Schritte</b> & mehr");
            if (std::string_view(source) == "Vidlark User Forum")
                return QStringLiteral("Forum \"x\" <a href='file:///'>");
            return {};
        }
        bool isEmpty() const override { return false; }
    } translations;
    // The translator is installed only while the markup is built and removed before the checks, so
    // it cannot affect other tests.
    QCoreApplication::installTranslator(&translations);
    const HelpLayout help = LayOut(EmptyListMarkup());
    QCoreApplication::removeTranslator(&translations);
    // The angle brackets and ampersand survive as block text, so nothing in the translation was
    // read as markup.
    EXPECT_EQ(help.blocks.count(QStringLiteral("Erste <b>Schritte</b> & mehr")), 1u);
    const QString forum = QStringLiteral("Forum \"x\" <a href='file:///'>");
    ASSERT_EQ(help.tips.count(forum), 1u);
    // The translated forum text serves as both link text and title, while the target still comes
    // from kHelpBase.
    EXPECT_EQ(help.tips.at(forum), forum);
    EXPECT_EQ(help.hrefs.at(forum), QString::fromLatin1(kHelpBase) + QStringLiteral("forum"));
}

// Resting the mouse on a link of the empty list shows its title.
TEST_F(ThumbViewTest, EmptyListShowsALinksTitleOnHover) {
    CPLListCtrl& list = view->list();
    ASSERT_EQ(list.GetItemCount(), 0);
    QWidget* viewport = list.viewport();
    // (-1, -1) marks a point not yet found.
    QPoint link(-1, -1);
    QPoint plain(-1, -1);
    // Scans the viewport on a 3-pixel grid, at most 300 pixels across, until it finds a point over
    // the forum link. It also keeps the first point below y 40 that is over no link.
    for (int y = 0; y < viewport->height() && link.x() < 0; y += 3) {
        for (int x = 0; x < std::min(300, viewport->width()) && link.x() < 0; x += 3) {
            const QString href = list.MarkupLinkAt(QPoint(x, y));
            if (href.endsWith(QStringLiteral("/forum")))
                link = QPoint(x, y);
            else if (href.isEmpty() && plain.x() < 0 && y > 40)
                plain = QPoint(x, y);
        }
    }
    ASSERT_GE(link.x(), 0);
    ASSERT_GE(plain.x(), 0);
    EXPECT_EQ(list.MarkupTipAt(link), QStringLiteral("Vidlark User Forum"));
    EXPECT_TRUE(list.MarkupTipAt(plain).isEmpty());

    // A ToolTip help event at the link stands in for a resting mouse; the list must answer it with
    // the link's title.
    QHelpEvent hover(QEvent::ToolTip, link, viewport->mapToGlobal(link));
    QCoreApplication::sendEvent(viewport, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Vidlark User Forum"));
    // Hidden so the tip does not stay up into later tests.
    QToolTip::hideText();
}

TEST(ThumbViewBars, ColumnWidthsComeFromTheSettingAndGoBackOnDestruction) {
    test::WidgetApp();
    test::videos::MemorySettings settings;
    test::videos::FakeSites sites;
    // Six widths, one per column, each followed by a comma.
    settings.WriteString(u"Settings", u"InfoColWidth", u"32,300,50,100,90,80,");
    auto view = std::make_unique<CThumbView>(settings, sites);
    EXPECT_EQ(view->list().GetColumnWidth(1), 300);
    EXPECT_EQ(view->list().GetColumnWidth(5), 80);
    view->list().SetColumnWidth(2, 70);
    // Destroying the view writes the widths back.
    view.reset();
    // Column 0 is as wide as the thumbnails in the default details-with-thumbnails style.
    EXPECT_EQ(settings.GetString(u"Settings", u"InfoColWidth", u""), u"120,300,70,100,90,80,");
    // The list's own settings live in the view's caption section.
    EXPECT_EQ(settings.GetInt(u"Videos", u"Thumbnail Width", 0), 120);
}

namespace {

// Records the id of each WM_COMMAND window message it receives and accepts that message; other
// events go to QObject.
class CommandSink : public QObject {
public:
    bool event(QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_COMMAND) {
            ids.push_back(static_cast<int>(m->wParam));
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int> ids;
};

}  // namespace

TEST(ThumbViewBars, SliderTellsOnlyWhenAMovementEnds) {
    test::WidgetApp();
    CommandSink sink;
    CNotifySlider slider(ID_PAGE_SLIDER, Qt::Vertical);
    slider.setRange(1, 10);
    // Set before a notify window exists, so nothing can be sent.
    slider.setValue(1);  // no notify window yet
    slider.SetNotifyWindow(&sink);
    slider.setSliderDown(true);  // a drag
    slider.setSliderPosition(4);
    slider.setSliderPosition(6);
    // Moving while the slider is held down sends nothing.
    EXPECT_TRUE(sink.ids.empty());
    slider.setSliderDown(false);
    // Releasing sends one WM_COMMAND carrying the slider's id, and the value stays where the drag
    // ended.
    EXPECT_EQ(sink.ids, (std::vector<int>{ID_PAGE_SLIDER}));
    EXPECT_EQ(slider.value(), 6);
    // A single step, as a key press makes, notifies at once.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a key
    EXPECT_EQ(sink.ids.size(), 2u);
    EXPECT_EQ(slider.value(), 7);
}

TEST(ThumbViewBars, ToolBarPositionDecidesOrientation) {
    test::WidgetApp();
    CToolBarNoCmdBar bar(ID_PAGE_BAR);
    struct Case {
        int position;
        Qt::Orientation orientation;
    } cases[] = {{2, Qt::Vertical}, {0, Qt::Horizontal}, {3, Qt::Vertical}, {1, Qt::Horizontal}};
    // Positions 0 and 1 lay the bar out horizontally and 2 and 3 vertically; each call succeeds,
    // and position() reads the value back.
    for (const Case& c : cases) {
        EXPECT_TRUE(bar.SetPosition(c.position));
        EXPECT_EQ(bar.position(), c.position);
        EXPECT_EQ(bar.orientation(), c.orientation);
    }
}
