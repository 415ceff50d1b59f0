// The Downloaded Videos window over a catalog of 100,000 videos, each with a thumbnail of its
// own: the rows drawn show their own thumbnails after a scroll and a sort, the decoded ones stay
// few however far the list is scrolled, and deleting many rows takes those and only those.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <cstdlib>
#include <set>

#include "appui/ui_app.h"
#include "browse/downloaded/DownloadedView.h"
#include "browse/many_rows_fixture.h"
#include "downloaded/downloaded_fixtures.h"

namespace vidlark::test::downloaded {
namespace {

// Fixture sharing one large catalog and thumbnail database, built once per suite in a temporary
// folder; each test opens it, or a private copy, under a real view.
class ManyRowsTest : public ::testing::Test {
protected:
    // One catalog for the program, in one transaction: video i (from 0) has the title
    // ManyTitle(i) and thumbnail row i + 1.
    static void SetUpTestSuite() {
        shared_ = new TempDir;
        MakeColourThumbnails(*shared_ / "DownloadedThumb.qzd", kManyRows);
        CppSQDove3DB db;
        db.open(*shared_ / "Downloaded.qzd", true);
        db.execDML(
            "create table t_item (iname text, fid integer, idescribe text, author text, thumb "
            "integer, download text, duration text, path text, sname text, url text);");
        // All inserts run in one transaction, with a single compiled statement reset and rebound
        // for each row.
        db.execDML("begin");
        CppSQDove3Statement add = db.compileStatement(
            "insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,sname,"
            "url) values (?,1,'about it','someone',?,'2008-01-01 10:00:00','00:01:00',"
            "'/videos/none.flv','Site','http://127.0.0.1/w')");
        for (int i = 0; i < kManyRows; ++i) {
            add.reset();
            add.bind(1, ManyTitle(i));
            // Thumbnail row ids start at 1, so video i gets i + 1.
            add.bind(2, i + 1);
            add.execDML();
        }
        db.execDML("commit");
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    // Makes sure the application object exists before any widget is created.
    void SetUp() override { UiApp(); }

    // The view over the shared catalog, or over a copy of it the test may change.
    std::unique_ptr<CDownloadedView> MakeView(bool ownCopy = false) {
        fs::path catalog = *shared_ / "Downloaded.qzd";
        // Tests that change the catalog get a copy in their own folder, so the shared one stays
        // intact for later tests.
        if (ownCopy) {
            fs::copy_file(catalog, own / "Downloaded.qzd");
            catalog = own / "Downloaded.qzd";
        }
        // The fixture's own connection is handed to the view, so tests query the same database the
        // view changes.
        db.open(catalog);
        auto view =
            std::make_unique<CDownloadedView>(ts.settings, &db, *shared_ / "DownloadedThumb.qzd");
        view->logic().SetPrompts(&prompts);
        view->resize(800, 600);
        view->show();
        return view;
    }
    std::vector<std::u16string> Titles(const CPLListCtrl& list) const {
        std::vector<std::u16string> out;
        for (int row = 0; row < list.GetItemCount(); ++row)
            out.push_back(list.GetCellText(row, 1));
        return out;
    }
    std::vector<std::u16string> CatalogTitles() {
        std::vector<std::u16string> out;
        for (auto q = db.execQuery("select iname from t_item"); !q.eof(); q.nextRow())
            out.push_back(q.getStringField(0));
        return out;
    }
    // Saves the screen as <name>.png in the folder VIDLARK_TEST_SCREENSHOTS names, if any.
    static void Screenshot(const char* name) {
        // Does nothing unless the variable is set; processEvents runs first so the window is
        // painted before the grab.
        if (const char* folder = std::getenv("VIDLARK_TEST_SCREENSHOTS")) {
            QApplication::processEvents();
            qGuiApp->primaryScreen()->grabWindow(0).save(QString(folder) + "/" + name + ".png");
        }
    }
    static void Key(CPLListCtrl& list, int key, Qt::KeyboardModifiers mods) {
        // The key press is sent straight to the list.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&list, &press);
    }

    // Inline static, so all tests share one pointer to the suite's folder.
    static inline TempDir* shared_ = nullptr;
    TempDir own;
    CppSQDove3DB db;
    TempSettings ts;
    FakePrompts prompts;
};

TEST_F(ManyRowsTest, RowsShowTheirOwnThumbnailsAfterAScrollAndASort) {
    auto view = MakeView();
    CPLListCtrl& list = view->list();
    ASSERT_EQ(list.GetItemCount(), kManyRows);
    ASSERT_EQ(list.GetStyle(), 1);  // details with thumbnails
    ASSERT_EQ(list.GetDetailAndThumbnail(), 1);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    QScrollBar* v = list.verticalScrollBar();
    // Checked at the middle and at the bottom of the scroll range.
    for (const int at : {v->maximum() / 2, v->maximum()}) {
        v->setValue(at);
        SCOPED_TRACE(list.GetTopIndex());
        EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    }
    Screenshot("downloaded-scrolled-to-the-end");

    // The first click sorts ascending and the second descending, so the top row holds the last
    // title and thumbnail row id kManyRows.
    view->logic().OnHeaderClick(1);
    view->logic().OnHeaderClick(1);  // by title, descending
    ASSERT_EQ(list.GetItemCount(), kManyRows);
    EXPECT_EQ(list.GetCellText(0, 1), ManyTitle(kManyRows - 1));
    EXPECT_EQ(list.GetCellText(kManyRows - 1, 1), ManyTitle(0));
    EXPECT_EQ(list.GetItemData(0)->thumbnailRowId, kManyRows);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    v->setValue(v->maximum() / 4);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    Screenshot("downloaded-sorted-and-scrolled");
}

TEST_F(ManyRowsTest, DecodedThumbnailsStayFewAfterScrollingThrough) {
    auto view = MakeView();
    CPLListCtrl& list = view->list();
    EXPECT_EQ(DecodedThumbnails(list), 0);  // none before anything is drawn
    QScrollBar* v = list.verticalScrollBar();
    constexpr int kScrolledRows = 3000;
    // Each page is rendered into an offscreen image, which draws and decodes its thumbnails, then
    // the list scrolls one page until the top row passes 3000.
    QImage canvas(list.viewport()->size(), QImage::Format_RGB32);
    while (list.GetTopIndex() < kScrolledRows) {
        list.viewport()->render(&canvas);
        v->setValue(v->value() + v->pageStep());
    }
    const int decoded = DecodedThumbnails(list);
    // At least a page of thumbnails stays decoded, but never more than StoredThumbnailLimit,
    // itself under 1000.
    EXPECT_GE(decoded, list.GetCountPerPage());
    EXPECT_LE(decoded, static_cast<int>(list.StoredThumbnailLimit()));
    EXPECT_LT(list.StoredThumbnailLimit(), 1000u);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
    // Scrolled back, the first page reads its thumbnails again.
    v->setValue(0);
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
}

TEST_F(ManyRowsTest, DeletingManyRowsTakesThoseAndOnlyThoseAlsoWhenOneFails) {
    auto view = MakeView(true);
    CPLListCtrl& list = view->list();
    std::set<std::u16string> chosen;
    // 200 rows spaced 499 apart from row 7: 7, 506, up to 99308.
    for (int i = 0; i < 200; ++i) {
        list.SetSelected(i * 499 + 7, true);
        chosen.insert(ManyTitle(i * 499 + 7));
    }
    // Row 100 * 499 + 7 = 49907 is guarded by a trigger that aborts its delete.
    const std::u16string stays = ManyTitle(100 * 499 + 7);
    db.execDML(u"create trigger stays before delete on t_item when old.iname = '" + stays +
               u"' begin select raise(abort, 'this video stays'); end;");
    prompts.deleteAnswer = {true, true};  // only from the catalog: no files here
    view->command(ID_DELETE)->trigger();

    ASSERT_EQ(prompts.deletes.size(), 1u);
    // The one failed delete yields one message carrying the trigger's text, while the other
    // deletes still go through.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find(u"this video stays"), std::u16string::npos);
    std::vector<std::u16string> expected;
    for (int i = 0; i < kManyRows; ++i) {
        if (!chosen.count(ManyTitle(i)) || ManyTitle(i) == stays)
            expected.push_back(ManyTitle(i));
    }
    EXPECT_EQ(Titles(list), expected);  // the same rows in the same order
    EXPECT_EQ(CatalogTitles(), expected);
    EXPECT_EQ(list.GetSelectedCount(), 1);              // the one that stayed
    // The 100 chosen rows above it are gone, so the row that stayed now sits at index 49807.
    EXPECT_TRUE(list.IsSelected(100 * 499 + 7 - 100));  // 100 chosen rows went above it
    EXPECT_EQ(RowsShowingOthersThumbnails(list), std::vector<int>{});
}

TEST_F(ManyRowsTest, SelectAllThenDeleteEmptiesListAndCatalog) {
    auto view = MakeView(true);
    CPLListCtrl& list = view->list();
    list.setFocus();
    // Home then Shift+End selects every row from the keyboard.
    Key(list, Qt::Key_Home, Qt::NoModifier);
    Key(list, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(list.GetSelectedCount(), kManyRows);
    EXPECT_TRUE(view->command(ID_DELETE)->isEnabled());
    // Play is enabled only when a single row is selected.
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
    Key(list, Qt::Key_Home, Qt::NoModifier);  // back to one row
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_TRUE(view->command(ID_PLAY)->isEnabled());
    Key(list, Qt::Key_End, Qt::ShiftModifier);

    prompts.deleteAnswer = {true, true};
    view->command(ID_DELETE)->trigger();
    // Deleting every row raises no message, and afterwards delete is disabled because nothing is
    // left to select.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(db.execScalar("select count(*) from t_item"), 0);
    EXPECT_FALSE(view->command(ID_DELETE)->isEnabled());
}

}  // namespace
}  // namespace vidlark::test::downloaded
