#pragma once
// Joins the browsing pieces in a main window: the explorer pane docked at the left, the tabbed
// child view as the client area, and the explorer's calls into the Videos view.
#include "browse/explorer/ExplorerHost.h"

class QMainWindow;
class QDockWidget;
class CChildView;
class CThumbView;

// Docks `pane` at the left of `frame` and makes `child` its central widget; the dock.
QDockWidget* HostBrowsing(QMainWindow& frame, CExplorerPane* pane, CChildView* child);

// The part of the explorer's host that the Videos view answers; the main frame adds the rest.
class VideosExplorerHost : public vidlark::browse::IExplorerHost {
public:
    void SetVideosView(CThumbView* view) { view_ = view; }

    void ReloadListing(CExplorerPane* pane, vidlark::browse::HTREEITEM item) override;
    vidlark::browse::HTREEITEM CurrentListing() override;
    void SetCurrentListing(vidlark::browse::HTREEITEM item) override;
    void ClearListing() override;

private:
    CThumbView* view_ = nullptr;
};
