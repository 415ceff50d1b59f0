#include "platform/flashkit/ui/FlashWindow.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

#include "common/utf.h"
#include "common/version.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/MovieAddress.h"
#include "platform/flashkit/MovieRunner.h"
#include "platform/flashkit/ui/IdleView.h"
#include "platform/flashkit/ui/MediaEngine.h"

namespace vidlark::flashkit {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("FlashWindow", text);
}

// Holds the video while it fills the screen; Escape or a double-click ends that.
class FullScreenHost : public QWidget {
public:
    FullScreenHost(QWidget* owner, std::function<void()> leave)
        : QWidget(owner, Qt::Window), leave_(std::move(leave)) {
        setObjectName("PlayerFullScreen");
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet("background: black");
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            leave_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { leave_(); }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        leave_();
    }

private:
    std::function<void()> leave_;
};

}  // namespace

FlashWindow::FlashWindow(HFPC handle, QWidget* parent)
    : QWidget(parent),
      relay_(std::make_shared<msg::PostRelay>(this)),
      handle_(handle),
      video_(new QWidget(this)),
      idleView_(new IdleView(VIDLARK_PRODUCT_NAME, this)),
      loadingView_(new IdleView("loading...", this)) {
    // The engine draws into a window of its own inside this one.
    video_->setAttribute(Qt::WA_NativeWindow);
    video_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    video_->setStyleSheet("background: black");
    Show(View::Video);
    BuildContextMenu();
}

void FlashWindow::BuildContextMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName("EmbeddedPlayerMenu");
    menu_->addAction(Tr("Play / Pause"), this, &FlashWindow::PlayOrPause);
    muteAction_ = menu_->addAction(Tr("Mute Volume"), this, [this](bool on) {
        Engine().SetProperty("mute", on ? "yes" : "no");
    });
    muteAction_->setCheckable(true);
    fullScreenAction_ = menu_->addAction(Tr("Fullscreen"), this, &FlashWindow::SetFullScreen);
    fullScreenAction_->setCheckable(true);
}

void FlashWindow::ShowContextMenu(const QPoint& at) {
    // Only the program's own player has this menu; a site's movie brings its own.
    if (builtIn_ != kEmbeddedMovie)
        return;
    muteAction_->setChecked(engine_ && engine_->Property("mute") == QLatin1String("yes"));
    fullScreenAction_->setChecked(fullScreen_);
    menu_->popup(at);
}

void FlashWindow::PlayOrPause() {
    if (builtIn_ != kEmbeddedMovie)
        return;
    if (stopped_ || !engine_ || engine_->idle()) {
        // Ended or stopped: from the start again.
        stopped_ = true;
        Play();
    } else {
        engine_->Command({"cycle", "pause"});
    }
}

FlashWindow::~FlashWindow() {
    // Calls already queued are dropped with this object; the runner ends on the reaper.
    relay_->Detach();
    MovieRunner::Reap(std::move(runner_));
    engine_.reset();
}

MediaEngine& FlashWindow::Engine() {
    if (!engine_) {
        engine_ = std::make_unique<MediaEngine>(video_);
        connect(engine_.get(), &MediaEngine::started, this, [this](const QString& path) {
            Show(View::Video);
            emit mediaStarted(path);
        });
        connect(engine_.get(), &MediaEngine::ended, this, &FlashWindow::mediaEnded);
        connect(engine_.get(), &MediaEngine::fullScreenRequested, this,
                &FlashWindow::SetFullScreen);
        connect(engine_.get(), &MediaEngine::contextMenuRequested, this,
                [this] { ShowContextMenu(QCursor::pos()); });
    }
    return *engine_;
}

void FlashWindow::EndMovie() {
    MovieRunner::Reap(std::move(runner_));
    if (engine_)
        engine_->Stop();
    builtIn_.clear();
    movieUrl_.clear();
    variables_.clear();
    stopped_ = false;
}

void FlashWindow::PutMovie(const std::u16string& url) {
    EndMovie();
    movieUrl_ = url;
    for (const auto& [name, value] : FlashVariablesOf(Utf16ToUtf8(url))) {
        variables_[Utf8ToUtf16(name)] = Utf8ToUtf16(value);
    }
    RunMovie();
}

void FlashWindow::RunMovie() {
    MovieRunner::Reap(std::move(runner_));
    Show(View::Video);
    MovieRunnerOptions options;
    options.post = [relay = relay_](std::function<void()> f) { relay->Post(std::move(f)); };
    options.onMedia = [this](const MediaItem& item) { PlayMedia(item); };
    runner_ = std::make_unique<MovieRunner>(handle_, std::move(options));
    runner_->Start(movieUrl_);
}

void FlashWindow::PutMovieFromMemory(std::span<const std::uint8_t> movie) {
    EndMovie();
    builtIn_ = BuiltInMovieName(movie);
    // A movie of our own is one of the two views; no other movie comes from memory.
    Show(builtIn_ == kEmbeddedMovie ? View::Video : View::Idle);
    if (builtIn_.empty())
        builtIn_ = std::string(kIdleMovie);
}

void FlashWindow::Play() {
    if (!stopped_) {
        if (engine_)
            engine_->SetPaused(false);
        return;
    }
    stopped_ = false;
    if (!movieUrl_.empty()) {
        RunMovie();
    } else if (const std::u16string video = Variable(u"video");
               builtIn_ == kEmbeddedMovie && !video.empty()) {
        PlayPath(QString::fromStdU16String(video));
    }
}

void FlashWindow::Stop() {
    stopped_ = true;
    if (runner_)
        runner_->Stop();
    if (engine_)
        engine_->Stop();
}

void FlashWindow::Click() {
    if (runner_ && !runner_->Stopped())
        runner_->Click();
}

void FlashWindow::SetVariable(const std::u16string& name, const std::u16string& value) {
    variables_[name] = value;
    if (builtIn_ == kEmbeddedMovie && name == u"video" && !value.empty()) {
        stopped_ = false;
        PlayPath(QString::fromStdU16String(value));
    }
}

std::u16string FlashWindow::Variable(const std::u16string& name) const {
    const auto it = variables_.find(name);
    return it == variables_.end() ? std::u16string() : it->second;
}

std::intptr_t FlashWindow::SendFlashMessage(std::uint32_t message, std::uintptr_t,
                                            const void* lParam) {
    if (!lParam)
        return 0;
    switch (message) {
        case FPCM_PUTMOVIEFROMMEMORY: {
            const auto* m = static_cast<const SFPCPutMovieFromMemory*>(lParam);
            if (!m->lpData)
                return 0;
            PutMovieFromMemory({static_cast<const std::uint8_t*>(m->lpData), m->dwSize});
            return 1;
        }
        case FPCM_PUT_QUALITY:
            quality_ = static_cast<const SFPCPutQuality*>(lParam)->Quality;
            return 1;
        case FPCM_PUT_QUALITY_TEXT:
        case FPCM_PUT_ALLOWSCRIPTACCESS: {
            const char16_t* text = static_cast<const SFPCPutString*>(lParam)->lpszBuffer;
            (message == FPCM_PUT_QUALITY_TEXT ? qualityText_ : scriptAccess_) =
                text ? std::u16string(text) : std::u16string();
            return 1;
        }
        default:
            return 0;
    }
}

void FlashWindow::PlayMedia(const MediaItem& item) {
    if (item.stream) {
        PlayPath(QString::fromStdU16String(item.stream->url), item.stream->cookie);
        return;
    }
    // The engine plays from a file: what the movie got is kept in this window's folder.
    if (!mediaDir_.isValid())
        return;
    const QString path = mediaDir_.filePath(QString("media-%1").arg(++mediaCount_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(item.content.data()),
                   static_cast<qint64>(item.content.size())) !=
            static_cast<qint64>(item.content.size())) {
        return;
    }
    file.close();
    PlayPath(path);
}

void FlashWindow::PlayPath(const QString& path, const std::string& cookie) {
    Show(View::Loading);
    Engine().SetMenuOnRightButton(builtIn_ == kEmbeddedMovie);
    // Media streamed from its address is asked for as the kit's own requests are.
    Engine().Load(path, FPC_IsSoundEnabled(handle_), Utf16ToUtf8(UserAgent()), cookie);
}

void FlashWindow::Show(View view) {
    view_ = view;
    // The engine makes its window inside `video_` while the loading view shows, and leaves it
    // unmapped when `video_` is: `video_` stays shown and the other views cover it.
    video_->show();
    video_->lower();
    idleView_->setVisible(view == View::Idle);
    loadingView_->setVisible(view == View::Loading);
}

void FlashWindow::SetFullScreen(bool on) {
    if (on && !fullScreenAllowed_) {
        if (engine_)
            engine_->SetProperty("fullscreen", "no");  // the movie's request is refused
        return;
    }
    if (on && !fullScreen_) {
        if (!fullScreenHost_)
            fullScreenHost_ = new FullScreenHost(this, [this] { SetFullScreen(false); });
        fullScreen_ = true;
        // The engine's window goes along with `video_`: a native child keeps its window when
        // it moves to another parent.
        fullScreenHost_->layout()->addWidget(video_);
        video_->show();
        fullScreenHost_->showFullScreen();
        fullScreenHost_->raise();
        fullScreenHost_->activateWindow();
    } else if (!on && fullScreen_) {
        fullScreen_ = false;
        fullScreenHost_->layout()->removeWidget(video_);
        video_->setParent(this);
        video_->setGeometry(rect());
        Show(view_);
        fullScreenHost_->hide();
    }
    // The engine's own controls show the state the video is in.
    if (engine_ && (engine_->Property("fullscreen") == QLatin1String("yes")) != on)
        engine_->SetProperty("fullscreen", on ? "yes" : "no");
}

void FlashWindow::resizeEvent(QResizeEvent*) {
    for (QWidget* w :
         {video_, static_cast<QWidget*>(idleView_), static_cast<QWidget*>(loadingView_)}) {
        if (w->parentWidget() == this)
            w->setGeometry(rect());
    }
}

void FlashWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Click();
}

void FlashWindow::mouseDoubleClickEvent(QMouseEvent*) {
    SetFullScreen(!fullScreen_);
}

void FlashWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (builtIn_ != kEmbeddedMovie) {
        event->ignore();
        return;
    }
    ShowContextMenu(event->globalPos());
    event->accept();
}

}  // namespace vidlark::flashkit

FlashWindow* FPC_CreateFlashWindow(HFPC handle, QWidget* parent) {
    return new FlashWindow(handle, parent);
}

void FPC_PutMovieW(FlashWindow* window, const char16_t* url) {
    if (window && url)
        window->PutMovie(url);
}

void FPC_Play(FlashWindow* window) {
    if (window)
        window->Play();
}

void FPC_Stop(FlashWindow* window) {
    if (window)
        window->Stop();
}

void FPC_SetVariableW(FlashWindow* window, const char16_t* name, const char16_t* value) {
    if (window && name)
        window->SetVariable(name, value ? value : u"");
}

void FPC_EnableFullScreen(FlashWindow* window, bool enable) {
    if (window)
        window->EnableFullScreen(enable);
}
