#pragma once
// The top-level window that holds a video while it fills the screen. Escape, a double-click
// or closing it ends that, and so does the program hiding or closing the window the video
// came from; the player's other keys go to the player, and the shortcuts of the program's
// windows work here as they do there.
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;

namespace vidlark::flashkit {

class FullScreenHost : public QWidget {
public:
    // `leave` ends full screen; `playerKey` takes a key of the player (true when it was one).
    FullScreenHost(QWidget* owner, std::function<void()> leave,
                   std::function<bool(int key)> playerKey);

    // Shows `video` on the whole screen, with the shortcuts of the windows `owner` stands in.
    void Enter(QWidget* video);
    // Lets `video` go, to be put back where it was; the caller then hides this window.
    void Release(QWidget* video);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* owner_;
    // The window `owner_` stands in, while the video fills the screen.
    QPointer<QWidget> around_;
    std::function<void()> leave_;
    std::function<bool(int)> playerKey_;
};

// The enabled actions with shortcuts that work in the window of `w` now, and in the windows
// that window stands in (a floating pane's main window).
QList<QAction*> ShortcutsAround(const QWidget* w);

// Whether a key event carries no modifier but the keypad's: the player's keys are plain keys.
bool IsPlainKey(const QKeyEvent& event);

}  // namespace vidlark::flashkit
