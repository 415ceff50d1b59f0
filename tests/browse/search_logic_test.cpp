/*
 * Drives SearchViewLogic through FakeSearchHost and FakeRunner to check how a meta search spreads
 * one result page over several sites, which ranges it asks each site for, and how it handles
 * failures, late answers, shutdown and row commands. SearchFixture gives sites the ids 1, 2, … in
 * their order and wires the logic to the fakes. Its Do runs a step and then hands every announced
 * answer back, so with the runner's immediate mode each step ends with nothing pending. The table
 * tests clear the runner's records before each step, so their expectations concern only the last
 * step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/search/SearchViewLogic.h"
#include "search_fakes.h"
#include "videos_fakes.h"

using namespace vidlark::search;
using namespace vidlark::test::search;
using vidlark::test::videos::FakeList;
using vidlark::test::videos::FakeSites;
using vidlark::test::videos::MemorySettings;
using vidlark::videos::IDownloadQueue;
using vidlark::videos::IFavorites;
using vidlark::videos::IVideoPlayer;
using vidlark::videos::IViewPrompts;
using vidlark::videos::SiteFacts;
using vidlark::videos::VideoHandOff;

namespace {

using Sites = std::vector<FakeSite>;

// The logic is declared last, so it is built after the fakes it refers to and destroyed before
// them.
struct SearchFixture {
    FakeList list;
    MemorySettings settings;
    FakeSites siteFacts;
    FakeSearchHost host;
    FakeRunner runner;
    std::unique_ptr<SearchViewLogic> logic;
    // Every text handed to the wait window callback, in order; an empty text is read by the tests
    // as the window being hidden.
    std::vector<std::u16string> waitTexts;

    // Site n of the search is sites[n-1]: its id goes to the host's chosen list, its totals to the
    // runner and the name "Site n" to the site facts, which the player and queue tests read back
    // as siteName.
    explicit SearchFixture(const std::vector<FakeSite>& sites, int perPage = 24) {
        std::int32_t id = 1;
        for (const FakeSite& s : sites) {
            host.ids.push_back(id);
            runner.sites[id] = s;
            siteFacts.sites[static_cast<std::uint32_t>(id)] = SiteFacts{
                u"Site " + vidlark::Utf8ToUtf16(std::to_string(id)), u"", u"", nullptr, 0, 1};
            ++id;
        }
        // The setting is stored only when it differs from 24, so the default cases also exercise
        // the logic's own fallback, which PerPageSettingIsReadCheckedAndWritten expects to be 24.
        if (perPage != 24)
            settings.ints[MemorySettings::Key(u"Settings", kSearchPerPageKey)] = perPage;
        logic = std::make_unique<SearchViewLogic>(list, settings, siteFacts, host, runner);
        logic->SetWaitWindow([this](const std::u16string& t) { waitTexts.push_back(t); });
    }
    // Runs a step and hands every answer announced meanwhile back to the logic.
    template <class Step>
    void Do(Step&& step) {
        step(*logic);
        // Deliver checks pending on every pass, so if handling an answer starts another request,
        // which the immediate runner answers at once, that answer is delivered in the same step
        // too.
        runner.Deliver(*logic);
    }
    // Column 1 holds each row's title, which FakeRunner sets to Name(site, index).
    std::vector<std::u16string> Titles() const {
        std::vector<std::u16string> titles;
        for (int r = 0; r < list.RowCount(); ++r)
            titles.push_back(list.GetCellText(r, 1));
        return titles;
    }
};

// Expands inclusive index runs per site into titles: {{1, {24, 29}}} gives s1-24 through s1-29,
// six names.
std::vector<std::u16string> Names(std::initializer_list<std::pair<int, std::pair<int, int>>> runs) {
    std::vector<std::u16string> names;
    for (const auto& [site, range] : runs)
        for (int i = range.first; i <= range.second; ++i)
            names.push_back(FakeRunner::Name(site, i));
    return names;
}

enum class Step { Search, Next, Previous, First, Last, PerPage50, Slider4, PerPage24 };

// Every step goes through Do, so its answers reach the logic before the checks.
void RunStep(SearchFixture& f, Step step) {
    switch (step) {
        case Step::Search:
            f.Do([](SearchViewLogic& l) { l.StartSearch(u"cats"); });
            break;
        case Step::Next:
            f.Do([](SearchViewLogic& l) { l.NextPage(); });
            break;
        case Step::Previous:
            f.Do([](SearchViewLogic& l) { l.PreviousPage(); });
            break;
        case Step::First:
            f.Do([](SearchViewLogic& l) { l.FirstPage(); });
            break;
        case Step::Last:
            f.Do([](SearchViewLogic& l) { l.LastPage(); });
            break;
        case Step::PerPage50:
            f.Do([](SearchViewLogic& l) { l.SetItemsPerPage(50); });
            break;
        case Step::PerPage24:
            f.Do([](SearchViewLogic& l) { l.SetItemsPerPage(24); });
            break;
        case Step::Slider4:
            f.Do([](SearchViewLogic& l) { l.PageSlider(4); });
            break;
    }
}

}  // namespace

// Each case runs its steps; the checks concern the last step: what it asked of the sites, the
// rows shown, the page label and whether paging forward stays possible.
TEST(MetaSearchPaging, PagesMapOntoSitesAndAskOnlyWhatIsMissing) {
    // Each FakeSite is {total, most}; {100, 10} reports 100 results but gives at most 10 per
    // answer, so a page asks the next site for the rest, while the page count still uses the
    // reported totals: 100 + 100 = 200 at 24 per page rounds up to 9.
    struct Case {
        const char* name;
        std::vector<FakeSite> sites;
        int perPage;
        std::vector<Step> steps;
        std::vector<AskedRange> asked;  // by the last step
        std::vector<std::u16string> rows;
        std::u16string label;
        bool canGoForward;
    };
    // Worked numbers for sites of 10 and 100: 110 results at 24 per page round up to 5 pages; page
    // 1 takes site 1's 10 and asks site 2 for 14; page 2 starts at overall index 24, site 2's
    // index 14; page 5 starts at 96, site 2's index 86, with only 14 left. A total of 3000 counts
    // as 500, and 500/24 rounds up to 21 pages.
    const Case cases[] = {
        {"one site of 30: page 2 asks 24-29 only",
         {{30}},
         24,
         {Step::Search, Step::Next},
         {{1, 24, 6}},
         Names({{1, {24, 29}}}),
         u"Page 2 of 2",
         false},
        {"two sites: 10 + 14 asked as start 0 count 14",
         {{10}, {100}},
         24,
         {Step::Search},
         {{1, 0, 24}, {2, 0, 14}},
         Names({{1, {0, 9}}, {2, {0, 13}}}),
         u"Page 1 of 5",
         true},
        {"3000 counts as 500",
         {{3000}},
         24,
         {Step::Search},
         {{1, 0, 24}},
         Names({{1, {0, 23}}}),
         u"Page 1 of 21",
         true},
        {"going back is answered from what is held",
         {{30}},
         24,
         {Step::Search, Step::Next, Step::Previous},
         {},
         Names({{1, {0, 23}}}),
         u"Page 1 of 2",
         true},
        {"first page again from page 2 of two sites",
         {{10}, {100}},
         24,
         {Step::Search, Step::Next, Step::First},
         {},
         Names({{1, {0, 9}}, {2, {0, 13}}}),
         u"Page 1 of 5",
         true},
        {"fewer than asked continues from the next site",
         {{100, 10}, {100}},
         24,
         {Step::Search},
         {{1, 0, 24}, {2, 0, 14}},
         Names({{1, {0, 9}}, {2, {0, 13}}}),
         u"Page 1 of 9",
         true},
        {"fewer than asked at the last site stays short",
         {{100, 10}},
         24,
         {Step::Search},
         {{1, 0, 24}},
         Names({{1, {0, 9}}}),
         u"Page 1 of 5",
         true},
        {"24 -> 50 per page goes to page 1 of 10",
         {{500}},
         24,
         {Step::Search, Step::PerPage50},
         {{1, 24, 26}},
         Names({{1, {0, 49}}}),
         u"Page 1 of 10",
         true},
        {"all sites 0: empty list and no page command",
         {{0}, {0}, {0}},
         24,
         {Step::Search},
         {{1, 0, 24}, {2, 0, 24}, {3, 0, 24}},
         {},
         u"Page",
         false},
        {"page 2 of two sites locates into the second",
         {{10}, {100}},
         24,
         {Step::Search, Step::Next},
         {{2, 14, 24}},
         Names({{2, {14, 37}}}),
         u"Page 2 of 5",
         true},
        {"last page of the counted sites",
         {{10}, {100}},
         24,
         {Step::Search, Step::Last},
         {{2, 86, 14}},
         Names({{2, {86, 99}}}),
         u"Page 5 of 5",
         false},
        // Held 0-9 and 30-39; page 2 at 24 per page must ask from 24, not from 40.
        {"a gap in the held results is asked for",
         {{100}},
         10,
         {Step::Search, Step::Slider4, Step::PerPage24, Step::Next},
         {{1, 24, 24}},
         Names({{1, {24, 47}}}),
         u"Page 2 of 5",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture f(c.sites, c.perPage);
        for (Step s : c.steps) {
            // Cleared before each step so only the last step's requests are compared; a step
            // answered from held results, such as Previous, leaves it empty.
            f.runner.asked.clear();
            RunStep(f, s);
        }
        EXPECT_EQ(f.runner.asked, c.asked);
        EXPECT_EQ(f.Titles(), c.rows);
        EXPECT_EQ(f.logic->pageLabel(), c.label);
        EXPECT_EQ(f.logic->CanGoForward(), c.canGoForward);
        // Every step completes inside Do, so the logic must never be left busy.
        EXPECT_FALSE(f.logic->busy());
    }
}

// With every total zero the page count is 0, so back, forward and the slider are all off and the
// list has been cleared at least once.
TEST(MetaSearchPaging, AllZeroLeavesEveryPageCommandOff) {
    SearchFixture f(Sites{{0}, {0}});
    RunStep(f, Step::Search);
    EXPECT_EQ(f.logic->pageCount(), 0);
    EXPECT_FALSE(f.logic->CanGoBack());
    EXPECT_FALSE(f.logic->CanGoForward());
    EXPECT_FALSE(f.logic->SliderEnabled());
    EXPECT_EQ(f.logic->SliderMax(), 0);
    EXPECT_GE(f.list.clears, 1);
}

TEST(MetaSearchPaging, WaitWindowOnlyForWorkersAndArgumentsMoveOn) {
    SearchFixture f(Sites{{30}});
    RunStep(f, Step::Search);
    // Shown with the site's name, then hidden.
    ASSERT_GE(f.waitTexts.size(), 2u);
    // The wait text names the site being asked.
    EXPECT_EQ(f.waitTexts.front(), u"Searching Site 1, please wait...");
    EXPECT_EQ(f.waitTexts.back(), u"");
    // The first call gets the search text, the next one what the script returned.
    RunStep(f, Step::Next);
    ASSERT_EQ(f.runner.arguments.size(), 2u);
    // A site's first request carries the search text quoted with its kind; the next carries the
    // newExt from that site's last answer, which the runner sets to "next 1" for site 1.
    EXPECT_EQ(f.runner.arguments[0], u"'cats','Keywords'");
    EXPECT_EQ(f.runner.arguments[1], u"next 1");
    f.waitTexts.clear();
    // Page 1 is held, so going back asks nothing and no wait text may show.
    RunStep(f, Step::Previous);
    for (const auto& t : f.waitTexts)
        EXPECT_TRUE(t.empty()) << "the wait window showed for a held page";
    // Initialise only with the first request of a site.
    EXPECT_EQ(f.runner.initializeFlags, (std::vector<int>{1, 0}));
}

// What each request of the last step hands the script: the argument (the search text for a
// site's first page, else what the site answered last) and the once-per-run first-call flag.
// A page that ends exactly where a site ends leaves the next site to page forward to.
TEST(MetaSearchPaging, RequestsCarryTheSitesArgumentAndFirstCallFlag) {
    // The search text as the logic hands it to a site's first request.
    const std::u16string text = u"'cats','Keywords'";
    struct Case {
        const char* name;
        std::vector<FakeSite> sites;
        std::vector<Step> steps;
        std::vector<AskedRange> asked;  // by the last step
        std::vector<std::u16string> arguments;
        std::vector<int> initialize;
        std::vector<std::u16string> rows;
        bool canGoForward;
    };
    // With sites {10},{14},{100} page 1 fills exactly with 10 + 14, so page 2 starts at overall
    // 24, the third site's index 0 and its first request. With {10},{100} page 3 starts at overall
    // 48, site 2's index 38; site 2 answered before, so the request carries "next 2" and no
    // first-call flag.
    const Case cases[] = {
        {"the second site fills the page up with the search text",
         {{10}, {100}},
         {Step::Search},
         {{1, 0, 24}, {2, 0, 14}},
         {text, text},
         {1, 1},
         Names({{1, {0, 9}}, {2, {0, 13}}}),
         true},
        {"page 1 ends where the second site ends: the third is still ahead",
         {{10}, {14}, {100}},
         {Step::Search},
         {{1, 0, 24}, {2, 0, 14}},
         {text, text},
         {1, 1},
         Names({{1, {0, 9}}, {2, {0, 13}}}),
         true},
        {"page 2 starts the third site, unasked so far, with the search text",
         {{10}, {14}, {100}},
         {Step::Search, Step::Next},
         {{3, 0, 24}},
         {text},
         {1},
         Names({{3, {0, 23}}}),
         true},
        {"page 2 of one site goes on from its answer without a first call",
         {{100}},
         {Step::Search, Step::Next},
         {{1, 24, 24}},
         {u"next 1"},
         {0},
         Names({{1, {24, 47}}}),
         true},
        {"page 3 of the second site goes on from its answer without a first call",
         {{10}, {100}},
         {Step::Search, Step::Next, Step::Next},
         {{2, 38, 24}},
         {u"next 2"},
         {0},
         Names({{2, {38, 61}}}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture f(c.sites);
        for (Step s : c.steps) {
            f.runner.asked.clear();
            f.runner.arguments.clear();
            // All three records are cleared per step, so each compares only the last step's
            // requests.
            f.runner.initializeFlags.clear();
            RunStep(f, s);
        }
        EXPECT_EQ(f.runner.asked, c.asked);
        EXPECT_EQ(f.runner.arguments, c.arguments);
        EXPECT_EQ(f.runner.initializeFlags, c.initialize);
        EXPECT_EQ(f.Titles(), c.rows);
        EXPECT_EQ(f.logic->CanGoForward(), c.canGoForward);
    }
}

TEST(MetaSearchPaging, PerPageSettingIsReadCheckedAndWritten) {
    struct Case {
        std::optional<int> stored;
        int expected;
    } const cases[] = {{std::nullopt, 24}, {50, 50}, {0, 24}, {-3, 24}};
    for (const Case& c : cases) {
        FakeList list;
        MemorySettings settings;
        FakeSites sites;
        FakeSearchHost host;
        FakeRunner runner;
        if (c.stored)
            settings.ints[MemorySettings::Key(u"Settings", kSearchPerPageKey)] = *c.stored;
        SearchViewLogic logic(list, settings, sites, host, runner);
        EXPECT_EQ(logic.perPage(), c.expected);
        // Zero items per page is refused.
        EXPECT_FALSE(logic.SetItemsPerPage(0));
        EXPECT_TRUE(logic.SetItemsPerPage(c.expected + 1));
        // An accepted size is written back under Settings.
        EXPECT_EQ(settings.GetInt(u"Settings", kSearchPerPageKey, 0), c.expected + 1);
        EXPECT_TRUE(runner.asked.empty()) << "no search was made: nothing to fetch";
    }
}

TEST(MetaSearchFailures, DatabaseErrorNoSitesAndNoThread) {
    struct Prompts final : IViewPrompts {
        void MessageBox(std::u16string_view t) override { boxes.emplace_back(t); }
        void Notice(std::u16string_view, std::u16string_view) override {}
        std::vector<std::u16string> boxes;
    };
    {
        SearchFixture f(Sites{{30}});
        Prompts p;
        f.logic->SetPrompts(&p);
        // SearchSites now returns no list, which the logic reports in a message box before asking
        // any site.
        f.host.databaseError = true;
        RunStep(f, Step::Search);
        EXPECT_EQ(p.boxes,
                  std::vector<std::u16string>{u"Database error, please re-install the program."});
        EXPECT_TRUE(f.runner.asked.empty());
    }
    {
        // No site chosen for searching any more: the last search's rows go, nothing is asked.
        SearchFixture f(Sites{{30}});
        RunStep(f, Step::Search);
        ASSERT_EQ(f.list.RowCount(), 24);
        // The host now chooses no site at all.
        f.host.ids.clear();
        f.runner.asked.clear();
        RunStep(f, Step::Search);
        EXPECT_TRUE(f.runner.asked.empty());
        EXPECT_EQ(f.list.RowCount(), 0);
        // With no rows left, RowResult gives null even for index 0.
        EXPECT_EQ(f.logic->RowResult(0), nullptr);
        EXPECT_EQ(f.logic->pageLabel(), u"Page");
        EXPECT_FALSE(f.logic->CanGoForward());
    }
    {
        SearchFixture f(Sites{{30}});
        Prompts p;
        f.logic->SetPrompts(&p);
        // Start returns false from here on: the logic must show the thread message, end not busy
        // and never show a wait text.
        f.runner.refuse = true;
        RunStep(f, Step::Search);
        EXPECT_EQ(p.boxes, std::vector<std::u16string>{u"Can not create thread."});
        EXPECT_FALSE(f.logic->busy());
        for (const auto& t : f.waitTexts)
            EXPECT_TRUE(t.empty());
    }
}

// The answer of a worker that a change of the page size waited for is stored once; its late
// announcement does not show a page over the new one.
TEST(MetaSearchSafety, LateAnnouncementOfAWaitedWorkerIsIgnored) {
    SearchFixture f(Sites{{500}});
    RunStep(f, Step::Search);
    // From here requests keep running until Wait or Finish is called.
    f.runner.deferred = true;
    // Asks 24-47, which stays unanswered, so paging forward and the slider are off while busy.
    f.logic->NextPage();  // page 2 is asked; its worker runs
    EXPECT_TRUE(f.logic->busy());
    EXPECT_FALSE(f.logic->CanGoForward());
    EXPECT_FALSE(f.logic->SliderEnabled());
    // Wait finishes the 24-47 request, whose answer the logic then holds; page 1 at 50 needs only
    // 48 and 49 more, asked as {1, 48, 2}.
    f.logic->SetItemsPerPage(50);  // waits for it, then asks for page 1 at 50 per page
    // Finishes the 48-49 request.
    f.runner.Finish();
    // Hands over every queued announcement, which must leave page 1 at 50 in place.
    f.runner.Deliver(*f.logic);
    EXPECT_EQ(f.Titles(), Names({{1, {0, 49}}}));
    EXPECT_EQ(f.logic->pageLabel(), u"Page 1 of 10");
    // Every index was stored once and asked once.
    EXPECT_EQ(f.logic->sites()[0].results.size(), 50u);
    EXPECT_EQ(f.runner.asked, (std::vector<AskedRange>{{1, 0, 24}, {1, 24, 24}, {1, 48, 2}}));
}

// Rows show copies: while a worker answers for the same site, a row still hands over its own
// result.
TEST(MetaSearchSafety, RowsHandOverTheirOwnResultWhileAWorkerStores) {
    struct Player final : IVideoPlayer {
        void Play(const VideoHandOff& v) override { played.push_back(v); }
        std::vector<VideoHandOff> played;
    } player;
    SearchFixture f(Sites{{100}});
    f.logic->SetPlayer(&player);
    RunStep(f, Step::Search);
    // Row 5 of page 1 shows s1-5.
    const XSEARCHINFO* shown = f.logic->RowResult(5);
    ASSERT_NE(shown, nullptr);
    const std::u16string before = shown->vurl;
    f.runner.deferred = true;
    // Asks page 2 in deferred mode, so the rows stay those of page 1.
    f.logic->NextPage();
    f.runner.Finish();  // the worker has answered; page 1's rows are still in the list
    f.list.selected = {5};
    f.logic->PlaySelected(true);
    ASSERT_EQ(player.played.size(), 1u);
    // The played URL is the one the row showed before the worker stored its answer.
    EXPECT_EQ(player.played[0].playerUrl, before);
    EXPECT_EQ(player.played[0].playerUrl, u"http://127.0.0.1/player/s1-5");
    EXPECT_EQ(player.played[0].siteKey, 1u);
    EXPECT_EQ(player.played[0].siteName, u"Site 1");
    EXPECT_EQ(player.played[0].relate, 1);
    // Delivering the answer finally replaces the rows with page 2.
    f.runner.Deliver(*f.logic);
    EXPECT_EQ(f.Titles().front(), u"s1-24");
}

// Destroying the logic while a worker runs stops it from announcing and waits for it.
TEST(MetaSearchSafety, ShutdownStopsAndWaitsForTheWorker) {
    SearchFixture f(Sites{{100}});
    f.runner.deferred = true;
    f.logic->StartSearch(u"cats");
    ASSERT_TRUE(f.runner.Running());
    // Shutdown has to finish the running request; pending staying empty shows its stop flag was
    // set before it finished, since Finish queues only unstopped requests.
    f.logic->Shutdown();
    EXPECT_FALSE(f.runner.Running());
    EXPECT_TRUE(f.runner.pending.empty());
    EXPECT_FALSE(f.logic->busy());
}

// A close asks the running worker to stop without waiting; a search or a page asked for after
// it (a handler run by a wait that was already going) only waits for the old worker and starts
// no new one, so the end finds nothing running.
TEST(MetaSearchSafety, AfterRequestStopNoRequestStarts) {
    SearchFixture f(Sites{{100}, {100}});
    f.runner.deferred = true;
    f.logic->StartSearch(u"cats");
    ASSERT_TRUE(f.runner.Running());
    const std::shared_ptr<SEARCHARG> first = f.runner.running;
    // Sets the running request's stop flag without waiting for it.
    f.logic->RequestStop();
    EXPECT_EQ(first->stop.load(), 1);
    EXPECT_TRUE(f.runner.Running());  // told, not waited for
    f.logic->StartSearch(u"dogs");
    // Both calls wait for the stopped request, which the fake's Wait finishes, and start nothing,
    // so asked keeps only the first search's request.
    f.logic->NextPage();
    EXPECT_FALSE(f.runner.Running());
    EXPECT_EQ(f.runner.asked.size(), 1u);
    EXPECT_TRUE(f.runner.pending.empty());
    f.logic->Shutdown();
    EXPECT_FALSE(f.logic->busy());
}

TEST(MetaSearchCommands, RowsGoToTheQueueAndFavoritesWithTheirNotices) {
    struct Recorder final : IDownloadQueue, IFavorites, IViewPrompts {
        int AddToQueue(const VideoHandOff& v) override {
            queued.push_back(v);
            // Gives 0 for s2-1, so only two of the three count as newly queued, as the notice's
            // count 2 shows.
            return v.title != u"s2-1";  // already queued
        }
        int AddFavorite(const VideoHandOff& v) override {
            // Records whether the pause flag was 1 while a favorite was being added.
            pausedDuring = pause && pause->load() == 1;
            favorites.push_back(v);
            return 1;
        }
        void MessageBox(std::u16string_view t) override { boxes.emplace_back(t); }
        void Notice(std::u16string_view name, std::u16string_view text) override {
            notices.push_back(std::u16string(name) + u"|" + std::u16string(text));
        }
        std::vector<VideoHandOff> queued, favorites;
        std::vector<std::u16string> boxes, notices;
        std::atomic<int>* pause = nullptr;
        bool pausedDuring = false;
    } r;
    std::atomic<int> pause{0};
    r.pause = &pause;
    // Sites of 2 and 5 results give the rows s1-0, s1-1, s2-0 through s2-4.
    SearchFixture f(Sites{{2}, {5}});
    f.logic->SetDownloadQueue(&r);
    f.logic->SetFavorites(&r);
    f.logic->SetFavoritesPauseFlag(&pause);
    f.logic->SetPrompts(&r);
    RunStep(f, Step::Search);
    // Nothing is selected yet, so only the message box appears.
    f.logic->Download();
    EXPECT_EQ(r.boxes, std::vector<std::u16string>{u"No video selected."});
    f.list.selected = {1, 2, 3};  // s1-1, s2-0, s2-1
    f.logic->Download();
    ASSERT_EQ(r.queued.size(), 3u);
    EXPECT_EQ(r.queued[1].siteName, u"Site 2");
    EXPECT_EQ(r.queued[1].playerUrl, u"http://127.0.0.1/player/s2-0");
    // The answer's duration text 61 is shown as hours, minutes and seconds.
    EXPECT_EQ(r.queued[1].durationText, u"00:01:01");
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0],
              u"Queue Notice|2 " + std::u16string(vidlark::test::videos::kQueueNoticeTail));
    f.logic->AddFavorites();
    EXPECT_TRUE(r.pausedDuring);
    // The pause flag is back at 0 once the favorites are added.
    EXPECT_EQ(pause.load(), 0);
    EXPECT_EQ(r.favorites.size(), 3u);
    EXPECT_EQ(r.favorites[0].siteKey, 1u);
    ASSERT_EQ(r.notices.size(), 2u);
    EXPECT_EQ(r.notices[1],
              u"Favorites Notice|3 " + std::u16string(vidlark::test::videos::kFavoritesNoticeTail));
    // A silenced notice is not shown.
    f.settings.ints[MemorySettings::Key(u"Settings", u"Queue Notice")] = 1;
    // A 1 stored under Settings/Queue Notice silences the queue notice, so this download adds
    // none.
    f.logic->Download();
    EXPECT_EQ(r.notices.size(), 2u);
}
