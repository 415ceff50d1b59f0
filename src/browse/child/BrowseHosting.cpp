#include "browse/child/BrowseHosting.h"

#include <QDockWidget>
#include <QMainWindow>

#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/ThumbView.h"

QDockWidget* HostBrowsing(QMainWindow& frame, CExplorerPane* pane, CChildView* child) {
    auto* dock = new QDockWidget(QStringLiteral("Vidlark"), &frame);
    dock->setObjectName(QStringLiteral("ExplorerPane"));
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    dock->setWidget(pane);
    frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
    frame.setCentralWidget(child);
    return dock;
}

void VideosExplorerHost::ReloadListing(CExplorerPane* pane, vidlark::browse::HTREEITEM item) {
    if (view_)
        view_->ReloadListing(pane, item);
}

vidlark::browse::HTREEITEM VideosExplorerHost::CurrentListing() {
    return view_ ? view_->CurrentListing() : nullptr;
}

void VideosExplorerHost::SetCurrentListing(vidlark::browse::HTREEITEM item) {
    if (view_)
        view_->SetCurrentListing(item);
}

void VideosExplorerHost::ClearListing() {
    if (view_)
        view_->ClearListing();
}
