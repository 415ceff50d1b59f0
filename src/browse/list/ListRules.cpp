/*
 * Window-free rules of the list control: rating badges, hyperlink address checks and click areas,
 * the rectangles of the two-row header and of row cells, and colour contrast. No function keeps
 * state, and rectangles are built through FromEdges so that right and bottom stay exclusive edges.
 */
#include "browse/list/ListRules.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace vidlark::list {

bool IsWebAddress(std::u16string_view address) {
    const QUrl url(QString::fromUtf16(address.data(), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    // The scheme is compared lowercased, so an upper-case "HTTPS" passes; an invalid or host-less
    // address fails.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

char RatingFromValue(double value) {
    // The thresholds are exclusive: 4.5 gives '4', and 0.3 gives '1'.
    if (value > 4.5)
        return '5';
    if (value > 3.5)
        return '4';
    if (value > 2.5)
        return '3';
    if (value > 1.5)
        return '2';
    if (value > 0)
        return '1';
    return 0;  // also NaN
}

QRect HyperlinkArea(const QRect& cell, int width, int height) {
    const int cellWidth = cell.width();
    if (cellWidth <= 0 || width < 0 || height < 0)
        return {};
    // Lines come from integer division plus one: text 250 wide in a 100-wide cell gives 3 lines,
    // so the area is 100 wide and 3 line heights tall.
    const int lines = width / cellWidth + 1;
    return FromEdges(cell.x(), cell.y(), cell.x() + std::min(cellWidth, width),
                     cell.y() + lines * height);
}

std::vector<QRect> TwoRowHeaderRects(const std::vector<QRect>& items) {
    std::vector<QRect> out;
    const int n = static_cast<int>(items.size());
    out.reserve(items.size() + 1);
    for (int i = 0; i < n; ++i) {
        const QRect& r = items[i];
        if (i == 0) {
            out.push_back(r);
        } else {
            // Columns 1..n-1 keep only their upper half: top 0 and height 40 give a bottom edge of
            // 20.
            out.push_back(FromEdges(r.x(), r.y(), RightEdge(r), BottomEdge(r) - r.height() / 2));
        }
    }
    if (n >= 2) {
        const QRect& last = items[n - 1];
        // The extra caption starts one pixel below that half (top 21 for height 40) and spans from
        // column 1's left edge to the last column's right edge.
        out.push_back(FromEdges(items[1].x(), last.y() + last.height() / 2 + 1, RightEdge(last),
                                BottomEdge(last)));
    } else {
        out.push_back(QRect());
    }
    return out;
}

QRect CellRect(const std::vector<QRect>& bounds, int column, int halfHeader) {
    const int n = static_cast<int>(bounds.size());
    if (column < 0 || column > n)
        return {};
    if (column == n) {
        if (n < 2)
            return {};
        const QRect& first = bounds[1];
        return FromEdges(first.x(), first.y() + halfHeader, RightEdge(bounds[n - 1]),
                         BottomEdge(first));
    }
    const QRect& r = bounds[column];
    if (column == 0) {
        // Column 0 reaches to column 1's left edge and covers both rows.
        if (n >= 2)
            return FromEdges(r.x(), r.y(), bounds[1].x(), BottomEdge(r));
        return r;
    }
    return FromEdges(r.x(), r.y(), RightEdge(r), r.y() + halfHeader);
}

namespace {
double Luminance(const QColor& c) {
    const auto channel = [](double s) {
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

// The relative luminances, each raised by 0.05, are divided larger by smaller: white on black
// gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace vidlark::list
