#include "platform/flashkit/ui/IdleView.h"

#include <QPainter>
#include <cmath>

namespace vidlark::flashkit {

IdleView::IdleView(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAutoFillBackground(false);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 120;
        update();
    });
}

void IdleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(16, 20, 28));
    const double t = std::sin(phase_ * 2 * M_PI / 120);
    QFont font = p.font();
    font.setPixelSize(std::max(12, height() / 6));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor::fromHsv(210, 120, 200 + static_cast<int>(40 * t)));
    p.drawText(rect().translated(0, static_cast<int>(4 * t)), Qt::AlignCenter, title_);
}

void IdleView::showEvent(QShowEvent*) {
    timer_.start();
}
void IdleView::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace vidlark::flashkit
