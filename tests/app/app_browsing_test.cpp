// The program's own start-up with the fixture site catalog shipped: the main window holds the
// explorer pane and the Videos view, and a listing opened in the tree shows its first page.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/app_fixture.h"
#include "app/ui/language_hooks.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/DlgOrgTree.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/list/PLListCtrl.h"
#include "download/queue/FormDownloading.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbView.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::test {
namespace {

// Ships the fixture catalog, starts the program and waits for the explorer pane. It then checks
// the tree's three sites and that the main window's centre is the child view. Last, it opens a
// listing by double-click and reads the first page of the Videos view. 24 rows on page 1 of 5 fit
// the 120 videos named below, at 24 per page.
TEST_F(AppTest, MainWindowBrowsesTheShippedCatalog) {
    ShipFixtureCatalog();
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    BrowsingShell* shell = app->mainFrame()->browsing();
    ASSERT_NE(shell, nullptr);
    // The pane is looked for only once events have run; the assertion ends the test if PumpFor
    // gives up before the pane exists.
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    CExplorerPane* pane = shell->explorerPane();
    QTreeWidget* tree = pane->tree();
    // The fixture catalog holds three sites at the top of the tree, with Google Video second.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Google Video"));
    EXPECT_EQ(app->mainFrame()->centralWidget(), shell->childView());

    // Google Video / Most Viewed: 120 videos.
    auto* listing = pane->FindTreeItem(tree->topLevelItem(0), 7, 0);
    ASSERT_NE(listing, nullptr);
    // The current item is set before the double-click is emitted, as a user's click would do, so
    // the pane finds the same item whichever of the two it reads.
    tree->setCurrentItem(listing);
    emit tree->itemDoubleClicked(listing, 0);
    CThumbView* view = shell->thumbView();
    // The listing fills in while events run, so the test waits for the 24 rows of the first page
    // rather than reading the list at once.
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 24; }));
    // Column 1 of row 0 holds the title of the first video on the page.
    EXPECT_EQ(view->list().GetCellText(0, 1), u"Google Video most_viewed #0");
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 1 of 5"));
    EXPECT_EQ(shell->childView()->tabs()->currentWidget(), view);
    // boxes holds the text of each message box the program raised; none may appear on this path.
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// "Organize Tree View" opens the organize dialog on the application's catalog; a label
// renamed in its editor and OK reload the explorer's tree with the new name.
TEST_F(AppTest, OrganizeRenamesAListingAndReloadsTheTree) {
    ShipFixtureCatalog();
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    BrowsingShell* shell = app->mainFrame()->browsing();
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    CExplorerPane* pane = shell->explorerPane();
    QTreeWidget* tree = pane->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // The name is checked before renaming, so a later match can only come from the reload.
    ASSERT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Most Viewed"));

    bool seen = false;
    // trigger() on the organize action does not return until the modal dialog closes, so this
    // callback is queued first and does its work from inside the dialog's own event loop. It is a
    // std::function so that it can queue itself again by name.
    std::function<void()> answer = [&] {
        auto* dlg = dynamic_cast<CDlgOrgTree*>(QApplication::activeModalWidget());
        if (!dlg) {
            // A zero-delay timer tries again on the next pass of the event loop, until the dialog
            // is the active modal widget.
            QTimer::singleShot(0, answer);  // not shown yet
            return;
        }
        seen = true;
        // The dialog's tree mirrors the explorer's: the first child of the second site is the
        // "Most Viewed" checked above.
        QTreeWidgetItem* item = dlg->tree()->topLevelItem(1)->child(0);
        dlg->tree()->setCurrentItem(item);
        dlg->OnRename();
        auto* editor = dlg->tree()->viewport()->findChild<QLineEdit*>();
        // Without an editor the dialog is rejected so that its modal loop ends and trigger()
        // returns; otherwise the test would wait on an open dialog.
        if (!editor) {
            ADD_FAILURE() << "no label editor";
            dlg->reject();
            return;
        }
        editor->setText(QStringLiteral("Viewed 'most'"));
        // Return on the editor commits the typed label to the item.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();  // the editor hands its text over queued
        EXPECT_EQ(item->text(0), QStringLiteral("Viewed 'most'"));
        // Accepting with Changed() true is what makes the pane reload its tree from the catalog
        // once trigger() returns.
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(dlg->Changed());
    };
    // Queued before the trigger, since the trigger blocks in the dialog's loop.
    QTimer::singleShot(0, answer);
    pane->organizeAction()->trigger();

    EXPECT_TRUE(seen);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Still three sites, and the renamed label now shows in the explorer's own tree.
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Viewed 'most'"));
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// A language file beside the program: the browsing windows show its texts, the page caption
// among them with the numbers put into the translated "Page %ld of %ld".
TEST_F(AppTest, BrowsingWindowsShowTheLanguageFilesTexts) {
    ShipFixtureCatalog();
    // The language file is written into the program folder before the application is built, so the
    // startup hooks can find and load it.
    std::ofstream(program / ui::kLanguageFileName) << R"(<?xml version="1.0" encoding="utf-8"?>
<TS version="2.1" language="de_DE">
<context><name>CKestoClientApp</name>
  <message><source>Vidlark Dove</source><translation>Vidlark Taube</translation></message>
</context>
<context><name>CExplorerPane</name>
  <message><source>Vidlark</source><translation>Vidlark-Leiste</translation></message>
</context>
<context><name>CChildView</name>
  <message><source>Videos</source><translation>Filme</translation></message>
  <message><source>Downloading...</source><translation>Herunterladen...</translation></message>
  <message><source>Downloaded Videos</source><translation>Geladene Videos</translation></message>
</context>
<context><name>CMainFrame</name>
  <message><source>Video Player</source><translation>Abspieler</translation></message>
</context>
<context><name>CDownloadedView</name>
  <message><source>Video Name</source><translation>Videoname</translation></message>
  <message><source>Open Containing Folder</source><translation>Ordner &#246;ffnen</translation></message>
</context>
<context><name>CThumbView</name>
  <message><source>Page</source><translation>Seite</translation></message>
  <message><source>Page %ld of %ld</source><translation>Seite %ld von %ld</translation></message>
  <message><source>All</source><translation>Alle</translation></message>
  <message><source>Defult</source><translation>Vorgabe</translation></message>
  <message><source>Thumbnail Size:%dX%d</source><translation>Bildgr&#246;&#223;e %d mal %d</translation></message>
  <message><source>No video selected.</source><translation>Kein Video gew&#228;hlt.</translation></message>
</context>
</TS>)";
    // The application is built here from the fixture's Env, with the language hooks set on it.
    ui::LanguageStartupHooks language(program);
    auto env = Env();
    env.hooks = &language;
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    // Exactly one language file was loaded.
    ASSERT_EQ(language.Loaded(), 1);
    CMainFrame* frame = app.mainFrame();
    BrowsingShell* shell = frame->browsing();
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    CThumbView* view = shell->thumbView();

    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vidlark Taube"));
    // findChildren gives no fixed order, so the dock titles are sorted before they are compared.
    QStringList dockTitles;
    for (const QDockWidget* dock : frame->findChildren<QDockWidget*>())
        dockTitles << dock->windowTitle();
    dockTitles.sort();
    EXPECT_EQ(dockTitles, (QStringList{"Abspieler", "Vidlark-Leiste"}));
    EXPECT_EQ(shell->childView()->tabs()->tabText(0), QStringLiteral("Filme"));
    QTabWidget* tabs = shell->childView()->tabs();
    // Tabs are found by their widget, not by a fixed index, so only the caption is under test.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(frame->downloading())),
              QStringLiteral("Herunterladen..."));
    CDownloadedView* downloaded = frame->downloaded()->view();
    EXPECT_EQ(tabs->tabText(tabs->indexOf(downloaded)), QStringLiteral("Geladene Videos"));
    EXPECT_EQ(downloaded->list().GetHeaderCtrl()->ItemCaption(1), QStringLiteral("Videoname"));
    EXPECT_EQ(downloaded->command(downloaded::ID_OPEN_FOLDER)->text(),
              QStringLiteral("Ordner \u00f6ffnen"));
    // Before any listing is opened the page label shows only the translated "Page".
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Seite"));
    EXPECT_EQ(view->categoryMenu()->actions().value(0)->text(), QStringLiteral("Alle"));
    EXPECT_EQ(view->orderMenu()->actions().value(0)->text(), QStringLiteral("Vorgabe"));
    // The translated tooltip keeps its %d placeholders filled with the list's current thumbnail
    // width and height, built here with %1 and %2.
    EXPECT_EQ(view->thumbnailSlider()->toolTip(), QStringLiteral("Bildgr\u00f6\u00dfe %1 mal %2")
                                                      .arg(view->list().GetThumbnailWidth())
                                                      .arg(view->list().GetThumbnailHeight()));

    CExplorerPane* pane = shell->explorerPane();
    auto* listing = pane->FindTreeItem(pane->tree()->topLevelItem(0), 7, 0);
    ASSERT_NE(listing, nullptr);
    pane->tree()->setCurrentItem(listing);
    emit pane->tree()->itemDoubleClicked(listing, 0);
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 24; }));
    // Once the listing is open, the translated "Page %ld of %ld" takes 1 and 5.
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Seite 1 von 5"));

    // Play without a selection: the program's message box gets the translated text.
    view->contextMenu()->actions().value(0)->trigger();
    EXPECT_EQ(boxes.texts(), std::vector<std::u16string>{u"Kein Video gew\u00e4hlt."});
    app.ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
