/*
 * Builds five round, numbered 16-by-16 badges once, on the first call, and hands out references to
 * them. Any rating other than '1'..'5' gets one shared null pixmap.
 */
#include "browse/list/RatingBadges.h"

#include <QPainter>
#include <array>

namespace vidlark::list {
namespace {

QPixmap MakeBadge(int number, const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    // The digit is black only on badge 3, the yellow one, and white on the others.
    p.setPen(number == 3 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(number));
    return pm;
}

}  // namespace

const QPixmap& RatingBadge(char rating) {
    static const std::array<QPixmap, 5> badges = {
        MakeBadge(1, QColor(40, 90, 220)), MakeBadge(2, QColor(40, 160, 60)),
        MakeBadge(3, QColor(240, 210, 40)), MakeBadge(4, QColor(245, 140, 30)),
        MakeBadge(5, QColor(215, 40, 40))};
    static const QPixmap none;
    // `rating - '1'` maps '1'..'5' to indexes 0..4.
    return rating >= '1' && rating <= '5' ? badges[rating - '1'] : none;
}

}  // namespace vidlark::list
