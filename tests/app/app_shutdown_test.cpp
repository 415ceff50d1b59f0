/*
 * Checks the application's exit through the test fixture. ExitInstance releases the Flash handles,
 * databases, sites and main frame in a fixed order, and a second call finds nothing left to
 * release. The "Clear Cache On Exit" setting decides whether the cache survives, and the next
 * start recreates it. The window placement is saved on close and restored at start, and unreadable
 * placement bytes fall back to the default size.
 */
#include <QScreen>

#include "app/app_fixture.h"

using namespace vidlark::test;

TEST_F(AppTest, ExitReleasesEverythingInOrder) {
    auto app = Start();
    // The logs are cleared after start, so only the calls made by the exit are compared.
    FlashLog::calls.clear();
    hooks.calls.clear();
    // The exit code passed in comes back unchanged.
    EXPECT_EQ(app->ExitInstance(3), 3);
    EXPECT_EQ(FlashLog::calls,
              (std::vector<std::string>{"unload player", "unload queue", "detach"}));
    // Later starts stop being handed over before the window goes.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"closing, window there", "unload language"}));
    EXPECT_EQ(app->m_hFlashPlayer, nullptr);
    EXPECT_EQ(app->m_hFlashQueue, nullptr);
    EXPECT_FALSE(app->m_siteDb.isOpen() || app->m_downloadedDb.isOpen() ||
                 app->m_favoritesDb.isOpen());
    EXPECT_TRUE(app->m_sites.empty());
    EXPECT_EQ(app->mainFrame(), nullptr);
    // A second call finds nothing left to release.
    FlashLog::calls.clear();
    app->ExitInstance();
    EXPECT_TRUE(FlashLog::calls.empty());
}

TEST_F(AppTest, ClearCacheOnExitDeletesTheCacheWhichTheNextStartMakesAgain) {
    struct Case {
        int setting;
        bool kept;
    };
    // Only 0 keeps the cache, while 1 and -1 both delete it; the data file Kestos.qzd survives in
    // every case.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.setting);
        settings->WriteInt(u"Settings", u"Clear Cache On Exit", c.setting);
        auto app = Start();
        ASSERT_TRUE(std::filesystem::exists(Cache()));
        app->ExitInstance();
        EXPECT_EQ(std::filesystem::exists(Cache()), c.kept);
        EXPECT_TRUE(std::filesystem::exists(Data("Kestos.qzd")));
    }
    // The loop's last case (-1) deleted the cache, so this start must make it again, with the same
    // tables and rows as the program's Cache.qzd.
    settings->WriteInt(u"Settings", u"Clear Cache On Exit", 0);
    auto app = Start();
    EXPECT_EQ(app->m_cachePath, Cache());
    EXPECT_EQ(TablesAndRows(Cache()), TablesAndRows(program / "Cache.qzd"));
    app->ExitInstance();
}

TEST_F(AppTest, WindowPlacementIsSavedOnCloseAndRestoredAtStart) {
    auto app = Start();
    // A fresh settings file holds no placement until the first close.
    EXPECT_FALSE(settings->GetBinary(u"Settings", u"Window Position").has_value());
    app->mainFrame()->setGeometry(40, 50, 700, 520);
    app->mainFrame()->close();
    app->ExitInstance();
    const auto saved = settings->GetBinary(u"Settings", u"Window Position");
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->empty());

    app = Start();
    EXPECT_EQ(app->mainFrame()->geometry(), QRect(40, 50, 700, 520));
    EXPECT_TRUE(app->mainFrame()->isVisible());
    app->ExitInstance();

    // Placement bytes that are not a placement leave the default one: the default size, or on
    // a screen too small for it (the test platform's) the room the screen has.
    settings->WriteBinary(u"Settings", u"Window Position", {1, 2, 3});
    app = Start();
    CMainFrame* frame = app->mainFrame();
    EXPECT_TRUE(frame->isVisible());
    const QRect room = frame->screen()->availableGeometry();
    // The expected size is the default size shrunk, in each dimension, to the screen's available
    // size less the frame allowance, so the whole frame fits the room.
    EXPECT_EQ(frame->size(),
              CMainFrame::kDefaultSize.boundedTo(room.size() - CMainFrame::kFrameAllowance));
    EXPECT_TRUE(room.contains(frame->frameGeometry()));
    app->ExitInstance();
}
