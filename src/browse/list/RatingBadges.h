#pragma once
// The five numbered rating badges (16 by 16): blue, green, yellow, orange, red.
#include <QPixmap>

namespace vidlark::list {

// Badge for rating '1'..'5'; a null pixmap for anything else.
const QPixmap& RatingBadge(char rating);

}  // namespace vidlark::list
