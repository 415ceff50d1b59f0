#include "platform/flashkit/ui/VideoScreen.h"

#include <QPlatformSurfaceEvent>
#include <QWindow>

#include "platform/flashkit/ui/MediaEngine.h"

namespace vidlark::flashkit {

VideoScreen::VideoScreen(QWidget* home) : QWidget(home), home_(home) {
    setObjectName("VideoScreen");
    // The engine draws into a window of its own inside this one.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setStyleSheet("background: black");
}

VideoScreen::~VideoScreen() {
    // The engine stops drawing before its window goes.
    engine_.reset();
}

void VideoScreen::GoHome() {
    hide();
    if (parentWidget() != home_)
        setParent(home_);
}

bool VideoScreen::eventFilter(QObject* watched, QEvent* event) {
    // The engine draws into this native window: it ends before the window goes. A main window
    // that closes takes its native windows along, before any widget is deleted.
    if (watched == windowHandle() && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        engine_.reset();
    return QWidget::eventFilter(watched, event);
}

MediaEngine& VideoScreen::Engine() {
    if (engine_ && !engine_->alive())
        engine_.reset();
    if (!engine_) {
        engine_ = std::make_unique<MediaEngine>(this);
        // The engine made the native window; watch it.
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        MediaEngine* engine = engine_.get();
        connect(engine, &MediaEngine::started, this, &VideoScreen::started);
        connect(engine, &MediaEngine::ended, this, &VideoScreen::ended);
        connect(engine, &MediaEngine::fullScreenRequested, this, &VideoScreen::fullScreenRequested);
        connect(engine, &MediaEngine::contextMenuRequested, this,
                &VideoScreen::contextMenuRequested);
        connect(engine, &MediaEngine::clicked, this, &VideoScreen::clicked);
    }
    return *engine_;
}

}  // namespace vidlark::flashkit
