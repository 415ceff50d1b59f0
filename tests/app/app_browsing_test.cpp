// The program's own start-up with the fixture site catalog shipped: the main window holds the
// explorer pane and the Videos view, and a listing opened in the tree shows its first page.
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "app/BrowsingShell.h"
#include "app/app_fixture.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/ThumbView.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::test {
namespace {

TEST_F(AppTest, MainWindowBrowsesTheShippedCatalog) {
    std::filesystem::copy_file(BinDir().parent_path() / "fixtures" / "Kestos.qzd",
                               program / "Kestos.qzd",
                               std::filesystem::copy_options::overwrite_existing);
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    BrowsingShell* shell = app->mainFrame()->browsing();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    CExplorerPane* pane = shell->explorerPane();
    QTreeWidget* tree = pane->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Google Video"));
    EXPECT_EQ(app->mainFrame()->centralWidget(), shell->childView());

    // Google Video / Most Viewed: 120 videos.
    auto* listing = pane->FindTreeItem(tree->topLevelItem(0), 7, 0);
    ASSERT_NE(listing, nullptr);
    tree->setCurrentItem(listing);
    emit tree->itemDoubleClicked(listing, 0);
    CThumbView* view = shell->thumbView();
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 24; }));
    EXPECT_EQ(view->list().GetCellText(0, 1), u"Google Video most_viewed #0");
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 1 of 5"));
    EXPECT_EQ(shell->childView()->tabs()->currentWidget(), view);
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
