#pragma once
// Opens a listing of the fixture site catalog in the running program's Videos view.
#include <QTreeWidget>

#include <filesystem>
#include <string>

#include "app/BrowsingShell.h"
#include "app/app_fixture.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/ThumbView.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::test {

// Adds the listing `ext` (its argument text, quotes doubled) below "More" of the fixture
// catalog `catalog`, before the program starts; its tree id.
inline int AddListingBelowMore(const std::filesystem::path& catalog, const char* guid,
                               const char* ext) {
    CppSQDove3DB db;
    db.open(catalog);
    db.execDML(std::string("insert into t_item (guid,iname,fid,oid,ext,categories,sort,"
                           "status) values ('") +
               guid + "','" + guid + "','youtube-2',9,'" + ext + "','','',0);");
    return static_cast<int>(db.lastRowId());
}

// Double-clicks the listing `id` below the tree's first folder; false when it is not there.
inline bool DoubleClickListing(CKestoClientApp& app, int id, int seconds = 20) {
    BrowsingShell* shell = app.mainFrame()->browsing();
    EXPECT_TRUE(PumpFor([&] { return shell->explorerPane() != nullptr; }, seconds));
    CExplorerPane* pane = shell->explorerPane();
    auto* listing = pane ? pane->FindTreeItem(pane->tree()->topLevelItem(0), id, 0) : nullptr;
    EXPECT_NE(listing, nullptr);
    if (!listing)
        return false;
    pane->tree()->setCurrentItem(listing);
    emit pane->tree()->itemDoubleClicked(listing, 0);
    return true;
}

// YouTube / Remote, whose script fetches its page from the server with `net`.
inline bool OpenRemoteListing(CKestoClientApp& app) {
    return DoubleClickListing(app, 6);
}

// Google Video / Most Viewed, double-clicked in the tree; waits up to `seconds` for its first
// page of 24 rows. The view, whatever it holds by then.
inline CThumbView* OpenMostViewed(CKestoClientApp& app, int seconds = 20) {
    DoubleClickListing(app, 7, seconds);
    CThumbView* view = app.mainFrame()->browsing()->thumbView();
    EXPECT_TRUE(PumpFor([&] { return view->list().GetItemCount() == 24; }, seconds));
    return view;
}

}  // namespace vidlark::test
