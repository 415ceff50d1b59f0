#pragma once
// A Flash window of a kit handle: the widget that runs the movies put into it (the movie
// runner, with the handle's resource handlers called on this, the UI thread) and plays their
// media in the media engine. The two built-in movies put from memory are its own views.
// Create and use it on the UI thread only; a handler that wants the window gone uses
// deleteLater, since it runs inside the window's own event handling.
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/flashkit/FlashKit.h"
#include "platform/msg/PostRelay.h"

class QAction;
class QMenu;

namespace vidlark::flashkit {

class FullScreenHost;
class IdleView;
class MediaEngine;
class MovieRunner;
class VideoScreen;
struct MediaItem;

// Messages of a Flash window; lParam points to a structure whose first member is the value.
inline constexpr std::uint32_t FPCM_PUTMOVIEFROMMEMORY = 0x1402;
inline constexpr std::uint32_t FPCM_PUT_QUALITY = 0x1533;
inline constexpr std::uint32_t FPCM_PUT_QUALITY_TEXT = 0x155E;
inline constexpr std::uint32_t FPCM_PUT_ALLOWSCRIPTACCESS = 0x156E;

struct SFPCPutMovieFromMemory {
    const void* lpData;
    std::uint32_t dwSize;
};
struct SFPCPutQuality {
    int Quality;
};
struct SFPCPutString {
    const char16_t* lpszBuffer;
};

class FlashWindow : public QWidget {
    Q_OBJECT
public:
    FlashWindow(HFPC handle, QWidget* parent);
    ~FlashWindow() override;

    HFPC handle() const { return handle_; }

    // Loads and plays the movie at `url`: the runner asks for it and for what it names.
    void PutMovie(const std::u16string& url);
    void PutMovieFromMemory(std::span<const std::uint8_t> movie);
    // Resumes what plays; after Stop, plays the current movie again from its start.
    void Play();
    void Stop();
    // A click on the movie: asks for the addresses of its buttons' actions.
    void Click();

    void SetVariable(const std::u16string& name, const std::u16string& value);
    std::u16string Variable(const std::u16string& name) const;
    void EnableFullScreen(bool enable) { fullScreenAllowed_ = enable; }
    bool fullScreenEnabled() const { return fullScreenAllowed_; }

    // The window messages above; 1 when the message was understood, else 0.
    std::intptr_t SendFlashMessage(std::uint32_t message, std::uintptr_t wParam,
                                   const void* lParam);
    int quality() const { return quality_; }
    std::u16string qualityText() const { return qualityText_; }
    std::u16string scriptAccess() const { return scriptAccess_; }

    std::u16string movieUrl() const { return movieUrl_; }
    // "EMBEDDEDMOVIE" or "QZ" while one of those is put, else empty.
    std::string builtInMovie() const { return builtIn_; }
    enum class View { Idle, Loading, Video };
    View view() const { return view_; }
    bool idleShown() const { return view_ == View::Idle; }
    // The engine of the screen; null before the first video and once the screen is given back.
    MediaEngine* engine() const;
    // The embedded player's menu: "Play / Pause", "Mute Volume" and "Fullscreen", shown at a
    // right click while that movie is put.
    QMenu* contextMenu() const { return menu_; }
    // The native window the engine draws into: inside this window, or filling the screen.
    QWidget* videoSurface() const;
    // Plays on the screen given, made by the owner for the windows that follow one another in
    // its place, instead of one of this window's own; call it before anything plays.
    void UseScreen(VideoScreen* screen);
    // Gives that screen back to its home, out of full screen; the window shows nothing more.
    void ReleaseScreen();
    bool fullScreen() const { return fullScreen_; }
    // Puts the video on the whole screen or back into this window (the player's key, the
    // double-click on the video and the menu come here).
    void SetFullScreen(bool on);
    // While held (its pane is closed), what plays is paused and what starts starts paused;
    // let go, it plays on unless it was paused before.
    void Hold(bool on);
    bool held() const { return held_; }
    // The player's keys: Space or P pauses, F goes full screen and back, Escape leaves full
    // screen, M mutes, the arrows seek, 9 and 0 change the volume. True when `key` is one.
    bool PlayerKey(int key);

signals:
    void mediaStarted(const QString& path);
    void mediaEnded(const QString& path, bool reachedEnd);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Adopt(VideoScreen* screen);
    void OnMediaEnded(const QString& path, bool reachedEnd);
    void EndMovie();
    void RunMovie();
    void PlayMedia(const MediaItem& item);
    void PlayPath(const QString& path, const std::string& cookie = {});
    void Show(View view);
    void BuildContextMenu();
    void ShowContextMenu(const QPoint& at);
    void PlayOrPause();

    // Where this window's runners post their calls: a runner left loading when the window goes
    // is joined in the background and may still post.
    std::shared_ptr<msg::PostRelay> relay_;
    HFPC handle_;
    std::unique_ptr<MovieRunner> runner_;
    // The window's own screen or the one it was given; null once given back.
    QPointer<VideoScreen> screen_;
    IdleView* idleView_;
    IdleView* loadingView_;
    QMenu* menu_ = nullptr;
    QAction* muteAction_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    // The top-level window that holds the screen while it fills the screen; made each time.
    FullScreenHost* fullScreenHost_ = nullptr;
    bool fullScreen_ = false;
    bool held_ = false;
    // Hold paused what played; letting go plays it on.
    bool pausedByHold_ = false;
    View view_ = View::Video;
    QTemporaryDir mediaDir_;
    int mediaCount_ = 0;
    std::u16string movieUrl_;
    std::string builtIn_;
    std::map<std::u16string, std::u16string> variables_;
    bool stopped_ = false;
    bool fullScreenAllowed_ = false;
    int quality_ = 0;
    std::u16string qualityText_;
    std::u16string scriptAccess_;
};

}  // namespace vidlark::flashkit

using FlashWindow = vidlark::flashkit::FlashWindow;

// The window of a handle (what a window class of the handle makes), a child of `parent`.
FlashWindow* FPC_CreateFlashWindow(HFPC handle, QWidget* parent);
void FPC_PutMovieW(FlashWindow* window, const char16_t* url);
void FPC_Play(FlashWindow* window);
void FPC_Stop(FlashWindow* window);
void FPC_SetVariableW(FlashWindow* window, const char16_t* name, const char16_t* value);
void FPC_EnableFullScreen(FlashWindow* window, bool enable);
