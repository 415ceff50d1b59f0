/*
 * Shows a start-up window shaped like its picture and drives it through a timed course. SetBitmap
 * stores the picture, centres the window and cuts it to PictureRegion's mask. Show moves the phase
 * from Created to FadingIn or Shown, and each firing of the single-shot timer calls Advance, which
 * sets the opacity, re-arms the timer and changes phase through Enter until Finish hides the
 * window and schedules its deletion. All timing goes through the injected clock, so tests can call
 * Advance at chosen times.
 */
#include "app/ui/SplashScreenEx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <memory>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace vidlark::ui {

namespace {

// A frame of the fades: often enough to look smooth.
constexpr int kFrameMs = 16;

#if QT_CONFIG(xcb)
bool CompositingManagerRuns(xcb_connection_t* connection) {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // When the display name cannot be parsed, screen stays 0; host only needs freeing when parsing
    // succeeded.
    if (xcb_parse_display(nullptr, &host, &display, &screen) != 0)
        std::free(host);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // Only-if-exists is set, so an atom that no client ever created comes back as XCB_ATOM_NONE
    // instead of being made. Screen 0 gives the name "_NET_WM_CM_S0".
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, name.size(), name.c_str()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)  // nobody ever asked for it: no manager
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}
#endif

}  // namespace

QRegion PictureRegion(const QImage& picture, QRgb transparent) {
    // Converting to RGB32 makes every pixel one QRgb word, and masking with RGB_MASK ignores alpha
    // on both sides. For example, the row W A A W B with W cut gives the runs (1,y,2,1) and
    // (4,y,1,1).
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb cut = transparent & RGB_MASK;
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            if ((row[x] & RGB_MASK) == cut) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && (row[x] & RGB_MASK) != cut)
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    // Rows top down, runs left to right, none touching: a well-formed banded region.
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

bool WindowOpacitySupported() {
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && CompositingManagerRuns(x11->connection());
#else
    return false;
#endif
}

CSplashScreenEx::CSplashScreenEx(bool fade, Clock clock)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      fade_(fade),
      clock_(std::move(clock)) {
    if (!clock_) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        // The shared timer started here makes the default clock count milliseconds since
        // construction, and every copy of the function shares the same start.
        clock_ = [started] { return static_cast<std::int64_t>(started->elapsed()); };
    }
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every pixel shown
    setAttribute(Qt::WA_NoSystemBackground);
    // Single-shot, because every phase re-arms the timer explicitly, so no stale firing follows a
    // phase change.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
    // A program that ends while the splash still shows takes it down with its event loop.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                     [this] { delete this; });
}

bool CSplashScreenEx::SetBitmap(const QImage& picture, QRgb transparent) {
    if (picture.isNull())
        return false;
    picture_ = picture;
    QPoint origin(0, 0);
    // For example, a screen width of 1920 and a picture of 600 give x = 660; a picture 2000 wide
    // gives -40, overhanging both edges equally.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Integer division truncates towards zero, also for a picture wider than the screen.
        origin = area.topLeft() + QPoint((area.width() - picture.width()) / 2,
                                         (area.height() - picture.height()) / 2);
    }
    setGeometry(QRect(origin, picture.size()));
    setMask(PictureRegion(picture, transparent));
    return true;
}

void CSplashScreenEx::Show() {
    // Only the first call starts the course; later calls, including any after Finish, do nothing.
    if (phase_ != Phase::Created)
        return;
    const std::int64_t now = clock_();
    if (picture_.isNull()) {
        Finish();
        return;
    }
    if (fade_) {
        // Opacity is set to zero before show so the first frame does not flash the picture at full
        // strength.
        setWindowOpacity(0.0);
        show();
        Enter(Phase::FadingIn, now);
    } else {
        show();
        Enter(Phase::Shown, now);
    }
}

void CSplashScreenEx::Advance() {
    const std::int64_t now = clock_();
    // elapsed counts from when the current phase was entered. For example, 250 ms into the 500 ms
    // fade-in gives opacity 0.5 and another 16 ms frame, and 100 ms into the 200 ms fade-out also
    // gives 0.5.
    const std::int64_t elapsed = now - phaseStart_;
    switch (phase_) {
        case Phase::FadingIn:
            if (elapsed >= kFadeInMs) {
                setWindowOpacity(1.0);
                Enter(Phase::Shown, now);
            } else {
                setWindowOpacity(static_cast<double>(elapsed) / kFadeInMs);
                timer_.start(kFrameMs);
            }
            break;
        case Phase::Shown:
            // A call before the timeout re-arms the timer for the rest only: at 1500 ms into Shown
            // it waits 500 more.
            if (elapsed < kTimeoutMs)
                timer_.start(static_cast<int>(kTimeoutMs - elapsed));
            else if (fade_)
                Enter(Phase::FadingOut, now);
            else
                Finish();
            break;
        case Phase::FadingOut:
            if (elapsed >= kFadeOutMs) {
                Finish();
            } else {
                setWindowOpacity(1.0 - static_cast<double>(elapsed) / kFadeOutMs);
                timer_.start(kFrameMs);
            }
            break;
        case Phase::Created:
        case Phase::Done:
            break;
    }
}

void CSplashScreenEx::Enter(Phase phase, std::int64_t now) {
    phase_ = phase;
    phaseStart_ = now;
    // Shown waits its whole timeout in one shot, while the fading phases tick once per frame. With
    // fading, the course lasts about 500 + 2000 + 200 ms.
    timer_.start(phase == Phase::Shown ? kTimeoutMs : kFrameMs);
}

void CSplashScreenEx::Finish() {
    timer_.stop();
    hide();
    phase_ = Phase::Done;
    // Deletion is deferred to the event loop because Finish runs inside Advance or Show on this
    // very object.
    deleteLater();
}

void CSplashScreenEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

CSplashScreenEx* ShowSplashWindow(bool fade, CSplashScreenEx::Clock clock) {
    const QImage picture(QStringLiteral(":/vidlark/splash.png"));
    if (picture.isNull())
        return nullptr;
    auto* splash = new CSplashScreenEx(fade, std::move(clock));
    splash->SetBitmap(picture);
    splash->Show();
    return splash;
}

}  // namespace vidlark::ui
