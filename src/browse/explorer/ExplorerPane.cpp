/*
 * Shows the site catalog's folders and listings as a tree and fetches a listing's videos on a
 * worker thread. Each tree item has an XQZTREEDATA node in map_, keyed by the item, and every
 * lookup and swap of the map takes mapMutex_. LoadTree builds a fresh map, carries listing state
 * over from the old nodes by row id, and restores the selection and the videos view's listing.
 * RequestVideos either answers from cache with WM_VIDEOS_READY or starts a WorkerThread and marks
 * the node busy; the Retrieve and Organize commands follow those states. closing_ stops new
 * requests and running scripts, and LoadTree waits for all workers before it replaces the nodes.
 */
#include "browse/explorer/ExplorerPane.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <new>

#include "browse/explorer/ListingCache.h"
#include "browse/explorer/ListingWorker.h"
#include "browse/explorer/TreeQueries.h"
#include "common/messages.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"

using namespace vidlark::browse;
using vidlark::WM_OPEN_LISTING;
using vidlark::WM_VIDEOS_READY;

namespace {

// Item data roles that keep the image indices SetItemImage chose, for ItemImage and
// ItemSelectedImage to read back.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// Untranslated keys; Tr looks them up in the language file before they are shown.
constexpr const char* kMemoryNotEnough = "Memory not enough.";
constexpr const char* kCannotCreateThread = "Can not create thread.";

// The pane's own captions, through the language file.
QString Tr(const char* text) {
    return QCoreApplication::translate("CExplorerPane", text);
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Tree items travel in messages as their pointer value.
vidlark::WPARAM AsWParam(HTREEITEM item) {
    return reinterpret_cast<vidlark::WPARAM>(item);
}

}  // namespace

// Builds the bar, the tree and the menu but reads nothing; the icons and the tree come with
// OnInitialUpdate.
CExplorerPane::CExplorerPane(IExplorerHost& host, QObject* mainWnd, QWidget* parent)
    : QWidget(parent), host_(host), mainWnd_(mainWnd), map_(std::make_unique<NodeMap>()) {
    QStyle* style = QApplication::style();
    toolBar_ = new QToolBar(this);
    toolBar_->setIconSize(QSize(16, 16));
    // The tool bar and the context menu share these actions, and so their texts.
    auto add = [this, style](int id, QStyle::StandardPixmap icon, const QString& text,
                             const QString& prompt) {
        QAction* a = toolBar_->addAction(style->standardIcon(icon), text);
        a->setToolTip(text);
        a->setStatusTip(prompt);
        a->setData(id);
        return a;
    };
    retrieve_ =
        add(ID_RETRIEVE, QStyle::SP_BrowserReload, Tr("Retrieve"), Tr("Retrieve video list"));
    toolBar_->addSeparator();
    organize_ = add(ID_ORGANIZE_TREE, QStyle::SP_FileDialogListView, Tr("Organize Tree View"),
                    Tr("Organize Kesto Tree View"));
    connect(retrieve_, &QAction::triggered, this, [this] { OnRetrieve(); });
    connect(organize_, &QAction::triggered, this, [this] { OnOrganizeTree(); });

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setIconSize(QSize(20, 16));
    tree_->setContextMenuPolicy(Qt::NoContextMenu);  // the pane's menu serves the tree
    // The tree's own events pass through eventFilter for F5, and its viewport's events for
    // right-button presses.
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateCommands(); });

    contextMenu_ = new QMenu(this);
    contextMenu_->addAction(retrieve_);
    contextMenu_->addSeparator();
    contextMenu_->addAction(organize_);
    // Command states are rechecked before the menu opens, since busy flags change as workers end.
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(tree_, 1);

    UpdateCommands();
}

// Sets closing_ first, so workers' abort checks and any pending request see it. It then takes the
// map away under the lock and destroys its nodes; after this GetNodeData returns null.
CExplorerPane::~CExplorerPane() {
    const vidlark::msg::OwnerEnding ending("the explorer pane");
    closing_.store(true);
    DeleteNodes(SwapMap(nullptr));
}

void CExplorerPane::RequestStop() {
    closing_.store(true);
}

// RequestStop only raises the flag; StopWorkers also waits, pumping messages, until no node's
// worker is running.
void CExplorerPane::StopWorkers() {
    RequestStop();
    WaitForWorkers();
}

void CExplorerPane::WaitForWorkers() {
    // Each pass finds one running worker under the lock and waits with the lock released. The scan
    // repeats until a full pass finds none, since workers may be started or replaced during the
    // wait.
    for (;;) {
        // A copy: the wait pumps, and a handler may reload the map or replace the node's worker.
        std::shared_ptr<vidlark::msg::WorkerThread> running;
        {
            std::lock_guard lock(mapMutex_);
            for (const auto& [item, node] : *map_) {
                if (node->worker && node->worker->Running()) {
                    running = node->worker;
                    break;
                }
            }
        }
        if (!running) {
            return;
        }
        running->WaitPumping();
    }
}

// Five icons, by index; SetItemImage ignores any index outside 0 to 4.
void CExplorerPane::BuildImages() {
    QStyle* style = QApplication::style();
    images_[kImageListing] = style->standardIcon(QStyle::SP_FileIcon);
    images_[kImageListingSelected] = style->standardIcon(QStyle::SP_FileLinkIcon);
    images_[kImageBusy] = style->standardIcon(QStyle::SP_BrowserReload);
    images_[kImageFolder] = style->standardIcon(QStyle::SP_DirClosedIcon);
    images_[kImageFolderOpen] = style->standardIcon(QStyle::SP_DirOpenIcon);
}

// Expands only the first top-level folder; LoadTree returns null when it loaded nothing.
void CExplorerPane::OnInitialUpdate() {
    BuildImages();
    if (HTREEITEM first = LoadTree()) {
        first->setExpanded(true);
    }
    UpdateCommands();
}

// The returned node stays valid only while its map does; LoadTree and the destructor free maps
// they replace.
XQZTREEDATA* CExplorerPane::GetNodeData(HTREEITEM item) const {
    std::lock_guard lock(mapMutex_);
    if (!map_ || !item) {
        return nullptr;
    }
    auto it = map_->find(item);
    return it == map_->end() ? nullptr : it->second.get();
}

// Returns the previous map, so the caller decides when its nodes are destroyed, outside the lock.
std::unique_ptr<CExplorerPane::NodeMap> CExplorerPane::SwapMap(std::unique_ptr<NodeMap> fresh) {
    std::lock_guard lock(mapMutex_);
    std::swap(map_, fresh);
    return fresh;
}

void CExplorerPane::DeleteNodes(std::unique_ptr<NodeMap> nodes) {
    if (nodes) {
        nodes->clear();
    }
}

// The item enters the tree before its node enters the map, so a lookup in between finds no node.
HTREEITEM CExplorerPane::AddItem(HTREEITEM parent, const std::u16string& text, int image,
                                 int selected, std::unique_ptr<XQZTREEDATA> node) {
    auto* item = new QTreeWidgetItem(QStringList{ToQString(text)});
    if (parent) {
        parent->addChild(item);
    } else {
        tree_->addTopLevelItem(item);
    }
    SetItemImage(item, image, selected);
    node->owner = this;
    std::lock_guard lock(mapMutex_);
    (*map_)[item] = std::move(node);
    return item;
}

// Rebuilds the tree from the catalog and returns its first top-level folder. It returns null when
// there is no catalog, memory runs out, a query fails or no top-level folder exists.
HTREEITEM CExplorerPane::LoadTree() {
    // The old nodes and items go below. A worker started while the organize dialog ran is
    // waited for while they still stand.
    WaitForWorkers();
    std::unique_ptr<NodeMap> fresh;
    try {
        // The argument is the new map's initial bucket count.
        fresh = std::make_unique<NodeMap>(17);
    } catch (const std::bad_alloc&) {
        host_.ShowMessage(Tr(kMemoryNotEnough).toStdU16String());
        return nullptr;
    }

    // The selection and the view's listing are remembered by row id and kind, because the items
    // themselves are about to be deleted.
    bool hadSelection = false;
    std::uint32_t selectedRow = 0;
    int selectedKind = kNodeListing;
    if (const XQZTREEDATA* node = GetNodeData(SelectedItem())) {
        hadSelection = true;
        selectedRow = node->rowId;
        selectedKind = node->kind;
    }
    bool hadViewListing = false;
    std::uint32_t viewRow = 0;
    if (const XQZTREEDATA* node = GetNodeData(host_.CurrentListing())) {
        hadViewListing = node->kind == kNodeListing;
        viewRow = node->rowId;
    }

    {
        // Signals are blocked so that clearing fires no currentItemChanged, and with it no
        // UpdateCommands, on a half-built tree.
        const QSignalBlocker block(tree_);
        tree_->clear();
    }
    // The old nodes stay alive, their keys now pointing at deleted items, until the new listings
    // have taken over their state; only the nodes in `old` are read.
    std::unique_ptr<NodeMap> old = SwapMap(std::move(fresh));

    HTREEITEM first = nullptr;
    try {
        CppSQDove3DB* db = host_.SiteCatalog();
        if (!db) {
            DeleteNodes(std::move(old));
            return nullptr;
        }
        for (const FolderRow& row : ReadTreeFolders(*db)) {
            HTREEITEM parent = nullptr;
            if (row.parentId != 0) {
                // A search from the first top-level folder covers everything built so far. While
                // `first` is still null, no parent can be found.
                parent = FindTreeItem(first, row.parentId, 1);
                if (!parent) {
                    continue;  // hidden parent, or one that comes later in this order
                }
            }
            auto node = std::make_unique<XQZTREEDATA>();
            node->kind = kNodeFolder;
            node->rowId = row.rowId;
            node->position = row.position;
            node->siteId = row.siteId;
            HTREEITEM item =
                AddItem(parent, row.name, kImageFolder, kImageFolderOpen, std::move(node));
            // `first` is the first top-level folder added, and every later search starts from it.
            if (!parent && !first) {
                first = item;
            }
        }
        for (const ListingRow& row : ReadTreeListings(*db)) {
            HTREEITEM folder = FindTreeItem(first, row.folderId, 1);
            if (!folder) {
                continue;
            }
            auto node = std::make_unique<XQZTREEDATA>();
            node->kind = kNodeListing;
            node->rowId = row.rowId;
            node->siteId = GetNodeData(folder)->siteId;
            node->position = row.position;
            node->argument = row.ext;
            node->initialArgument = row.ext;
            node->categories = row.categories;
            node->orders = row.orders;
            // A listing whose row id matches an old listing takes over that node's state through
            // TakeOverListing, found by a linear scan of the old map.
            for (const auto& [oldItem, oldNode] : *old) {
                if (oldNode->kind == kNodeListing && oldNode->rowId == row.rowId) {
                    TakeOverListing(*node, *oldNode);
                    break;
                }
            }
            AddItem(folder, row.name, kImageListing, kImageListingSelected, std::move(node));
        }
    } catch (const std::bad_alloc&) {
        DeleteNodes(std::move(old));
        host_.ShowMessage(Tr(kMemoryNotEnough).toStdU16String());
        return nullptr;
    } catch (const CppSQDove3Exception&) {
        DeleteNodes(std::move(old));
        return nullptr;
    }
    DeleteNodes(std::move(old));

    // The videos view's reference to its listing must not outlive the old items.
    auto pointViewAtItsListing = [&] {
        // Null when the view showed no listing or that listing no longer exists, and then the view
        // is cleared.
        HTREEITEM listing = hadViewListing ? FindTreeItem(first, viewRow, 0) : nullptr;
        if (listing) {
            host_.SetCurrentListing(listing);
        } else {
            host_.ClearListing();
        }
    };
    // Cases: a selected listing still present becomes current and the view's listing. A selected
    // folder still present becomes current, then the view returns to its earlier listing or is
    // cleared. A selection that vanished leaves nothing current and repoints the view the same
    // way.
    if (hadSelection) {
        if (HTREEITEM item = FindTreeItem(first, selectedRow, selectedKind == kNodeFolder)) {
            tree_->setCurrentItem(item);
            host_.SetCurrentListing(item);
            if (selectedKind == kNodeListing) {
                return first;
            }
        }
        pointViewAtItsListing();
    } else if (host_.CurrentListing()) {
        pointViewAtItsListing();
    }
    return first;
}

// Searches depth first from `start` through its later siblings and all their descendants. A
// nonzero `folder` asks for a folder and zero for a listing, since a folder and a listing can
// share a row id.
HTREEITEM CExplorerPane::FindTreeItem(HTREEITEM start, std::uint32_t rowId, int folder) const {
    if (!start) {
        return nullptr;
    }
    QTreeWidgetItem* parent = start->parent();
    int index = parent ? parent->indexOfChild(start) : tree_->indexOfTopLevelItem(start);
    const int siblings = parent ? parent->childCount() : tree_->topLevelItemCount();
    for (; index < siblings; ++index) {
        HTREEITEM item = parent ? parent->child(index) : tree_->topLevelItem(index);
        if (const XQZTREEDATA* node = GetNodeData(item)) {
            const bool isFolder = node->kind == kNodeFolder;
            if (node->rowId == rowId && isFolder == (folder != 0)) {
                return item;
            }
        }
        if (item->childCount() > 0) {
            if (HTREEITEM found = FindTreeItem(item->child(0), rowId, folder)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Answers a page request for the listing at `item`, from cache or by starting a worker. Nothing
// happens for an unknown item or once closing_ is set.
void CExplorerPane::RequestVideos(HTREEITEM item, std::int32_t start, std::int32_t count,
                                  int resetCache, int resetArgument) {
    XQZTREEDATA* node = GetNodeData(item);
    if (!node || closing_.load()) {
        return;
    }
    // Whichever way the request ends, the commands show the state it left.
    struct CommandsAtEnd {
        CExplorerPane* pane;
        ~CommandsAtEnd() { pane->UpdateCommands(); }
    } commandsAtEnd{this};
    // The wait pumps messages, and with them a newer request of this listing may come and
    // take over the node: this one then gives way. It keeps `node` in hand, so Organize (a
    // reload of the tree) is refused while any such wait lasts.
    const std::uint32_t ticket = ++node->requests;
    if (node->worker) {
        // requestWaits_ counts the waits in progress, nested ones included; CanOrganize stays
        // false while any of them lasts.
        ++requestWaits_;
        struct WaitEnd {
            int& waits;
            ~WaitEnd() { --waits; }
        } waitEnd{requestWaits_};
        while (node->worker) {
            const std::shared_ptr<vidlark::msg::WorkerThread> previous = node->worker;
            previous->WaitPumping();
            if (node->requests != ticket || closing_.load())
                return;
            // Only the worker that was waited for is dropped; if another took its place, the loop
            // waits for that one too.
            if (node->worker == previous)
                node->worker.reset();
        }
    }
    const PagePlan plan = PlanPageRequest(*node, start, count, resetCache != 0, resetArgument != 0);
    // A cached page goes to the main window with the item and its node, and no worker starts.
    if (plan.cached) {
        vidlark::msg::SendMessage(mainWnd_, WM_VIDEOS_READY, AsWParam(item),
                                  reinterpret_cast<vidlark::LPARAM>(node));
        return;
    }

    auto arg = std::make_unique<THREADARG>();
    arg->item = item;
    arg->pane = this;
    arg->startIndex = plan.start;
    arg->count = plan.count;
    arg->category = node->category;
    arg->order = node->order;
    arg->mainWnd = mainWnd_;
    arg->agent = host_.UserAgent();
    bool initialise = false;
    // The script copy and its initialise flag come from the host, and scriptLength is the size of
    // that copy.
    host_.TakeSiteScript(node->siteId, arg->script, initialise);
    arg->scriptLength = static_cast<std::int32_t>(arg->script.size());
    arg->initialise = initialise ? 1 : 0;
    arg->adultAllowed = host_.AdultAllowed() ? 1 : 0;

    // The busy icon stands for both the normal and the selected state while the worker runs.
    SetItemImage(item, kImageBusy, kImageBusy);

    vidlark::script::HostContext context;
    context.programDir = host_.ProgramDir();
    IExplorerHost* host = &host_;
    // The error callback runs on the worker's thread. abort polls closing_, so RequestStop or the
    // destructor stops a running script.
    context.reportError = [host](std::string_view message) { host->ShowScriptError(message); };
    context.abort = [closing = &closing_] { return closing->load(); };
    // A page that never comes ends as a failed one instead of keeping a core busy.
    context.cpuBudget = vidlark::script::WorkerCpuBudget();
    // The argument moves into a shared holder so that the lambda stays copyable; the worker moves
    // it out when it runs.
    auto holder = std::make_shared<std::unique_ptr<THREADARG>>(std::move(arg));
    auto worker = std::make_unique<vidlark::msg::WorkerThread>(
        [holder, context] { return GetVideoInfoThreadProc(std::move(*holder), context); });
    // Command states follow the workers, which end on their own threads.
    worker->SetEndNotice([this] {
        QMetaObject::invokeMethod(
            this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
    });
    // busy is raised before Resume, so CanRetrieve and CanOrganize already count the request. If
    // the thread cannot start, each step is undone and the user is told.
    node->busy.store(1);
    vidlark::msg::WorkerThread* thread = worker.get();
    node->worker = std::move(worker);
    if (!thread->Resume()) {
        node->busy.store(0);
        node->worker.reset();
        SetItemImage(item, kImageListing, kImageListingSelected);
        host_.ShowMessage(Tr(kCannotCreateThread).toStdU16String());
    }
}

void CExplorerPane::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    // Indices outside 0 to 4 leave the item unchanged.
    if (!item || image < 0 || image > 4 || selectedImage < 0 || selectedImage > 4) {
        return;
    }
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    // One icon carries both images: the first for the normal mode and the second for the selected
    // mode, at every size the source icons offer.
    QIcon icon;
    for (QSize size : images_[image].availableSizes()) {
        icon.addPixmap(images_[image].pixmap(size), QIcon::Normal);
    }
    for (QSize size : images_[selectedImage].availableSizes()) {
        icon.addPixmap(images_[selectedImage].pixmap(size), QIcon::Selected);
    }
    item->setIcon(0, icon);
}

int CExplorerPane::ItemImage(HTREEITEM item) const {
    // Returns -1 for no item; an item never given an image reads as 0.
    return item ? item->data(0, kImageRole).toInt() : -1;
}

int CExplorerPane::ItemSelectedImage(HTREEITEM item) const {
    return item ? item->data(0, kSelectedImageRole).toInt() : -1;
}

HTREEITEM CExplorerPane::SelectedItem() const {
    return tree_ ? tree_->currentItem() : nullptr;
}

// Only an idle listing can be retrieved; folders and busy listings cannot.
bool CExplorerPane::CanRetrieve() const {
    const XQZTREEDATA* node = GetNodeData(SelectedItem());
    return tree_ && node && node->kind == kNodeListing && node->busy.load() == 0;
}

bool CExplorerPane::AnyWorkerRunning() const {
    std::lock_guard lock(mapMutex_);
    if (!map_) {
        return false;
    }
    // The worker clears the busy flag before it has ended, and still holds its node then.
    for (const auto& [item, node] : *map_) {
        if (node->busy.load() != 0 || (node->worker && node->worker->Running())) {
            return true;
        }
    }
    return false;
}

// Organize reloads the tree, so it is allowed only while no request is waiting and no worker is
// running or holds a node.
bool CExplorerPane::CanOrganize() const {
    return requestWaits_ == 0 && !AnyWorkerRunning();
}

void CExplorerPane::UpdateCommands() {
    retrieve_->setEnabled(CanRetrieve());
    organize_->setEnabled(CanOrganize());
}

void CExplorerPane::OnRetrieve() {
    if (CanRetrieve()) {
        host_.ReloadListing(this, SelectedItem());
    }
}

// F5 skips CanRetrieve and leaves the decision to the host.
void CExplorerPane::OnF5() {
    host_.ReloadListing(this, SelectedItem());
}

void CExplorerPane::OnOrganizeTree() {
    // The tree is rebuilt only when the dialog ended with OK and changed the catalog.
    if (CanOrganize() && host_.OrganizeTree(this)) {
        LoadTree();
        UpdateCommands();
    }
}

// Only listings open, and the main window receives the item and this pane.
void CExplorerPane::OnDoubleClick() {
    HTREEITEM item = SelectedItem();
    const XQZTREEDATA* node = GetNodeData(item);
    if (node && node->kind == kNodeListing) {
        vidlark::msg::SendMessage(mainWnd_, WM_OPEN_LISTING, AsWParam(item),
                                  reinterpret_cast<vidlark::LPARAM>(this));
    }
}

void CExplorerPane::ShowContextMenu(const QPoint& globalPos) {
    UpdateCommands();
    contextMenu_->popup(globalPos);
}

void CExplorerPane::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Opened from the keyboard, the menu appears 8 pixels in from the pane's top-left corner.
        ShowContextMenu(mapToGlobal(QPoint(8, 8)));
    } else {
        ShowContextMenu(event->globalPos());
    }
    event->accept();
}

bool CExplorerPane::eventFilter(QObject* watched, QEvent* event) {
    // F5 on the tree is consumed here, while other keys pass on.
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
        OnF5();
        return true;
    }
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint pos = mouse->position().toPoint();
            if (HTREEITEM item = tree_->itemAt(pos)) {
                // Only a click on the label selects, as on the item's text.
                QRect label = tree_->visualItemRect(item);
                // The first icon-width pixels of the item's rect are excluded, so a right press on
                // the icon does not change the current item.
                label.setLeft(label.left() + tree_->iconSize().width());
                if (label.contains(pos)) {
                    tree_->setCurrentItem(item);
                }
            }
        }
    }
    // Mouse presses are never consumed, so the tree still handles each press after this.
    return QWidget::eventFilter(watched, event);
}
