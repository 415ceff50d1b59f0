// The listing worker against real site scripts: the fixture catalog's and small hostile ones.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browse/explorer/ListingWorker.h"
#include "browse/explorer_fixtures.h"
#include "platform/msg/WorkerThread.h"
#include "support/content_length_probe.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vidlark::browse {
namespace {

using test::MessageRecorder;

// One QCoreApplication for the whole test binary, made on the first call. argc and argv are static
// because the application keeps referring to them for its lifetime.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_explorer_core";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A node lookup backed by a map: an item that is not in it yields nullptr, which is how a test
// stands for a node deleted from the tree.
class FakeTree : public INodeLookup {
public:
    XQZTREEDATA* GetNodeData(HTREEITEM item) const override {
        auto it = nodes.find(item);
        return it == nodes.end() ? nullptr : it->second.get();
    }
    std::map<HTREEITEM, std::unique_ptr<XQZTREEDATA>> nodes;
};

class ListingWorkerTest : public ::testing::Test {
protected:
    // Each test gets one listing node marked busy under a fixed item handle. nodePtr keeps access
    // after ownership moves into the map, and is valid only until the map is cleared.
    void SetUp() override {
        App();
        node = std::make_unique<XQZTREEDATA>();
        node->kind = kNodeListing;
        node->busy = 1;
        nodePtr = node.get();
        tree.nodes[item] = std::move(node);
    }

    // A worker request for the fixture's node that posts to the recorder; scriptLength is read
    // after the move into arg->script, so it matches the stored bytes.
    std::unique_ptr<THREADARG> Request(std::vector<std::uint8_t> script, int start, int count) {
        auto arg = std::make_unique<THREADARG>();
        arg->item = item;
        arg->pane = &tree;
        arg->startIndex = start;
        arg->count = count;
        arg->mainWnd = &recorder;
        arg->agent = u"TestAgent/1.0";
        arg->script = std::move(script);
        arg->scriptLength = static_cast<int>(arg->script.size());
        return arg;
    }

    // Runs the worker on the calling thread and collects reported errors under a lock, because Run
    // may itself be on a worker thread. Posted events are then delivered so the recorder has the
    // messages before the test checks them.
    int Run(std::unique_ptr<THREADARG> arg) {
        script::HostContext context;
        context.reportError = [this](std::string_view text) {
            std::lock_guard lock(errorsMutex);
            errors.emplace_back(text);
        };
        const int code = GetVideoInfoThreadProc(std::move(arg), context);
        QCoreApplication::sendPostedEvents();
        return code;
    }

    // As the explorer pane runs it: on a worker thread of its own.
    int RunOnWorkerThread(std::unique_ptr<THREADARG> arg) {
        // A shared holder lets the lambda stay copyable while it carries the move-only request,
        // which Run moves out once.
        auto holder = std::make_shared<std::unique_ptr<THREADARG>>(std::move(arg));
        msg::WorkerThread worker([this, holder] { return Run(std::move(*holder)); });
        // -1 marks a thread that could not be started.
        if (!worker.Resume())
            return -1;
        worker.Join();
        QCoreApplication::sendPostedEvents();  // what it posted to this thread
        return worker.ExitCode();
    }

    // Any non-null value serves as the item: it is only a map key and a value compared with the
    // posted wParam.
    HTREEITEM item = reinterpret_cast<HTREEITEM>(std::uintptr_t{0x1000});
    FakeTree tree;
    std::unique_ptr<XQZTREEDATA> node;
    XQZTREEDATA* nodePtr = nullptr;
    MessageRecorder recorder;
    std::mutex errorsMutex;
    std::vector<std::string> errors;
};

TEST_F(ListingWorkerTest, FixtureListingFillsTheCacheAndPostsTheAnswer) {
    auto script = test::SiteScript(test::FixtureCatalogPath(), 1);
    nodePtr->argument = u"'list','most_viewed',45";
    auto arg = Request(script, 0, 20);
    arg->category = u"Comedy";
    arg->order = u"Today";
    arg->initialise = 1;
    arg->adultAllowed = 1;

    EXPECT_EQ(Run(std::move(arg)), kListingDone);

    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].message, WM_VIDEOS_READY);
    EXPECT_EQ(recorder.messages[0].wParam, reinterpret_cast<WPARAM>(item));
    EXPECT_EQ(recorder.messages[0].lParam, reinterpret_cast<LPARAM>(nodePtr));
    EXPECT_EQ(nodePtr->busy.load(), 0);
    EXPECT_EQ(nodePtr->total, 45);
    EXPECT_EQ(nodePtr->argument, u"'list',\"most_viewed\",45,2");
    ASSERT_EQ(nodePtr->cache.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const XVIDEOINFO& v = nodePtr->cache[i];
        EXPECT_EQ(v.index, i);
        EXPECT_EQ(v.duration, 60 + i);
        // In the fixture every tenth video has no view count, stored as -1, and the ratings cycle
        // from 0.5 to 4.5.
        EXPECT_EQ(v.views, i % 10 == 9 ? -1 : 1000 * (i + 1));
        EXPECT_DOUBLE_EQ(v.rating, i % 5 + 0.5);
    }
    EXPECT_EQ(nodePtr->cache[3].title, u"YouTube most_viewed #3");
    // The fixture writes the request's category, order and initialise flag into the description.
    EXPECT_EQ(nodePtr->cache[0].describe, u"category=Comedy order=Today init=1");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ListingWorkerTest, MissingEndIsInsertedAfterTheCachedPart) {
    auto script = test::SiteScript(test::FixtureCatalogPath(), 2);
    nodePtr->argument = u"'list','most_viewed',120";
    for (int i = 24; i <= 30; ++i) {
        nodePtr->cache.emplace_back().index = i;
    }
    auto arg = Request(script, 31, 17);
    arg->initialise = 1;
    arg->adultAllowed = 0;

    EXPECT_EQ(Run(std::move(arg)), kListingDone);

    // The 7 cached videos, 24 to 30, come first and the 17 fetched ones follow, giving 24 entries
    // indexed 24 to 47; cache[7] is index 31.
    ASSERT_EQ(nodePtr->cache.size(), 24u);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(nodePtr->cache[k].index, 24 + k);
    }
    EXPECT_EQ(nodePtr->cache[7].title, u"Google Video most_viewed #31");
    EXPECT_EQ(nodePtr->cache.back().describe, u"category= order= init=0");
}

TEST_F(ListingWorkerTest, NodeGoneEndsWithoutAnswer) {
    // With the map empty the lookup fails, so the worker returns kListingNoNode and posts nothing.
    tree.nodes.clear();
    EXPECT_EQ(Run(Request(test::Bytes("function GetVideoInfo() return 0, {}, L'' end"), 0, 20)),
              kListingNoNode);
    EXPECT_TRUE(recorder.messages.empty());
}

// A valid entry of cInfos, as Lua text.
constexpr std::string_view kEntry =
    "local function v(i) return {url=L'u'..i, author=L'a', title=L'T &amp; '..i, "
    "describe=L'd', duration=L'7', thumb=L't', added=L'x', views=L'5', rating=L'1.5', "
    "vurl=L''} end\n";

// One script body that runs after kEntry, with the expected exit code, whether the answer is
// posted, the cache size and the node's total and argument afterwards.
struct ScriptCase {
    const char* name;
    std::string body;  // after the entry helper
    int start;
    int exitCode;
    bool posted;
    std::size_t cached;
    int total;                  // the node's total afterwards (-1: untouched)
    std::u16string argument;    // the node's argument afterwards
    const char* errorContains;  // shown box, or nullptr for none
};

TEST_F(ListingWorkerTest, ScriptAnswersOfEveryShapeEndTheOperation) {
    const std::u16string first = u"'first'";
    // Keys are read from the start up to cTotal inclusive, so cTotal 10 reads 11 of the 15
    // entries. A total above INT_MAX is clamped, and reading stops at the first missing key. A
    // field of the wrong type leaves the node untouched. A non-table entry keeps the videos read
    // before it, returns the config error and posts no answer.
    const ScriptCase cases[] = {
        {"cTotal 10 reads keys 0 to 10",
         "function GetVideoInfo() local t={} for i=0,14 do t[i]=v(i) end return 10,t,L'n' end", 0,
         kListingDone, true, 11, 10, u"n", nullptr},
        {"cTotal 0 reads nothing", "function GetVideoInfo() return 0,{[0]=v(0)},L'n' end", 0,
         kListingDone, true, 0, 0, u"n", nullptr},
        {"negative cTotal reads nothing", "function GetVideoInfo() return -3,{[0]=v(0)},L'n' end",
         0, kListingDone, true, 0, -3, u"n", nullptr},
        {"cTotal below the start reads nothing",
         "function GetVideoInfo() return 3,{[0]=v(0)},L'n' end", 5, kListingDone, true, 0, 3, u"n",
         nullptr},
        {"entries from key 1 give none", "function GetVideoInfo() return 5,{[1]=v(1)},L'n' end", 0,
         kListingDone, true, 0, 5, u"n", nullptr},
        {"cTotal 2^31 is clamped and read to the first nil",
         "function GetVideoInfo() return 2^31,{[0]=v(0),[1]=v(1)},L'n' end", 0, kListingDone, true,
         2, INT_MAX, u"n", nullptr},
        {"huge start with huge total",
         "function GetVideoInfo() return 2^40,{[0]=v(0),[1]=v(1)},L'n' end", INT_MAX - 1,
         kListingDone, true, 2, INT_MAX, u"n", nullptr},
        {"a non-table entry ends with exit code 1, keeping the videos before it",
         "function GetVideoInfo() return 5,{[0]=v(0),[1]='oops'},L'n' end", 0, kListingConfigError,
         false, 1, 5, u"n", "Error config, please upgrade Vidlark."},
        {"a number field leaves the node",
         "function GetVideoInfo() local e=v(0) e.duration=60 return 5,{[0]=e},L'n' end", 0,
         kListingDone, true, 0, -1, first, nullptr},
        {"a byte-string field leaves the node",
         "function GetVideoInfo() local e=v(0) e.title='t' return 5,{[0]=e},L'n' end", 0,
         kListingDone, true, 0, -1, first, nullptr},
        {"a byte-string cNewExt leaves the node",
         "function GetVideoInfo() return 5,{[0]=v(0)},'n' end", 0, kListingDone, true, 0, -1, first,
         nullptr},
        {"a text cTotal leaves the node", "function GetVideoInfo() return L'5',{[0]=v(0)},L'n' end",
         0, kListingDone, true, 0, -1, first, nullptr},
        {"cInfos not a table leaves the node", "function GetVideoInfo() return 5,L'x',L'n' end", 0,
         kListingDone, true, 0, -1, first, nullptr},
        {"a failing call shows its error and still answers",
         "function GetVideoInfo() error('listing exploded') end", 0, kListingDone, true, 0, -1,
         first, "listing exploded"},
        {"a script that does not load fails in the call", "function GetVideoInfo( return end", 0,
         kListingDone, true, 0, -1, first, "GetVideoInfo"},
    };
    // Every case resets the node, the recorder and the errors to the same state, busy flag
    // included, so one case's result cannot carry into the next.
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        nodePtr->argument = first;
        nodePtr->total = -1;
        nodePtr->cache.clear();
        nodePtr->busy = 1;
        recorder.messages.clear();
        errors.clear();

        // Each request asks for 20 videos from the case's start.
        const int code = Run(Request(test::Bytes(std::string(kEntry) + c.body), c.start, 20));

        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(recorder.Count(WM_VIDEOS_READY), c.posted ? 1u : 0u);
        EXPECT_EQ(nodePtr->busy.load(), 0);
        EXPECT_EQ(nodePtr->cache.size(), c.cached);
        EXPECT_EQ(nodePtr->total, c.total);
        EXPECT_EQ(nodePtr->argument, c.argument);
        if (c.errorContains) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.errorContains), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // Titles arrive with entities decoded, so "T &amp; 3" becomes "T & 3", and indexes count
        // up from the start.
        for (std::size_t k = 0; k < nodePtr->cache.size(); ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(nodePtr->cache[k].title, u"T & " + std::u16string(n.begin(), n.end()));
            EXPECT_EQ(nodePtr->cache[k].index, static_cast<int>(c.start + k));
        }
    }
}

// Whatever Content-Length a server sends, the listing script sees a length or the client's
// error, the worker thread ends normally and the answer is posted.
TEST_F(ListingWorkerTest, ContentLengthFromTheServerNeverEndsTheWorker) {
    // One server routes every Content-Length case. Each run builds a script whose single entry
    // takes its title from what ProbeLength read at that case's address.
    test::HttpServer server;
    const auto cases = test::ContentLengthCases();
    test::RouteContentLengthCases(server, cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        nodePtr->cache.clear();
        nodePtr->busy = 1;
        recorder.messages.clear();
        const std::string script = std::string(kEntry) + test::kProbeLengthLua +
                                   "function GetVideoInfo() local e = v(0)\n"
                                   "  e.title = ProbeLength(L'" +
                                   test::ContentLengthUrl(server, i) +
                                   "')\n"
                                   "  return 1, {[0] = e}, L'n' end";

        EXPECT_EQ(RunOnWorkerThread(Request(test::Bytes(script), 0, 20)), kListingDone);

        EXPECT_EQ(recorder.Count(WM_VIDEOS_READY), 1u);
        ASSERT_EQ(nodePtr->cache.size(), 1u);
        // The title holds what the script saw for the case, a length or the client's error text,
        // as given by the case's seen field.
        EXPECT_EQ(nodePtr->cache[0].title, vidlark::U16(cases[i].seen));
        EXPECT_TRUE(errors.empty());
    }
}

}  // namespace
}  // namespace vidlark::browse
