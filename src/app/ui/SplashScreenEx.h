#pragma once
// The splash window of start-up: a borderless, always-on-top window in the shape of its
// picture (white pixels cut away) that fades in, stays a while, fades out and deletes itself.
// Without window opacity it shows and hides at once.
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace vidlark::ui {

// The region of `picture` without its pixels of colour `transparent` (alpha ignored): each
// maximal run of other pixels of a row is one rectangle one pixel high.
QRegion PictureRegion(const QImage& picture, QRgb transparent);

// True when the window system blends window opacity: on X11 a compositing manager owns the
// screen's _NET_WM_CM_Sn selection. Elsewhere (offscreen, ...) false.
bool WindowOpacitySupported();

class CSplashScreenEx : public QWidget {
public:
    static constexpr int kFadeInMs = 500;
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kFadeOutMs = 200;
    static constexpr QRgb kTransparent = 0xFFFFFF;

    enum class Phase { Created, FadingIn, Shown, FadingOut, Done };
    // Milliseconds of a steady clock.
    using Clock = std::function<std::int64_t()>;

    // `fade`: whether the window may fade (see WindowOpacitySupported). Without `clock` the
    // splash runs on a monotonic clock of its own.
    explicit CSplashScreenEx(bool fade, Clock clock = {});

    // Takes the picture, sizes and centres the window on the primary screen and gives it the
    // picture's shape. False for a null picture: the splash stays without one.
    bool SetBitmap(const QImage& picture, QRgb transparent = kTransparent);
    // Shows the window (without activating it) and starts its course; without a picture the
    // splash ends at once.
    void Show();
    // Moves the course on to the clock's time. The splash's timer calls it; tests drive it
    // with their own clock. At the end the window is hidden and the object deleted later.
    void Advance();

    Phase phase() const { return phase_; }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Enter(Phase phase, std::int64_t now);
    void Finish();

    bool fade_;
    Clock clock_;
    QImage picture_;
    Phase phase_ = Phase::Created;
    std::int64_t phaseStart_ = 0;
    QTimer timer_;
};

// Builds and shows the splash with the program's picture; nothing when it cannot be loaded.
// Returns the splash, which deletes itself when its course ends.
CSplashScreenEx* ShowSplashWindow(bool fade, CSplashScreenEx::Clock clock = {});

}  // namespace vidlark::ui
