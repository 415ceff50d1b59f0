#pragma once
// The organize dialog: the folders and listings of the three sites, hidden ones included, in a
// tree with check boxes (checked = shown). The user reorders, renames and hides them; nothing
// reaches the catalog before OK, which writes every changed row in one transaction.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

class CppSQDove3DB;
class QAction;
class QMainWindow;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vidlark {
class Settings;
}

namespace vidlark::browse {

inline constexpr int ID_ORG_MOVE_UP = 32840;
inline constexpr int ID_ORG_MOVE_DOWN = 32841;
inline constexpr int ID_ORG_RENAME = 32843;
inline constexpr int ID_ORG_SHOW_HIDE = 32844;

// The row behind a tree item; `oid` is the place that OK writes.
struct XORGTREEDATA {
    virtual ~XORGTREEDATA() = default;
    std::int32_t isFolder = 0;  // 1: a row of t_folder, 0: a row of t_item
    std::int32_t rowId = 0;
    std::int32_t siteId = 0;  // a listing: that of its folder
    std::int32_t oid = 0;
    std::int32_t reserved = 0;
};

}  // namespace vidlark::browse

class CDlgOrgTree : public QDialog {
public:
    using XORGTREEDATA = vidlark::browse::XORGTREEDATA;
    // Shows a message box to the user (English text; the service translates it).
    using MessageFn = std::function<void(std::u16string_view)>;

    // `db` is the site catalog connection of the user-interface thread; `settings` keeps the
    // placement and the bar state (null: neither is kept).
    CDlgOrgTree(CppSQDove3DB& db, vidlark::Settings* settings, MessageFn showMessage,
                QWidget* parent = nullptr);
    ~CDlgOrgTree() override;

    // Reads the tree from the catalog; false, after telling the user, when it cannot.
    bool LoadTree();
    // Loads the tree and runs the dialog modally: Accepted (OK) or Rejected.
    int DoModal();
    // After OK: whether at least one row was written.
    bool Changed() const { return changed_ != 0; }

    const XORGTREEDATA* ItemData(const QTreeWidgetItem* item) const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool HasSelection() const;
    void OnMoveUp();
    void OnMoveDown();
    void OnShowHide();
    void OnRename();
    void UpdateCommands();

    // Makes the record of each item the tree loads; throws std::bad_alloc when memory runs out.
    using RecordMaker = std::function<std::unique_ptr<XORGTREEDATA>(const XORGTREEDATA&)>;
    void SetRecordMaker(RecordMaker make) { newRecord_ = std::move(make); }

    QTreeWidget* tree() const { return tree_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* action(int id) const;

    // OK: saves; the dialog ends only when the save went through.
    void accept() override;
    void done(int result) override;

private:
    // Empties the tree and tells the user `message`; false.
    bool LoadFailed(const char* message);
    QTreeWidgetItem* Sibling(QTreeWidgetItem* item, int step) const;
    void Move(int step);
    void SaveTree(QTreeWidgetItem* parent);
    void SaveItem(QTreeWidgetItem* item);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::u16string& label, bool shown,
                             const XORGTREEDATA& data);

    CppSQDove3DB& db_;
    vidlark::Settings* settings_;
    MessageFn showMessage_;
    QMainWindow* frame_ = nullptr;  // docks the bar above the tree
    QToolBar* toolBar_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    std::unordered_map<int, QAction*> actions_;
    std::unordered_map<const QTreeWidgetItem*, std::unique_ptr<XORGTREEDATA>> records_;
    RecordMaker newRecord_ = [](const XORGTREEDATA& data) {
        return std::make_unique<XORGTREEDATA>(data);
    };
    std::int32_t changed_ = 0;
    std::int32_t ok_ = 1;
};
