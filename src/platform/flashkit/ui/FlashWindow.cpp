#include "platform/flashkit/ui/FlashWindow.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "common/utf.h"
#include "common/version.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/MovieAddress.h"
#include "platform/flashkit/MovieRunner.h"
#include "platform/flashkit/ui/FullScreenHost.h"
#include "platform/flashkit/ui/IdleView.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/flashkit/ui/VideoScreen.h"

namespace vidlark::flashkit {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("FlashWindow", text);
}

// The player's keys that are the engine's commands (their arguments end at the first null).
struct KeyCommand {
    int key;
    const char* command[4];
};
constexpr KeyCommand kKeyCommands[] = {
    {Qt::Key_Space, {"cycle", "pause"}}, {Qt::Key_P, {"cycle", "pause"}},
    {Qt::Key_M, {"cycle", "mute"}},      {Qt::Key_Left, {"seek", "-5"}},
    {Qt::Key_Right, {"seek", "5"}},      {Qt::Key_Up, {"seek", "60"}},
    {Qt::Key_Down, {"seek", "-60"}},     {Qt::Key_9, {"add", "volume", "-2"}},
    {Qt::Key_0, {"add", "volume", "2"}},
};

}  // namespace

FlashWindow::FlashWindow(HFPC handle, QWidget* parent)
    : QWidget(parent),
      relay_(std::make_shared<msg::PostRelay>(this)),
      handle_(handle),
      idleView_(new IdleView(VIDLARK_PRODUCT_NAME, this)),
      loadingView_(new IdleView("loading...", this)) {
    // A click on the video gives it the keyboard, for the player's keys.
    setFocusPolicy(Qt::ClickFocus);
    Adopt(new VideoScreen(this));
    BuildContextMenu();
}

void FlashWindow::Adopt(VideoScreen* screen) {
    screen_ = screen;
    screen->setParent(this);
    screen->setGeometry(rect());
    connect(screen, &VideoScreen::started, this, [this](const QString& path) {
        Show(View::Video);
        emit mediaStarted(path);
    });
    connect(screen, &VideoScreen::ended, this, &FlashWindow::OnMediaEnded);
    connect(screen, &VideoScreen::fullScreenRequested, this, &FlashWindow::SetFullScreen);
    connect(screen, &VideoScreen::contextMenuRequested, this,
            [this] { ShowContextMenu(QCursor::pos()); });
    connect(screen, &VideoScreen::clicked, this, [this] {
        if (fullScreen_)
            fullScreenHost_->setFocus(Qt::MouseFocusReason);
        else
            setFocus(Qt::MouseFocusReason);
    });
    Show(view_);
}

void FlashWindow::UseScreen(VideoScreen* screen) {
    if (!screen || screen == screen_)
        return;
    VideoScreen* own = screen_ && screen_->home() == this ? screen_.data() : nullptr;
    ReleaseScreen();
    delete own;
    Adopt(screen);
}

void FlashWindow::ReleaseScreen() {
    if (!screen_)
        return;
    SetFullScreen(false);
    disconnect(screen_, nullptr, this, nullptr);
    screen_->GoHome();
    screen_ = nullptr;
}

MediaEngine* FlashWindow::engine() const {
    return screen_ ? screen_->engine() : nullptr;
}

QWidget* FlashWindow::videoSurface() const {
    return screen_;
}

void FlashWindow::BuildContextMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName("EmbeddedPlayerMenu");
    menu_->addAction(Tr("Play / Pause"), this, &FlashWindow::PlayOrPause);
    muteAction_ = menu_->addAction(Tr("Mute Volume"), this, [this](bool on) {
        if (engine())
            engine()->SetProperty("mute", on ? "yes" : "no");
    });
    muteAction_->setCheckable(true);
    fullScreenAction_ = menu_->addAction(Tr("Fullscreen"), this, &FlashWindow::SetFullScreen);
    fullScreenAction_->setCheckable(true);
}

void FlashWindow::ShowContextMenu(const QPoint& at) {
    // Only the program's own player has this menu; a site's movie brings its own.
    if (builtIn_ != kEmbeddedMovie)
        return;
    muteAction_->setChecked(engine() && engine()->Property("mute") == QLatin1String("yes"));
    fullScreenAction_->setChecked(fullScreen_);
    menu_->popup(at);
}

void FlashWindow::PlayOrPause() {
    if (builtIn_ != kEmbeddedMovie)
        return;
    if (stopped_ || !engine() || engine()->idle()) {
        // Ended or stopped: from the start again.
        stopped_ = true;
        Play();
    } else {
        engine()->Command({"cycle", "pause"});
    }
}

FlashWindow::~FlashWindow() {
    // Calls already queued are dropped with this object; the runner ends on the reaper.
    relay_->Detach();
    MovieRunner::Reap(std::move(runner_));
    // A screen of another's goes home, straight from where it is; the window's own goes with
    // it, its engine first.
    if (screen_ && screen_->home() != this) {
        disconnect(screen_, nullptr, this, nullptr);
        if (fullScreen_)
            fullScreenHost_->Release(screen_);
        screen_->GoHome();
    }
}

void FlashWindow::EndMovie() {
    MovieRunner::Reap(std::move(runner_));
    if (MediaEngine* engine = this->engine())
        engine->Stop();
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
        if (engine())
            engine()->SetPaused(false);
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
    if (engine())
        engine()->Stop();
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
    if (!screen_)
        return;  // given back: this window goes
    Show(View::Loading);
    // The engine that ended (whatever asked it to) is replaced here.
    MediaEngine& engine = screen_->Engine();
    engine.SetMenuOnRightButton(builtIn_ == kEmbeddedMovie);
    // Media streamed from its address is asked for as the kit's own requests are.
    engine.Load(path, FPC_IsSoundEnabled(handle_), Utf16ToUtf8(UserAgent()), cookie);
    if (held_) {
        engine.SetPaused(true);
        pausedByHold_ = true;
    }
}

void FlashWindow::OnMediaEnded(const QString& path, bool reachedEnd) {
    // Only the end of what was asked for last; an earlier video's may come after a new load.
    if (fullScreen_ && (!engine() || engine()->idle()))
        SetFullScreen(false);
    emit mediaEnded(path, reachedEnd);
}

void FlashWindow::Show(View view) {
    view_ = view;
    // The engine makes its window inside the screen while the loading view shows, and leaves
    // it unmapped when the screen is: the screen stays shown and the other views cover it.
    if (screen_) {
        screen_->show();
        screen_->lower();
    }
    idleView_->setVisible(view == View::Idle);
    loadingView_->setVisible(view == View::Loading);
}

void FlashWindow::SetFullScreen(bool on) {
    if (on && (!fullScreenAllowed_ || !screen_)) {
        if (engine())
            engine()->SetProperty("fullscreen", "no");  // the movie's request is refused
        return;
    }
    if (on && !fullScreen_) {
        if (!fullScreenHost_) {
            fullScreenHost_ = new FullScreenHost(
                this, [this] { SetFullScreen(false); }, [this](int key) { return PlayerKey(key); });
        }
        fullScreen_ = true;
        fullScreenHost_->Enter(screen_);
    } else if (!on && fullScreen_) {
        fullScreen_ = false;
        const bool active = fullScreenHost_->isActiveWindow() && window()->isVisible();
        fullScreenHost_->Release(screen_);
        screen_->setParent(this);
        screen_->setGeometry(rect());
        Show(view_);
        fullScreenHost_->hide();
        // Shown again soon, the same window could meet the window manager still withdrawing
        // it, which then drops the full-screen state it was just asked for: a new one each time.
        fullScreenHost_->deleteLater();
        fullScreenHost_ = nullptr;
        // The video keeps the keyboard in its pane.
        if (active) {
            activateWindow();
            setFocus(Qt::OtherFocusReason);
        }
    }
    // The engine's own controls show the state the video is in.
    if (engine() && (engine()->Property("fullscreen") == QLatin1String("yes")) != on)
        engine()->SetProperty("fullscreen", on ? "yes" : "no");
}

void FlashWindow::Hold(bool on) {
    if (held_ == on)
        return;
    held_ = on;
    MediaEngine* engine = this->engine();
    const bool plays = engine && !engine->idle();
    if (on) {
        pausedByHold_ = plays && engine->Property("pause") != QLatin1String("yes");
        if (pausedByHold_)
            engine->SetPaused(true);
    } else if (pausedByHold_) {
        pausedByHold_ = false;
        if (plays)
            engine->SetPaused(false);
    }
}

bool FlashWindow::PlayerKey(int key) {
    if (key == Qt::Key_F) {
        SetFullScreen(!fullScreen_);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (!fullScreen_)
            return false;
        SetFullScreen(false);
        return true;
    }
    MediaEngine* engine = this->engine();
    if (!engine || engine->idle())
        return false;
    for (const KeyCommand& k : kKeyCommands) {
        if (k.key == key) {
            engine->Command({k.command[0], k.command[1], k.command[2], k.command[3]});
            return true;
        }
    }
    return false;
}

void FlashWindow::keyPressEvent(QKeyEvent* event) {
    if (IsPlainKey(*event) && PlayerKey(event->key()))
        return;
    QWidget::keyPressEvent(event);
}

void FlashWindow::resizeEvent(QResizeEvent*) {
    // The screen keeps its size while it fills the screen.
    for (QWidget* w : {static_cast<QWidget*>(screen_.data()), static_cast<QWidget*>(idleView_),
                       static_cast<QWidget*>(loadingView_)}) {
        if (w && w->parentWidget() == this)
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
