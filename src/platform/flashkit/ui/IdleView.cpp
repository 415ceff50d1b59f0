#include "platform/flashkit/ui/IdleView.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace vidlark::flashkit {
namespace {

// One breath in eight seconds, drawn in whole steps: the title rises a pixel and brightens a
// little at each, and nothing is drawn between them (about two steps a second).
constexpr int kBreathMs = 8000;
constexpr int kLevels = 4;          // steps from the middle to either end
constexpr int kLiftPerLevel = 1;    // pixels
constexpr int kValuePerLevel = 10;  // of the colour's 255
constexpr int kLift = kLevels * kLiftPerLevel;
constexpr int kLookAheadMs = 20;

const QColor kBackground(16, 20, 28);

int LevelAt(qint64 ms) {
    return static_cast<int>(std::lround(
        kLevels * std::sin(2 * M_PI * static_cast<double>(ms % kBreathMs) / kBreathMs)));
}

// Milliseconds from `ms` until the level changes.
int UntilNextLevel(qint64 ms) {
    const int level = LevelAt(ms);
    int ahead = kLookAheadMs;
    while (ahead < kBreathMs && LevelAt(ms + ahead) == level)
        ahead += kLookAheadMs;
    return ahead;
}

}  // namespace

IdleView::IdleView(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAutoFillBackground(false);
    // Every pixel of a repainted area is painted here; nothing below needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    clock_.start();
}

QFont IdleView::TitleFont() const {
    QFont f = font();
    f.setPixelSize(std::max(12, height() / 6));
    f.setBold(true);
    return f;
}

void IdleView::Step() {
    // A view that cannot be seen stops here; its next paint or show starts it again.
    if (!CanBeSeen())
        return;
    level_ = LevelAt(clock_.elapsed());
    update(titleArea_);
    ScheduleStep();
}

void IdleView::ScheduleStep() {
    timer_.start(UntilNextLevel(clock_.elapsed()));
}

bool IdleView::CanBeSeen() const {
    if (!isVisible())
        return false;
    return !window()->isMinimized() && !visibleRegion().isEmpty();
}

void IdleView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), kBackground);
    p.setFont(TitleFont());
    p.setPen(QColor::fromHsv(210, 120, 200 + kValuePerLevel * level_));
    p.drawText(rect().translated(0, kLiftPerLevel * level_), Qt::AlignCenter, title_);
    if (!timer_.isActive() && CanBeSeen())
        ScheduleStep();
}

void IdleView::resizeEvent(QResizeEvent*) {
    const QFontMetrics metrics(TitleFont());
    const QRect text = metrics.boundingRect(rect(), Qt::AlignCenter, title_).adjusted(-2, -2, 2, 2);
    titleArea_ = text.adjusted(0, -kLift - 1, 0, kLift + 1) & rect();
}

void IdleView::showEvent(QShowEvent*) {
    if (CanBeSeen())
        ScheduleStep();
}

void IdleView::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace vidlark::flashkit
