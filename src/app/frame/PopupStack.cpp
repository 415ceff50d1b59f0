#include "app/frame/PopupStack.h"

#include <algorithm>

namespace vidlark::frame {
namespace {

// Whether two corner-and-size rectangles share any area (touching edges do not count).
bool Overlap(QPoint a, QSize as, QPoint b, QSize bs) {
    const int left = std::max(a.x() - as.width(), b.x() - bs.width());
    const int right = std::min(a.x(), b.x());
    const int top = std::max(a.y() - as.height(), b.y() - bs.height());
    const int bottom = std::min(a.y(), b.y());
    return left < right && top < bottom;
}

}  // namespace

QPoint PlacePopup(QPoint corner, QSize size, const std::vector<PopupSpot>& open) {
    // Every move is upwards to the top of an open popup, so the passes come to an end.
    bool moved = true;
    while (moved) {
        moved = false;
        for (const PopupSpot& spot : open) {
            if (Overlap(corner, size, spot.corner, spot.size)) {
                corner.setY(spot.corner.y() - spot.size.height());
                moved = true;
            }
        }
    }
    return corner;
}

}  // namespace vidlark::frame
