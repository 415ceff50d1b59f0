// The Help menu of the main window runs the application object's commands: the tip of the
// day and the about box, each modal over the main window.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/app_commands.h"
#include "app/app_fixture.h"
#include "app/ui/tips.h"
#include "platform/paths/Paths.h"
#include "appui/ui_app.h"

namespace vidlark::test {
namespace {

struct ShownDialog {
    bool shown = false;
    QString title;
    QString text;  // the named label's text
    QWidget* parent = nullptr;
};

// Triggers the menu entry and closes the modal dialog it opens with the named button.
ShownDialog RunMenuCommand(QAction* entry, const char* label, const char* closeButton) {
    ShownDialog seen;
    WhenModalShown([&](QWidget* modal) {
        seen.shown = true;
        seen.title = modal->windowTitle();
        seen.parent = modal->parentWidget();
        if (auto* l = modal->findChild<QLabel*>(label))
            seen.text = l->text();
        if (auto* b = modal->findChild<QPushButton*>(closeButton))
            b->click();
        else
            modal->close();
    });
    entry->trigger();
    return seen;
}

TEST_F(AppTest, HelpMenuRunsTipOfTheDayAndAboutOverTheMainWindow) {
    WriteFile(program / "tips.txt", "First tip.\nSecond tip.\n");
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    ASSERT_NE(frame, nullptr);

    const QList<QAction*> bar = frame->menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);  // "&View" with the skins, then "&Help"
    EXPECT_EQ(bar[1]->text(), QStringLiteral("&Help"));
    QStringList entries;
    for (QAction* a : bar[1]->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries.join('|'),
              QStringLiteral("&Tip of the Day...|-|Home Page|Technical Support|Check for updates|-|"
                             "&About Vidlark Dove..."));
    QAction* tip = frame->menuCommand(ID_TIP_OF_THE_DAY);
    QAction* about = frame->menuCommand(ID_APP_ABOUT);
    ASSERT_TRUE(tip && about);
    EXPECT_TRUE(bar[1]->menu()->actions().contains(tip));
    EXPECT_EQ(tip->data().toInt(), 32771);
    EXPECT_EQ(about->data().toInt(), 57664);

    // The tips come from the program folder; the place in them is kept in the app's settings.
    const ShownDialog tipBox = RunMenuCommand(tip, "tip", "close");
    EXPECT_TRUE(tipBox.shown);
    EXPECT_EQ(tipBox.title, QStringLiteral("Tip of the Day"));
    EXPECT_EQ(tipBox.text, QStringLiteral("First tip."));
    EXPECT_EQ(tipBox.parent, frame);
    EXPECT_EQ(settings->GetInt(u"Tip", u"TipIndex", -1), 1);
    EXPECT_EQ(RunMenuCommand(tip, "tip", "close").text, QStringLiteral("Second tip."));

    const ShownDialog aboutBox = RunMenuCommand(about, "version", "ok");
    EXPECT_TRUE(aboutBox.shown);
    EXPECT_EQ(aboutBox.title, QStringLiteral("Vidlark Dove"));
    EXPECT_TRUE(aboutBox.text.startsWith(QStringLiteral("Vidlark Dove V")));
    EXPECT_EQ(aboutBox.parent, frame);

    EXPECT_FALSE(frame->OnCmdMsg(32999));  // nobody's
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// The program ships its own tips: beside the program in the build, and in the share folder
// of an install, which the installed program takes as its folder (no templates beside it).
TEST_F(AppTest, TipOfTheDayShowsTheShippedTipsFromTheBuildAndFromAnInstall) {
    const std::filesystem::path built = BinDir() / ui::kTipsFileName;
    const QStringList shipped = ui::ReadTipsFile(built);
    ASSERT_GE(shipped.size(), 12);
    EXPECT_EQ(QStringList(shipped).removeDuplicates(), 0);

    const std::filesystem::path prefix = dir / "prefix";
    const std::filesystem::path installedBin = prefix / "bin";
    const std::filesystem::path share = prefix / "share" / "vidlark";
    std::filesystem::create_directories(installedBin);
    std::filesystem::create_directories(share);
    for (const char* name :
         {"Kestos.qzd", "Downloaded.qzd", "Favorites.qzd", "Cache.qzd", "Thumbnail.qzd"})
        std::filesystem::copy_file(BinDir() / name, share / name);
    std::filesystem::copy_file(built, share / ui::kTipsFileName);
    const std::filesystem::path installed = paths::ChooseProgramFolder(installedBin, share);
    ASSERT_EQ(installed, paths::WithTrailingSeparator(share));

    for (const std::filesystem::path& folder : {BinDir(), installed}) {
        SCOPED_TRACE(folder.string());
        settings->WriteInt(u"Tip", u"TipIndex", 0);
        auto env = Env();
        env.catalogs.programFolder = folder;
        CKestoClientApp app(std::move(env));
        ASSERT_TRUE(app.InitInstance());
        QAction* tip = app.mainFrame()->menuCommand(ID_TIP_OF_THE_DAY);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(RunMenuCommand(tip, "tip", "close").text, shipped[0]);
        EXPECT_EQ(RunMenuCommand(tip, "tip", "close").text, shipped[1]);
        EXPECT_TRUE(boxes.texts().empty());
        app.ExitInstance();
    }
}

}  // namespace
}  // namespace vidlark::test
