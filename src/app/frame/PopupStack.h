#pragma once
// Where a new download-complete popup goes: popups are placed by their bottom-right corner, and
// a new one moves up above every open popup it would cover; its x never changes.
#include <QPoint>
#include <QSize>

#include <vector>

namespace vidlark::frame {

// An open popup: its bottom-right corner and its size.
struct PopupSpot {
    QPoint corner;
    QSize size;
};

// The corner for a new popup of `size` that would sit at `corner`, given the open popups
// (oldest first).
QPoint PlacePopup(QPoint corner, QSize size, const std::vector<PopupSpot>& open);

}  // namespace vidlark::frame
