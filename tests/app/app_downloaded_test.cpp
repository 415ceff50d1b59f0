// The program's own "Downloaded Videos" tab: the catalog's rows at start, a FLV file played in
// the player pane, and moving the file that plays.
#include <QTabWidget>

#include <fstream>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/PlayerShell.h"
#include "app/app_fixture.h"
#include "app/catalogs/catalog_files.h"
#include "browse/child/ChildView.h"
#include "browse/list/PLListCtrl.h"
#include "browse/player/ViewPlayer.h"

namespace vidlark::test {
namespace {

TEST_F(AppTest, DownloadedVideosListsTheCatalogPlaysFlvFilesAndMovesThePlayingOne) {
    // Run has to come first so the data catalogs exist before rows are written into them.
    Run();  // makes the data catalogs
    const std::filesystem::path videos = dir / "videos";
    const std::filesystem::path target = dir / "moved";
    std::filesystem::create_directories(videos);
    std::filesystem::create_directories(target);
    {
        CppSQDove3DB db;
        db.open(Data("Downloaded.qzd"));
        // Two rows are written, but only the first one is played and moved.
        for (const char* name : {"first.flv", "second.mp4"}) {
            std::ofstream(videos / name) << "video";
            CppSQDove3Statement s = db.compileStatement(
                "insert into t_item (iname,thumb,download,duration,path,sname,url) values "
                "(?,1,'2008-01-01 10:00:00','00:01:00',?,'Site','http://127.0.0.1/w')");
            // The names are plain ASCII, so widening each char gives the right UTF-16 text.
            s.bind(1, std::u16string(name, name + std::strlen(name)));
            s.bind(2, (videos / name).u16string());
            s.execDML();
        }
    }
    // A value of 1 skips the question that would otherwise come before a move.
    settings->WriteInt(catalogs::kSettingsSection, u"Move Video Notice", 1);  // no question

    auto app = Start();
    CDownloadedView* view = app->mainFrame()->downloaded()->view();
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = app->mainFrame()->browsing()->childView()->tabs();
    EXPECT_EQ(tabs->tabText(tabs->indexOf(view)), QStringLiteral("Downloaded Videos"));
    ASSERT_EQ(view->list().GetItemCount(), 2);
    // Column 1 holds the file name, and the first row is first.flv.
    EXPECT_EQ(view->list().GetCellText(0, 1), u"first.flv");

    player::CViewPlayer* player = app->mainFrame()->player()->player();
    view->PlayItem(0);
    EXPECT_EQ(player->localFilePath(), (videos / "first.flv").u16string());

    // The chooser is replaced so the move goes to target without opening a folder dialog.
    view->SetFolderChooser(
        [&](const QString&, const QString&) { return std::optional(target.u16string()); });
    view->list().SetSelected(0, true);
    // The selected row is the file that is playing, so the player's path has to follow the move.
    view->command(downloaded::ID_MOVE_TO)->trigger();
    EXPECT_EQ(player->localFilePath(), (target / "first.flv").u16string());
    EXPECT_FALSE(std::filesystem::exists(videos / "first.flv"));
    ASSERT_FALSE(boxes.texts().empty());
    // The box text is checked word for word, including its spelling.
    EXPECT_EQ(boxes.texts().back(), u"Move 1 video(s) to " + target.u16string() + u" successed.");
    CppSQDove3Statement path =
        app->m_downloadedDb.compileStatement("select path from t_item where iname='first.flv'");
    // The database row has to point at the new place as well, not only the player.
    EXPECT_EQ(path.execQuery().getStringField(0), (target / "first.flv").u16string());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
