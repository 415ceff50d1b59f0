#include "app/engine_load.h"

#include <QEvent>
#include <QTimer>

#include "app/startup_timing.h"
#include "platform/mpv/EngineHost.h"

namespace vidlark {

void StartEngineLoad(std::function<void(bool)> done) {
    mpvlib::EngineHosts& engine = mpvlib::Engine();
    engine.WhenLoaded(std::move(done));
    engine.StartLoading();
}

EngineLoadWatch::EngineLoadWatch(decltype(FlashApi::startEngineLoad) start,
                                 std::function<void()> failed)
    : relay_(std::make_shared<msg::PostRelay>(this)), start_(start), failed_(std::move(failed)) {}

EngineLoadWatch::~EngineLoadWatch() {
    relay_->Detach();
}

void EngineLoadWatch::StartAfterFirstPaint(QWidget& window) {
    window_ = &window;
    window.installEventFilter(this);
    QTimer::singleShot(kLatestStartMs, this, [this] { Start(); });
}

bool EngineLoadWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Paint) {
        window_->removeEventFilter(this);
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] { Start(); });
    }
    return false;
}

void EngineLoadWatch::Start() {
    if (started_ || !start_)
        return;
    started_ = true;
    if (window_)
        window_->removeEventFilter(this);
    timing::Mark("engine-load-start");
    start_([relay = relay_, this](bool ok) {
        timing::Mark(ok ? "engine-loaded" : "engine-load-failed");
        if (ok)
            return;
        // On the thread that reads the host: only queue the answer for the watch's own thread.
        // `this` is used only there, while it lives.
        relay->Post([this] {
            if (failed_)
                failed_();
        });
    });
}

}  // namespace vidlark
