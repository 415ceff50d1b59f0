/*
 * Draws and drives the list's header widget. It keeps the column items and lays them out in two
 * rows through TwoRowHeaderRects. It paints the captions, with a sort triangle where one is set,
 * and turns mouse input into column resizing or item clicks. Column positions shift by the scroll
 * offset. The press, move and release handlers share the drag and press state, so a press on a
 * divider resizes a column and a press elsewhere can become a click.
 */
#include "browse/list/PLHeaderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "browse/list/ListRules.h"

namespace vidlark {

namespace {
// A press within this many pixels of an unfrozen column's right edge starts a resize.
constexpr int kDividerGrip = 4;
// Dragging never makes a column narrower than this.
constexpr int kMinDragWidth = 8;
}  // namespace

CPLHeaderCtrl::CPLHeaderCtrl(QWidget* parent) : QWidget(parent) {
    // Mouse moves arrive even with no button held, so the cursor can change over dividers.
    setMouseTracking(true);
    // paintEvent fills the whole widget itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It paints with these roles, so that a style sheet's background and colour for it reach both.
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
}

void CPLHeaderCtrl::InsertItem(int index, const QString& caption, int width, Qt::Alignment align) {
    // An index past either end inserts at that end; a negative width is stored as 0.
    index = std::clamp(index, 0, GetItemCount());
    items_.insert(items_.begin() + index, Item{caption, std::max(0, width), align});
    // The size hint depends on the total width.
    updateGeometry();
    update();
}

void CPLHeaderCtrl::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    items_.erase(items_.begin() + index);
    update();
}

QString CPLHeaderCtrl::ItemCaption(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index].caption : QString();
}

Qt::Alignment CPLHeaderCtrl::ItemAlignment(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index].align : Qt::AlignLeft;
}

int CPLHeaderCtrl::ItemWidth(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index].width : 0;
}

void CPLHeaderCtrl::SetItemWidth(int index, int width) {
    if (index < 0 || index >= GetItemCount())
        return;
    items_[index].width = std::max(0, width);
    update();
    // Sent on every call, drags included, with the clamped width.
    emit itemResized(index, items_[index].width);
}

void CPLHeaderCtrl::FreezeColumn(int index, bool frozen) {
    if (index >= 0 && index < GetItemCount())
        items_[index].frozen = frozen;
}

bool CPLHeaderCtrl::IsColumnFrozen(int index) const {
    return index >= 0 && index < GetItemCount() && items_[index].frozen;
}

void CPLHeaderCtrl::SetExtraCaption(const QString& caption) {
    extra_ = caption;
    updateGeometry();
    update();
}

int CPLHeaderCtrl::ColumnLeft(int index) const {
    // Starts at minus the scroll offset; an index at or past the count gives the last column's
    // right edge.
    int x = -offset_;
    for (int i = 0; i < index && i < GetItemCount(); ++i)
        x += items_[i].width;
    return x;
}

int CPLHeaderCtrl::TotalWidth() const {
    int w = 0;
    for (const Item& item : items_)
        w += item.width;
    return w;
}

QRect CPLHeaderCtrl::PlainRect(int index) const {
    return QRect(ColumnLeft(index), 0, items_[index].width, height());
}

QRect CPLHeaderCtrl::GetItemRect(int index) const {
    const int n = GetItemCount();
    // Builds all plain rectangles and lays them out anew on each call.
    if (index < 0 || index > n)
        return {};
    std::vector<QRect> plain;
    plain.reserve(items_.size());
    for (int i = 0; i < n; ++i)
        plain.push_back(PlainRect(i));
    return list::TwoRowHeaderRects(plain)[index];
}

QFont CPLHeaderCtrl::GetFont() const {
    QFont f = font();
    f.setBold(bold_);
    return f;
}

void CPLHeaderCtrl::SetSortMark(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    update();
}

void CPLHeaderCtrl::SetOffset(int offset) {
    if (offset_ != offset) {
        offset_ = offset;
        update();
    }
}

int CPLHeaderCtrl::RowHeight() const {
    // Six pixels of padding are added to the font height: a 16-pixel font gives a 22-pixel row, or
    // 44 pixels with an extra caption.
    return QFontMetrics(GetFont()).height() + 6;
}

QSize CPLHeaderCtrl::sizeHint() const {
    return QSize(TotalWidth(), RowHeight() * (extra_.isEmpty() ? 1 : 2));
}

void CPLHeaderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.button());
    p.setFont(GetFont());
    const QColor line = pal.color(QPalette::Mid);
    const int n = GetItemCount();
    // i == n paints the extra caption. Empty rectangles are skipped, such as a zero-width column
    // or the extra caption with fewer than two columns.
    for (int i = 0; i <= n; ++i) {
        const QRect r = GetItemRect(i);
        if (r.isEmpty())
            continue;
        p.setPen(line);
        p.drawLine(r.right(), r.top() + 2, r.right(), r.bottom() - 2);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        const QString text = i < n ? items_[i].caption : extra_;
        const Qt::Alignment align = (i < n ? items_[i].align : Qt::AlignLeft) | Qt::AlignVCenter;
        p.setPen(pal.color(QPalette::ButtonText));
        QRect textRect = r.adjusted(6, 0, -6, 0);
        if (i == sortColumn_ && i < n) {
            // Small triangle at the right end, pointing up for ascending.
            const int cx = r.right() - 10;
            const int cy = r.center().y();
            const QPoint up[3] = {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
            const QPoint down[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
            p.setBrush(line);
            p.drawPolygon(sortAscending_ ? up : down, 3);
            // With a sort mark, the caption ends 18 pixels left of the column's right edge.
            textRect.setRight(cx - 8);
        }
        // A caption that is too wide is cut with an ellipsis.
        p.drawText(textRect, static_cast<int>(align),
                   QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

int CPLHeaderCtrl::DividerAt(int x) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        const int right = ColumnLeft(i) + items_[i].width;
        // The first matching column wins: with widths 100 and 50, any x from 96 to 104 picks
        // column 0.
        if (std::abs(x - right) <= kDividerGrip && !items_[i].frozen)
            return i;
    }
    return -1;
}

void CPLHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    dragColumn_ = DividerAt(x);
    // A press on a divider starts a drag and never becomes a click.
    if (dragColumn_ >= 0) {
        dragStartX_ = x;
        dragStartWidth_ = items_[dragColumn_].width;
        return;
    }
    pressColumn_ = ItemAt(event->position().toPoint());
}

int CPLHeaderCtrl::ItemAt(const QPoint& point) const {
    // With an extra caption the lower row under columns 1..n-1 is item n.
    const int n = GetItemCount();
    for (int i = 0; i <= n; ++i) {
        // Without an extra caption, only the full-height plain rectangles count, so item n cannot
        // be hit.
        if ((extra_.isEmpty() ? (i < n ? PlainRect(i) : QRect()) : GetItemRect(i)).contains(point))
            return i;
    }
    return -1;
}

void CPLHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (dragColumn_ >= 0) {
        // The width follows the pointer: started at width 100 with x at 100, moving to x 60 gives
        // 60, and moving to x 0 gives 8.
        SetItemWidth(dragColumn_, std::max(kMinDragWidth, dragStartWidth_ + x - dragStartX_));
        return;
    }
    setCursor(DividerAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CPLHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (dragColumn_ >= 0) {
        dragColumn_ = -1;
        return;
    }
    // A click needs the release to land on the item that was pressed.
    if (pressColumn_ >= 0 && ItemAt(event->position().toPoint()) == pressColumn_)
        emit itemClicked(pressColumn_);
    pressColumn_ = -1;
}

}  // namespace vidlark
