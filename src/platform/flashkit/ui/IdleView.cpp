#include "platform/flashkit/ui/IdleView.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace vidlark::flashkit {
namespace {

// One breath in six seconds, in eight steps a second: slow enough to look smooth.
constexpr int kStepMs = 125;
constexpr int kSteps = 48;
constexpr int kLift = 4;  // pixels the title rises and falls

const QColor kBackground(16, 20, 28);

}  // namespace

IdleView::IdleView(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAutoFillBackground(false);
    // Every pixel of a repainted area is painted here; nothing below needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

QFont IdleView::TitleFont() const {
    QFont f = font();
    f.setPixelSize(std::max(12, height() / 6));
    f.setBold(true);
    return f;
}

void IdleView::Step() {
    // A view that cannot be seen stops here; its next paint or show starts it again.
    if (!CanBeSeen()) {
        timer_.stop();
        return;
    }
    phase_ = (phase_ + 1) % kSteps;
    update(titleArea_);
}

bool IdleView::CanBeSeen() const {
    if (!isVisible())
        return false;
    return !window()->isMinimized() && !visibleRegion().isEmpty();
}

void IdleView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), kBackground);
    const double t = std::sin(phase_ * 2 * M_PI / kSteps);
    p.setFont(TitleFont());
    p.setPen(QColor::fromHsv(210, 120, 200 + static_cast<int>(40 * t)));
    p.drawText(rect().translated(0, static_cast<int>(kLift * t)), Qt::AlignCenter, title_);
    if (!timer_.isActive() && CanBeSeen())
        timer_.start();
}

void IdleView::resizeEvent(QResizeEvent*) {
    const QFontMetrics metrics(TitleFont());
    const QRect text = metrics.boundingRect(rect(), Qt::AlignCenter, title_).adjusted(-2, -2, 2, 2);
    titleArea_ = text.adjusted(0, -kLift - 1, 0, kLift + 1) & rect();
}

void IdleView::showEvent(QShowEvent*) {
    if (CanBeSeen())
        timer_.start();
}

void IdleView::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace vidlark::flashkit
