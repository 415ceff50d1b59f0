// Drawing of CPLListCtrl: thumbnail cells, detail rows with the extra text under the
// columns, and the empty-list text.
#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "browse/list/ListRules.h"
#include "browse/list/PLListCtrl.h"
#include "browse/list/RatingBadges.h"

namespace vidlark {

using list::BottomEdge;
using list::FromEdges;
using list::RightEdge;

namespace {

// The border grey of thumbnail frames and outer cell borders, and the grid colour of a row that is
// selected while the list has focus.
const QColor kActiveBorder(180, 180, 180);
// The grid colour every row starts with; ItemColors keeps it for disabled rows and rows selected
// without focus, and softens it on unselected rows.
const QColor kInactiveBorder(244, 247, 252);
const QColor kDarkShadow(105, 105, 105);
const QColor kButtonShadow(160, 160, 160);
const QColor kInactiveCaption(191, 205, 219);
const QColor kInactiveCaptionText(0, 0, 0);
const QColor kLink(0, 0, 255);
const QColor kLinkSelected(255, 255, 0);
// A skin's dark list: the links in a light blue, the grid a shade off the background.
const QColor kLinkOnDark(140, 180, 255);
// When list::Contrast between the default grid colour and an unselected row's background exceeds
// this, the grid is replaced by a blend of that background and its text colour.
constexpr double kQuietGrid = 1.6;  // the grid's furthest contrast to its row

// Linear mix per channel: share 0 gives `a`, 1 gives `b`; alpha is not carried over. For example,
// a white background and black text at 0.25 give 0.75 on each channel, a light grey.
QColor Blend(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// Badges are drawn this many pixels left of the cell's right edge, in both the thumbnail and the
// detail styles.
constexpr int kBadgeInset = 17;

}  // namespace

// The cases are tried in order, so a disabled list uses window text on button colour even for
// selected rows. A row selected while the list has no focus gets the fixed grey-blue with black
// text whatever the palette is.
CPLListCtrl::Colors CPLListCtrl::ItemColors(int row) const {
    const QPalette& pal = palette();
    Colors c;
    c.grid = kInactiveBorder;
    if (!isEnabled()) {
        c.text = pal.color(QPalette::Active, QPalette::WindowText);
        c.back = pal.color(QPalette::Active, QPalette::Button);
    } else if (IsSelected(row) && hasFocus()) {
        c.text = pal.color(QPalette::Active, QPalette::HighlightedText);
        c.back = pal.color(QPalette::Active, QPalette::Highlight);
        c.grid = kActiveBorder;
    } else if (IsSelected(row)) {
        c.text = kInactiveCaptionText;
        c.back = kInactiveCaption;
    } else {
        c.text = pal.color(QPalette::Active, QPalette::Text);
        c.back = pal.color(QPalette::Active, QPalette::Base);
        if (list::Contrast(c.grid, c.back) > kQuietGrid)
            c.grid = Blend(c.back, c.text, 0.25);
    }
    return c;
}

// With no rows the base fill is skipped, because PaintEmpty paints the whole viewport itself.
// Style 1 means details; any other style value is drawn as thumbnails.
void CPLListCtrl::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect clip = e->rect();
    if (!hasRows_) {
        PaintEmpty(p);
        return;
    }
    p.fillRect(clip, palette().color(QPalette::Base));
    if (settings_.style == 1)
        PaintDetails(p, clip);
    else
        PaintThumbnails(p, clip);
}

// The whole viewport is redrawn whatever the clip is. The text width is set again on every paint
// so that the wrapping follows the current viewport width.
void CPLListCtrl::PaintEmpty(QPainter& p) {
    // Through a buffer, so the text does not flicker while it is laid out again.
    QPixmap buffer(viewport()->size());
    buffer.fill(palette().color(QPalette::Active, QPalette::Base));
    if (markup_) {
        QPainter bp(&buffer);
        markup_->setTextWidth(viewport()->width());
        markup_->drawContents(&bp, QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
    }
    p.drawPixmap(0, 0, buffer);
}

// Rows are found from the clip's top and bottom plus the scroll offset, divided by the row height;
// max(1) avoids a division by zero. Example: height 20, offset 100, clip 0..199 gives rows 5..14.
// Their stored thumbnails are loaded first so they are decoded before they are drawn.
void CPLListCtrl::PaintDetails(QPainter& p, const QRect& clip) {
    const int h = std::max(1, RowHeight());
    const int v = verticalScrollBar()->value();
    const int first = std::max(0, (clip.top() + v) / h);
    const int last = std::min(GetItemCount() - 1, (clip.bottom() + v) / h);
    LoadStoredThumbnails(first, last);
    for (int row = first; row <= last; ++row)
        DrawDetailCells(p, row);
}

void CPLListCtrl::PaintThumbnails(QPainter& p, const QRect& clip) {
    const int perRow = ThumbColumns();
    const int pitch = std::max(1, ThumbPitchY());
    const int v = verticalScrollBar()->value();
    const int firstLine = std::max(0, (clip.top() + v) / pitch);
    const int lastLine = (clip.bottom() + v) / pitch;
    LoadStoredThumbnails(firstLine * perRow, (lastLine + 1) * perRow - 1);
    for (int line = firstLine; line <= lastLine; ++line) {
        for (int col = 0; col < perRow; ++col) {
            const int row = line * perRow + col;
            if (row >= GetItemCount())
                return;
            DrawThumbnailCell(p, row);
        }
    }
}

// The inner border is drawn one pixel inside the right and bottom edges. The shadow is two lines
// along the bottom and right, dark on the edge and a lighter one a pixel further out. The bitmap,
// when there is one, is drawn after the lines.
void CPLListCtrl::DrawFrame(QPainter& p, const QRect& f, const ThumbImage* thumb, bool inner,
                            bool shadow) const {
    const int left = f.x();
    const int top = f.y();
    const int right = RightEdge(f);
    const int bottom = BottomEdge(f);
    if (inner) {
        p.setPen(QPen(kActiveBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(FromEdges(left, top, right - 1, bottom - 1));
    }
    if (shadow) {
        p.setPen(QPen(kDarkShadow, 1));
        p.drawLine(left, bottom, right, bottom);
        p.drawLine(right, top, right, bottom);
        p.setPen(QPen(kButtonShadow, 1));
        p.drawLine(left + 1, bottom + 1, right + 1, bottom + 1);
        p.drawLine(right + 1, top + 1, right + 1, bottom + 1);
    }
    if (thumb && thumb->Bitmap())
        thumb->Draw(&p, left, top, right, bottom);
}

// Nothing is drawn without item data, or for a rating outside '1'..'5', since RatingBadge then
// returns a null pixmap.
void CPLListCtrl::DrawBadge(QPainter& p, const PLItemData* data, int x, int y) const {
    if (!data)
        return;
    const QPixmap& badge = list::RatingBadge(data->rating);
    if (!badge.isNull())
        p.drawPixmap(x, y, badge);
}

// With the outer border on, the icon area is a rounded rectangle filled with the row colour.
// Without it, the area is filled only when the row colour equals the palette highlight. The
// thumbnail frame sits 10 pixels in from the sides, 14 from the top and 8 from the bottom.
void CPLListCtrl::DrawThumbnailCell(QPainter& p, int row) {
    const Colors c = ItemColors(row);
    const PLItemData* data = GetItemData(row);
    const QRect icon = GetIconRect(row);
    const QRect label = GetLabelRect(row);
    if (settings_.outerBorder) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kActiveBorder, 1));
        p.setBrush(c.back);
        p.drawRoundedRect(FromEdges(icon.x(), icon.y(), RightEdge(icon) - 1, BottomEdge(icon) - 1),
                          3, 3);
    } else if (c.back == palette().color(QPalette::Active, QPalette::Highlight)) {
        p.fillRect(icon, c.back);
    }
    const QRect frame =
        FromEdges(icon.x() + 10, icon.y() + 14, RightEdge(icon) - 10, BottomEdge(icon) - 8);
    DrawFrame(p, frame, data ? &data->thumbnail : nullptr, settings_.innerBorder != 0,
              settings_.shadow != 0);
    DrawBadge(p, data, RightEdge(icon) - kBadgeInset, icon.y() + 2);
    // Only the upper half of the label rectangle is filled and holds column 1's text, on a single
    // line.
    const int half = label.height() / 2;
    p.fillRect(FromEdges(icon.x(), label.y(), RightEdge(icon), BottomEdge(label) - half), c.back);
    DrawCellText(p, row, 1, c.text, c.back,
                 FromEdges(icon.x() + 2, label.y() + 2, RightEdge(icon), BottomEdge(label) - half),
                 false);
}

// Column 0 holds the thumbnail (when detailAndThumbnail is set) and the badge; the other columns
// hold text. The cell rectangles come from list::CellRect with half the header height.
void CPLListCtrl::DrawDetailCells(QPainter& p, int row) {
    const Colors c = ItemColors(row);
    const PLItemData* data = GetItemData(row);
    const std::vector<QRect> bounds = SubItemBounds(row);
    const int n = static_cast<int>(bounds.size());
    const int hh = header_->height() / 2;
    const bool grid = settings_.grid != 0;
    for (int col = 0; col < n; ++col) {
        const QRect r = list::CellRect(bounds, col, hh);
        if (col == 0) {
            p.fillRect(r, c.back);
            if (settings_.detailAndThumbnail) {
                const QRect f = r.adjusted(10, 10, -10, -10);
                DrawFrame(p, f, data ? &data->thumbnail : nullptr, settings_.innerBorder != 0,
                          settings_.shadow != 0);
            }
            DrawBadge(p, data, RightEdge(r) - kBadgeInset, r.y() + 2);
        } else {
            DrawCellText(p, row, col, c.text, c.back, r, false);
        }
        if (grid) {
            p.setPen(QPen(c.grid, 1));
            p.drawLine(RightEdge(r) - 2, r.y(), RightEdge(r) - 2, BottomEdge(r) - 1);
            if (col == 0)
                p.drawLine(r.x() - 1, BottomEdge(r) - 2, RightEdge(r) - 3, BottomEdge(r) - 2);
        }
        // Right after column 1, the extra text is drawn, word-wrapped, in the cell with index n,
        // one past the last column, and framed by its own grid lines.
        if (col == 1) {
            const QRect e = list::CellRect(bounds, n, hh);
            DrawCellText(p, row, n, c.text, c.back, e, true);
            if (grid) {
                p.setPen(QPen(c.grid, 1));
                p.drawLine(e.x() - 1, e.y(), RightEdge(e) - 3, e.y());
                p.drawLine(e.x() - 1, BottomEdge(e) - 2, RightEdge(e) - 3, BottomEdge(e) - 2);
                p.drawLine(RightEdge(e) - 2, e.y(), RightEdge(e) - 2, BottomEdge(e) - 1);
            }
        }
    }
}

// A column equal to the column count selects the item's extraText. A column past the row's texts
// draws as empty.
void CPLListCtrl::DrawCellText(QPainter& p, int row, int column, QColor text, const QColor& back,
                               const QRect& rect, bool wrap) const {
    if (rect.isEmpty())
        return;
    const Row& r = rows_[row];
    const int n = GetColumnCount();
    QString value;
    if (column == n) {
        if (r.data)
            value = QString::fromUtf16(r.data->extraText.data(),
                                       static_cast<qsizetype>(r.data->extraText.size()));
    } else if (column < static_cast<int>(r.texts.size())) {
        value = r.texts[column];
    }
    // In a hyperlink column the link colour replaces the row text. Unselected rows use blue, or
    // light blue when blue lacks readable contrast. Selected rows without focus use black.
    // Selected rows with focus use yellow, or the highlighted-text colour when yellow would not be
    // readable.
    if (r.data) {
        for (int k = 0; k < r.data->hyperlinkCount; ++k) {
            if (r.data->hyperlinkColumns[k] != column)
                continue;
            if (!r.selected)
                text = list::Contrast(kLink, back) >= list::kReadableContrast ? kLink : kLinkOnDark;
            else if (!hasFocus())
                text = kInactiveCaptionText;  // as the rest of the row on the grey-blue
            else if (list::Contrast(kLinkSelected, back) >= list::kReadableContrast)
                text = kLinkSelected;
            else  // a skin's light selection: the yellow would vanish on it
                text = palette().color(QPalette::Active, QPalette::HighlightedText);
        }
    }
    // The background is filled before the empty check, so an empty cell still covers what was
    // drawn there before.
    p.fillRect(rect, back);
    if (value.isEmpty())
        return;
    // Only real columns take the header's alignment; the extra text is always left-aligned.
    // Vertical flags are dropped and the text always sits at the top.
    Qt::Alignment align = column < n ? header_->ItemAlignment(column) : Qt::AlignLeft;
    align &= Qt::AlignHorizontal_Mask;
    p.setFont(listFont_);
    p.setPen(text);
    // The clip is saved and restored, so text cannot spill into the next cell and later drawing is
    // not clipped.
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    if (wrap) {
        p.drawText(rect, static_cast<int>(align | Qt::AlignTop | Qt::TextWordWrap), value);
    } else {
        // Single-line text is cut with an ellipsis at the right so that it fits the cell width.
        const QString shown =
            QFontMetrics(listFont_).elidedText(value, Qt::ElideRight, rect.width());
        p.drawText(rect, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine), shown);
    }
    p.restore();
}

}  // namespace vidlark
