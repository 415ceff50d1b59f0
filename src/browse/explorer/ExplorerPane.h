#pragma once
// The explorer pane: the tree of the sites' folders and listings, each listing with its cache
// of videos and its worker. The pane shows no videos; it hands listings to the main window
// (WM_OPEN_LISTING) and answers the videos view's page requests (WM_VIDEOS_READY).
#include <QIcon>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "browse/explorer/ExplorerHost.h"
#include "browse/explorer/ExplorerRecords.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;

namespace vidlark::browse {

// Tree images: a listing, a selected listing, a listing being fetched, a folder, an open one.
enum TreeImage : int {
    kImageListing = 0,
    kImageListingSelected = 1,
    kImageBusy = 2,
    kImageFolder = 3,
    kImageFolderOpen = 4,
};

inline constexpr int ID_RETRIEVE = 32857;
inline constexpr int ID_ORGANIZE_TREE = 32864;

}  // namespace vidlark::browse

class CExplorerPane : public QWidget, public vidlark::browse::INodeLookup {
public:
    using HTREEITEM = vidlark::browse::HTREEITEM;
    using XQZTREEDATA = vidlark::browse::XQZTREEDATA;

    CExplorerPane(vidlark::browse::IExplorerHost& host, QObject* mainWnd,
                  QWidget* parent = nullptr);
    // Deletes every node. Its owner has stopped the workers before (StopWorkers).
    ~CExplorerPane() override;

    // Builds the images, loads the tree and expands its first top-level folder.
    void OnInitialUpdate();
    // Rebuilds the tree from the site catalog; the first top-level folder, or null.
    HTREEITEM LoadTree();
    // Asks for `count` videos of the listing from `start` on; the answer is WM_VIDEOS_READY.
    void RequestVideos(HTREEITEM item, std::int32_t start, std::int32_t count, int resetCache,
                       int resetArgument);
    // Depth-first from `start` and its following siblings: the first node with the row id,
    // a folder when `folder` is non-zero, else a listing.
    HTREEITEM FindTreeItem(HTREEITEM start, std::uint32_t rowId, int folder) const;
    XQZTREEDATA* GetNodeData(HTREEITEM item) const override;

    // The item's image and selected image (the videos view resets them after an answer).
    void SetItemImage(HTREEITEM item, int image, int selectedImage);
    int ItemImage(HTREEITEM item) const;
    int ItemSelectedImage(HTREEITEM item) const;

    // Command states, as the update handlers compute them. Organize reloads the tree and so
    // frees every node: only while no worker is alive and no page request waits for one.
    bool CanRetrieve() const;
    bool CanOrganize() const;
    bool AnyWorkerRunning() const;
    bool RequestWaiting() const { return requestWaits_ > 0; }
    // The pane is closing: its workers' scripts stop waiting for the network, and no request
    // starts a worker from then on. Never waits.
    void RequestStop();
    // RequestStop, then waits for every worker to end, pumping messages (a worker may be
    // waiting for the UI thread). Runs while the windows still stand, before the pane goes.
    void StopWorkers();
    void OnRetrieve();
    void OnOrganizeTree();
    void UpdateCommands();

    QTreeWidget* tree() const { return tree_; }
    QToolBar* toolBar() const { return toolBar_; }
    QMenu* contextMenu() const { return contextMenu_; }
    QAction* retrieveAction() const { return retrieve_; }
    QAction* organizeAction() const { return organize_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    using NodeMap = std::unordered_map<HTREEITEM, std::unique_ptr<XQZTREEDATA>>;

    void BuildImages();
    void OnDoubleClick();
    void OnF5();
    void ShowContextMenu(const QPoint& globalPos);
    HTREEITEM SelectedItem() const;
    std::unique_ptr<NodeMap> SwapMap(std::unique_ptr<NodeMap> fresh);
    static void DeleteNodes(std::unique_ptr<NodeMap> nodes);
    // Pumping until no node's worker runs (a handler may start another meanwhile).
    void WaitForWorkers();
    HTREEITEM AddItem(HTREEITEM parent, const std::u16string& text, int image, int selected,
                      std::unique_ptr<XQZTREEDATA> node);

    vidlark::browse::IExplorerHost& host_;
    QObject* mainWnd_;
    QToolBar* toolBar_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QAction* retrieve_ = nullptr;
    QAction* organize_ = nullptr;
    QIcon images_[5];
    // Workers look nodes up while the UI thread may swap the map in a reload.
    mutable std::mutex mapMutex_;
    std::unique_ptr<NodeMap> map_;
    int requestWaits_ = 0;  // RequestVideos calls waiting (pumping) for a worker
    // Set when the pane goes: its workers' scripts stop waiting for the network.
    std::atomic<bool> closing_{false};
};
