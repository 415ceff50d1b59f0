// The program against a site whose server stalls: Cancel in the queue and the program's exit
// end at once, whether downloads, a listing or the list's thumbnails wait for the server.
#include <QTreeWidget>

#include <chrono>
#include <string>

#include "app/app_fixture.h"
#include "app/app_listing.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "support/http_server.h"
#include "support/stalled_replies.h"
#include "support/test_bytes.h"

namespace vidlark::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using download::CFormDownloading;

// The kit's own limit is 60 s; a loaded machine needs far less than this to notice.
constexpr auto kPromptly = 5s;

const struct Stall {
    const char* name;
    HttpReply (*reply)();
} kStalls[] = {{"headers-then-nothing", &HeadersThenNothing}, {"never-answers", &NeverAnswers}};

class AppStallTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
        server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
        ShipFixtureCatalog();
        std::filesystem::create_directories(videos);
        settings->WriteString(u"Settings", u"Download Folder", videos.u16string());
        settings->WriteInt(u"Settings", u"Max Connections", 2);
        settings->WriteInt(u"Settings", u"Queue Notice", 1);  // no notice box
    }

    std::unique_ptr<CKestoClientApp> StartWithFlash() {
        AppEnvironment env = Env();
        env.flash = FlashApi{};  // the real kit: the hidden window loads the player movies
        return Start(std::move(env));
    }
    std::size_t RequestsUnder(const std::string& prefix) const {
        return server.RequestCount(prefix);
    }
    int CountStatus(CFormDownloading* queue, int status) const {
        int n = 0;
        for (int row = 0; row < queue->EntryCount(); ++row)
            n += queue->Entry(row)->status.load() == status;
        return n;
    }
    // Waits for `done` while the queue's own timer runs. The analysis of a video may take as
    // many ticks as the program gives it; ticked faster, a loaded machine fails it.
    static bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
        return PumpFor(done, seconds);
    }
    // How long the program's end takes.
    static Clock::duration TimedExit(std::unique_ptr<CKestoClientApp>& app) {
        const auto start = Clock::now();
        app->ExitInstance();
        app.reset();
        return Clock::now() - start;
    }

    HttpServer server;
    std::filesystem::path videos = dir / "videos";
};

TEST_F(AppStallTest, CancelAndExitEndStalledDownloadsAtOnce) {
    for (const Stall& stall : kStalls) {
        SCOPED_TRACE(stall.name);
        server.Route("/media/*", stall.reply());
        const std::size_t mediaBefore = RequestsUnder("/media/");
        auto app = StartWithFlash();
        CFormDownloading* queue = app->mainFrame()->downloading();
        CThumbView* view = OpenMostViewed(*app);
        ASSERT_EQ(view->list().GetItemCount(), 24);
        for (int row = 0; row < 3; ++row)
            view->list().SetSelected(row, true);
        view->command(videos::ID_DOWNLOAD)->trigger();
        ASSERT_EQ(queue->EntryCount(), 3);
        ASSERT_TRUE(WaitUntil([&] {
            return CountStatus(queue, download::kDownloading) == 2 &&
                   RequestsUnder("/media/") == mediaBefore + 2;
        }));

        // Cancel of a transfer that waits for the server.
        const int cancelled = queue->Entry(0)->status.load() == download::kDownloading ? 0 : 1;
        queue->list()->topLevelItem(cancelled)->setSelected(true);
        ASSERT_TRUE(queue->cancelAction()->isEnabled());
        const auto cancelledAt = Clock::now();
        queue->cancelAction()->trigger();
        EXPECT_TRUE(WaitUntil(
            [&] { return queue->Entry(cancelled)->status.load() == download::kCancelled; },
            static_cast<int>(kPromptly.count())));
        EXPECT_LT(Clock::now() - cancelledAt, kPromptly);
        EXPECT_EQ(queue->list()->CellText(cancelled, 1), QStringLiteral("Cancelled by user."));

        // The third takes its place and stalls too; the program ends with two stalled.
        ASSERT_TRUE(WaitUntil([&] {
            return CountStatus(queue, download::kDownloading) == 2 &&
                   RequestsUnder("/media/") == mediaBefore + 3;
        })) << "third: "
            << queue->list()->CellText(2, 1).toStdString();
        EXPECT_LT(TimedExit(app), kPromptly);
    }
}

TEST_F(AppStallTest, ExitEndsAListingWhoseThumbnailsStall) {
    for (const Stall& stall : kStalls) {
        SCOPED_TRACE(stall.name);
        server.Route("/thumb/*", stall.reply());
        const std::size_t thumbsBefore = RequestsUnder("/thumb/");
        auto app = StartWithFlash();
        CThumbView* view = OpenMostViewed(*app);
        ASSERT_EQ(view->list().GetItemCount(), 24);
        ASSERT_TRUE(PumpFor([&] { return RequestsUnder("/thumb/") > thumbsBefore; }, 20));
        EXPECT_TRUE(view->list().IsThumbnailThreadRunning());
        EXPECT_LT(TimedExit(app), kPromptly);
    }
}

TEST_F(AppStallTest, ExitEndsAListingWhosePageStalls) {
    for (const Stall& stall : kStalls) {
        SCOPED_TRACE(stall.name);
        server.Route("/list/*", stall.reply());
        const std::size_t before = RequestsUnder("/list/");
        auto app = StartWithFlash();
        ASSERT_TRUE(OpenRemoteListing(*app));
        ASSERT_TRUE(PumpFor([&] { return RequestsUnder("/list/") > before; }, 20));
        EXPECT_LT(TimedExit(app), kPromptly);
    }
}

TEST_F(AppStallTest, ExitEndsAnUpdateCheckThatWaitsForTheServer) {
    for (const Stall& stall : kStalls) {
        SCOPED_TRACE(stall.name);
        server.Route("/update.txt", stall.reply());
        settings->WriteInt(u"Settings", u"Update", 1);
        settings->WriteString(u"Settings", u"Update File", server.Url16("/update.txt"));
        const std::size_t before = RequestsUnder("/update.txt");
        auto app = StartWithFlash();
        ASSERT_TRUE(PumpFor([&] { return RequestsUnder("/update.txt") > before; }, 20));
        EXPECT_LT(TimedExit(app), kPromptly);
    }
}

}  // namespace
}  // namespace vidlark::test
