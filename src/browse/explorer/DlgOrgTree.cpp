/*
 * Shows the catalog's folders and listings for the three sites named in the queries in an editable
 * tree, and writes the user's reordering, renaming and hiding back on OK. LoadTree fills the tree
 * from two queries and gives every item an XORGTREEDATA record, kept in records_ and keyed by the
 * item. The widget holds the visible state (label, check box, position); the record holds the row
 * id and the place (oid). Move swaps the oid of two same-kind siblings and moves the item; accept
 * walks the tree depth first and updates each row whose name, oid or status differs, all in one
 * transaction that is rolled back if any update fails. DoModal loads the tree before running the
 * dialog, and done keeps the bar state and geometry however the dialog ends.
 */
#include "browse/explorer/DlgOrgTree.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <new>
#include <string>
#include <vector>

#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace {

using vidlark::browse::XORGTREEDATA;

// Settings keys under which done stores, and the constructor restores, the bar state and the
// dialog geometry as binary values.
constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kPlacement = u"OrgTreePlacement";
constexpr std::u16string_view kBar = u"OrgTreeBar";

// Folders of the three sites, with the site's row id as column 4. Ordering by pid, then oid, puts
// each parent's children in their stored order. LoadTree reads columns 0 to 5 by position.
constexpr std::string_view kFolderQuery =
    "select t_folder.rowid,pid,fname,oid,t_site.rowid as sid,status from t_folder,t_site where "
    "t_folder.sguid=t_site.sname and (sname='YouTube' or sname='Google Video' or sname='Yahoo! "
    "Video') order by pid,oid";
// Listings of the same sites, matched by the folder guid's prefix. Column 2 is the folder's rowid,
// which LoadTree looks up among the folders it has placed.
constexpr std::string_view kListingQuery =
    "select t_item.rowid,iname,t_folder.rowid as fid,t_item.oid,t_item.status from "
    "t_item,t_folder where t_item.fid=t_folder.guid and (t_folder.guid like 'youtube%' or "
    "t_folder.guid like 'google%' or t_folder.guid like 'yahoo%') order by fid,t_item.oid";

// Shown through the message-box service, which translates them under "AfxMessageBox".
constexpr const char* kSaveFailed =
    QT_TRANSLATE_NOOP("AfxMessageBox", "Error occured when saving change to database.");
constexpr const char* kLoadFailed =
    QT_TRANSLATE_NOOP("AfxMessageBox", "Error occured when reading the tree from database.");
constexpr const char* kNoMemory = QT_TRANSLATE_NOOP("AfxMessageBox", "Memory not enough.");

// Translates the dialog's own captions under the context "CDlgOrgTree"; the messages above go to
// showMessage_ untranslated.
QString Tr(const char* text) {
    return QCoreApplication::translate("CDlgOrgTree", text);
}

// Dialog units of the 8-point dialog font, in pixels.
constexpr int DluX(int units) {
    return units * 3 / 2;
}
// DluY(16) is 208/8 = 26 pixels; DluY(214) is 2782/8, truncated to 347.
constexpr int DluY(int units) {
    return units * 13 / 8;
}

// An absent setting becomes an empty array, which restoreState and restoreGeometry then receive in
// place of saved state.
QByteArray ToBytes(const std::optional<std::vector<std::uint8_t>>& value) {
    if (!value) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(value->data()),
                      static_cast<qsizetype>(value->size()));
}

std::vector<std::uint8_t> FromBytes(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A null parent stands for the tree's invisible root, so these helpers treat top-level items and
// children alike.
int ChildCount(QTreeWidget* tree, QTreeWidgetItem* parent) {
    return parent ? parent->childCount() : tree->topLevelItemCount();
}

QTreeWidgetItem* Child(QTreeWidget* tree, QTreeWidgetItem* parent, int index) {
    return parent ? parent->child(index) : tree->topLevelItem(index);
}

// The expanded items of a subtree, so a move can open them again.
void CollectExpanded(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out) {
    // The walk is depth first and includes `item` itself.
    if (item->isExpanded()) {
        out.push_back(item);
    }
    for (int i = 0; i < item->childCount(); ++i) {
        CollectExpanded(item->child(i), out);
    }
}

}  // namespace

// Builds the bar, the tree and the buttons, then restores any saved bar state and geometry; the
// tree stays empty until LoadTree.
CDlgOrgTree::CDlgOrgTree(CppSQDove3DB& db, vidlark::Settings* settings, MessageFn showMessage,
                         QWidget* parent)
    : QDialog(parent), db_(db), settings_(settings), showMessage_(std::move(showMessage)) {
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CDlgOrgTree", "Organize Kesto Tree View")));
    setSizeGripEnabled(true);

    // A frame inside the dialog gives the bar its docking and a state to keep. A main window
    // makes itself a window of its own: it becomes a plain child only once made.
    frame_ = new QMainWindow(this);
    frame_->setWindowFlags(Qt::Widget);
    toolBar_ = new QToolBar(frame_);
    toolBar_->setObjectName(QStringLiteral("OrgTreeToolbar"));
    toolBar_->setIconSize(QSize(16, 16));
    frame_->addToolBar(Qt::TopToolBarArea, toolBar_);

    struct Command {
        int id;
        QStyle::StandardPixmap icon;
        const char* text;
        const char* tip;
        void (CDlgOrgTree::*run)();
    };
    // An entry with a null `run` marks a separator. Each id is stored in its action's data and as
    // a key of actions_, which UpdateCommands indexes directly.
    static const Command kCommands[] = {
        {vidlark::browse::ID_ORG_MOVE_UP, QStyle::SP_ArrowUp,
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Move Up"),
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Move current item up"), &CDlgOrgTree::OnMoveUp},
        {vidlark::browse::ID_ORG_MOVE_DOWN, QStyle::SP_ArrowDown,
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Move Down"),
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Move current item down"), &CDlgOrgTree::OnMoveDown},
        {0, QStyle::SP_CustomBase, nullptr, nullptr, nullptr},
        {vidlark::browse::ID_ORG_SHOW_HIDE, QStyle::SP_DialogApplyButton,
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Show/Hide"),
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Show/Hide current item"), &CDlgOrgTree::OnShowHide},
        {vidlark::browse::ID_ORG_RENAME, QStyle::SP_FileDialogDetailedView,
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Rename"),
         QT_TRANSLATE_NOOP("CDlgOrgTree", "Rename current item"), &CDlgOrgTree::OnRename},
    };
    for (const Command& c : kCommands) {
        if (!c.run) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = toolBar_->addAction(style()->standardIcon(c.icon), Tr(c.text));
        a->setToolTip(Tr(c.tip));
        a->setData(c.id);
        const auto run = c.run;
        // Each action calls its handler through the pointer to member copied into the connection.
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        actions_[c.id] = a;
    }

    tree_ = new QTreeWidget(frame_);
    tree_->setObjectName(QStringLiteral("1008"));
    tree_->setColumnCount(1);
    tree_->header()->hide();
    tree_->setRootIsDecorated(true);
    // Renaming edits in place, by F2 or by a click on the already selected item; OnRename starts
    // the same edit. Single selection makes the current item the one every command acts on.
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    frame_->setCentralWidget(tree_);
    // Each change of current item re-evaluates the commands, since moving up or down depends on
    // the item's neighbours.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateCommands(); });

    auto* ok = new QPushButton(Tr(QT_TRANSLATE_NOOP("CDlgOrgTree", "OK")), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Tr(QT_TRANSLATE_NOOP("CDlgOrgTree", "Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* b : {ok, cancel}) {
        // With these values each button is at least 75 by 26 pixels.
        b->setMinimumSize(DluX(50), DluY(16));
    }
    connect(ok, &QPushButton::clicked, this, &CDlgOrgTree::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgOrgTree::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addSpacing(DluX(21));
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DluX(2), 0, DluX(2), DluY(7));
    layout->addWidget(frame_, 1);
    layout->addLayout(buttons);
    // The default size of 417 by 347 pixels is replaced by restoreGeometry below when a placement
    // was saved.
    resize(DluX(278), DluY(214));

    if (settings_) {
        frame_->restoreState(ToBytes(settings_->GetBinary(kSection, kBar)));
        restoreGeometry(ToBytes(settings_->GetBinary(kSection, kPlacement)));
    }
    // Before LoadTree there is no current item, so all four commands start disabled.
    UpdateCommands();
}

CDlgOrgTree::~CDlgOrgTree() = default;

QAction* CDlgOrgTree::action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Null for an item the dialog did not add; Sibling and SaveItem then treat that item as having no
// row.
const XORGTREEDATA* CDlgOrgTree::ItemData(const QTreeWidgetItem* item) const {
    const auto it = records_.find(item);
    return it == records_.end() ? nullptr : it->second.get();
}

QTreeWidgetItem* CDlgOrgTree::AddItem(QTreeWidgetItem* parent, const std::u16string& label,
                                      bool shown, const XORGTREEDATA& data) {
    std::unique_ptr<XORGTREEDATA> record = newRecord_(data);  // first: may run out of memory
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromStdU16String(label));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEditable);
    item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
    item->setIcon(0,
                  style()->standardIcon(data.isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    // The record lives as long as its entry in records_; LoadTree and LoadFailed clear the tree
    // and records_ together.
    records_[item] = std::move(record);
    return item;
}

// Rebuilds from scratch on each call. Row ids are narrowed to 32 bits, and status 0 means shown,
// so such an item starts checked.
bool CDlgOrgTree::LoadTree() {
    tree_->clear();
    records_.clear();
    try {
        // Folders come parents first only when their rows say so: one whose parent is not
        // placed yet goes to the top level.
        std::unordered_map<std::int64_t, QTreeWidgetItem*> folders;
        for (CppSQDove3Query q = db_.execQuery(kFolderQuery); !q.eof(); q.nextRow()) {
            XORGTREEDATA data;
            data.isFolder = 1;
            data.rowId = static_cast<std::int32_t>(q.getInt64Field(0));
            data.siteId = static_cast<std::int32_t>(q.getInt64Field(4));
            data.oid = q.getIntField(3);
            const std::int64_t pid = q.getInt64Field(1);
            // A pid of 0 marks a top-level folder. For example, a folder with pid 7 read before
            // folder 7 is placed lands at the top level, and folder 7 does not adopt it later.
            const auto parent = pid == 0 ? folders.end() : folders.find(pid);
            QTreeWidgetItem* item = AddItem(parent == folders.end() ? nullptr : parent->second,
                                            q.getStringField(2), q.getIntField(5) == 0, data);
            // emplace keeps the first item when two rows share a rowid.
            folders.emplace(data.rowId, item);
        }
        // Only folder items are looked up here, so a listing never stands for a folder.
        for (CppSQDove3Query q = db_.execQuery(kListingQuery); !q.eof(); q.nextRow()) {
            const auto folder = folders.find(q.getInt64Field(2));
            if (folder == folders.end()) {
                continue;  // its folder is not in the tree
            }
            XORGTREEDATA data;
            data.rowId = static_cast<std::int32_t>(q.getInt64Field(0));
            // Never null, because the folder's item was added with a record above.
            data.siteId = ItemData(folder->second)->siteId;
            data.oid = q.getIntField(3);
            AddItem(folder->second, q.getStringField(1), q.getIntField(4) == 0, data);
        }
    } catch (const CppSQDove3Exception&) {
        // Both failures leave an empty tree and a message, so DoModal does not open the dialog.
        return LoadFailed(kLoadFailed);
    } catch (const std::bad_alloc&) {
        return LoadFailed(kNoMemory);
    }
    UpdateCommands();
    return true;
}

bool CDlgOrgTree::LoadFailed(const char* message) {
    tree_->clear();
    records_.clear();
    showMessage_(QString::fromUtf8(message).toStdU16String());
    return false;
}

// Returns Rejected without showing the dialog when loading fails; LoadFailed has already told the
// user.
int CDlgOrgTree::DoModal() {
    if (!LoadTree()) {
        return QDialog::Rejected;
    }
    return exec();
}

// The neighbour `step` places away under the same parent. It is null for no item, for a position
// past either end, or for a neighbour of the other kind. For example, a listing directly below the
// last folder of its parent cannot move up, because that neighbour is a folder.
QTreeWidgetItem* CDlgOrgTree::Sibling(QTreeWidgetItem* item, int step) const {
    if (!item) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
    const int other = index + step;
    if (other < 0 || other >= ChildCount(tree_, parent)) {
        return nullptr;
    }
    QTreeWidgetItem* sibling = Child(tree_, parent, other);
    const XORGTREEDATA* a = ItemData(item);
    const XORGTREEDATA* b = ItemData(sibling);
    // Folders and listings keep their own orders: an item never passes one of the other kind.
    if (!a || !b || a->isFolder != b->isFolder) {
        return nullptr;
    }
    return sibling;
}

bool CDlgOrgTree::HasSelection() const {
    return tree_->currentItem() != nullptr;
}

bool CDlgOrgTree::CanMoveUp() const {
    return Sibling(tree_->currentItem(), -1) != nullptr;
}

bool CDlgOrgTree::CanMoveDown() const {
    return Sibling(tree_->currentItem(), 1) != nullptr;
}

// Runs on each change of current item and after each move; actions_ holds all four ids from the
// constructor on.
void CDlgOrgTree::UpdateCommands() {
    actions_[vidlark::browse::ID_ORG_MOVE_UP]->setEnabled(CanMoveUp());
    actions_[vidlark::browse::ID_ORG_MOVE_DOWN]->setEnabled(CanMoveDown());
    actions_[vidlark::browse::ID_ORG_SHOW_HIDE]->setEnabled(HasSelection());
    actions_[vidlark::browse::ID_ORG_RENAME]->setEnabled(HasSelection());
}

// Only the two records' oid values change here; accept writes them to the database. Swapping oids
// 3 and 4, for example, leaves the set of places among the siblings unchanged.
void CDlgOrgTree::Move(int step) {
    QTreeWidgetItem* item = tree_->currentItem();
    QTreeWidgetItem* other = Sibling(item, step);
    if (!other) {
        return;
    }
    std::swap(records_[item]->oid, records_[other]->oid);

    // The item keeps its subtree, check states and records; only its open state needs help.
    std::vector<QTreeWidgetItem*> expanded;
    CollectExpanded(item, expanded);
    // Repainting is held off while the item is out of the tree.
    tree_->setUpdatesEnabled(false);
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
    if (parent) {
        // Taking at `index` and inserting at `index + step` works both ways. Moving down from 2,
        // the neighbour shifts to 2 and the item goes to 3, after it.
        parent->takeChild(index);
        parent->insertChild(index + step, item);
    } else {
        tree_->takeTopLevelItem(index);
        tree_->insertTopLevelItem(index + step, item);
    }
    for (QTreeWidgetItem* open : expanded) {
        open->setExpanded(true);
    }
    // The taken item lost its current status, so it is made current again for the next move; the
    // commands are rechecked because its neighbours have changed.
    tree_->setCurrentItem(item);
    tree_->setUpdatesEnabled(true);
    UpdateCommands();
}

void CDlgOrgTree::OnMoveUp() {
    Move(-1);
}

void CDlgOrgTree::OnMoveDown() {
    Move(1);
}

void CDlgOrgTree::OnShowHide() {
    if (QTreeWidgetItem* item = tree_->currentItem()) {
        // The check box is the shown state, and a click on the box changes it just as this command
        // does.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CDlgOrgTree::OnRename() {
    if (QTreeWidgetItem* item = tree_->currentItem()) {
        tree_->setFocus();
        tree_->editItem(item, 0);
    }
}

// Saves the subtree first, then writes this item's row only when its name, oid or status differs
// from what the database holds. An unchanged row costs one select and no write; any write sets
// changed_, which Changed reports.
void CDlgOrgTree::SaveItem(QTreeWidgetItem* item) {
    const std::u16string label = item->text(0).toStdU16String();
    SaveTree(item);  // children before their parent
    const XORGTREEDATA* data = ItemData(item);
    if (!data) {
        return;
    }
    // Checked maps back to status 0 (shown) and unchecked to 1, the inverse of LoadTree.
    const int status = item->checkState(0) == Qt::Checked ? 0 : 1;
    const std::string table = data->isFolder ? "t_folder" : "t_item";
    const std::string name = data->isFolder ? "fname" : "iname";
    const std::string row = std::to_string(data->rowId);
    try {
        CppSQDove3Query q =
            db_.execQuery("select " + name + ",oid,status from " + table + " where rowid=" + row);
        if (!q.eof() && q.getIntField(1) == data->oid && q.getIntField(2) == status &&
            q.getStringField(0) == label) {
            return;
        }
        // The select is finalized before the update runs on the same connection.
        q.finalize();
        changed_ = 1;
        // The label is bound: whatever the user typed is stored as typed.
        CppSQDove3Statement update = db_.compileStatement(
            "update " + table + " set oid=" + std::to_string(data->oid) +
            ",status=" + std::to_string(status) + "," + name + "=? where rowid=" + row);
        update.bind(1, std::u16string_view(label));
        update.execDML();
    } catch (const CppSQDove3Exception&) {
        ok_ = 0;  // the rest is still tried; the whole save is rolled back
    }
}

// A null parent saves the whole tree.
void CDlgOrgTree::SaveTree(QTreeWidgetItem* parent) {
    for (int i = 0; i < ChildCount(tree_, parent); ++i) {
        SaveItem(Child(tree_, parent, i));
    }
}

// Resets ok_ and changed_ for this attempt. On success it commits and closes with Accepted. On any
// failure it rolls back if a transaction was begun, keeps the dialog open with the user's edits
// and reports the failure, so Changed stays false.
void CDlgOrgTree::accept() {
    ok_ = 1;
    changed_ = 0;
    bool began = false;
    try {
        db_.execDML("begin transaction;");
        began = true;
        SaveTree(nullptr);
        if (ok_) {
            db_.execDML("commit transaction;");
            QDialog::accept();
            return;
        }
    } catch (const CppSQDove3Exception&) {
        // a failed begin or commit is a failed save as well
    }
    // There is no rollback when the begin itself failed, since no transaction is open then.
    if (began) {
        try {
            db_.execDML("rollback transaction;");
        } catch (const CppSQDove3Exception&) {
            // SQLite may have ended the transaction already
        }
    }
    ok_ = 0;
    changed_ = 0;
    showMessage_(QString::fromUtf8(kSaveFailed).toStdU16String());
}

// Runs for OK and Cancel alike, since QDialog::accept and reject both end here, so the placement
// is kept even when nothing is saved.
void CDlgOrgTree::done(int result) {
    if (settings_) {
        settings_->WriteBinary(kSection, kBar, FromBytes(frame_->saveState()));
        settings_->WriteBinary(kSection, kPlacement, FromBytes(saveGeometry()));
    }
    QDialog::done(result);
}
