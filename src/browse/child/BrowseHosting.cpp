/*
 * Makes the child view the central widget of the frame, then adds the explorer dock built by
 * CreateExplorerDock and returns that dock.
 */
#include "browse/child/BrowseHosting.h"

#include <QMainWindow>

#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerDock.h"

QDockWidget* HostBrowsing(QMainWindow& frame, vidlark::browse::IExplorerHost& host,
                          CChildView* child, std::function<void(CExplorerPane*)> created) {
    frame.setCentralWidget(child);
    return vidlark::browse::CreateExplorerDock(frame, host, std::move(created));
}
