/*
 * Adds the explorer's dock to the main frame and makes its pane lazily, on the dock's first
 * visibility, so the tree is not read until the dock is first shown.
 */
#include "browse/explorer/ExplorerDock.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QMainWindow>

#include "browse/explorer/ExplorerPane.h"

namespace vidlark::browse {

QDockWidget* CreateExplorerDock(QMainWindow& frame, IExplorerHost& host,
                                std::function<void(CExplorerPane*)> created) {
    auto* dock = new QDockWidget(QCoreApplication::translate("CExplorerPane", "Vidlark"), &frame);
    dock->setObjectName(QString::number(kExplorerDockId));  // the layout is saved by this name
    frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Later visibility changes find the widget already set and return. The connection holds
    // `frame` and `host` by reference for the dock's lifetime, so both must outlive the dock.
    QObject::connect(dock, &QDockWidget::visibilityChanged, dock,
                     [dock, &frame, &host, created = std::move(created)](bool visible) {
                         if (!visible || dock->widget()) {
                             return;
                         }
                         auto* pane = new CExplorerPane(host, &frame, dock);
                         dock->setWidget(pane);
                         pane->OnInitialUpdate();
                         if (created) {
                             created(pane);
                         }
                     });
    return dock;
}

}  // namespace vidlark::browse
