// A site script that opens its own window while the program lists videos: the listing worker
// waits while the user-interface thread runs the window, owned by the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include "app/BrowsingShell.h"
#include "app/app_fixture.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "script/dialogs/ControlWnd.h"
#include "script/dialogs/DlgDummy.h"

namespace vidlark::test {
namespace {

using script::dialogs::CDlgDummy;

// The script builds its window from XML and opens it owned by mainWnd with win.Open. The title
// field then carries the code win.Open returned, the global answer that the OK handler fills in,
// and tostring(Ask). Close(1) is what makes that code 1, and the test expects the three parts to
// read "1 typed by the user nil".
constexpr const char* kAskingScript = R"lua(
function GetVideoInfo(kind, sub)
    local xml = [[<Window Name="Ask" Caption="Which one?" SizeWidth="300" SizeHeight="120">
      <Pages><Page Name="Main"><Controls>
        <TextBox Name="txt" Text="typed by the user" LocationX="5" LocationY="5" SizeWidth="200" SizeHeight="22"/>
        <Button Name="btnOk" Text="OK" LocationX="5" LocationY="40" SizeWidth="80" SizeHeight="24"/>
      </Controls></Page></Pages></Window>]]
    function On_Ask_btnOk_Click() answer = Ask.txt:GetText(); Ask.Window:Close(1) end
    local code = win.Open(xml, mainWnd)
    return 1, {[0] = {url = L'http://127.0.0.1:9/v', author = L'a',
                      title = L'' .. code .. ' ' .. tostring(answer) .. ' ' .. tostring(Ask),
                      describe = L'', duration = L'1', thumb = L'', added = L'', views = L'1',
                      rating = L'1', vurl = L''}}, L''
end
)lua";

TEST_F(AppTest, SiteScriptOpensAWindowOwnedByTheMainWindow) {
    SiteCatalog catalog = ShippedCatalog(30);
    // Only the first site gets this script, so it is the site whose listing the test opens below.
    catalog.sites[0].run = ScrambledRun(kAskingScript);
    WriteTemplates(program, catalog);
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    BrowsingShell* shell = app->mainFrame()->browsing();
    // The explorer pane appears only after events run, so the test pumps until it exists before
    // using it.
    ASSERT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }));
    CExplorerPane* pane = shell->explorerPane();
    auto* listing = pane->FindTreeItem(pane->tree()->topLevelItem(0), 1, 0);
    ASSERT_NE(listing, nullptr);

    QWidget* owner = nullptr;
    QString title;
    bool clicked = false;
    QTimer poll;
    poll.setInterval(5);
    // The poll runs on the user-interface thread every 5 ms while the listing worker waits for the
    // window. It records the dialog's owner and title, then clicks btnOk.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CDlgDummy*>(QApplication::activeModalWidget());
        // The dynamic_cast gives null while no modal widget or some other kind is active. The
        // clicked flag stops a second click while the closing dialog is still visible.
        if (!dlg || !dlg->isVisible() || clicked)
            return;
        owner = dlg->parentWidget();
        title = dlg->windowTitle();
        for (const auto& c : dlg->ControlWnd()->Controls()) {
            // The button is found by its control name, so a control of another kind with that name
            // is passed over.
            if (auto* b = qobject_cast<QAbstractButton*>(c->Window()); b && c->Name() == u"btnOk") {
                clicked = true;
                b->click();
            }
        }
    });
    poll.start();
    pane->tree()->setCurrentItem(listing);
    // Emitting the tree's signal starts the listing as a real double-click would.
    emit pane->tree()->itemDoubleClicked(listing, 0);
    CThumbView* view = shell->thumbView();
    ASSERT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 1; }, 20));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(owner, app->mainFrame());
    EXPECT_EQ(title, QStringLiteral("Which one?"));
    EXPECT_EQ(view->list().GetCellText(0, 1), u"1 typed by the user nil");
    // An empty box list means the script's window produced no message box.
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
