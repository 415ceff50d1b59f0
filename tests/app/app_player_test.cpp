// The program's own start-up with the fixture site catalog: the player pane is docked at the
// right, and a video double-clicked in the Videos view plays in it, its player movie asked for
// from the site by the pane's Flash window.
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/PlayerShell.h"
#include "app/app_fixture.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/player/ViewPlayer.h"
#include "browse/player/WorkerAnswer.h"
#include "browse/videos/ThumbView.h"
#include "common/utf.h"
#include "flashkit/kit_fixture.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/msg/WindowMessage.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

// The smallest movie: a plain SWF header, an empty frame rectangle and the end tag.
std::string EmptyMovie() {
    std::string movie = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0};
    movie[4] = static_cast<char>(movie.size());
    return movie;
}

// The program with the real Flash kit, its engine drawing and sounding nowhere.
std::unique_ptr<CKestoClientApp> StartWithTheRealKit(AppEnvironment env) {
    flashkit::MediaEngine::SetDefaultOptions({{"vo", "null"}, {"ao", "null"}});
    env.flash = FlashApi{};
    auto app = std::make_unique<CKestoClientApp>(std::move(env));
    EXPECT_TRUE(app->InitInstance());
    return app;
}

TEST_F(AppTest, AVideoDoubleClickedInTheVideosViewPlaysInThePlayerPane) {
    ShipFixtureCatalog();
    HttpServer server;
    server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
    setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
    auto app = StartWithTheRealKit(Env());
    CMainFrame* frame = app->mainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->player(), nullptr);
    QDockWidget* dock = frame->player()->dock();
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Video Player"));
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    player::CViewPlayer* player = frame->player()->player();
    ASSERT_NE(player->flashWindow(), nullptr);
    EXPECT_EQ(player->flashWindow()->builtInMovie(), flashkit::kIdleMovie);

    // Google Video / Most Viewed, its first video.
    BrowsingShell* shell = frame->browsing();
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    QTreeWidget* tree = shell->explorerPane()->tree();
    auto* listing = shell->explorerPane()->FindTreeItem(tree->topLevelItem(0), 7, 0);
    ASSERT_NE(listing, nullptr);
    tree->setCurrentItem(listing);
    emit tree->itemDoubleClicked(listing, 0);
    CPLListCtrl& list = shell->thumbView()->list();
    ASSERT_TRUE(PumpFor([&] { return list.GetItemCount() == 24; }));
    const QPoint first = list.GetIconRect(0).center();
    ASSERT_EQ(list.HitTest(first), 0);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first);

    const std::string movie =
        "/player/google.swf?file=" + server.Url("/media/google/most_viewed-0.flv");
    EXPECT_EQ(player->playerUrl(), Utf8ToUtf16(server.Url(movie)));
    EXPECT_EQ(player->title(), u"Google Video most_viewed #0");
    EXPECT_EQ(player->siteName(), u"Google Video");
    EXPECT_EQ(player->flashWindow()->movieUrl(), Utf8ToUtf16(server.Url(movie)));
    EXPECT_TRUE(PumpFor([&] {
        for (const auto& r : server.Requests())
            if (r.target == movie)
                return true;
        return false;
    })) << "the player's Flash window asks the site for the movie";
    EXPECT_TRUE(player->command(player::ID_PLAYER_RELOAD)->isEnabled());
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// A file of the disk plays in the program's own player, whose menu at a right click (on the
// engine's window or around it) pauses, mutes and goes full screen through the engine.
TEST_F(AppTest, TheEmbeddedPlayersMenuWorksOnTheEngine) {
    const std::filesystem::path clip = dir / "long clip.flv";
    ASSERT_TRUE(MakeFlv(clip, 120));  // plays on for the whole test
    auto app = StartWithTheRealKit(Env());
    CMainFrame* frame = app->mainFrame();
    ASSERT_NE(frame, nullptr);
    player::CViewPlayer* player = frame->player()->player();
    FlashWindow* window = player->flashWindow();
    ASSERT_NE(window, nullptr);
    QSignalSpy started(window, &FlashWindow::mediaStarted);
    player->PlayLocalFile(clip.u16string());
    ASSERT_EQ(window->builtInMovie(), flashkit::kEmbeddedMovie);
    ASSERT_TRUE(PumpFor([&] { return started.size() == 1; }, 30));
    flashkit::MediaEngine* engine = window->engine();
    ASSERT_NE(engine, nullptr);
    QMenu* menu = window->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->isVisible());

    // The right button on the engine's own window brings the menu, and no longer pauses.
    ASSERT_TRUE(engine->Command({"keypress", "MBTN_RIGHT"}));
    ASSERT_TRUE(PumpFor([&] { return menu->isVisible(); }, 30));
    EXPECT_EQ(engine->Property("pause"), QStringLiteral("no"));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Play / Pause", "Mute Volume", "Fullscreen"}));
    menu->hide();
    // So does a right click on the window around the engine's.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                            window->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(window, &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    const struct {
        int entry;
        const char* property;
        const char* value;
    } steps[] = {
        {0, "pause", "yes"}, {0, "pause", "no"},       {1, "mute", "yes"},
        {1, "mute", "no"},   {2, "fullscreen", "yes"}, {2, "fullscreen", "no"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.property) + "=" + step.value);
        menu->actions().at(step.entry)->trigger();
        EXPECT_TRUE(PumpFor([&] { return engine->Property(step.property) == step.value; }, 30))
            << engine->Property(step.property).toStdString();
        if (step.entry == 2) {
            // The video goes to the screen, the main window stays as it is.
            EXPECT_EQ(window->fullScreen(), std::string(step.value) == "yes");
            EXPECT_FALSE(frame->isFullScreen());
        }
    }
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// A video-address worker nobody waits for must not run on while the program tears down the
// libraries it uses.
TEST_F(AppTest, ClosingWaitsForAVideoAddressWorkerStillAtWork) {
    ShipFixtureCatalog();
    HttpServer server;
    HttpReply slow =
        HttpReply::Text("<embed src=\"" + server.Url("/player/youtube.swf") + "\">", "text/html");
    slow.delay = std::chrono::milliseconds(700);
    server.Route("/page/slow", slow);
    setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
    auto app = Start();
    ASSERT_EQ(app->m_sites.count(1), 1u);
    videos::VideoHandOff video;
    video.title = u"slow";
    video.pageUrl = Utf8ToUtf16(server.Url("/page/slow"));
    video.siteKey = 1;
    video.script = &app->m_sites.at(1)->script;
    video.relate = 1;
    const int before = player::RunningDetachedRequests();
    app->mainFrame()->player()->player()->Play(video);
    EXPECT_EQ(player::RunningDetachedRequests(), before + 1);
    // At work: its page has been asked for and is on its way.
    ASSERT_TRUE(PumpFor([&] { return server.RequestCount() == 1; }, 20));
    app->ExitInstance();
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
}  // namespace vidlark::test
