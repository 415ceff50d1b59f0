/*
 * Exercises the list control through ListHarness: row texts and records, deleting rows, drawing in
 * each style, link hit areas and clicks, keys, the markup text of an empty list, style and size
 * changes, saved settings and the two-row header. Drawing is checked by grabbing the widget into a
 * QImage and counting pixels near expected colours inside rectangles the control itself reports,
 * so the checks follow its layout instead of fixed coordinates. Most tests fill the list with
 * SampleVideos first; the settings tests open several harnesses over one Settings object and rely
 * on each list writing its values when the harness goes out of scope.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "browse/image_fixtures.h"
#include "browse/list/ListRules.h"
#include "browse/list_fixture.h"

using namespace vidlark;
using namespace vidlark::test;
using vidlark::list::BottomEdge;
using vidlark::list::RightEdge;

namespace {

// Thumbnail colours used by LoadTwoTone and looked for again in the drawing tests.
constexpr std::uint32_t kTop = 0x0000C0;     // blue
constexpr std::uint32_t kBottom = 0xC00000;  // red

bool Near(QRgb c, std::uint32_t rgb, int tolerance = 40) {
    // Each channel must be within the tolerance on its own; qRgb(0, 0, 200) is near kTop because
    // only blue differs, by 8.
    return std::abs(qRed(c) - static_cast<int>(rgb >> 16 & 0xFF)) <= tolerance &&
           std::abs(qGreen(c) - static_cast<int>(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(qBlue(c) - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

int CountNear(const QImage& img, const QRect& area, std::uint32_t rgb, int tolerance = 40) {
    int n = 0;
    // Clipping to the image keeps rectangles that run past the widget from reading outside it;
    // QRect's right and bottom are inclusive, hence the <= bounds.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += Near(img.pixel(x, y), rgb, tolerance) ? 1 : 0;
    }
    return n;
}

// Pixels that differ from the list background (white).
int CountInk(const QImage& img, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += img.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    return n;
}

// A 240 x 180 thumbnail, blue above and red below, as the thumbnail thread makes it.
void LoadTwoTone(ThumbImage& t) {
    auto src = MakeTwoTone(240, 180, kTop, kBottom);
    const auto png = Encode(src.get(), FIF_PNG);
    t.targetSize = 240;
    t.quality = 75;
    // ASSERT inside a void helper only returns from the helper; the calling test goes on, and the
    // failure is still recorded. PNG keeps the two colours exact before the list's own loader
    // handles them.
    ASSERT_GT(t.LoadFromDownload(png.data(), static_cast<std::int32_t>(png.size())), 0);
}

}  // namespace

// Columns 1, 2, 5 and 6 hold title, duration, views and description; each row's record keeps its
// index and one link from the title.
TEST(ListRows, TextsAndRecordsFromVideoRecords) {
    ListHarness h;
    const auto videos = SampleVideos();
    h.Fill(videos);
    ASSERT_EQ(h.list->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const VideoRecord& v = videos[row];
        EXPECT_EQ(h.list->GetCellText(row, 1), v.title);
        EXPECT_EQ(h.list->GetCellText(row, 2), v.duration);
        EXPECT_EQ(h.list->GetCellText(row, 5), v.views);
        EXPECT_EQ(h.list->GetCellText(row, 6), v.description);  // the extra column
        EXPECT_EQ(h.list->GetItemUrl(row), v.url);
        EXPECT_EQ(h.list->GetThumbnailUrl(row), v.thumb);
        EXPECT_EQ(h.list->GetItemData(row)->rowIndex, row);
        EXPECT_EQ(h.list->GetItemData(row)->hyperlinkCount, 1);
    }
    // A link set again on the same column updates its entry instead of adding one.
    h.list->SetCellText(0, 1, u"Renamed", true, u"http://127.0.0.1/other");
    EXPECT_EQ(h.list->GetItemData(0)->hyperlinkCount, 1);
    EXPECT_EQ(h.list->GetItemUrl(0), u"http://127.0.0.1/other");
    // At most five links per row.
    for (int col = 1; col <= 6; ++col)
        h.list->SetCellText(2, col, u"x", true, u"http://127.0.0.1/x");
    // Row 2 already had a link on column 1, so the loop updates that one and tries five new
    // columns; without the cap the count would reach 6.
    EXPECT_EQ(h.list->GetItemData(2)->hyperlinkCount, 5);
    // Out of range.
    EXPECT_EQ(h.list->GetCellText(3, 1), u"");
    EXPECT_EQ(h.list->GetCellText(0, 7), u"");
    EXPECT_EQ(h.list->SetCellText(0, 7, u"x"), 0);
    EXPECT_EQ(h.list->SetCellText(-1, 1, u"x"), 0);
    EXPECT_EQ(h.list->SetRating(9, 3), 0);
    EXPECT_EQ(h.list->GetItemUrl(9), u"");
}

TEST(ListRows, DeletingRowsAndClearing) {
    ListHarness h;
    h.Fill(SampleVideos());
    // DeleteRow returns 0 for -1 and for an index equal to the row count; after row 1 goes, the
    // old row 2 ("Third") moves up to index 1.
    EXPECT_EQ(h.list->DeleteRow(-1), 0);
    EXPECT_EQ(h.list->DeleteRow(3), 0);
    EXPECT_EQ(h.list->DeleteRow(1), 1);
    ASSERT_EQ(h.list->GetItemCount(), 2);
    EXPECT_EQ(h.list->GetCellText(1, 1), u"Third");
    EXPECT_TRUE(h.list->HasRows());
    EXPECT_EQ(h.list->DeleteRow(0), 1);
    EXPECT_EQ(h.list->DeleteRow(0), 1);
    EXPECT_FALSE(h.list->HasRows());
    h.Fill(SampleVideos());
    h.list->DeleteAllItems();
    EXPECT_EQ(h.list->GetItemCount(), 0);
    EXPECT_FALSE(h.list->HasRows());
}

// Deleting rows together leaves the rows, the selection, its count, the focus and the anchor
// of a Shift+click as deleting them one by one from the top does; one notice for all.
TEST(ListRows, DeletingRowsTogetherEndsAsDeletingThemOneByOne) {
    // Each case names the rows to delete in ascending order and the row that gets the first plain
    // click.
    const struct {
        const char* name;
        std::vector<int> gone;
        int focus;  // a plain click there first, then Ctrl+clicks on 1, 4 and 6
    } cases[] = {
        {"focus deleted, next row stays", {2, 5}, 5},
        {"focus and the rows after it deleted", {3, 4, 5, 6, 7}, 5},
        {"focus above", {6, 7}, 0},
        {"everything", {0, 1, 2, 3, 4, 5, 6, 7}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListHarness together;
        ListHarness oneByOne;
        // Both harnesses get the same rows and clicks, so any difference after deletion comes from
        // DeleteRows alone.
        for (ListHarness* h : {&together, &oneByOne}) {
            auto videos = SampleVideos();
            // Pads the three samples to eight rows by copying them in turn and appending a letter,
            // so titles stay distinct and a shifted row shows up; the first copy is videos[0] with
            // size then 4, so 'a' + 4 = 'e'.
            while (videos.size() < 8) {
                videos.push_back(videos[videos.size() % 3]);
                videos.back().title +=
                    std::u16string(1, u'a' + static_cast<char16_t>(videos.size()));
            }
            h->Fill(videos);
            h->Mouse(QEvent::MouseButtonPress, h->list->GetIconRect(c.focus).center());
            for (int row : {1, 4, 6})
                h->Mouse(QEvent::MouseButtonPress, h->list->GetIconRect(row).center(),
                         Qt::LeftButton, Qt::ControlModifier);
            h->Mouse(QEvent::MouseButtonPress, h->list->GetIconRect(c.focus).center(),
                     Qt::LeftButton, Qt::ControlModifier);
        }
        int notices = 0;
        // Connected after the clicks, so only the deletion's notices are counted.
        QObject::connect(together.list, &CPLListCtrl::itemChanged, [&notices] { ++notices; });
        EXPECT_EQ(together.list->DeleteRows(c.gone), static_cast<int>(c.gone.size()));
        EXPECT_EQ(notices, 1);
        for (std::size_t k = 0; k < c.gone.size(); ++k)
            oneByOne.list->DeleteRow(c.gone[k] - static_cast<int>(k));
        ASSERT_EQ(together.list->GetItemCount(), oneByOne.list->GetItemCount());
        for (int row = 0; row < together.list->GetItemCount(); ++row)
            EXPECT_EQ(together.list->GetCellText(row, 1), oneByOne.list->GetCellText(row, 1));
        EXPECT_EQ(together.list->GetSelectedRows(), oneByOne.list->GetSelectedRows());
        EXPECT_EQ(together.list->GetSelectedCount(),
                  static_cast<int>(oneByOne.list->GetSelectedRows().size()));
        EXPECT_EQ(together.list->GetFocusedRow(), oneByOne.list->GetFocusedRow());
        // Skipped in the "everything" case, where no row is left to Shift+click.
        if (together.list->GetItemCount() > 0) {
            // The anchor shows in what a Shift+click on the last row selects.
            for (ListHarness* h : {&together, &oneByOne})
                h->Mouse(QEvent::MouseButtonPress,
                         h->list->GetIconRect(h->list->GetItemCount() - 1).center(), Qt::LeftButton,
                         Qt::ShiftModifier);
            EXPECT_EQ(together.list->GetSelectedRows(), oneByOne.list->GetSelectedRows());
        }
    }
}

// Each style draws the title in link blue where the layout puts it, and the thumbnail
// inside its frame.
TEST(ListDrawing, TitlesAndThumbnailsInEachStyle) {
    // {1, 1} is details with thumbnails, {1, 0} plain details, {0, 0} the thumbnail style; the
    // trace shows 11, 10 or 0.
    const struct { int style, detailAndThumbnail; } styles[] = {{1, 1}, {1, 0}, {0, 0}};
    for (const auto& s : styles) {
        SCOPED_TRACE(s.style * 10 + s.detailAndThumbnail);
        ListHarness h;
        h.Fill(SampleVideos());
        LoadTwoTone(h.list->GetItemData(0)->thumbnail);
        h.list->SetStyle(s.style, s.detailAndThumbnail);
        const QImage img = h.Grab();

        QRect title;  // where row 0's title goes
        QRect frame;  // where row 0's thumbnail goes
        if (s.style == 1) {
            title = h.list->GetCellRect(0, 1);
            const QRect c0 = h.list->GetCellRect(0, 0);
            // Row 0's thumbnail is expected 10 pixels inside cell 0 on every side.
            frame = c0.adjusted(10, 10, -10, -10);
            // The description goes below the columns.
            EXPECT_GT(CountInk(img, h.list->GetCellRect(0, 6)), 20);
            EXPECT_EQ(h.list->GetCellRect(0, 6).top(), title.bottom() + 1);
        } else {
            const QRect icon = h.list->GetIconRect(0);
            const QRect label = h.list->GetLabelRect(0);
            // In the thumbnail style the title is looked for in the upper half of the label,
            // across the icon's width.
            title = QRect(icon.x(), label.y(), icon.width(), label.height() / 2);
            // The frame is inset 10 on the left and right, 14 at the top and 8 at the bottom of
            // the icon rectangle.
            frame = list::FromEdges(icon.x() + 10, icon.y() + 14, RightEdge(icon) - 10,
                                    BottomEdge(icon) - 8);
            EXPECT_TRUE(h.list->GetCellRect(0, 1).isNull());  // no cells but the icon
        }
        // Tolerance 60 lets anti-aliased blue text count; more than three such pixels is enough.
        EXPECT_GT(CountNear(img, title, 0x0000FF, 60), 3) << "link-blue title";
        // The non-link column 2 is drawn in the text colour, not blue.
        if (s.style == 1) {
            EXPECT_EQ(CountNear(img, h.list->GetCellRect(0, 2), 0x0000FF, 60), 0);
        }

        if (s.style == 1 && s.detailAndThumbnail == 0) {
            // (Row 0's red badge sits in that corner, so only the blue half is looked for.)
            EXPECT_EQ(CountNear(img, frame, kTop), 0) << "no thumbnails in plain details";
        } else {
            // The 240 x 180 bitmap is squeezed into the whole frame: blue above, red below.
            EXPECT_TRUE(Near(img.pixel(frame.x() + 2, frame.y() + 2), kTop));
            // Points 2 pixels inside the top-left and bottom-right corners must show the two
            // halves, which holds only if the bitmap fills the frame.
            EXPECT_TRUE(Near(img.pixel(frame.right() - 2, frame.bottom() - 2), kBottom));
            // Three pixels above the frame must not be blue, so the image does not spill out of
            // it.
            EXPECT_FALSE(Near(img.pixel(frame.x() + 2, frame.y() - 3), kTop));
        }
        // Row 2 has no thumbnail: nothing blue or red in its frame.
        const QRect other = s.style == 1 ? h.list->GetCellRect(2, 0).adjusted(10, 10, -10, -10)
                                         : h.list->GetIconRect(2).adjusted(10, 14, -10, -8);
        // Row 2 uses the same insets as row 0 for its style.
        EXPECT_EQ(CountNear(img, other, kTop) + CountNear(img, other, kBottom), 0);
    }
}

TEST(ListDrawing, ThumbnailFrameInTheThumbnailStyle) {
    ListHarness h;
    h.Fill(SampleVideos());
    h.list->SetStyle(0, 0);
    // The thumbnail style's width is 120, which the icon rectangle below must equal.
    ASSERT_EQ(h.list->GetThumbnailWidth(), 120);
    const QRect icon = h.list->GetIconRect(1);
    EXPECT_EQ(icon.width(), 120);  // W + S, right edge moved left by S
    h.list->SetThumbnailShadow(true);
    QImage img = h.Grab();
    // Same frame insets as in the drawing test: 10, 14, 10 and 8 pixels.
    const QRect f =
        list::FromEdges(icon.x() + 10, icon.y() + 14, RightEdge(icon) - 10, BottomEdge(icon) - 8);
    // Inner border and shadow of an empty frame.
    EXPECT_FALSE(Near(img.pixel(f.x(), f.center().y()), 0xFFFFFF, 10));
    // The left and right edges of the frame and the line just below it must not be white while the
    // inner border and shadow are on.
    EXPECT_FALSE(Near(img.pixel(RightEdge(f), f.center().y()), 0xFFFFFF, 10));
    EXPECT_FALSE(Near(img.pixel(f.center().x(), BottomEdge(f) + 1), 0xFFFFFF, 10));
    h.list->SetThumbnailShadow(false);
    h.list->SetThumbnailInnerBorder(false);
    img = h.Grab();
    // With both turned off the two side edges are white again; the line below the frame is not
    // checked a second time.
    EXPECT_TRUE(Near(img.pixel(f.x(), f.center().y()), 0xFFFFFF, 10));
    EXPECT_TRUE(Near(img.pixel(RightEdge(f), f.center().y()), 0xFFFFFF, 10));
}

TEST(ListDrawing, RatingBadgesOneToFive) {
    // Zero and negative ratings show no badge; 4.6 and 17 share the top colour, so ratings beyond
    // the highest band do not add a new one.
    const struct {
        double rating;
        std::uint32_t colour;  // 0: no badge
    } cases[] = {
        {0, 0},        {-2, 0},       {0.5, 0x285ADC}, {2, 0x28A03C},
        {3, 0xF0D228}, {4, 0xF58C1E}, {4.6, 0xD72828}, {17, 0xD72828},
    };
    ListHarness h;
    h.list->SetStyle(1, 0);
    for (const auto& c : cases) {
        // Rows are appended, so row k carries cases[k].
        const int row = h.list->InsertRow(h.list->GetItemCount());
        h.list->SetRating(row, c.rating);
    }
    const QImage img = h.Grab();
    for (int row = 0; row < h.list->GetItemCount(); ++row) {
        const QRect r = h.list->GetCellRect(row, 0);
        // The badge is looked for in a 16 x 16 box 17 pixels from the cell's right edge and 2
        // below its top; for no badge the box is shrunk by 2 pixels at the right and bottom before
        // counting ink.
        const QRect badge(RightEdge(r) - 17, r.y() + 2, 16, 16);
        SCOPED_TRACE(cases[row].rating);
        if (cases[row].colour == 0) {
            EXPECT_EQ(CountInk(img, badge.adjusted(0, 0, -2, -2)), 0);
        } else {
            EXPECT_GT(CountNear(img, badge, cases[row].colour, 30), 40);
        }
    }
}

TEST(ListLinks, HitAreasAndHandCursor) {
    ListHarness h;
    h.list->SetStyle(1, 0);
    h.Fill(SampleVideos());
    const QRect cell0 = h.list->GetCellRect(0, 1);
    const std::vector<QRect> areas0 = h.list->GetHyperlinkAreas(0);
    ASSERT_EQ(areas0.size(), 1u);
    // A short title: as wide as its text, one line.
    EXPECT_EQ(areas0[0].topLeft(), cell0.topLeft());
    EXPECT_LT(areas0[0].width(), cell0.width());
    EXPECT_EQ(areas0[0].height(), h.list->GetItemData(0)->hyperlinkHeights[0]);
    // A long title: the cell's width, several lines.
    const std::vector<QRect> areas1 = h.list->GetHyperlinkAreas(1);
    const PLItemData* d1 = h.list->GetItemData(1);
    ASSERT_GT(d1->hyperlinkWidths[0], 340);
    EXPECT_EQ(areas1[0].width(), 340);
    // The height is whole lines: a text 700 pixels wide gives 700 / 340 = 2 in integer division,
    // plus one, so three lines.
    EXPECT_EQ(areas1[0].height(), (d1->hyperlinkWidths[0] / 340 + 1) * d1->hyperlinkHeights[0]);

    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } moves[] = {
        {areas0[0].center(), Qt::PointingHandCursor},
        {QPoint(areas0[0].right() + 3, areas0[0].center().y()), Qt::ArrowCursor},
        {h.list->GetCellRect(0, 2).center(), Qt::ArrowCursor},
        {areas1[0].topLeft() + QPoint(2, 2), Qt::PointingHandCursor},
        {QPoint(5, h.list->viewport()->height() - 5), Qt::ArrowCursor},  // below the rows
    };
    // Each move is checked on its own: inside either link area gives the hand, 3 pixels past the
    // short link, another column or the empty space below the rows give the arrow.
    for (const auto& m : moves) {
        h.Mouse(QEvent::MouseMove, m.at);
        EXPECT_EQ(h.Cursor(), m.shape) << m.at.x() << "," << m.at.y();
    }
    // Thumbnail style: no link areas at all.
    h.list->SetStyle(0, 0);
    // The thumbnail style reports no link areas, so the label gives no hand cursor.
    EXPECT_TRUE(h.list->GetHyperlinkAreas(0).empty());
    h.Mouse(QEvent::MouseMove, h.list->GetLabelRect(0).center());
    EXPECT_EQ(h.Cursor(), Qt::ArrowCursor);
}

TEST(ListLinks, ClickOpensTheAddressAndKeepsTheSelection) {
    ListHarness h;
    h.list->SetStyle(1, 0);
    h.Fill(SampleVideos());
    std::vector<std::u16string> opened;
    // The opener records each address and reports success.
    h.list->SetUrlOpener([&](const std::u16string& a) {
        opened.push_back(a);
        return true;
    });
    const QPoint link0 = h.list->GetHyperlinkAreas(0)[0].center();
    const QPoint link1 = h.list->GetHyperlinkAreas(1)[0].topLeft() + QPoint(2, 2);
    h.Mouse(QEvent::MouseButtonPress, link0);
    h.Mouse(QEvent::MouseButtonPress, link1);  // no address: the title is the address
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], u"http://127.0.0.1/watch/1");
    EXPECT_EQ(opened[1], SampleVideos()[1].title);
    // Clicks on links open addresses without selecting any row.
    EXPECT_TRUE(h.list->GetSelectedRows().empty());

    // Off the link: the row is selected, nothing opens.
    h.Mouse(QEvent::MouseButtonPress, h.list->GetCellRect(0, 3).center());
    EXPECT_EQ(h.list->GetSelectedRows(), std::vector<int>{0});
    h.Mouse(QEvent::MouseButtonPress, h.list->GetCellRect(2, 3).center(), Qt::LeftButton,
            Qt::ControlModifier);
    // A Ctrl+click off a link adds row 2 to the selection; neither click opens anything.
    EXPECT_EQ(h.list->GetSelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(opened.size(), 2u);
    // Thumbnail style: a click on the title selects.
    h.list->SetStyle(0, 0);
    // In the thumbnail style the same kind of click on a title selects its row alone and opens
    // nothing.
    h.Mouse(QEvent::MouseButtonPress, h.list->GetLabelRect(1).topLeft() + QPoint(4, 4));
    EXPECT_EQ(h.list->GetSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(opened.size(), 2u);
}

TEST(ListKeys, DeleteSendsTheCommandSpaceAndDigitsAreSwallowed) {
    ListHarness h;
    h.Fill(SampleVideos());
    int keys = 0;
    QObject::connect(h.list, &CPLListCtrl::keyDown, [&keys] { ++keys; });
    h.list->SetSelected(0, true);
    // A plain click off the link leaves row 0 as the only selected row before the keys are sent.
    h.Mouse(QEvent::MouseButtonPress, h.list->GetCellRect(0, 3).center());

    h.Key(Qt::Key_Delete);
    // Delete reaches the parent as one command, with this value.
    EXPECT_EQ(h.parent->commands, std::vector<WPARAM>{32802});
    const int swallowed[] = {Qt::Key_Space, Qt::Key_0, Qt::Key_1, Qt::Key_3, Qt::Key_5};
    for (int key : swallowed)
        h.Key(key);
    // None of the swallowed keys emits keyDown or changes the selection.
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(h.list->GetSelectedRows(), std::vector<int>{0});

    h.Key(Qt::Key_6);
    h.Key(Qt::Key_Down);
    // Key 6 and Down both emit keyDown; Down moves the selection from row 0 to row 1.
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(h.list->GetSelectedRows(), std::vector<int>{1});
    h.Key(Qt::Key_End, Qt::ShiftModifier);
    // Shift+End extends from row 1 to the last row; none of the later keys sent another command.
    EXPECT_EQ(h.list->GetSelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(h.parent->commands.size(), 1u);
}

TEST(ListEmpty, MarkupTextWithWorkingLinks) {
    ListHarness h;
    h.list->SetMarkupText(
        QStringLiteral("<div style='font-size:14px'><p>Choose a listing on the left.</p>"
                       "<p><a href='help:listings'>How listings work</a></p></div>"));
    std::vector<QString> clicks;
    QObject::connect(h.list, &CPLListCtrl::markupLinkClicked,
                     [&clicks](const QString& href) { clicks.push_back(href); });
    const QImage img = h.Grab();
    // Ink in the top-left 400 x 60 pixels shows the markup was drawn.
    EXPECT_GT(CountInk(img, QRect(0, 0, 400, 60)), 50);

    // Find the link by scanning the text area.
    QPoint link(-1, -1);
    // Scans every second pixel of a 400 x 120 area and stops at the first point MarkupLinkAt maps
    // to the link.
    for (int y = 0; y < 120 && link.x() < 0; y += 2) {
        for (int x = 0; x < 400 && link.x() < 0; x += 2) {
            if (h.list->MarkupLinkAt(QPoint(x, y)) == u"help:listings")
                link = QPoint(x, y);
        }
    }
    ASSERT_GE(link.x(), 0);
    h.Mouse(QEvent::MouseMove, link);
    EXPECT_EQ(h.Cursor(), Qt::PointingHandCursor);
    h.Mouse(QEvent::MouseMove, QPoint(600, 400));
    EXPECT_EQ(h.Cursor(), Qt::ArrowCursor);
    h.Mouse(QEvent::MouseButtonPress, link);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], u"help:listings");

    // With rows the markup sees nothing.
    h.list->InsertRow(0);
    // Once a row exists, the markup neither reports the link nor takes the click.
    EXPECT_TRUE(h.list->MarkupLinkAt(link).isEmpty());
    h.Mouse(QEvent::MouseButtonPress, link);
    EXPECT_EQ(clicks.size(), 1u);
    // Cleared again: back to the text.
    h.list->DeleteAllItems();
    h.Mouse(QEvent::MouseButtonPress, link);
    // After DeleteAllItems the same point opens the link again, making the second click.
    EXPECT_EQ(clicks.size(), 2u);
}

TEST(ListStyle, SwitchingStylesAndSizes) {
    ListHarness h;
    h.list->SetStyle(0, 0);  // empty list
    h.list->SetStyle(1, 1);
    // Details with thumbnails starts with column 0 at 120 and rows 90 high; SetThumbnailSize moves
    // both to the new size and returns 1.
    EXPECT_EQ(h.list->GetColumnWidth(0), 120);
    EXPECT_EQ(h.list->RowHeight(), 90);
    EXPECT_EQ(h.list->SetThumbnailSize(200, 150), 1);
    EXPECT_EQ(h.list->GetColumnWidth(0), 200);
    EXPECT_EQ(h.list->RowHeight(), 150);
    EXPECT_TRUE(h.list->GetHeaderCtrl()->IsColumnFrozen(0));
    h.list->SetStyle(1, 0);
    // Plain details shrinks column 0 to 32 and rows below 90; a 0-wide size is refused with 0.
    EXPECT_EQ(h.list->GetColumnWidth(0), 32);
    EXPECT_LT(h.list->RowHeight(), 90);
    EXPECT_EQ(h.list->SetThumbnailSize(0, 10), 0);

    // Scrolled far down, a style change keeps the top row in view.
    for (int i = 0; i < 60; ++i)
        h.list->InsertRow(i);
    h.list->SetStyle(1, 1);
    h.list->EnsureVisible(40);
    const int top = h.list->GetTopIndex();
    ASSERT_GT(top, 20);
    h.list->SetStyle(1, 0);
    // After the style change the old top row must still be on the page: the new top is not below
    // it and the page reaches it.
    EXPECT_LE(h.list->GetTopIndex(), top);
    EXPECT_GE(h.list->GetTopIndex() + h.list->GetCountPerPage(), top);
}

TEST(ListHeader, TwoRowsWithTheExtraCaption) {
    ListHarness h;
    CPLHeaderCtrl* header = h.list->GetHeaderCtrl();
    // The header is two rows high and has six items, plus an extra caption at index n.
    EXPECT_EQ(header->height(), 2 * header->RowHeight());
    const int n = header->GetItemCount();
    ASSERT_EQ(n, 6);
    const QRect extra = header->GetItemRect(n);
    // The extra caption spans from column 1's left edge to the last column's right edge.
    EXPECT_EQ(extra.left(), header->GetItemRect(1).left());
    EXPECT_EQ(extra.right(), header->GetItemRect(n - 1).right());
    EXPECT_EQ(header->GetItemRect(0).height(), header->height());
    // Column 0 takes the full height; the others take what is left after height / 2, so a height
    // of 41 gives 21.
    EXPECT_EQ(header->GetItemRect(2).height(), header->height() - header->height() / 2);
    // Indexes past the extra caption give a null rectangle.
    EXPECT_TRUE(header->GetItemRect(n + 1).isNull());
    // The rows mirror it: texts in the upper strip, the extra text below.
    EXPECT_EQ(h.list->GetCellRect(0, 6).isNull(), true);  // no rows yet
    h.Fill(SampleVideos());
    // Row cells mirror the header: column texts in a strip half the header's height, the extra
    // text aligned with column 1.
    EXPECT_EQ(h.list->GetCellRect(0, 2).height(), header->height() / 2);
    EXPECT_EQ(h.list->GetCellRect(0, 6).left(), h.list->GetCellRect(0, 1).left());
    header->SetFontBold(true);
    EXPECT_TRUE(header->GetFont().bold());
}

TEST(ListSettings, NineValuesRoundTripPerSection) {
    TempDir dir;
    const auto file = dir / "Vidlark.ini";
    // The thumbnail style leaves detail-and-thumbnail as it was.
    const PLListSettings changed{0, 200, 150, 20, 1, 0, 0, 0, 1};
    {
        Settings settings(file);
        // Fresh sections read the defaults.
        for (const char16_t* section : {u"Videos", u"Meta Search"}) {
            ListHarness h(section, &settings);
            EXPECT_EQ(h.list->DisplaySettings(), PLListSettings{});
        }
        ListHarness videos(u"Videos", &settings);
        videos.list->SetStyle(0, 0);
        videos.list->SetThumbnailSize(200, 150);
        videos.list->SetGrid(false);
        videos.list->SetThumbnailShadow(true);
        videos.list->SetThumbnailInnerBorder(false);
        videos.list->SetThumbnailOuterBorder(false);
        videos.list->SetThumbnailSpacing(20);
        // The nine values reflect every setter call above.
        EXPECT_EQ(videos.list->DisplaySettings(), changed);
        ListHarness favorites(u"My Favorites", &settings);
        // Changing the size alone still writes this section.
        favorites.list->SetThumbnailSize(61, 45);
    }  // the lists write their settings when they go
    Settings reread(file);
    const struct {
        const char16_t* section;
        PLListSettings expected;
    } cases[] = {
        {u"Videos", changed},
        {u"My Favorites", PLListSettings{1, 61, 45, 16, 0, 1, 1, 1, 1}},
        {u"Meta Search", PLListSettings{}},
        {u"Downloaded Videos", PLListSettings{}},
    };
    for (const auto& c : cases) {
        // Each section reads back its own values; sections left untouched stay at defaults.
        ListHarness h(c.section, &reread);
        EXPECT_EQ(h.list->DisplaySettings(), c.expected)
            << std::string(c.section, c.section + std::char_traits<char16_t>::length(c.section));
        EXPECT_EQ(h.list->GetStyle(), c.expected.style);
    }
    // The fallbacks are chosen to differ from the expected values, so these pass only if the keys
    // were really written.
    EXPECT_EQ(reread.GetInt(u"Videos", u"Thumbnail Outer Border", 1), 0);
    EXPECT_EQ(reread.GetInt(u"Videos", u"Draw List Grid", 1), 0);
    EXPECT_EQ(reread.GetInt(u"Videos", u"Thumbnail Spacing", 0), 20);
}

TEST(ListSettings, ColumnWidthsUnderTheViewsName) {
    TempDir dir;
    Settings settings(dir / "Vidlark.ini");
    {
        ListHarness h(u"Videos", &settings);
        h.list->SetStyle(1, 0);
        // The second argument is used as the width list when nothing is saved yet, giving column 1
        // its 340.
        h.list->RestoreColumnWidths(u"InfoColWidth", u"32,340,60,120,95,95,");
        EXPECT_EQ(h.list->GetColumnWidth(1), 340);
        h.list->SetColumnWidth(2, 77);
    }
    // The widths are saved under the "Settings" section with the key name given, in the same comma
    // list form with a trailing comma.
    EXPECT_EQ(settings.GetString(u"Settings", u"InfoColWidth", u""), u"32,340,77,120,95,95,");
    ListHarness again(u"Videos", &settings);
    again.list->RestoreColumnWidths(u"InfoColWidth", u"32,340,60,120,95,95,");
    // The saved 77 wins over the 60 in the passed default list.
    EXPECT_EQ(again.list->GetColumnWidth(2), 77);
}

TEST(ListHeader, DraggingResizesAllButTheFrozenColumn) {
    ListHarness h;
    h.list->SetStyle(1, 0);
    CPLHeaderCtrl* header = h.list->GetHeaderCtrl();
    const auto drag = [&](int fromX, int toX) {
        // A quarter of the header's height lies in its upper row.
        const int y = header->height() / 4;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromX, y), QPointF(fromX, y),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, y), QPointF(toX, y), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(toX, y), QPointF(toX, y),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        QApplication::sendEvent(header, &move);
        QApplication::sendEvent(header, &release);
    };
    const int edge0 = header->ColumnLeft(1);
    // Dragging the border between columns 0 and 1 leaves the frozen column 0 at 32.
    drag(edge0, edge0 + 50);
    EXPECT_EQ(h.list->GetColumnWidth(0), 32);
    const int edge1 = header->ColumnLeft(2);
    drag(edge1, edge1 - 40);
    // Dragging column 1's right border 40 pixels left takes it from 340 to 300.
    EXPECT_EQ(h.list->GetColumnWidth(1), 300);
    // Rows follow the header.
    h.Fill(SampleVideos());
    // Rows filled after the drag use the header's new width and column positions.
    EXPECT_EQ(h.list->GetCellRect(0, 1).width(), 300);
    EXPECT_EQ(h.list->GetCellRect(0, 2).left(), header->ColumnLeft(2));
}

TEST(ListStyle, ThumbnailCellsFollowTheThumbnailSize) {
    ListHarness h;
    h.Fill(SampleVideos());
    h.list->SetStyle(0, 0);
    ASSERT_EQ(h.list->SetThumbnailSize(200, 150), 1);
    const QRect first = h.list->GetIconRect(0);
    const QRect second = h.list->GetIconRect(1);
    EXPECT_EQ(first.width(), 200);
    // A thumbnail cell is the thumbnail width and 22 pixels taller than the thumbnail.
    EXPECT_EQ(first.height(), 150 + 22);
    // The next cell starts after the width plus 16 pixels of spacing.
    EXPECT_EQ(second.left() - first.left(), 200 + 16);  // W + S
    EXPECT_EQ(h.list->HitTest(first.center()), 0);
    // A point 8 pixels right of the first cell falls in that spacing and hits no row.
    EXPECT_EQ(h.list->HitTest(QPoint(first.right() + 8, first.center().y())), -1);  // the gap
    EXPECT_EQ(h.list->HitTest(second.center()), 1);
}
