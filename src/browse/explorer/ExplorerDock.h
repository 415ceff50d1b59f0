#pragma once
// The docking pane that holds the explorer pane in the main frame.
#include <functional>

class QDockWidget;
class QMainWindow;
class CExplorerPane;

namespace vidlark::browse {

class IExplorerHost;

inline constexpr int kExplorerDockId = 4000;

// Adds docking pane 4000, captioned "Vidlark", docked left in `frame`. The explorer pane is
// made, loaded and handed to `created` the first time the dock is shown, never again; the
// dock owns it. Messages go to `frame`.
QDockWidget* CreateExplorerDock(QMainWindow& frame, IExplorerHost& host,
                                std::function<void(CExplorerPane*)> created);

}  // namespace vidlark::browse
