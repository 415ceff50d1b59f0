#pragma once
// The list control's rules that need no window: ratings, hyperlink areas, the two-row
// header, cell geometry and the contrast of its colours. Rectangles are left/top/right/bottom
// like the list's drawing.
#include <QColor>
#include <QRect>
#include <string_view>
#include <vector>

namespace vidlark::list {

// Rating badge for a rating value: '5' above 4.5 ... '1' above 0, else 0 (no badge).
char RatingFromValue(double value);

// The clickable area of a hyperlink text `width` by `height` in a cell: as wide as the
// text (at most the cell) and one line per wrapped line. Empty when the cell has no width.
QRect HyperlinkArea(const QRect& cell, int width, int height);

// Header item rectangles of the two-row layout. `items` are the plain rectangles of
// columns 0..n-1 (each full header height); the result has n + 1 entries, the last one the
// extra caption under columns 1..n-1 (empty with fewer than two columns).
std::vector<QRect> TwoRowHeaderRects(const std::vector<QRect>& items);

// Cell rectangle of a details row: `bounds` are the sub-item bounds of columns 0..n-1 of
// that row, `halfHeader` half the header height. Column n is the extra column. Empty for
// a column outside 0..n.
QRect CellRect(const std::vector<QRect>& bounds, int column, int halfHeader);

// Whether a hyperlink cell's address may go to the desktop's opener: an absolute http or
// https address with a host. Addresses come from site scripts, and the opener would also
// run local files and other schemes.
bool IsWebAddress(std::u16string_view address);

// How far two colours stand apart: the ratio of their relative luminances, 1 to 21.
double Contrast(const QColor& a, const QColor& b);
// From this ratio on a text reads well on its background.
inline constexpr double kReadableContrast = 4.5;

// Inclusive-edge rectangles: QRect's right() is left + width - 1; these take the
// exclusive right/bottom edge the drawing rules use.
inline QRect FromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
inline int RightEdge(const QRect& r) {
    return r.x() + r.width();
}
inline int BottomEdge(const QRect& r) {
    return r.y() + r.height();
}

}  // namespace vidlark::list
