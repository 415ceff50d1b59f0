// The player pane with the fixture sites and a real Flash kit handle: Play with and without a
// player address, stale answers, the related-video hook and its details worker, local files in
// the embedded player, the 4:3 layout and the toolbar's commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "browse/explorer_fixtures.h"
#include "browse/player/VideoInfoWorker.h"
#include "browse/player/VideoUrlWorker.h"
#include "browse/player/WorkerAnswer.h"
#include "browse/player/ViewPlayer.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/widget_app.h"
#include "flashkit/kit_fixture.h"
#include "common/utf.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/msg/WindowMessage.h"
#include "player/player_movies.h"
#include "support/http_server.h"
#include "support/stalled_replies.h"
#include "support/temp_dir.h"

namespace vidlark::player {
namespace {

using test::HttpReply;
using test::HttpServer;
using videos::VideoHandOff;

// A fixture site. id selects its script from the fixture catalog and keys the scripts map, key
// forms the player and media paths, and flvFirst and relate are copied into each hand-off.
struct Site {
    std::uint32_t id;
    const char* key;
    const char16_t* name;
    int flvFirst;
    int relate;
};
// The three sites cover the combinations the hook tests need: relate 1 with the player address
// before the media address, relate 0, and relate 1 with the media address first.
constexpr Site kYouTube{1, "youtube", u"YouTube", 0, 1};
constexpr Site kGoogle{2, "google", u"Google Video", 0, 0};
constexpr Site kYahoo{3, "yahoo", u"Yahoo! Video", 1, 1};

// A hand-off as the receivers got it, with its own copy of the script.
struct Received {
    // The hand-off only points at a script vector, so the script is copied next to it to keep the
    // recorded script independent of that vector.
    VideoHandOff video;
    std::vector<char> script;
    // The favorites pause flag as it was during the add. -1 means not recorded, which is the case
    // for queue adds.
    int pausedDuringAdd = -1;
};

class RecordingQueue : public videos::IDownloadQueue {
public:
    int AddToQueue(const VideoHandOff& v) override {
        added.push_back({v, v.script ? *v.script : std::vector<char>{}, -1});
        return 1;
    }
    std::vector<Received> added;
};

class RecordingFavorites : public videos::IFavorites {
public:
    int AddFavorite(const VideoHandOff& v) override {
        added.push_back({v, v.script ? *v.script : std::vector<char>{}, pause.load()});
        return 1;
    }
    // The view is expected to raise this flag around AddFavorite and lower it afterwards.
    // AddFavorite records the value it sees.
    std::atomic<int> pause{0};
    std::vector<Received> added;
};

class Host : public IPlayerHost {
public:
    // Each Host loads its own kit handle and unloads it in the destructor, so a Host must outlive
    // every view that uses it.
    Host() : handle(FPC_LoadRegisteredOCX()) {}
    ~Host() override { FPC_UnloadCode(handle); }

    HFPC FlashHandle() override { return handle; }
    std::u16string UserAgent() override { return u"VidlarkPlayerTest/1"; }
    // Each call builds a fresh context. reportError and ScriptErrorCount share mu, so the test
    // thread counts errors appended from script runs without racing them.
    script::HostContext ScriptContext() override {
        script::HostContext context;
        context.programDir = test::BinDir();
        context.reportError = [this](std::string_view m) {
            std::lock_guard lock(mu);
            scriptErrors.emplace_back(m);
        };
        return context;
    }
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    // These return null when withQueue or withFavorites is cleared, which the commands test uses
    // to turn Download or Add to favorites off.
    videos::IDownloadQueue* DownloadQueue() override { return withQueue ? &queue : nullptr; }
    videos::IFavorites* Favorites() override { return withFavorites ? &favorites : nullptr; }
    std::atomic<int>* FavoritesPauseFlag() override { return &favorites.pause; }

    std::size_t ScriptErrorCount() {
        std::lock_guard lock(mu);
        return scriptErrors.size();
    }

    HFPC handle;
    std::mutex mu;
    std::vector<std::string> scriptErrors;
    std::vector<std::u16string> messages;
    RecordingQueue queue;
    RecordingFavorites favorites;
    bool withQueue = true;
    bool withFavorites = true;
};

// Counts the window messages a widget receives (before its handler runs).
class MessageCounter : public QObject {
public:
    explicit MessageCounter(QObject* target) { target->installEventFilter(this); }
    int Count(unsigned message) const {
        const auto it = counts_.find(message);
        return it == counts_.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e))
            ++counts_[m->message()];
        // Returning false lets each message go on to the widget's own handler, so counting changes
        // nothing.
        return false;
    }

private:
    std::map<unsigned, int> counts_;
};

// Polls done, pumping posted window messages between polls so that answers posted by workers get
// delivered. Returns false once the deadline has passed.
bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        msg::PumpMessages();
        // A short sleep keeps the loop from spinning at full speed while the workers run.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PlayerTest : public ::testing::Test {
protected:
    // Runs once per suite: it creates the widget application, attaches the kit to the process, and
    // gives the media engine null video and audio outputs and the untimed options.
    static void SetUpTestSuite() {
        test::WidgetApp();
        ASSERT_TRUE(FPC_AttachToProcess());
        flashkit::MediaEngine::SetDefaultOptions(
            {{"vo", "null"}, {"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}});
    }
    static void TearDownTestSuite() { FPC_DetachFromProcess(); }

    // Publishes this server's base address in VIDLARK_FIXTURE_BASE, serves a movie naming no
    // addresses for every player path and 404 for every media path, loads each site's script, and
    // then builds the view inside a visible parent.
    void SetUp() override {
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        server.Route("/player/*", HttpReply::Text(Movie({}), "application/x-shockwave-flash"));
        server.Route("/media/*", HttpReply::Status(404));
        for (const Site& site : {kYouTube, kGoogle, kYahoo})
            scripts[site.id] = ScriptOf(site);
        parent = std::make_unique<QWidget>();
        parent->resize(640, 560);
        // The view is a child of parent, which deletes it when TearDown resets parent.
        view = new CViewPlayer(host, parent.get());
        view->setGeometry(0, 0, 640, 560);
        view->OnInitialUpdate();
        parent->show();
    }
    void TearDown() override {
        parent.reset();  // the view goes while its host stands
    }

    static std::string Movie(const std::vector<std::string>& names) {
        return test::MovieNaming(names);
    }
    static std::vector<char> ScriptOf(const Site& site) {
        const auto bytes = test::SiteScript(test::FixtureCatalogPath(), site.id);
        return std::vector<char>(bytes.begin(), bytes.end());
    }
    // For site key youtube and id a this gives /player/youtube.swf?file= followed by the full
    // media address, so every player path carries its media address.
    std::string PlayerPath(const Site& site, const std::string& id) const {
        return std::string("/player/") + site.key + ".swf?file=" + MediaUrl(site, id);
    }
    std::u16string PlayerUrl(const Site& site, const std::string& id) const {
        return server.Url16(PlayerPath(site, id));
    }
    std::string MediaUrl(const Site& site, const std::string& id) const {
        return server.Url(std::string("/media/") + site.key + "/" + id + ".flv");
    }
    std::u16string PageUrl(const Site& site, const std::string& id) const {
        return server.Url16(std::string("/watch/") + site.key + "/" + id);
    }
    // Builds a hand-off whose text comes from id: g-1 gives the title Clip g-1. With withPlayer
    // false, playerUrl stays empty and the view must ask the address worker for it.
    VideoHandOff Video(const Site& site, const std::string& id, bool withPlayer = true) const {
        VideoHandOff v;
        v.title = u"Clip " + U16(id);
        v.pageUrl = PageUrl(site, id);
        v.playerUrl = withPlayer ? PlayerUrl(site, id) : std::u16string();
        v.siteKey = site.id;
        v.siteName = site.name;
        v.author = u"author of " + U16(id);
        v.description = u"about " + U16(id);
        v.durationText = u"00:01:00";
        v.thumbnailUrl = server.Url16("/thumb/" + id + ".jpg");
        // A pointer into scripts, not a copy of the script.
        v.script = &scripts.at(site.id);
        v.flvFirst = site.flvFirst;
        v.relate = site.relate;
        return v;
    }
    bool ServerSaw(const std::string& target) const {
        for (const auto& r : server.Requests())
            if (r.target == target)
                return true;
        return false;
    }
    bool Enabled(int id) const { return view->command(id)->isEnabled(); }

    // Members are destroyed in reverse order: the parent and its view go before the host, and the
    // server goes last.
    HttpServer server;
    std::map<std::uint32_t, std::vector<char>> scripts;
    Host host;
    std::unique_ptr<QWidget> parent;
    CViewPlayer* view = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Layout

TEST(PlayerLayout, FrameIsTheLargest4By3BoxCentred) {
    const struct {
        QRect area;
        QRect frame;
    } cases[] = {
        {{0, 0, 800, 450}, {100, 0, 600, 450}},    // wide: margins left and right
        {{0, 0, 400, 600}, {0, 150, 400, 300}},    // tall: margins above and below
        {{0, 0, 800, 600}, {0, 0, 800, 600}},      // exact
        {{0, 30, 801, 450}, {100, 30, 601, 450}},  // below a toolbar; odd margins are truncated
        {{0, 0, 400, 0}, {0, 0, 400, 0}},          // no height: nothing to fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height());
        // The largest 4:3 box, centred. For 800x450, a height of 450 allows a width of 600, and
        // (800 - 600) / 2 = 100 on the left. For a width of 801, the margin 201 / 2 truncates to
        // 100, which leaves a box 601 wide.
        const QRect got = FourByThreeRect(c.area);
        EXPECT_EQ(got, c.frame) << got.x() << "," << got.y() << " " << got.width() << "x"
                                << got.height();
    }
}

TEST_F(PlayerTest, ResizingKeepsTheFlashWindowInThe4By3FrameBelowTheToolbar) {
    // One size wider than 4:3 and one taller, so both directions of margin are checked.
    for (const QSize size : {QSize(900, 400), QSize(300, 700)}) {
        view->resize(size);
        const int bar = view->toolBar()->height();
        EXPECT_GT(bar, 0);
        EXPECT_EQ(view->toolBar()->geometry(), QRect(0, 0, size.width(), bar));
        // Only the area below the toolbar is fitted with the 4:3 box.
        const QRect expected = FourByThreeRect(QRect(0, bar, size.width(), size.height() - bar));
        EXPECT_EQ(view->frame()->geometry(), expected);
        ASSERT_NE(view->flashWindow(), nullptr);
        EXPECT_EQ(view->flashWindow()->parentWidget(), view->frame());
        // The movie window fills the frame's contents rectangle, inside any frame border.
        EXPECT_EQ(view->flashWindow()->geometry(), view->frame()->contentsRect());
    }
}

// ---------------------------------------------------------------------------------------------
// Playing online videos

TEST_F(PlayerTest, StartsWithTheIdleMovieAndNothingToDo) {
    ASSERT_NE(view->flashWindow(), nullptr);
    EXPECT_EQ(view->flashWindow()->builtInMovie(), flashkit::kIdleMovie);
    EXPECT_TRUE(view->flashWindow()->idleShown());
    EXPECT_TRUE(view->flashWindow()->fullScreenEnabled());
    // With nothing playing, none of the three commands has a video to act on.
    for (int id : {ID_PLAYER_DOWNLOAD, ID_PLAYER_ADD_FAVORITES, ID_PLAYER_RELOAD})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(PlayerTest, PlayWithAPlayerAddressLoadsItsMovieInANewFlashWindow) {
    const FlashWindow* before = view->flashWindow();
    view->Play(Video(kGoogle, "g-1"));
    FlashWindow* window = view->flashWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, before) << "every video gets a Flash window of its own";
    EXPECT_EQ(window->movieUrl(), PlayerUrl(kGoogle, "g-1"));
    // Play sets script access never and quality High on the new window.
    EXPECT_EQ(window->scriptAccess(), u"never");
    EXPECT_EQ(window->qualityText(), u"High");
    EXPECT_TRUE(window->fullScreenEnabled());
    EXPECT_EQ(window->geometry(), view->frame()->contentsRect());
    // Waits until the server has received the request for the player address, pumping messages so
    // that the window can load it.
    ASSERT_TRUE(HttpServer::WaitUntil([&] {
        msg::PumpMessages();
        return ServerSaw(PlayerPath(kGoogle, "g-1"));
    }));

    EXPECT_EQ(view->title(), u"Clip g-1");
    EXPECT_EQ(view->pageUrl(), PageUrl(kGoogle, "g-1"));
    EXPECT_EQ(view->siteName(), u"Google Video");
    EXPECT_EQ(view->siteKey(), 2);
    EXPECT_EQ(view->durationText(), u"00:01:00");
    // The script length shows that the view took the site's script from the hand-off.
    EXPECT_EQ(view->scriptLength(), static_cast<int>(scripts[2].size()));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerTest, PlayWithoutAPlayerAddressShowsTheIdleMovieUntilTheAddressArrives) {
    MessageCounter counter(view);
    // Without a player address, the view shows the idle movie and starts an address worker for the
    // page.
    view->Play(Video(kYouTube, "y-7", false));
    EXPECT_EQ(view->flashWindow()->builtInMovie(), flashkit::kIdleMovie);
    EXPECT_TRUE(view->playerUrl().empty());
    EXPECT_FALSE(Enabled(ID_PLAYER_RELOAD));

    // The count rises inside the same delivery that runs the view's handler, so once WaitFor
    // returns the answer has been applied.
    ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_URL_READY) == 1; }));
    EXPECT_EQ(view->playerUrl(), PlayerUrl(kYouTube, "y-7"));
    EXPECT_EQ(view->flashWindow()->movieUrl(), PlayerUrl(kYouTube, "y-7"));
    // An empty builtInMovie means an outside movie now plays instead of the idle one.
    EXPECT_TRUE(view->flashWindow()->builtInMovie().empty());
    EXPECT_TRUE(WaitFor([&] { return ServerSaw(PlayerPath(kYouTube, "y-7")); }));
    EXPECT_TRUE(Enabled(ID_PLAYER_RELOAD));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerTest, AnAddressAnswerForAnEarlierPageIsDropped) {
    // The site's page is slow to answer, so the second Play comes first.
    const std::string late = PlayerPath(kYouTube, "late");
    server.Route("/page/slow", [&](const test::HttpRequest&) {
        // The slow page names the late player address in an embed tag, and its reply is held back
        // 300 ms.
        HttpReply reply = HttpReply::Text("<embed src=\"" + server.Url(late) + "\">", "text/html");
        reply.delay = std::chrono::milliseconds(300);
        return reply;
    });
    MessageCounter counter(view);
    VideoHandOff slow = Video(kYouTube, "slow", false);
    slow.pageUrl = server.Url16("/page/slow");
    view->Play(slow);
    // This Play comes with its player address and replaces the first video before the slow answer
    // arrives.
    view->Play(Video(kYouTube, "now"));
    // The one answer that arrives is the slow page's, and it must be dropped because the view no
    // longer waits for that page.
    ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_URL_READY) == 1; }));
    EXPECT_EQ(view->flashWindow()->movieUrl(), PlayerUrl(kYouTube, "now"));
    EXPECT_EQ(view->playerUrl(), PlayerUrl(kYouTube, "now"));
    // late was never requested, so the dropped answer loaded nothing.
    EXPECT_FALSE(ServerSaw(late));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerTest, TheProgramsEndStopsAnAddressWorkerThatWaitsForTheServer) {
    const auto asked = [&] {
        std::size_t n = 0;
        for (const auto& r : server.Requests())
            n += r.target == "/page/stalled";
        return n;
    };
    // Two kinds of stall: the headers come and then nothing more, or no answer comes at all.
    for (HttpReply (*stall)() : {&test::HeadersThenNothing, &test::NeverAnswers}) {
        server.Route("/page/stalled", stall());
        const std::size_t before = asked();
        VideoHandOff video = Video(kYouTube, "stalled", false);
        video.pageUrl = server.Url16("/page/stalled");
        view->Play(video);
        ASSERT_TRUE(WaitFor([&] { return asked() > before; }));
        // Exactly one detached request is in flight, the one for the stalled page.
        EXPECT_EQ(RunningDetachedRequests(), 1);
        const auto start = std::chrono::steady_clock::now();
        // Far below the kit's 60 s limit.
        EXPECT_TRUE(WaitForDetachedRequests(std::chrono::seconds(10)));
        // The wait must end well within 5 s, so the stalled request is stopped and does not run on
        // to a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(RunningDetachedRequests(), 0);
        EXPECT_FALSE(DetachedRequestsAborted()) << "later requests run normally";
    }
}

// Answers handed to the view as the worker would post them, in each state of the player. The
// page "fail" makes the real worker answer with a script error, which leaves the view waiting.
TEST_F(PlayerTest, AddressAnswersAreTakenOnlyByTheVideoThatWaitsForThem) {
    test::TempDir dir;
    const std::filesystem::path file = dir / "local.flv";
    std::ofstream(file) << "FLV";
    // Plays a video without a player address for the page fail and waits for the worker's answer.
    // The answer carries a script error, so the view still waits for an address.
    auto waiting = [&] {
        MessageCounter counter(view);
        view->Play(Video(kYouTube, "fail", false));
        ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_URL_READY) == 1; }));
    };
    const std::u16string answer = PlayerUrl(kYouTube, "answer");
    const std::u16string noText;
    const std::u16string notFound = u"Can not get video url.";
    // A matching answer is taken only by a waiting video. An answer for another page, or one that
    // arrives after a Play with an address or after a local file, is ignored. An answer without an
    // address shows its errorText once. An empty errorText means the script has already shown its
    // error, so nothing is shown.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* page;  // the page the answer is for
        std::u16string playerUrl;
        std::u16string errorText;
        bool taken;
        std::vector<std::u16string> messages;
    } cases[] = {
        {"waiting", waiting, "fail", answer, noText, true, {}},
        {"for another page", waiting, "other", answer, noText, false, {}},
        {"already playing",
         [&] { view->Play(Video(kYouTube, "fail")); },
         "fail",
         answer,
         noText,
         false,
         {}},
        {"a local file since",
         [&] {
             waiting();
             view->PlayLocalFile(file.u16string());
         },
         "fail",
         answer,
         noText,
         false,
         {}},
        {"no address", waiting, "fail", noText, notFound, false, {notFound}},
        {"script error, shown already", waiting, "fail", noText, noText, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Cleared after arrange, so only the messages caused by the posted answer are compared.
        host.messages.clear();
        const std::u16string movieBefore = view->flashWindow()->movieUrl();
        const std::u16string playerBefore = view->playerUrl();
        // Built as the worker would build it. release hands ownership to the posted message, whose
        // handler is then responsible for freeing it.
        auto request = std::make_unique<VideoUrlRequest>();
        request->pageUrl = PageUrl(kYouTube, c.page);
        request->playerUrl = c.playerUrl;
        request->errorText = c.errorText;
        request->owner = view;
        ASSERT_TRUE(msg::PostMessage(view, WM_VIDEO_URL_READY, 0,
                                     reinterpret_cast<std::intptr_t>(request.release())));
        // One pump delivers the posted answer.
        msg::PumpMessages();
        EXPECT_EQ(view->playerUrl(), c.taken ? answer : playerBefore);
        EXPECT_EQ(view->flashWindow()->movieUrl(), c.taken ? answer : movieBefore);
        EXPECT_EQ(host.messages, c.messages);
    }
}

TEST_F(PlayerTest, AFailingVideoAddressIsReported) {
    const struct {
        const char* page;
        std::vector<std::u16string> messages;
        std::size_t scriptErrors;
    } cases[] = {
        {"/watch/youtube/fail", {}, 1},                    // the script's error box only
        {"/elsewhere/x", {u"Can not get video url."}, 0},  // the script found nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        MessageCounter counter(view);
        host.messages.clear();
        // Errors are counted from this point, because the first case adds one and later cases
        // would otherwise see it.
        const std::size_t errorsBefore = host.ScriptErrorCount();
        VideoHandOff v = Video(kYouTube, "x", false);
        v.pageUrl = server.Url16(c.page);
        view->Play(v);
        ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_URL_READY) == 1; }));
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_EQ(host.ScriptErrorCount() - errorsBefore, c.scriptErrors);
        // After a failure the idle movie stays, and so do the details from the hand-off.
        EXPECT_TRUE(view->playerUrl().empty());
        EXPECT_EQ(view->flashWindow()->builtInMovie(), flashkit::kIdleMovie);
        EXPECT_EQ(view->title(), u"Clip x") << "the details stay";
    }
}

// ---------------------------------------------------------------------------------------------
// Related videos

// The site's player movie moves on to a related video: it names that video's player and media.
TEST_F(PlayerTest, ARelatedVideoInTheMovieIsNoticedAndItsDetailsFetched) {
    // The site's player movie is replaced by one that names the related video's player address and
    // its media address, which the movie then loads in that order.
    const std::string related = server.Url(PlayerPath(kYouTube, "clip-75"));
    server.Route("/player/youtube.swf",
                 HttpReply::Text(Movie({related, MediaUrl(kYouTube, "clip-75")}),
                                 "application/x-shockwave-flash"));
    MessageCounter counter(view);
    view->Play(Video(kYouTube, "most_viewed-1"));
    // WM_VIDEO_INFO_READY comes from the details worker that the hook starts once it has seen both
    // addresses of the new video.
    ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_INFO_READY) == 1; }));
    EXPECT_TRUE(ServerSaw(PlayerPath(kYouTube, "most_viewed-1")));

    EXPECT_EQ(view->title(), u"YouTube clip #75");
    EXPECT_EQ(view->pageUrl(), PageUrl(kYouTube, "clip-75"));
    EXPECT_EQ(view->playerUrl(), PlayerUrl(kYouTube, "clip-75"));
    EXPECT_EQ(view->description(), u"details of clip-75");
    EXPECT_EQ(view->durationText(), u"00:02:15");  // 60 + 75 seconds
    EXPECT_EQ(view->currentMediaUrl(), U16(MediaUrl(kYouTube, "clip-75")));
    EXPECT_EQ(view->latestMediaUrl(), view->currentMediaUrl());
    EXPECT_EQ(view->siteName(), u"YouTube") << "site name and key stay";
    EXPECT_EQ(view->siteKey(), 1);
    EXPECT_TRUE(Enabled(ID_PLAYER_DOWNLOAD));
    EXPECT_TRUE(Enabled(ID_PLAYER_ADD_FAVORITES));

    // Download now hands on the related video, with the site's script copied into the hand-off.
    view->OnDownload();
    ASSERT_EQ(host.queue.added.size(), 1u);
    EXPECT_EQ(host.queue.added[0].video.title, u"YouTube clip #75");
    EXPECT_EQ(host.queue.added[0].video.pageUrl, PageUrl(kYouTube, "clip-75"));
    EXPECT_EQ(host.queue.added[0].script, scripts[1]);
    // 200 ms more of pumping must bring no second details answer.
    test::PumpFor(200);
    EXPECT_EQ(counter.Count(WM_VIDEO_INFO_READY), 1) << "details are asked for once";
    EXPECT_TRUE(host.messages.empty());
}

// The hook fed resource by resource: when a details request starts depends on the site's order
// of the two addresses; a site without related videos runs no script at all.
TEST_F(PlayerTest, TheDetailsRequestStartsOnTheSecondAddressOfTheNewVideo) {
    struct Step {
        std::string resource;   // player:ID or media:ID
        const char* requested;  // the media ID whose details were asked for so far ("" none)
    };
    // With flvFirst 0 the player address leads, so the request starts on media:b. With flvFirst 1
    // the media address leads, so it starts on player:b. Repeating an address already seen starts
    // nothing new, and the relate-0 site never starts a request.
    const struct {
        Site site;
        std::vector<Step> steps;
    } cases[] = {
        {kYouTube,
         {{"player:a", ""},
          {"media:a", ""},
          {"player:b", ""},
          {"media:b", "b"},
          {"media:b", "b"},
          {"player:b", "b"}}},
        {kYahoo,
         {{"player:a", ""},
          {"media:a", ""},
          {"media:b", ""},
          {"player:b", "b"},
          {"player:b", "b"}}},
        {kGoogle, {{"player:a", ""}, {"media:a", ""}, {"player:b", ""}, {"media:b", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site.key);
        // No movie plays: the steps are the only resources the hook sees.
        server.Route("/player/*", HttpReply::Status(404));
        view->Play(Video(c.site, "a"));
        WaitFor([&] { return ServerSaw(PlayerPath(c.site, "a")); });
        msg::PumpMessages();
        MessageCounter counter(view);
        const std::u16string before = view->title();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.resource);
            // The part after ':' is the video id: media:b gives b.
            const std::string id = step.resource.substr(step.resource.find(':') + 1);
            const std::u16string url = step.resource.starts_with("player")
                                           ? PlayerUrl(c.site, id)
                                           : U16(MediaUrl(c.site, id));
            // Each step is fed straight to the hook. requestedMediaUrl then shows whose details
            // have been asked for, and stays empty until a request starts.
            EXPECT_EQ(view->OnLoadExternalResource(url), E_FAIL);
            const std::string requested = step.requested;
            EXPECT_EQ(view->requestedMediaUrl(),
                      requested.empty() ? u"" : U16(MediaUrl(c.site, requested)));
        }
        // A site with relate 0 runs no script, so nothing is recorded and the commands stay on.
        if (c.site.relate == 0) {
            EXPECT_TRUE(view->latestMediaUrl().empty()) << "no script ran";
            EXPECT_TRUE(view->infoUrl().empty());
            EXPECT_TRUE(Enabled(ID_PLAYER_DOWNLOAD));
            EXPECT_TRUE(Enabled(ID_PLAYER_ADD_FAVORITES));
            continue;
        }
        EXPECT_EQ(view->currentMediaUrl(), U16(MediaUrl(c.site, "a")));
        EXPECT_EQ(view->latestMediaUrl(), U16(MediaUrl(c.site, "b")));
        // Until the details of b arrive, the commands would act on the wrong video.
        EXPECT_FALSE(Enabled(ID_PLAYER_DOWNLOAD));
        EXPECT_FALSE(Enabled(ID_PLAYER_ADD_FAVORITES));
        view->OnDownload();
        view->OnAddFavorite();
        EXPECT_TRUE(host.queue.added.empty());
        EXPECT_TRUE(host.favorites.added.empty());
        // The title stays the old video's until the details of b arrive.
        EXPECT_EQ(view->title(), before);

        ASSERT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_INFO_READY) == 1; }));
        test::PumpFor(100);
        EXPECT_EQ(counter.Count(WM_VIDEO_INFO_READY), 1) << "details are asked for once";
        // The title built by the fixture's details script for video b of this site.
        EXPECT_EQ(view->title(), std::u16string(c.site.name) + u" b #0");
        EXPECT_EQ(view->currentMediaUrl(), view->latestMediaUrl());
        EXPECT_TRUE(Enabled(ID_PLAYER_DOWNLOAD));
        EXPECT_TRUE(Enabled(ID_PLAYER_ADD_FAVORITES));
    }
}

TEST_F(PlayerTest, DetailsForAnotherMediaAddressAreDropped) {
    view->Play(Video(kYouTube, "a"));
    // Feeding a's player and then its media address makes a's media address the current one.
    view->OnLoadExternalResource(PlayerUrl(kYouTube, "a"));
    view->OnLoadExternalResource(U16(MediaUrl(kYouTube, "a")));
    const struct {
        const char* media;
        bool taken;
    } cases[] = {{"old", false}, {"a", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        auto request = std::make_unique<VideoInfoRequest>();
        request->mediaUrl = U16(MediaUrl(kYouTube, c.media));
        request->title = u"Details " + U16(c.media);
        request->durationText = u"00:00:09";
        request->owner = view;
        ASSERT_TRUE(msg::PostMessage(view, WM_VIDEO_INFO_READY, 0,
                                     reinterpret_cast<std::intptr_t>(request.release())));
        msg::PumpMessages();
        EXPECT_EQ(view->title(), c.taken ? u"Details a" : u"Clip a");
        EXPECT_EQ(view->durationText(), c.taken ? u"00:00:09" : u"00:01:00");
    }
}

// The movie moves on again while the details of the video before are still being fetched: those
// are wanted by nobody, and their script, even one that never returns, is stopped.
TEST_F(PlayerTest, ANewMediaStopsTheDetailsScriptOfTheOneBefore) {
    server.Route("/player/*", HttpReply::Status(404));
    view->Play(Video(kYouTube, "a"));
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(PlayerPath(kYouTube, "a")); }));
    msg::PumpMessages();
    // No detached request is running yet, so the final check for zero concerns only the details
    // script started here.
    ASSERT_EQ(RunningDetachedRequests(), 0);
    MessageCounter counter(view);
    const auto show = [&](const std::string& id) {
        view->OnLoadExternalResource(PlayerUrl(kYouTube, id));
        view->OnLoadExternalResource(U16(MediaUrl(kYouTube, id)));
    };
    show("a");
    // Details for loopdetails-1 are requested, and the fixture's script for them keeps looping.
    show("loopdetails-1");
    ASSERT_EQ(view->requestedMediaUrl(), U16(MediaUrl(kYouTube, "loopdetails-1")));
    // Its script now loops, and would for ever.
    ASSERT_TRUE(WaitFor([&] { return ServerSaw("/looping/youtube/details"); }, 30));
    // Showing c moves the requested media on, which must stop the looping script of loopdetails-1.
    show("c");
    ASSERT_EQ(view->requestedMediaUrl(), U16(MediaUrl(kYouTube, "c")));
    ASSERT_TRUE(WaitFor([&] { return view->title() == u"YouTube c #0"; }, 30));
    EXPECT_TRUE(WaitFor([&] { return RunningDetachedRequests() == 0; }, 10))
        << "the earlier details script still runs";
    EXPECT_FALSE(DetachedRequestsAborted()) << "the program's end was not needed";
    EXPECT_EQ(view->currentMediaUrl(), U16(MediaUrl(kYouTube, "c")));
    // Further pumping must not let any late answer of the stopped request change the title.
    test::PumpFor(100);
    EXPECT_EQ(view->title(), u"YouTube c #0") << "nothing of the stopped request arrives";
}

// The hook's call text is silent when it fails, and the two globals are then read as they are:
// taken when both are wide strings, whatever set them.
TEST_F(PlayerTest, AFailingCallTextStillLeavesItsAddressesToTheHook) {
    server.Route("/player/*", HttpReply::Status(404));
    const struct {
        const char* name;
        const char* script;
        const char16_t* media;  // the media address taken, "" none
        const char16_t* info;
    } cases[] = {
        {"details raise after the media address, both globals set at load",
         "cInfoUrl = L''\n"
         "function GetFlvUrl() return L'http://127.0.0.1:9/m/1.flv' end\n"
         "function GetInfoUrl() error('no details here') end",
         u"http://127.0.0.1:9/m/1.flv", u""},
        {"details set their global, then raise",
         "function GetFlvUrl() return L'http://127.0.0.1:9/m/2.flv' end\n"
         "function GetInfoUrl() cInfoUrl = L'http://127.0.0.1:9/i/2' error('late') end",
         u"http://127.0.0.1:9/m/2.flv", u"http://127.0.0.1:9/i/2"},
        {"the media address raises, the globals were set at load",
         "cFlvUrl = L'http://127.0.0.1:9/m/3.flv' cInfoUrl = L''\n"
         "function GetFlvUrl() error('no media here') end\n"
         "function GetInfoUrl() return L'' end",
         u"http://127.0.0.1:9/m/3.flv", u""},
        {"no details global: nothing is taken",
         "function GetFlvUrl() return L'http://127.0.0.1:9/m/4.flv' end\n"
         "function GetInfoUrl() error('no details here') end",
         u"", u""},
    };
    // The case scripts vary which of GetFlvUrl and GetInfoUrl raises and whether cInfoUrl is set.
    // In the last case cInfoUrl is never set, so nothing is taken even though GetFlvUrl succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.script;
        // Assigning into the map keeps the vector object in place, so the pointer that Video
        // stores still refers to the new script.
        scripts[kYouTube.id] = std::vector<char>(text.begin(), text.end());
        view->Play(Video(kYouTube, "a"));
        WaitFor([&] { return ServerSaw(PlayerPath(kYouTube, "a")); });
        msg::PumpMessages();
        EXPECT_EQ(view->OnLoadExternalResource(u"http://127.0.0.1:9/any"), E_FAIL);
        EXPECT_EQ(view->currentMediaUrl(), c.media);
        EXPECT_EQ(view->latestMediaUrl(), c.media);
        EXPECT_EQ(view->infoUrl(), c.info);
        EXPECT_EQ(host.ScriptErrorCount(), 0u) << "the hook shows no script error";
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(PlayerDetails, DurationSecondsBecomeHoursMinutesSeconds) {
    const struct {
        const char16_t* seconds;
        const char16_t* text;
    } cases[] = {
        {u"75", u"00:01:15"},
        {u"3725", u"01:02:05"},
        {u" 42s", u"00:00:42"},
        {u"abc", u"00:00:00"},
        {u"", u"00:00:00"},
        {u"360000", u"100:00:00"},
        {u"99999999999", u"596523:14:07"},  // clamped to the largest 32-bit count
    };
    // 3725 s is 1 h, 2 min, 5 s. A leading blank and a trailing letter are ignored, and text
    // without digits gives zero. Hours are not capped at 99. 99999999999 is clamped to 2147483647
    // s, which is 596523 h, 14 min and 7 s.
    for (const auto& c : cases)
        EXPECT_EQ(DurationTextOfSeconds(c.seconds), c.text) << Utf16ToUtf8(c.seconds);
}

// A worker that ends after its window is gone must neither reach the freed window nor leak.
TEST(PlayerWorkers, AnswersReachAStillLivingOwnerAndAreFreedOtherwise) {
    test::WidgetApp();
    // Answer counts its own destruction through freed, so the test sees whether it was deleted,
    // and how often.
    struct Answer {
        QPointer<QObject> owner;
        std::atomic<int>* freed = nullptr;
        ~Answer() { ++*freed; }
    };
    class Owner : public QObject {
    public:
        // Handles the answer as a real owner would: it counts it and deletes the pointer carried
        // in lParam.
        bool event(QEvent* e) override {
            if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_VIDEO_INFO_READY) {
                ++received;
                delete reinterpret_cast<Answer*>(m->lParam);
                return true;
            }
            return QObject::event(e);
        }
        int received = 0;
    };
    for (const bool ownerLives : {true, false}) {
        SCOPED_TRACE(ownerLives ? "owner lives" : "owner gone");
        std::atomic<int> freed{0};
        auto owner = std::make_unique<Owner>();
        auto answer = std::make_unique<Answer>();
        answer->owner = owner.get();
        answer->freed = &freed;
        // Keeps the owner's address so received can be read after the wait. It is read only when
        // the owner lives.
        const Owner* watched = owner.get();
        int received = 0;
        // Destroying the owner before posting clears answer's QPointer, as when a window closes
        // while its worker is still running.
        if (!ownerLives)
            owner.reset();
        // PostAnswer runs on a thread of its own, as a worker's would, and takes ownership of
        // answer.
        std::thread worker([&] { PostAnswer(std::move(answer), WM_VIDEO_INFO_READY); });
        worker.join();
        // freed must reach 1 in both cases: the living owner deletes the delivered answer, and
        // without an owner PostAnswer has to free it.
        ASSERT_TRUE(WaitFor([&] { return freed.load() == 1; }));
        if (ownerLives)
            received = watched->received;
        EXPECT_EQ(received, ownerLives ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Files of the disk

class LocalFileTest : public PlayerTest {
protected:
    // Makes one tiny clip for the whole suite in a static temporary folder, which lives until the
    // program ends.
    static void SetUpTestSuite() {
        PlayerTest::SetUpTestSuite();
        clip_ = clipDir_.path() / "clip.flv";
        ASSERT_TRUE(test::MakeTinyFlv(clip_));
    }
    static inline test::TempDir clipDir_;
    static inline std::filesystem::path clip_;
};

TEST_F(LocalFileTest, ALocalFilePlaysInTheEmbeddedPlayerAndKeepsSomeDetails) {
    view->Play(Video(kYahoo, "y"));
    FlashWindow* window = view->flashWindow();
    // The spies are attached before playing, because PlayLocalFile keeps the same window.
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    QSignalSpy ended(window, &FlashWindow::mediaEnded);
    const std::u16string path = clip_.u16string();
    view->PlayLocalFile(path);
    EXPECT_EQ(view->flashWindow(), window) << "the window stays";
    EXPECT_EQ(window->builtInMovie(), flashkit::kEmbeddedMovie);
    // The file path reaches the embedded movie as its video variable.
    EXPECT_EQ(window->Variable(u"video"), path);
    EXPECT_EQ(window->quality(), 1);
    EXPECT_EQ(window->scriptAccess(), u"never") << "left as Play set it";
    EXPECT_EQ(view->localFilePath(), path);
    // Waits up to 15 s for the clip to play to its end.
    ASSERT_TRUE(ended.wait(15000));
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(ended.at(0).at(1).toBool()) << "played to its end";

    // Kept: duration, page, site key and flags; gone: the rest of the online video.
    EXPECT_EQ(view->durationText(), u"00:01:00");
    EXPECT_EQ(view->pageUrl(), PageUrl(kYahoo, "y"));
    EXPECT_EQ(view->siteKey(), 3);
    EXPECT_EQ(view->flvFirst(), 1);
    EXPECT_EQ(view->relate(), 1);
    EXPECT_TRUE(view->title().empty());
    EXPECT_TRUE(view->playerUrl().empty());
    EXPECT_TRUE(view->siteName().empty());
    EXPECT_EQ(view->scriptLength(), 0);
    for (int id : {ID_PLAYER_DOWNLOAD, ID_PLAYER_ADD_FAVORITES, ID_PLAYER_RELOAD})
        EXPECT_FALSE(Enabled(id)) << id;

    // Showing the idle movie clears the local file but keeps the page address.
    view->ShowIdleMovie();
    EXPECT_EQ(window->builtInMovie(), flashkit::kIdleMovie);
    EXPECT_TRUE(view->localFilePath().empty());
    EXPECT_EQ(view->pageUrl(), PageUrl(kYahoo, "y"));
    EXPECT_TRUE(host.messages.empty());
}

// Every online video gets a Flash window of its own, but all of them, and the files of the
// disk, play on the pane's one engine: a new engine for each would leave its memory behind.
TEST_F(LocalFileTest, VideosOnlineAndFromTheDiskOneAfterAnotherPlayOnOneEngine) {
    std::string clip;
    {
        // The clip's bytes are served as the media of every online video below.
        std::ifstream in(clip_, std::ios::binary);
        clip.assign(std::istreambuf_iterator<char>(in), {});
    }
    server.Route("/media/*", HttpReply::Text(clip, "video/x-flv"));
    QPointer<flashkit::MediaEngine> first;
    // Eight plays that alternate between online videos (even plays) and the local file (odd
    // plays).
    for (int play = 0; play < 8; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        const FlashWindow* before = view->flashWindow();
        if (play % 2 == 0)
            view->Play(Video(kGoogle, "g-" + std::to_string(play)));
        else
            view->PlayLocalFile(clip_.u16string());
        FlashWindow* window = view->flashWindow();
        // An online video gets a new window, and a local file reuses the current one.
        EXPECT_EQ(window != before, play % 2 == 0) << "a new window for each online video only";
        QSignalSpy started(window, &FlashWindow::mediaStarted);
        ASSERT_TRUE(WaitFor([&] { return !started.isEmpty(); }, 20));
        ASSERT_NE(window->engine(), nullptr);
        // first is a QPointer, so it turns null when the engine is deleted, and the final check
        // relies on that.
        if (!first)
            first = window->engine();
        ASSERT_EQ(window->engine(), first.data()) << "a new engine for this video";
    }
    // The pane's engine lives as long as the pane.
    QPointer<QWidget> screen = view->videoScreen();
    // Destroying the pane must take the engine and the video screen with it.
    parent.reset();
    EXPECT_TRUE(!first && !screen);
}

TEST_F(LocalFileTest, AMissingFileIsReportedAndChangesNothing) {
    view->Play(Video(kGoogle, "g"));
    const std::u16string missing = (clipDir_.path() / "gone.flv").u16string();
    view->PlayLocalFile(missing);
    // Exactly one message naming the missing path, and the online video goes on as before.
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u"Video file not exists:\n" + missing});
    EXPECT_EQ(view->flashWindow()->movieUrl(), PlayerUrl(kGoogle, "g"));
    EXPECT_EQ(view->title(), u"Clip g");
    EXPECT_TRUE(view->localFilePath().empty());
    EXPECT_TRUE(Enabled(ID_PLAYER_RELOAD));
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(PlayerTest, CommandsFollowThePlayerAndTheirReceivers) {
    MessageCounter counter(view);
    // Download needs the queue and stays off for a related-video site until its media address is
    // seen. Add to favorites and Reload need a known player address, and Add to favorites also
    // needs favorites. The idle movie turns all three off.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool download, favorites, reload;
    } cases[] = {
        {"online, address known", [&] { view->Play(Video(kGoogle, "g")); }, true, true, true},
        {"online, address awaited",
         [&] {
             server.Route("/page/*", HttpReply::Status(404));
             VideoHandOff v = Video(kGoogle, "g", false);
             v.pageUrl = server.Url16("/page/none");  // answered late or never
             view->Play(v);
         },
         true, false, false},
        {"related site before its media", [&] { view->Play(Video(kYouTube, "y")); }, false, true,
         true},
        {"no download queue",
         [&] {
             host.withQueue = false;
             view->Play(Video(kGoogle, "g"));
         },
         false, true, true},
        {"no favorites",
         [&] {
             host.withFavorites = false;
             view->Play(Video(kGoogle, "g"));
         },
         true, false, true},
        {"idle", [&] { view->ShowIdleMovie(); }, false, false, false},
    };
    // Both receivers are restored before each arrange, so a case that removes one does not affect
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.withQueue = host.withFavorites = true;
        c.arrange();
        EXPECT_EQ(Enabled(ID_PLAYER_DOWNLOAD), c.download);
        EXPECT_EQ(Enabled(ID_PLAYER_ADD_FAVORITES), c.favorites);
        EXPECT_EQ(Enabled(ID_PLAYER_RELOAD), c.reload);
        // The Can functions must agree with the enabled state of the actions.
        EXPECT_EQ(view->CanDownload(), c.download);
        EXPECT_EQ(view->CanAddFavorite(), c.favorites);
        EXPECT_EQ(view->CanReload(), c.reload);
    }
    EXPECT_EQ(view->command(ID_PLAYER_DOWNLOAD)->toolTip(),
              QStringLiteral("Download current video to local disk."));
    // The address worker of the second case ends before the test does.
    EXPECT_TRUE(WaitFor([&] { return counter.Count(WM_VIDEO_URL_READY) == 1; }));
}

TEST_F(PlayerTest, CommandsHandThePlayingVideoOnAndReloadPlaysItAgain) {
    view->Play(Video(kGoogle, "g"));
    view->command(ID_PLAYER_ADD_FAVORITES)->trigger();
    ASSERT_EQ(host.favorites.added.size(), 1u);
    const Received& favorite = host.favorites.added[0];
    EXPECT_EQ(favorite.video.title, u"Clip g");
    EXPECT_EQ(favorite.video.playerUrl, PlayerUrl(kGoogle, "g"));
    EXPECT_EQ(favorite.video.siteKey, 2u);
    EXPECT_EQ(favorite.video.siteName, u"Google Video");
    EXPECT_EQ(favorite.pausedDuringAdd, 1) << "the favorites' thumbnails wait meanwhile";
    // The pause flag is lowered again once the add is done.
    EXPECT_EQ(host.favorites.pause.load(), 0);

    view->command(ID_PLAYER_DOWNLOAD)->trigger();
    ASSERT_EQ(host.queue.added.size(), 1u);
    EXPECT_EQ(host.queue.added[0].video.pageUrl, PageUrl(kGoogle, "g"));
    EXPECT_EQ(host.queue.added[0].video.thumbnailUrl, server.Url16("/thumb/g.jpg"));
    EXPECT_EQ(host.queue.added[0].script, scripts[2]);

    const FlashWindow* first = view->flashWindow();
    const std::size_t requests = server.RequestCount();
    // Reload builds a new window for the same player address and keeps every detail of the video.
    view->command(ID_PLAYER_RELOAD)->trigger();
    EXPECT_NE(view->flashWindow(), first);
    EXPECT_EQ(view->flashWindow()->movieUrl(), PlayerUrl(kGoogle, "g"));
    EXPECT_EQ(view->title(), u"Clip g");
    EXPECT_EQ(view->author(), u"author of g");
    EXPECT_EQ(view->siteName(), u"Google Video");
    EXPECT_EQ(view->scriptLength(), static_cast<int>(scripts[2].size()));
    // The new window requests the player address from the server again.
    EXPECT_TRUE(WaitFor([&] { return server.RequestCount() > requests; }));
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace vidlark::player
