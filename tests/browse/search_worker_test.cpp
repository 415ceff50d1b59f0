// The search worker against real site scripts: the fixture catalog's and small ones of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "browse/explorer_fixtures.h"
#include "browse/search/SearchWorker.h"
#include "common/utf.h"
#include "script/host/call_texts.h"
#include "support/http_server.h"

namespace vidlark::search {
namespace {

// A single QCoreApplication built on first call and kept for the whole test binary, so every test
// that calls it first has an application for the runner and the event pumping; argc and argv are
// static because Qt requires them to stay valid as long as the application object lives.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_search_worker";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Builds a shared request with fixed agent, site id 1, site name "YouTube" and serial 7; the site
// name reappears in the expected titles and the serial as the wParam of the ready message.
std::shared_ptr<SEARCHARG> Request(std::vector<std::uint8_t> script, std::u16string argument,
                                   int start, int count, bool initialize) {
    auto r = std::make_shared<SEARCHARG>();
    r->script = std::move(script);
    // Read after the move, so the length is that of the vector now held by the request.
    r->scriptLength = static_cast<std::int32_t>(r->script.size());
    r->argument = std::move(argument);
    r->start = start;
    r->count = count;
    r->initialize = initialize ? 1 : 0;
    r->agent = u"TestAgent/1.0";
    r->siteId = 1;
    r->siteName = u"YouTube";
    r->serial = 7;
    return r;
}

// Collects every message the worker passes to reportError; the context captures this, so a
// Reported must outlive any runner given its context, which is why it is declared before the
// runner below.
struct Reported {
    std::vector<std::string> errors;
    script::HostContext Context() {
        script::HostContext c;
        c.reportError = [this](std::string_view m) { errors.emplace_back(m); };
        return c;
    }
};

}  // namespace

// One request of the fixture site, stored into a site record that may hold an earlier total.
TEST(SearchWorker, AnswersOfTheFixtureSiteAreStoredAsTheSiteReports) {
    App();
    // Site 1's script from the fixture catalog, loaded once and copied into each request.
    const auto script = test::SiteScript(test::FixtureCatalogPath(), 1);
    // totalBefore is the site's total before the answer is stored and totalAfter the total after
    // it; errors counts reported messages.
    struct Case {
        const char* name;
        std::u16string argument;
        int start, count;
        bool initialize;
        std::int32_t totalBefore;
        script::OperationStatus status;
        std::int32_t totalAfter;
        int firstIndex, stored;  // the indexes stored: firstIndex .. firstIndex + stored - 1
        std::u16string firstTitle;
        std::u16string firstDescribe;
        std::size_t errors;
    };
    using S = script::OperationStatus;
    // The test expects: "3000 counts as 500" gives a total of 500; "the tail" with start 24, count
    // 6 and total 30 stores indexes 24 to 29; "fewer than asked" stores 5 of 24; only the
    // initializing request shows init=0; a zero total or a failing call leaves 30 in place;
    // "badentry" yields ConfigError yet a total of 5 with nothing stored.
    const Case cases[] = {
        {"plain search", script::SearchArgumentText(u"cats"), 0, 24, true, -1, S::Ok, 40, 0, 24,
         u"YouTube search #0: cats", u"step=1 category= order= init=0", 0},
        {"3000 counts as 500", script::SearchArgumentText(u"cats youtube=3000"), 0, 24, false, -1,
         S::Ok, 500, 0, 24, u"YouTube search #0: cats youtube=3000",
         u"step=1 category= order= init=none", 0},
        {"the tail of a site", script::SearchArgumentText(u"x youtube=30"), 24, 6, false, 30, S::Ok,
         30, 24, 6, u"YouTube search #24: x youtube=30", u"step=1 category= order= init=none", 0},
        {"fewer than asked", script::SearchArgumentText(u"youtube.max=5 cats"), 0, 24, false, -1,
         S::Ok, 40, 0, 5, u"YouTube search #0: youtube.max=5 cats",
         u"step=1 category= order= init=none", 0},
        // The quote reaches the script as part of the text and the search runs.
        {"a quote is data", script::SearchArgumentText(u"it's \"x\" ]]"), 0, 2, false, -1, S::Ok,
         40, 0, 2, u"YouTube search #0: it's \"x\" ]]", u"step=1 category= order= init=none", 0},
        {"0 after a positive total keeps it", script::SearchArgumentText(u"youtube=0"), 0, 24,
         false, 30, S::Ok, 30, 0, 0, u"", u"", 0},
        {"a failing call changes nothing", u"'fail'", 0, 24, false, 30, S::ScriptError, 30, 0, 0,
         u"", u"", 1},
        {"an entry that is not a table", u"'badentry'", 0, 24, false, -1, S::ConfigError, 5, 0, 0,
         u"", u"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reported reported;
        auto request = Request(script, c.argument, c.start, c.count, c.initialize);
        // Runs the worker directly on this thread, without a runner, so the answer is complete
        // when the call returns.
        SearchThreadProc(*request, reported.Context());
        // finished is 1 whatever the status, including the error cases.
        EXPECT_EQ(request->finished.load(), 1);
        EXPECT_EQ(request->answer.status, c.status) << request->answer.error;
        EXPECT_EQ(reported.errors.size(), c.errors);

        XSITEINFO site;
        site.siteId = 1;
        site.total = c.totalBefore;
        // A marker value, so the check at the end can see whether storing replaced the argument.
        site.argument = u"before";
        StoreSearchAnswer(site, *request);
        EXPECT_EQ(site.total, c.totalAfter);
        // With the size equal to stored and the lowest and highest keys checked below, the integer
        // keys can only be firstIndex through firstIndex + stored - 1 with no gap.
        ASSERT_EQ(site.results.size(), static_cast<std::size_t>(c.stored));
        if (c.stored == 0)
            continue;
        EXPECT_EQ(site.results.begin()->first, c.firstIndex);
        EXPECT_EQ(site.results.rbegin()->first, c.firstIndex + c.stored - 1);
        const XSEARCHINFO& first = site.results.begin()->second;
        EXPECT_EQ(first.index, c.firstIndex);
        EXPECT_EQ(first.title, c.firstTitle);
        EXPECT_EQ(first.describe, c.firstDescribe);
        EXPECT_EQ(first.siteName, u"YouTube");
        EXPECT_EQ(first.siteId, 1);
        // The fixture gives each entry a duration of 60 plus its index, so the tail case's first
        // entry at index 24 has 84.
        EXPECT_EQ(first.duration, 60 + c.firstIndex);
        EXPECT_NE(site.argument, u"before") << "the next call gets what the script returned";
    }
}

// One script returns two entries with raw text fields: the test expects entities decoded, " 75s"
// read as 75 and "x" as 0, "n/a" views as -1 and "+12" as 12, "4.5 stars" as 4.5 and an empty
// rating as 0.
TEST(SearchWorker, NumbersAndReferencesAreConverted) {
    App();
    const auto script = test::Bytes(R"(
function GetVideoInfo(a, b)
  return 3, { [0] = { url = L"u", vurl = L"v", author = L"A &amp; B", title = L"&lt;t&gt;",
                      describe = L"d", duration = L" 75s", thumb = L"th", views = L"n/a",
                      rating = L"4.5 stars" },
              [1] = { url = L"u1", vurl = L"v1", author = L"a", title = L"t", describe = L"d",
                      duration = L"x", thumb = L"", views = L"+12", rating = L"" } }, L"next"
end)");
    Reported reported;
    // The argument is passed as script text as it stands: two quoted Lua values.
    auto request = Request(script, u"'q','Keywords'", 0, 3, false);
    SearchThreadProc(*request, reported.Context());
    XSITEINFO site;
    StoreSearchAnswer(site, *request);
    ASSERT_EQ(site.results.size(), 2u);
    const XSEARCHINFO& a = site.results.at(0);
    EXPECT_EQ(a.author, u"A & B");
    EXPECT_EQ(a.title, u"<t>");
    EXPECT_EQ(a.duration, 75);
    EXPECT_EQ(a.views, -1);
    EXPECT_DOUBLE_EQ(a.rating, 4.5);
    const XSEARCHINFO& b = site.results.at(1);
    EXPECT_EQ(b.duration, 0);
    EXPECT_EQ(b.views, 12);
    EXPECT_DOUBLE_EQ(b.rating, 0);
    EXPECT_EQ(site.argument, u"next");
    // The total is the script's 3, although only two entries came back.
    EXPECT_EQ(site.total, 3);
}

// A script that gives more entries than its total: indexes at or past the total are not kept.
TEST(SearchWorker, EntriesPastTheTotalAreNotKept) {
    App();
    // Ten entries, indexes 0 to 9, against a reported total of 4: only 0 to 3 are expected to be
    // stored.
    const auto script = test::Bytes(R"(
function GetVideoInfo(a, b)
  local t = {}
  for i = 0, 9 do t[i] = { url = L"u", vurl = L"v", author = L"a", title = L"t", describe = L"d",
                           duration = L"1", thumb = L"", views = L"1", rating = L"1" } end
  return 4, t, L"n"
end)");
    auto request = Request(script, u"'q','Keywords'", 0, 10, false);
    // An empty host context: no reportError is given.
    SearchThreadProc(*request, {});
    XSITEINFO site;
    StoreSearchAnswer(site, *request);
    EXPECT_EQ(site.total, 4);
    ASSERT_EQ(site.results.size(), 4u);
    EXPECT_EQ(site.results.rbegin()->first, 3);
}

TEST(SearchRunner, AnnouncesTheAnswerAndNothingOnceStopped) {
    App();
    const auto fixture = test::SiteScript(test::FixtureCatalogPath(), 1);
    {
        // Records the messages the runner posts to the view.
        test::MessageRecorder view;
        ThreadSearchRunner runner(&view, {});
        auto request = Request(fixture, script::SearchArgumentText(u"cats"), 0, 4, false);
        ASSERT_TRUE(runner.Start(request));
        // Runs the event loop until the ready message arrives, failing if it never does.
        ASSERT_TRUE(test::PumpUntil([&] { return view.Count(WM_SEARCH_RESULTS_READY) == 1; }));
        // Exactly two messages: a close-wait first, then the ready message carrying the request's
        // serial 7.
        ASSERT_EQ(view.messages.size(), 2u);
        EXPECT_EQ(view.messages[0].message, WM_SEARCH_CLOSE_WAIT);
        EXPECT_EQ(view.messages[1].wParam, 7u);
        EXPECT_EQ(request->answer.videos.size(), 4u);
        // Wait joins the worker thread; after it, Running is false.
        runner.Wait();
        EXPECT_FALSE(runner.Running());
    }
    {
        // A slow script: the view goes while it runs.
        const auto slow = test::Bytes(R"(
function GetVideoInfo(a, b)
  local t = os.clock()
  while os.clock() - t < 0.3 do end
  return 1, {}, L"n"
end)");
        test::MessageRecorder view;
        ThreadSearchRunner runner(&view, {});
        auto request = Request(slow, u"'q','Keywords'", 0, 4, false);
        ASSERT_TRUE(runner.Start(request));
        EXPECT_TRUE(runner.Running());
        // The stop flag is raised while the script is still busy-waiting its 0.3 seconds of CPU
        // time.
        request->stop.store(1);
        runner.Wait();
        EXPECT_FALSE(runner.Running());
        EXPECT_EQ(request->finished.load(), 1);
        // Pumping for 100 ms shows that a stopped request posts nothing, not even the close-wait
        // message.
        test::PumpFor(100);
        EXPECT_TRUE(view.messages.empty());
    }
}

// The fixture site's search that reads its answer from a server which drips it, a byte every
// 200 ms: the view that goes stops the request, the script's wait ends at once, and the end of
// the wait is no error anyone is told of. Again and again, as a user types a new search.
TEST(SearchRunner, AStopEndsASearchThatWaitsForTheServerSilently) {
    App();
    test::HttpServer server;
    // 2000 bytes sent one per piece every 200 ms would take 400 seconds, far longer than any bound
    // below.
    server.Route(
        "/slow/*",
        test::HttpReply::Text(std::string(2000, 'x')).Pieces(1, std::chrono::milliseconds(200)));
    // Set before the fixture script is loaded and removed after the last round.
    setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
    const auto fixture = test::SiteScript(test::FixtureCatalogPath(), 1);
    // Five rounds, each with a fresh runner, view and reporter, like successive searches as a user
    // types.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Reported reported;
        test::MessageRecorder view;
        ThreadSearchRunner runner(&view, reported.Context());
        // Counted before the start, so the wait below sees this round's request and not one from
        // an earlier round.
        const std::size_t before = server.RequestCount();
        auto request =
            Request(fixture, script::SearchArgumentText(u"cats remote=/slow/list"), 0, 4, false);
        ASSERT_TRUE(runner.Start(request));
        // Waits until the server has the request, so the stop arrives while the script is waiting
        // on the dripping body.
        ASSERT_TRUE(test::HttpServer::WaitUntil([&] { return server.RequestCount() > before; },
                                                std::chrono::seconds(30)));
        EXPECT_TRUE(runner.Running());
        const auto stopped = std::chrono::steady_clock::now();
        request->stop.store(1);
        runner.Wait();
        // The server would go on for minutes; a loaded machine needs far less than this.
        ASSERT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
        EXPECT_FALSE(runner.Running());
        EXPECT_EQ(request->finished.load(), 1);
        EXPECT_EQ(request->answer.status, script::OperationStatus::Aborted)
            << request->answer.error;
        // The streamed message is only built when the check fails, that is, when errors is not
        // empty, so front() is never called on an empty vector.
        EXPECT_TRUE(reported.errors.empty()) << reported.errors.front();
        test::PumpFor(50);
        EXPECT_TRUE(view.messages.empty());
    }
    unsetenv("VIDLARK_FIXTURE_BASE");
}

}  // namespace vidlark::search
