// The organize dialog on the offscreen platform, against a copy of the fixture site catalog.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "browse/explorer/DlgOrgTree.h"
#include "browse/explorer_fixtures.h"
#include "browse/widget_app.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

namespace vidlark::browse {
namespace {

// The exact text the dialog passes to its message callback when a save fails; the failed-save test
// expects this to be the only message collected.
constexpr char16_t kSaveError[] = u"Error occured when saving change to database.";

// Every row of both tables: (table, rowid) -> (name, oid, status).
using Rows = std::map<std::pair<std::string, std::int64_t>, std::tuple<std::u16string, int, int>>;

// Snapshots every row of both tables, keyed by table and rowid, so comparing two snapshots catches
// any changed name, order (oid) or status and any added or removed row. The name column differs
// per table (fname or iname), so each table is paired with its own column.
Rows ReadRows(CppSQDove3DB& db) {
    Rows rows;
    for (const auto& [table, name] :
         {std::pair<std::string, std::string>{"t_folder", "fname"}, {"t_item", "iname"}}) {
        // Only fixed table and column names go into the query text; column 0 is the rowid and
        // becomes the second half of the key.
        for (auto q = db.execQuery("select rowid," + name + ",oid,status from " + table); !q.eof();
             q.nextRow()) {
            rows[{table, q.getInt64Field(0)}] = {q.getStringField(1), q.getIntField(2),
                                                 q.getIntField(3)};
        }
    }
    return rows;
}

// Each test gets its own temporary directory and a fresh copy of the fixture catalog, so one
// test's writes never reach another.
class OrgTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WidgetApp();
        // The path is kept because the failed-save test opens a second connection on the same
        // file.
        path = test::CopyFixtureCatalog(dir.path());
        db.open(path);
    }

    // A dialog on the catalog with the tree loaded.
    std::unique_ptr<CDlgOrgTree> Open(Settings* settings = nullptr) {
        // Every text the dialog reports is appended to `messages`, so tests can check the exact
        // messages shown, or that none were shown.
        auto dlg = std::make_unique<CDlgOrgTree>(
            db, settings, [this](std::u16string_view text) { messages.emplace_back(text); });
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void; the dialog is returned even when loading fails.
        EXPECT_TRUE(dlg->LoadTree());
        return dlg;
    }

    // The item reached by labels from the top level, e.g. {"YouTube", "More"}.
    static QTreeWidgetItem* Find(CDlgOrgTree& dlg, const std::vector<QString>& labels) {
        // A null `found` stands for the top level, so the first label is matched among top-level
        // items and each later one among the previous match's children, taking the first exact
        // match in column 0.
        QTreeWidgetItem* found = nullptr;
        for (const QString& label : labels) {
            const int n = found ? found->childCount() : dlg.tree()->topLevelItemCount();
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem* c = found ? found->child(i) : dlg.tree()->topLevelItem(i);
                if (c->text(0) == label) {
                    next = c;
                }
            }
            // On a miss, the test failure lists the labels present at that level, and nullptr is
            // returned.
            if (!next) {
                QStringList seen;
                for (const QString& l : Labels(found, dlg.tree())) {
                    seen << l;
                }
                ADD_FAILURE() << "no item " << label.toStdString() << " in "
                              << seen.join(",").toStdString();
                return nullptr;
            }
            found = next;
        }
        return found;
    }

    // Returns the column-0 texts of the direct children in display order; a null parent means the
    // top-level items.
    static std::vector<QString> Labels(QTreeWidgetItem* parent, QTreeWidget* tree) {
        std::vector<QString> out;
        const int n = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < n; ++i) {
            out.push_back((parent ? parent->child(i) : tree->topLevelItem(i))->text(0));
        }
        return out;
    }

    // sqlite3_total_changes counts the rows inserted, updated or deleted on this connection since
    // it was opened; tests take the difference across accept(), so swapping two oids shows as 2.
    int Writes() { return sqlite3_total_changes(db.handle()); }

    // Members are destroyed in reverse declaration order, so `db` closes before `dir` removes the
    // directory that holds the catalog copy.
    test::TempDir dir;
    std::filesystem::path path;
    CppSQDove3DB db;
    std::vector<std::u16string> messages;
};

// Status 1 marks a hidden row: the inserted folder and an existing hidden listing must load
// unchecked, while visible rows load checked.
TEST_F(OrgTreeTest, LoadsHiddenRowsUncheckedAndOkWithoutChangeWritesNothing) {
    db.execDML(
        "insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
        "(5,'youtube-5','Hidden Folder',1,2,'YouTube',1)");
    // The snapshot is taken after the insert, so the final comparison covers only what opening and
    // accepting the dialog did.
    const Rows before = ReadRows(db);
    auto dlg = Open();

    EXPECT_EQ(Labels(nullptr, dlg->tree()),
              (std::vector<QString>{"YouTube", "Google Video", "Yahoo! Video"}));
    QTreeWidgetItem* youtube = Find(*dlg, {"YouTube"});
    // Subfolders first, then the listings in their order.
    EXPECT_EQ(Labels(youtube, dlg->tree()),
              (std::vector<QString>{"More", "Hidden Folder", "Most Viewed", "Top Rated", "Empty",
                                    "RTMP"}));
    // Listing row 2 has the row id of folder "More": its listings still go under the folder.
    EXPECT_EQ(Labels(Find(*dlg, {"YouTube", "More"}), dlg->tree()),
              (std::vector<QString>{"Failing", "Bad Entry", "Remote"}));
    EXPECT_EQ(Find(*dlg, {"YouTube", "Hidden Folder"})->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Find(*dlg, {"Google Video", "Hidden"})->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Find(*dlg, {"YouTube", "More"})->checkState(0), Qt::Checked);

    // A listing's record carries isFolder 0, the site it belongs to, and its oid, which is its
    // place among its siblings.
    const XORGTREEDATA* listing = dlg->ItemData(Find(*dlg, {"YouTube", "More", "Remote"}));
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->isFolder, 0);
    EXPECT_EQ(listing->siteId, 1);
    EXPECT_EQ(listing->oid, 3);
    const XORGTREEDATA* folder = dlg->ItemData(Find(*dlg, {"Yahoo! Video"}));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->isFolder, 1);
    EXPECT_EQ(folder->rowId, 4);
    EXPECT_EQ(folder->siteId, 3);

    // Counting writes right before accept shows that accepting an untouched tree writes no rows,
    // not even rows rewritten with unchanged values.
    const int writes = Writes();
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->Changed());
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(ReadRows(db), before);
    EXPECT_TRUE(messages.empty());
}

// Moving the first site folder down must keep it current and expanded, carry its whole subtree
// with it, and exchange its oid with the neighbour it passed.
TEST_F(OrgTreeTest, MovingTheFirstFolderDownSwapsTwoOidsAndWritesOnlyThoseRows) {
    Rows expected = ReadRows(db);
    auto dlg = Open();
    QTreeWidgetItem* youtube = Find(*dlg, {"YouTube"});
    youtube->setExpanded(true);
    dlg->tree()->setCurrentItem(youtube);
    dlg->OnMoveDown();

    EXPECT_EQ(Labels(nullptr, dlg->tree()),
              (std::vector<QString>{"Google Video", "YouTube", "Yahoo! Video"}));
    EXPECT_EQ(dlg->tree()->currentItem(), youtube);
    EXPECT_TRUE(youtube->isExpanded());
    EXPECT_EQ(Labels(Find(*dlg, {"YouTube", "More"}), dlg->tree()),
              (std::vector<QString>{"Failing", "Bad Entry", "Remote"}));
    // The fixture orders the first two site folders with oids 1 and 2; after the move, rowid 1 has
    // oid 2 and rowid 3 has oid 1.
    EXPECT_EQ(dlg->ItemData(youtube)->oid, 2);
    EXPECT_EQ(dlg->ItemData(Find(*dlg, {"Google Video"}))->oid, 1);

    const int writes = Writes();
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->Changed());
    // Exactly the two rows whose oid changed are written, and nothing else.
    EXPECT_EQ(Writes() - writes, 2);
    std::get<1>(expected[{"t_folder", 1}]) = 2;
    std::get<1>(expected[{"t_folder", 3}]) = 1;
    EXPECT_EQ(ReadRows(db), expected);
}

// Each case gives the expected enabled state of move up and move down for that item. Folders and
// listings move only past siblings of their own kind, so a subfolder followed by a listing cannot
// move down.
TEST_F(OrgTreeTest, MovesOnlyPastSiblingsOfTheSameKind) {
    struct Case {
        std::vector<QString> item;
        bool up;
        bool down;
    };
    const Case cases[] = {
        {{"YouTube"}, false, true},
        {{"Google Video"}, true, true},
        {{"Yahoo! Video"}, true, false},
        // The only subfolder: a listing follows it, which it may not pass.
        {{"YouTube", "More"}, false, false},
        // The first listing after a subfolder.
        {{"YouTube", "Most Viewed"}, false, true},
        {{"YouTube", "RTMP"}, true, false},
        {{"YouTube", "More", "Bad Entry"}, true, true},
    };
    auto dlg = Open();
    // With no current item, move up, show/hide and rename all start disabled.
    EXPECT_FALSE(dlg->action(ID_ORG_MOVE_UP)->isEnabled());
    EXPECT_FALSE(dlg->action(ID_ORG_SHOW_HIDE)->isEnabled());
    EXPECT_FALSE(dlg->action(ID_ORG_RENAME)->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.back().toStdString());
        dlg->tree()->setCurrentItem(Find(*dlg, c.item));
        EXPECT_EQ(dlg->action(ID_ORG_MOVE_UP)->isEnabled(), c.up);
        EXPECT_EQ(dlg->action(ID_ORG_MOVE_DOWN)->isEnabled(), c.down);
        EXPECT_TRUE(dlg->action(ID_ORG_SHOW_HIDE)->isEnabled());
        EXPECT_TRUE(dlg->action(ID_ORG_RENAME)->isEnabled());
        // A disabled move does nothing when called all the same.
        const auto before = Labels(Find(*dlg, c.item)->parent(), dlg->tree());
        // Only the cases where up is disabled call OnMoveUp; the sibling order at that level must
        // not change.
        if (!c.up) {
            dlg->OnMoveUp();
            EXPECT_EQ(Labels(Find(*dlg, c.item)->parent(), dlg->tree()), before);
        }
    }
}

// Hiding a folder unchecks only that folder: its children keep their own check state. Two moves
// down take the first site folder past both others, so the oids become 1 and 2 for the others and
// 3 for it.
TEST_F(OrgTreeTest, AnUncheckedFolderMovesUncheckedWithItsItems) {
    Rows expected = ReadRows(db);
    auto dlg = Open();
    dlg->tree()->setCurrentItem(Find(*dlg, {"YouTube", "More"}));
    dlg->OnShowHide();
    dlg->tree()->setCurrentItem(Find(*dlg, {"YouTube"}));
    dlg->OnShowHide();
    dlg->OnMoveDown();
    dlg->OnMoveDown();

    EXPECT_EQ(Labels(nullptr, dlg->tree()),
              (std::vector<QString>{"Google Video", "Yahoo! Video", "YouTube"}));
    EXPECT_EQ(Find(*dlg, {"YouTube"})->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Find(*dlg, {"YouTube", "More"})->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Find(*dlg, {"YouTube", "More", "Failing"})->checkState(0), Qt::Checked);
    EXPECT_EQ(Find(*dlg, {"YouTube", "Top Rated"})->checkState(0), Qt::Checked);

    dlg->accept();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // Rowid 1 is hidden and last (oid 3), its subfolder is hidden but keeps oid 1, and the other
    // two site folders move up to oids 1 and 2.
    expected[{"t_folder", 1}] = {u"YouTube", 3, 1};
    expected[{"t_folder", 2}] = {u"More", 1, 1};
    expected[{"t_folder", 3}] = {u"Google Video", 1, 0};
    expected[{"t_folder", 4}] = {u"Yahoo! Video", 2, 0};
    EXPECT_EQ(ReadRows(db), expected);
}

// Quotes, SQL-like text, format specifiers, non-ASCII text and an empty string must all be stored
// exactly as typed. Each case opens a new dialog on the catalog as the previous case left it.
TEST_F(OrgTreeTest, RenamedLabelsAreStoredAsTyped) {
    const std::u16string names[] = {
        u"Bob's \"Best\"",
        u"x'); drop table t_item; --",
        u"%s %d %ld",
        u"Gr\u00fc\u00dfe \u65e5\u672c",
        u"",
    };
    for (const std::u16string& name : names) {
        auto dlg = Open();
        // The third child of the subfolder is checked against the row with the known guid, so the
        // rename is verified on that same row.
        QTreeWidgetItem* item = Find(*dlg, {"YouTube", "More"})->child(2);
        ASSERT_EQ(dlg->ItemData(item)->rowId,
                  db.execScalar("select rowid from t_item where guid='youtube-203'"));
        // What the label editor leaves when the user ends an edit.
        item->setText(0, QString::fromStdU16String(name));
        const int writes = Writes();
        dlg->accept();
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(dlg->Changed());
        // A rename writes exactly one row, and the item count staying at 11 shows that no row was
        // added or dropped.
        EXPECT_EQ(Writes() - writes, 1);
        EXPECT_EQ(
            db.execQuery("select iname from t_item where guid='youtube-203'").getStringField(0),
            name);
        EXPECT_EQ(db.execScalar("select count(*) from t_item"), 11);
    }
}

// "Child" points at "Parent", and "Parent" points at rowid 9, a folder with no known site. Both
// end up at the top level after the site folders, and "Child" still receives the listing filed
// under its guid.
TEST_F(OrgTreeTest, AFolderWhoseParentComesLaterIsPlacedAtTheTopLevel) {
    // "Child" (pid 5) sorts before "Parent" (pid 9, a folder that does not exist).
    db.execDML(
        "insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
        "(5,'youtube-5','Parent',9,1,'YouTube',0),(8,'youtube-8','Child',5,1,'YouTube',0)");
    db.execDML(
        "insert into t_item (guid,iname,fid,oid,ext,status) values "
        "('youtube-801','Under Child','youtube-8',1,'',0),"
        "('youtube-901','Nowhere','youtube-9',1,'',0)");
    // A folder of no known site is not in the tree, and so neither is its listing.
    db.execDML(
        "insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
        "(9,'youtube-9','Siteless',0,4,'NoSite',0)");
    // The listing filed under the siteless folder's guid must appear nowhere in the tree, searched
    // recursively.
    auto dlg = Open();
    EXPECT_EQ(Labels(nullptr, dlg->tree()),
              (std::vector<QString>{"YouTube", "Google Video", "Yahoo! Video", "Child", "Parent"}));
    EXPECT_EQ(Labels(Find(*dlg, {"Child"}), dlg->tree()), (std::vector<QString>{"Under Child"}));
    EXPECT_TRUE(Labels(Find(*dlg, {"Parent"}), dlg->tree()).empty());
    EXPECT_TRUE(dlg->tree()->findItems("Nowhere", Qt::MatchExactly | Qt::MatchRecursive).empty());
}

// A rename, a move and a show/hide followed by Cancel must leave every row as it was.
TEST_F(OrgTreeTest, CancelWritesNothing) {
    const Rows before = ReadRows(db);
    auto dlg = Open();
    Find(*dlg, {"Yahoo! Video", "Most Viewed"})->setText(0, "Renamed");
    dlg->tree()->setCurrentItem(Find(*dlg, {"Google Video"}));
    dlg->OnMoveUp();
    dlg->OnShowHide();
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(ReadRows(db), before);
}

// Each case leaves one lock held by a second connection: the immediate transaction blocks the
// update, while the plain transaction with an open read blocks the commit.
TEST_F(OrgTreeTest, AFailedSaveRollsBackAndKeepsTheDialogOpen) {
    // The other connection holds the write lock (the update fails) or a read lock (the commit
    // fails); neither waits.
    const char* const locks[] = {"begin immediate transaction;", "begin transaction;"};
    for (const char* lock : locks) {
        SCOPED_TRACE(lock);
        messages.clear();
        const Rows before = ReadRows(db);
        CppSQDove3DB other;
        other.open(path);
        other.execDML(std::string_view(lock));
        CppSQDove3Query reading = other.execQuery("select rowid from t_folder");
        // A zero busy timeout makes SQLite report the lock at once instead of waiting, so the save
        // fails immediately.
        db.setBusyTimeout(0);

        auto dlg = Open();
        dlg->show();
        QTreeWidgetItem* more = Find(*dlg, {"YouTube", "More"});
        more->setText(0, "Renamed");
        dlg->tree()->setCurrentItem(Find(*dlg, {"Google Video"}));
        dlg->OnMoveDown();
        dlg->accept();

        // After the failure, exactly one message has been shown, the dialog stays open and
        // unaccepted, Changed() is false, and autocommit being on shows that no transaction was
        // left open.
        EXPECT_EQ(messages, std::vector<std::u16string>{kSaveError});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(dlg->Changed());
        EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0) << "transaction left open";
        // The open read is finalized and the other transaction rolled back, freeing the catalog
        // before the snapshot comparison and the second accept.
        reading.finalize();
        other.execDML("rollback;");
        EXPECT_EQ(ReadRows(db), before);

        // Tree and records stay as they were: OK again saves them.
        EXPECT_EQ(more->text(0), "Renamed");
        // The rename and the move survive the failed save in the tree, so a second OK can write
        // them without the user redoing anything.
        EXPECT_EQ(Labels(nullptr, dlg->tree()),
                  (std::vector<QString>{"YouTube", "Yahoo! Video", "Google Video"}));
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(dlg->Changed());
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(db.execQuery("select fname from t_folder where rowid=2").getStringField(0),
                  u"Renamed");
        // The second save swaps the last two site folders: rowid 3 goes from oid 2 to 3, and rowid
        // 4 from 3 to 2.
        EXPECT_EQ(db.execScalar("select oid from t_folder where rowid=3"), 3);
        EXPECT_EQ(db.execScalar("select oid from t_folder where rowid=4"), 2);
        // Back to the fixture's rows for the next case.
        db.execDML("update t_folder set fname='More' where rowid=2");
        // Setting oid to rowid-1 gives rowids 3 and 4 their fixture oids 2 and 3 again.
        db.execDML("update t_folder set oid=rowid-1 where rowid in (3,4)");
    }
}

TEST_F(OrgTreeTest, AnUnreadableCatalogOpensNoDialog) {
    // With the site table gone, loading fails: DoModal returns Rejected without showing the
    // dialog, after one message and with an empty tree.
    db.execDML("drop table t_site");
    CDlgOrgTree dlg(db, nullptr, [this](std::u16string_view text) { messages.emplace_back(text); });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(dlg.tree()->topLevelItemCount(), 0);
}

// The record maker succeeds `made` times, then throws bad_alloc. The dialog must catch it, report
// it, reject, leave the tree empty and stay hidden.
TEST_F(OrgTreeTest, NoMemoryForARecordOpensNoDialog) {
    // The fixture has more records than the largest case makes.
    for (const int made : {0, 1, 4}) {
        SCOPED_TRACE(made);
        messages.clear();
        CDlgOrgTree dlg(db, nullptr,
                        [this](std::u16string_view text) { messages.emplace_back(text); });
        int left = made;
        dlg.SetRecordMaker([&left](const XORGTREEDATA& data) {
            // For made 1, the first call turns left from 1 to 0 and returns a record, and the
            // second call throws and leaves -1. Every later call sees -1 and succeeds, so LoadTree
            // below runs with memory back.
            if (left-- == 0) {
                throw std::bad_alloc();
            }
            return std::make_unique<XORGTREEDATA>(data);
        });
        int result = -1;
        EXPECT_NO_THROW(result = dlg.DoModal());
        // A negative `left` proves the throwing call was actually reached.
        EXPECT_LT(left, 0);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(messages, std::vector<std::u16string>{u"Memory not enough."});
        EXPECT_EQ(dlg.tree()->topLevelItemCount(), 0);
        EXPECT_FALSE(dlg.isVisible());
        // With memory back the same dialog loads.
        EXPECT_TRUE(dlg.LoadTree());
        EXPECT_GT(dlg.tree()->topLevelItemCount(), 0);
    }
}

// Where `w` lies in `dlg`, or nothing when it is in a window of its own or does not show.
QRect InDialog(QWidget* w, CDlgOrgTree& dlg) {
    // Returns an empty rectangle for a widget that is hidden or shown in another window, so a
    // floated toolbar fails the layout checks; otherwise it gives the rectangle in dialog
    // coordinates.
    if (!w->isVisible() || w->window() != &dlg) {
        return {};
    }
    return {w->mapTo(&dlg, QPoint(0, 0)), w->size()};
}

// The bar above the tree and the buttons below it, all inside the dialog; the tree takes what a
// larger dialog gains.
TEST_F(OrgTreeTest, TheBarTheTreeAndTheButtonsShowInsideTheDialog) {
    // The bar must sit above the tree and the tree above the buttons, with OK left of Cancel, all
    // inside the dialog, and the tree must take at least half the height.
    auto dlg = Open();
    dlg->show();
    const QRect bar = InDialog(dlg->toolBar(), *dlg);
    const QRect tree = InDialog(dlg->tree(), *dlg);
    const QRect ok = InDialog(dlg->findChild<QPushButton*>("ok"), *dlg);
    const QRect cancel = InDialog(dlg->findChild<QPushButton*>("cancel"), *dlg);
    for (const QRect& r : {bar, tree, ok, cancel}) {
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(dlg->rect().contains(r));
    }
    EXPECT_LE(bar.bottom(), tree.top());
    EXPECT_LE(tree.bottom(), ok.top());
    EXPECT_LT(ok.right(), cancel.left());
    EXPECT_GE(tree.height(), dlg->height() / 2);

    dlg->resize(dlg->size() + QSize(100, 80));
    const QRect larger = InDialog(dlg->tree(), *dlg);
    // The tree grows by exactly the 100 by 80 added to the dialog, so no other widget takes any
    // share of the extra space.
    EXPECT_EQ(larger.size(), tree.size() + QSize(100, 80));
}

// Closing the dialog, even with Cancel, stores its placement and bar state under the Settings
// section. A second dialog opened with the same settings comes back at 640 by 480 with the bar
// hidden.
TEST_F(OrgTreeTest, KeepsPlacementAndBarBetweenRuns) {
    Settings settings(dir / "Vidlark.ini");
    {
        auto dlg = Open(&settings);
        EXPECT_EQ(dlg->toolBar()->objectName(), "OrgTreeToolbar");
        EXPECT_EQ(dlg->action(ID_ORG_MOVE_UP)->toolTip(), "Move current item up");
        EXPECT_EQ(dlg->action(ID_ORG_MOVE_DOWN)->toolTip(), "Move current item down");
        EXPECT_EQ(dlg->action(ID_ORG_SHOW_HIDE)->toolTip(), "Show/Hide current item");
        EXPECT_EQ(dlg->action(ID_ORG_RENAME)->toolTip(), "Rename current item");
        EXPECT_EQ(dlg->windowTitle(), "Organize Kesto Tree View");
        dlg->show();
        dlg->resize(640, 480);
        dlg->toolBar()->hide();
        dlg->reject();
    }
    EXPECT_TRUE(settings.GetBinary(u"Settings", u"OrgTreePlacement").has_value());
    EXPECT_TRUE(settings.GetBinary(u"Settings", u"OrgTreeBar").has_value());
    auto dlg = Open(&settings);
    EXPECT_EQ(dlg->size(), QSize(640, 480));
    EXPECT_TRUE(dlg->toolBar()->isHidden());
}

}  // namespace
}  // namespace vidlark::browse
