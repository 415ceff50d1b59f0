#pragma once
// Joins the browsing pieces in a main window: the explorer pane in its dock at the left, the
// tabbed child view as the client area, and the explorer's calls into the Videos view.
#include <functional>

#include "browse/explorer/ExplorerHost.h"
#include "browse/videos/ThumbView.h"

class QMainWindow;
class QDockWidget;
class CChildView;

// Makes `child` the central widget of `frame` and adds the explorer's dock, whose pane is
// handed to `created` when the dock is first shown; the dock.
QDockWidget* HostBrowsing(QMainWindow& frame, vidlark::browse::IExplorerHost& host,
                          CChildView* child, std::function<void(CExplorerPane*)> created = {});

// The Videos view's share of an explorer host, added to a host that has the rest.
template <class Host>
class VideosViewHost : public Host {
public:
    using Host::Host;
    void SetVideosView(CThumbView* view) { view_ = view; }

    void ReloadListing(CExplorerPane* pane, vidlark::browse::HTREEITEM item) override {
        if (view_)
            view_->ReloadListing(pane, item);
    }
    vidlark::browse::HTREEITEM CurrentListing() override {
        return view_ ? view_->CurrentListing() : nullptr;
    }
    void SetCurrentListing(vidlark::browse::HTREEITEM item) override {
        if (view_)
            view_->SetCurrentListing(item);
    }
    void ClearListing() override {
        if (view_)
            view_->ClearListing();
    }

private:
    CThumbView* view_ = nullptr;
};
