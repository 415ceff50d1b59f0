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

namespace vidlark::timing {

namespace {

long long NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsMainWindow(QObject* object) {
    return object->isWidgetType() && static_cast<QWidget*>(object)->isWindow() &&
           object->inherits("QMainWindow");
}

class WindowWatcher : public QObject {
public:
    WindowWatcher(QObject* parent, bool closeWhenPainted)
        : QObject(parent), close_(closeWhenPainted) {}

protected:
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
                if (!painted_ && IsMainWindow(watched)) {
                    painted_ = true;
                    Mark("main-window-painted");
                    if (close_) {
                        QPointer<QWidget> window = static_cast<QWidget*>(watched);
                        QTimer::singleShot(0, window, [window] {
                            if (window)
                                window->close();
                        });
                    }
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
    bool close_;
    bool painted_ = false;
};

}  // namespace

Mode ModeOf(const char* value) {
    if (!value || !*value || std::strcmp(value, "0") == 0)
        return Mode::kOff;
    return std::strcmp(value, "close") == 0 ? Mode::kMarksAndClose : Mode::kMarks;
}

Mode CurrentMode() {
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
    if (CurrentMode() == Mode::kOff || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(
        new WindowWatcher(QCoreApplication::instance(), CurrentMode() == Mode::kMarksAndClose));
}

}  // namespace vidlark::timing
