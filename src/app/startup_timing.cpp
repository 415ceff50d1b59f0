/*
 * Instruments start-up for timing, selected once by the VIDLARK_TIMING environment value. Mark
 * prints named, timestamped lines to stderr. WatchWindows installs an application-wide event
 * filter that logs every window shown, the first main-window paint and main-window closes. In the
 * close modes, that first paint leads to closing the main window: at once, after the media engine
 * has loaded, or after a video from VIDLARK_TIMING_VIDEO has started.
 */
#include "app/startup_timing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/MainFrame.h"
#include "app/PlayerShell.h"
#include "browse/player/ViewPlayer.h"
#include "common/utf.h"
#include "platform/flashkit/ui/VideoScreen.h"
#include "platform/mpv/EngineHost.h"

namespace vidlark::timing {

namespace {

// System clock rather than a steady clock, so every mark is microseconds since the epoch.
long long NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsMainWindow(QObject* object) {
    return object->isWidgetType() && static_cast<QWidget*>(object)->isWindow() &&
           object->inherits("QMainWindow");
}

void CloseSoon(QWidget* window) {
    // Deferred with the window as context: the close runs after the current event is handled, and
    // it is dropped if the window is destroyed first.
    QTimer::singleShot(0, window, [window] { window->close(); });
}

// Plays `path` in the player pane of `window`, closes the window a second after the video
// started, or without it when it does not start.
void PlayThenClose(QWidget* window, const std::string& path) {
    auto* frame = dynamic_cast<CMainFrame*>(window);
    player::CViewPlayer* player = frame && frame->player() ? frame->player()->player() : nullptr;
    if (!player || path.empty()) {
        Mark("video-not-played");
        CloseSoon(window);
        return;
    }
    player->PlayLocalFile(U16(path));
    auto* screen = player->findChild<flashkit::VideoScreen*>();
    if (!screen) {
        Mark("video-not-played");
        CloseSoon(window);
        return;
    }
    // Parented to the window, so it goes with it. It is started only by the video's start signal
    // or by the fallback below.
    auto* closing = new QTimer(window);
    closing->setSingleShot(true);
    QObject::connect(closing, &QTimer::timeout, window, [window] { window->close(); });
    // One second after playback starts, the window closes.
    QObject::connect(screen, &flashkit::VideoScreen::started, closing, [closing] {
        Mark("video-started");
        closing->start(1000);
    });
    // Fallback after 20 seconds. If the start signal has already armed the timer, it is left
    // alone; otherwise the window closes at once. Tying the lambda to closing drops it once the
    // window and its timer are gone.
    QTimer::singleShot(20000, closing, [closing] {
        if (closing->isActive())
            return;
        Mark("video-not-started");
        closing->start(0);
    });
}

class WindowWatcher : public QObject {
public:
    explicit WindowWatcher(QObject* parent) : QObject(parent) {}

protected:
    // Always returns false, so every event still reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                    std::fprintf(stderr, "vidlark-timing: window-shown %lld %s\n", NowMicros(),
                                 watched->metaObject()->className());
                    std::fflush(stderr);
                }
                break;
            case QEvent::Paint:
                // painted_ limits this to the first main-window paint of the run.
                if (!painted_ && IsMainWindow(watched)) {
                    painted_ = true;
                    Mark("main-window-painted");
                    Painted(static_cast<QWidget*>(watched));
                }
                break;
            case QEvent::Close:
                if (IsMainWindow(watched))
                    Mark("main-window-close");
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Painted(QWidget* window) {
        const Mode mode = CurrentMode();
        if (mode == Mode::kMarksAndClose) {
            CloseSoon(window);
            return;
        }
        if (mode != Mode::kMarksAndCloseLoaded && mode != Mode::kMarksAndClosePlayed)
            return;
        // Heard on the thread that reads the engine host, answered on this one. The kit lets
        // a loading host go before the watcher ends; a host let go is never heard of again.
        window_ = window;
        // The bool argument is ignored. The callback may run on another thread, so Loaded is
        // queued onto this object's thread.
        mpvlib::Engine().WhenLoaded([this](bool) {
            QMetaObject::invokeMethod(this, &WindowWatcher::Loaded, Qt::QueuedConnection);
        });
    }

    void Loaded() {
        // window_ is a QPointer, so a window destroyed before the engine loaded leaves nothing to
        // close.
        if (!window_)
            return;
        if (CurrentMode() == Mode::kMarksAndClosePlayed) {
            const char* video = std::getenv("VIDLARK_TIMING_VIDEO");
            PlayThenClose(window_, video ? video : "");
        } else {
            CloseSoon(window_);
        }
    }

    QPointer<QWidget> window_;
    bool painted_ = false;
};

}  // namespace

// Unset, empty or "0" is off; the three close words pick their modes, and any other value, such as
// "1", gives marks only.
Mode ModeOf(const char* value) {
    if (!value || !*value || std::strcmp(value, "0") == 0)
        return Mode::kOff;
    if (std::strcmp(value, "close") == 0)
        return Mode::kMarksAndClose;
    if (std::strcmp(value, "close-loaded") == 0)
        return Mode::kMarksAndCloseLoaded;
    if (std::strcmp(value, "close-played") == 0)
        return Mode::kMarksAndClosePlayed;
    return Mode::kMarks;
}

Mode CurrentMode() {
    // Read once on first use; changing VIDLARK_TIMING later has no effect.
    static const Mode mode = ModeOf(std::getenv("VIDLARK_TIMING"));
    return mode;
}

void Mark(const char* what) {
    if (CurrentMode() == Mode::kOff)
        return;
    std::fprintf(stderr, "vidlark-timing: %s %lld\n", what, NowMicros());
    std::fflush(stderr);
}

void WatchWindows() {
    // Does nothing when timing is off or no application object exists yet. The filter is parented
    // to the application, so it lives as long as the application does.
    if (CurrentMode() == Mode::kOff || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(
        new WindowWatcher(QCoreApplication::instance()));
}

}  // namespace vidlark::timing
