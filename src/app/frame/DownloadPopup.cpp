/*
 * A frameless, always-on-top notice window driven by a small state machine. ShowAt either fades it
 * in, with a 20 ms tick setting the opacity from fadeClock_, or shows it at once, and the shown
 * state arms a single-shot timer that starts the fade-out. The fade-out ends in ClosePopup, which
 * only hides the window and reports through onClosed, so deleting it is left to the owner. The
 * mouse over it holds it and brings back one fading out; a click on the title or close button
 * closes it, and a press elsewhere drags it, with onMoved reported after a drag that moved.
 */
#include "app/frame/DownloadPopup.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace vidlark::frame {
namespace {

constexpr int kTickMs = 20;
// The second line's colour: red 0, green 0x3D, blue 0xB2.
constexpr QColor kTextColor(0x00, 0x3D, 0xB2);
constexpr QColor kLinkColor(0x00, 0x00, 0xEE);
constexpr QColor kBorderColor(0x00, 0x2D, 0x96);
constexpr QColor kTopColor(0xE3, 0xEF, 0xFF);
constexpr QColor kBottomColor(0xAB, 0xC7, 0xF7);

// The text lines are drawn in a band a little taller than their item, centred on it, so that
// a font taller than the item is not cut.
QRect TextBand(const QRect& item, const QFontMetrics& metrics) {
    const int height = std::max(item.height(), metrics.height());
    return {item.left(), item.center().y() - height / 2, item.width(), height};
}

}  // namespace

// No parent, so it is a top-level window of its own.
CDownloadPopup::CDownloadPopup(QString title, QString text, bool fade, Times times)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      title_(std::move(title)),
      text_(std::move(text)),
      fade_(fade),
      times_(times) {
    // A notice never takes the keyboard from what the user is doing, and it shows while the
    // main window is hidden in the tray, so it is a window of its own that keeps no program
    // running by itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);
    setFixedSize(kSize);
    tick_.setInterval(kTickMs);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    showTimer_.setSingleShot(true);
    QObject::connect(&showTimer_, &QTimer::timeout, this, [this] { StartFadeOut(); });
}

CDownloadPopup::~CDownloadPopup() = default;

// One past the bottom-right pixel, the inverse of ShowAt, so ShowAt(c) leaves corner() equal to c.
QPoint CDownloadPopup::corner() const {
    return pos() + QPoint(width(), height());
}

void CDownloadPopup::ShowAt(QPoint corner) {
    move(corner - QPoint(width(), height()));
    if (fade_) {
        // Opacity is zero before show() so the window never flashes at full strength.
        setWindowOpacity(0.0);
        state_ = State::kFadingIn;
        fadeClock_.start();
        tick_.start();
        show();
    } else {
        show();
        StartShown();
    }
}

void CDownloadPopup::StartShown() {
    tick_.stop();
    if (fade_)
        setWindowOpacity(1.0);
    state_ = State::kShown;
    // While the mouse is over it no timer runs, and leaveEvent starts it instead.
    if (!hovered_)
        showTimer_.start(times_.showMs);
}

void CDownloadPopup::StartFadeOut() {
    // Only a shown popup starts fading out, so a timer firing in any other state does nothing.
    if (state_ != State::kShown)
        return;
    if (!fade_) {
        ClosePopup();
        return;
    }
    state_ = State::kFadingOut;
    fadeClock_.start();
    tick_.start();
}

void CDownloadPopup::Tick() {
    // Opacity follows the clock, not the tick count, so late ticks do not slow the fade: fadeInMs
    // 400 at 100 ms elapsed gives 0.25, fadeOutMs 500 at 200 ms gives 0.6. A time of 0 ends the
    // fade on the first tick without dividing.
    const double elapsed = static_cast<double>(fadeClock_.elapsed());
    if (state_ == State::kFadingIn) {
        if (elapsed >= times_.fadeInMs)
            StartShown();
        else
            setWindowOpacity(elapsed / times_.fadeInMs);
    } else if (state_ == State::kFadingOut) {
        if (elapsed >= times_.fadeOutMs)
            ClosePopup();
        else
            setWindowOpacity(1.0 - elapsed / times_.fadeOutMs);
    } else {
        // A tick in a state with no fade just stops the timer.
        tick_.stop();
    }
}

void CDownloadPopup::ClosePopup() {
    // Closing happens once: a second call, from a timer or a click, neither hides again nor calls
    // onClosed again.
    if (state_ == State::kClosed)
        return;
    state_ = State::kClosed;
    tick_.stop();
    showTimer_.stop();
    hide();
    // Called last, since the owner may queue this popup's deletion from here.
    if (onClosed)
        onClosed(this);
}

void CDownloadPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0, kTopColor);
    back.setColorAt(1, kBottomColor);
    p.fillRect(rect(), back);
    p.setPen(kBorderColor);
    // Shrunk by one so the one-pixel border stays inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setUnderline(titleHot_);
    p.setFont(titleFont);
    p.setPen(kLinkColor);
    const QFontMetrics titleMetrics(titleFont);
    // The title ends where the close button begins.
    QRect titleBand = TextBand(kTitleRect, titleMetrics);
    titleBand.setRight(kCloseRect.left() - 4);
    p.drawText(titleBand, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               titleMetrics.elidedText(title_, Qt::ElideRight, titleBand.width()));

    p.setFont(font());
    p.setPen(kTextColor);
    // Kept within the widget; eliding in the middle keeps both the start and the end of the path,
    // with 4 pixels spare.
    const QRect textBand = TextBand(kTextRect, fontMetrics()).intersected(rect());
    p.drawText(textBand, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text_, Qt::ElideMiddle, textBand.width() - 4));

    style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this).paint(&p, kCloseRect);
}

void CDownloadPopup::SetTitleHot(bool hot) {
    if (titleHot_ == hot)
        return;
    titleHot_ = hot;
    setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CDownloadPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Clicks on the title or the close button close it and never start a drag.
    if (kTitleRect.contains(at) || kCloseRect.contains(at)) {
        ClosePopup();
        return;
    }
    dragging_ = true;
    dragged_ = false;
    // The grab point's offset from the top-left, so the window moves without jumping under the
    // mouse.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void CDownloadPopup::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        dragged_ = true;
        return;
    }
    // The title is only highlighted while no drag is under way.
    SetTitleHot(kTitleRect.contains(event->position().toPoint()));
}

void CDownloadPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // A press and release without movement reports no move.
    if (dragged_ && onMoved)
        onMoved(this);
}

void CDownloadPopup::enterEvent(QEnterEvent*) {
    // The mouse over it keeps it, and brings back one that was fading away.
    hovered_ = true;
    showTimer_.stop();
    // Back to shown at full opacity, and StartShown arms no timer while hovered.
    if (state_ == State::kFadingOut)
        StartShown();
}

void CDownloadPopup::leaveEvent(QEvent*) {
    hovered_ = false;
    SetTitleHot(false);
    // A popup still fading in gets its timer from StartShown when the fade ends.
    if (state_ == State::kShown)
        showTimer_.start(times_.showMs);
}

}  // namespace vidlark::frame
