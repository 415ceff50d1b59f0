// The meta search window offscreen: its search box and history, bars, view modes, links and
// the rows it shows from its worker with the fixture site's script.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "browse/explorer_fixtures.h"
#include "browse/search/SearchView.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/widget_app.h"
#include "common/utf.h"
#include "platform/msg/WindowMessage.h"
#include "search_fakes.h"
#include "videos_fakes.h"

using namespace vidlark;
using namespace vidlark::search;
using namespace vidlark::videos;
using vidlark::test::videos::FakeSites;
using vidlark::test::videos::MemorySettings;

namespace {

// The fixture site's script for sites 1 and 2 of the search.
class ScriptHost final : public ISearchHost {
public:
    // Always chooses sites 1 and 2 and leaves the partial list untouched.
    std::optional<std::vector<std::int32_t>> SearchSites(std::vector<std::int32_t>&) override {
        return std::vector<std::int32_t>{1, 2};
    }
    bool TakeSiteScript(std::int32_t siteId, std::u16string& name,
                        std::vector<std::uint8_t>& script, bool& initialize) override {
        // These names appear in the titles and in the site column of the rows.
        name = siteId == 1 ? u"YouTube" : u"Google Video";
        script = test::SiteScript(test::FixtureCatalogPath(), static_cast<std::uint32_t>(siteId));
        // Every script is handed over with the initialize flag off.
        initialize = false;
        return true;
    }
    std::u16string UserAgent() override { return u"Test/1.0"; }
    void* MainWindow() override { return nullptr; }
};

// As the program's end does: the view's workers end while it stands, then it goes.
struct CloseThenDelete {
    void operator()(CSearchView* view) const {
        // Workers end first, so none runs or announces while the view is deleted; thumbnails are
        // closed before it goes.
        view->logic().Shutdown();
        view->list().CloseThumbnails();
        delete view;
    }
};

class SearchViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WidgetApp();
        // The closing fault count at the start; TearDown expects no new fault during the test.
        faultsAtStart = msg::ClosingFaults();
    }
    void TearDown() override { EXPECT_EQ(msg::ClosingFaults(), faultsAtStart); }
    std::unique_ptr<CSearchView, CloseThenDelete> Make() {
        // Each view reads the fixture's settings when built, so cases set history before calling
        // Make.
        std::unique_ptr<CSearchView, CloseThenDelete> view(
            new CSearchView(settings, sites, host, script::HostContext{}));
        view->resize(800, 600);
        return view;
    }
    int faultsAtStart = 0;
    MemorySettings settings;
    FakeSites sites;
    ScriptHost host;
};

}  // namespace

TEST_F(SearchViewTest, HistoryFillsTheSearchBoxUpToTheFirstGap) {
    struct Case {
        const char* name;
        std::vector<int> numbers;  // URL<n> values present
        int expected;
    } const cases[] = {
        {"empty history", {}, 0},
        {"a missing URL4 stops after three", {1, 2, 3, 5, 6}, 3},
        {"nothing beyond 20 is read",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so one case's history does not carry into the next.
        settings.texts.clear();
        for (int n : c.numbers)
            settings
                .texts[MemorySettings::Key(u"History", u"URL" + Utf8ToUtf16(std::to_string(n)))] =
                u"text " + Utf8ToUtf16(std::to_string(n));
        auto view = Make();
        // History is read from URL1 up to the first missing number and never past URL20: {1, 2, 3,
        // 5, 6} gives 3 entries, 1 through 22 gives 20.
        ASSERT_EQ(view->searchBox()->count(), c.expected);
        if (c.expected > 0) {
            // The last entry read is "text n", so the box keeps the numbers' order.
            EXPECT_EQ(view->searchBox()->itemText(c.expected - 1),
                      QStringLiteral("text %1").arg(c.expected));
        }
    }
}

TEST_F(SearchViewTest, SetSearchTextAddsOnlyTextsNoEntryBeginsWith) {
    settings.texts[MemorySettings::Key(u"History", u"URL1")] = u"Funny Cats";
    auto view = Make();
    struct Case {
        std::u16string text;
        int count;
    } const cases[] = {{u"funny", 1}, {u"FUNNY CATS", 1}, {u"dogs", 2}, {u"Funny Cats 2", 3}};
    for (const Case& c : cases) {
        view->SetSearchText(c.text);
        EXPECT_EQ(view->searchBox()->count(), c.count) << Utf16ToUtf8(c.text);
        EXPECT_EQ(view->searchBox()->currentText(), QString::fromStdU16String(c.text));
    }
    // The text added last sits first in the box.
    EXPECT_EQ(view->searchBox()->itemText(0), QStringLiteral("Funny Cats 2"));
}

TEST_F(SearchViewTest, BarLocationsPlaceBarsAndListAndAreWritten) {
    auto view = Make();
    struct Case {
        int toolbar, pagebar;
    } const cases[] = {{1, 1}, {0, 0}, {1, 0}, {0, 1}};  // each value written once changed
    for (const Case& c : cases) {
        // Toolbar 1 puts it on top and page bar 1 puts that bar on the left; the list takes the
        // other side of each.
        view->SetToolbarLocation(c.toolbar);
        view->SetPagebarLocation(c.pagebar);
        const QRect tb = view->toolBar()->geometry();
        const QRect pb = view->pageBar()->geometry();
        const QRect list = view->list().geometry();
        EXPECT_EQ(tb.top() == 0, c.toolbar == 1);
        EXPECT_EQ(pb.left() == 0, c.pagebar == 1);
        if (c.toolbar == 1) {
            EXPECT_GE(list.top(), tb.bottom());
        } else {
            EXPECT_LE(list.bottom(), tb.top());
        }
        if (c.pagebar == 1) {
            EXPECT_GE(list.left(), pb.right());
        } else {
            EXPECT_LE(list.right(), pb.left());
        }
        // Each location is written to the settings once it changes.
        EXPECT_EQ(settings.GetInt(u"Settings", kSearchToolbarLocationKey, -1), c.toolbar);
        EXPECT_EQ(settings.GetInt(u"Settings", kSearchPagebarLocationKey, -1), c.pagebar);
    }
}

// Where a widget shows in the view.
QRect InView(const QWidget& w, const QWidget& view) {
    // Maps the widget's origin into view coordinates and keeps its size.
    return QRect(w.mapTo(&view, QPoint(0, 0)), w.size());
}

// Whatever the two locations, the toolbar, the page bar with its page text and slider, and the
// list each show whole: nothing lies over another.
TEST_F(SearchViewTest, BothBarsShowWholeInEveryCombinationOfLocations) {
    auto view = Make();
    // Shown so that layout and visibility are real.
    view->show();
    // A long page text checks that the label is not cut off.
    view->pageLabel()->setText(QStringLiteral("Page 2 of 9"));
    const QRect all = view->rect();
    struct Case {
        int toolbar, pagebar;
    } const cases[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.toolbar) + "/" + std::to_string(c.pagebar));
        view->SetToolbarLocation(c.toolbar);
        view->SetPagebarLocation(c.pagebar);
        // Posted events are flushed so the new layout is applied before any geometry is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QRect tb = view->toolBar()->geometry();
        const QRect pb = view->pageBar()->geometry();
        const QRect list = view->list().geometry();
        EXPECT_EQ(tb.top() == 0, c.toolbar == 1);
        EXPECT_EQ(tb.width(), all.width());
        EXPECT_EQ(pb.left() == 0, c.pagebar == 1);
        EXPECT_FALSE(tb.intersects(pb)) << "the toolbar lies over the page bar";
        EXPECT_FALSE(list.intersects(tb));
        EXPECT_FALSE(list.intersects(pb));
        EXPECT_TRUE(all.contains(tb) && all.contains(pb) && all.contains(list));
        // The page bar runs beside the list, the toolbar across both.
        EXPECT_EQ(pb.top(), list.top());
        EXPECT_EQ(pb.height(), list.height());
        // The toolbar and the list stack to the full height; the page bar and the list lie side by
        // side across the full width.
        EXPECT_EQ(tb.height() + list.height(), all.height());
        EXPECT_EQ(pb.width() + list.width(), all.width());
        for (const QWidget* part : {static_cast<QWidget*>(view->pageLabel()),
                                    static_cast<QWidget*>(view->pageSlider())}) {
            ASSERT_TRUE(part->isVisible());
            const QRect at = InView(*part, *view);
            EXPECT_TRUE(pb.contains(at)) << "part of the page bar is cut off";
            EXPECT_FALSE(at.intersects(tb)) << "the toolbar hides part of the page bar";
        }
    }
}

// The help of the empty list shows the Search button's own picture between "Search" and the
// rest of its line, and no stand-in character.
TEST_F(SearchViewTest, EmptyListHelpShowsTheSearchButtonsIcon) {
    auto view = Make();
    // The empty list shows its help as a rich text document.
    const QTextDocument* help = view->list().markupDocument();
    ASSERT_NE(help, nullptr);
    const QString text = help->toPlainText();
    // The character written by that escape must not appear in the help.
    EXPECT_FALSE(text.contains(QString::fromUcs4(U"\U0001F50D")));
    std::vector<QString> images;
    for (QTextBlock b = help->begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f)
            if (f.fragment().charFormat().isImageFormat())
                images.push_back(f.fragment().charFormat().toImageFormat().name());
    // Exactly one picture is in the help.
    ASSERT_EQ(images.size(), 1u);
    const QImage shown =
        help->resource(QTextDocument::ImageResource, QUrl(images[0])).value<QImage>();
    ASSERT_FALSE(shown.isNull());
    // The picture matches the Search command's icon drawn at 16 by 16.
    EXPECT_EQ(shown, view->command(ID_SEARCH)->icon().pixmap(16, 16).toImage());
    const qsizetype search = text.indexOf(QStringLiteral("click Search"));
    // The picture sits in the plain text as the object replacement character, so its place can be
    // compared with the words around it.
    const qsizetype image = text.indexOf(QChar::ObjectReplacementCharacter);
    const qsizetype rest = text.indexOf(QStringLiteral("button to search videos"));
    EXPECT_TRUE(search >= 0 && search < image && image < rest) << text.toStdString();
}

TEST_F(SearchViewTest, ThreeViewClicksReturnToTheStyleAndLinksNeedHttp) {
    auto view = Make();
    // Starts from style 1 with detail and thumbnail set to 1.
    view->list().SetStyle(1, 1);
    for (int i = 0; i < 3; ++i)
        view->command(ID_VIEW_MODE)->trigger();
    // Three view mode clicks cycle back to the starting style.
    EXPECT_EQ(view->list().GetStyle(), 1);
    EXPECT_EQ(view->list().GetDetailAndThumbnail(), 1);
    // The view menu's first action sets style 0.
    view->viewMenu()->actions()[0]->trigger();
    EXPECT_EQ(view->list().GetStyle(), 0);

    std::vector<QString> opened;
    // The opener records each link instead of opening it.
    view->SetUrlOpener([&](const QString& url) {
        opened.push_back(url);
        return true;
    });
    for (const char* href : {"http://127.0.0.1/help", "HTTP://127.0.0.1/x", "https://127.0.0.1/y",
                             "file:///etc/passwd"})
        view->OnMarkupHyperlinkClick(QString::fromLatin1(href));
    // Only the lowercase http link reaches the opener; the capital HTTP, https and file links are
    // all refused.
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("http://127.0.0.1/help")});
}

// Enter in the box searches with the fixture script: the rows, their columns and the label.
TEST_F(SearchViewTest, EnterInTheSearchBoxFillsThePageFromTwoSites) {
    auto view = Make();
    QLineEdit* edit = view->searchBox()->lineEdit();
    edit->setText(QStringLiteral("dogs youtube=20 google=50"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The worker is still running right after Enter, so Search is off.
    EXPECT_TRUE(view->logic().busy());
    EXPECT_FALSE(view->command(ID_SEARCH)->isEnabled());
    // The worker runs on its own, so events are pumped until it is done and the page holds 24
    // rows.
    ASSERT_TRUE(test::PumpUntil(
        [&] { return !view->logic().busy() && view->list().GetItemCount() == 24; }));
    CPLListCtrl& list = view->list();
    // Titles carry the site name, the result number and the whole search text; row 20 is the first
    // row from the second site.
    EXPECT_EQ(list.GetCellText(0, 1), u"YouTube search #0: dogs youtube=20 google=50");
    EXPECT_EQ(list.GetCellText(20, 1), u"Google Video search #0: dogs youtube=20 google=50");
    // Column 2 holds the duration, column 3 the site name and column 5 a value that is either a
    // number or n/a.
    EXPECT_EQ(list.GetCellText(0, 2), u"00:01:00");
    EXPECT_EQ(list.GetCellText(20, 3), u"Google Video");
    EXPECT_EQ(list.GetCellText(9, 5), u"n/a");
    EXPECT_EQ(list.GetCellText(1, 5), u"2000");
    // The label counts 3 pages, and only forward paging is on from page 1.
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_TRUE(view->command(ID_SEARCH)->isEnabled());
    EXPECT_TRUE(view->command(ID_NEXT_PAGE)->isEnabled());
    EXPECT_FALSE(view->command(ID_PREVIOUS_PAGE)->isEnabled());
    EXPECT_TRUE(view->waitWindow()->isHidden());
    // No player: Play stays off even with one row selected.
    list.SetSelected(0, true);
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
}
