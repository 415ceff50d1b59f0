#pragma once
// One download-complete popup: a small frameless window with a bold title drawn as a link, a
// second line of text and a close button. It fades in, stays, fades out and closes; the mouse
// over it keeps it open. A click on the title or the close button closes it at once, and the
// user may drag it elsewhere.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vidlark::frame {

// How long a popup fades in, stays and fades out.
struct PopupTimes {
    int fadeInMs = 500;
    int showMs = 3000;
    int fadeOutMs = 500;
};

class CDownloadPopup : public QWidget {
public:
    static constexpr QSize kSize{369, 54};
    // The items, in the popup's own coordinates.
    static constexpr QRect kTitleRect{QPoint(8, 12), QPoint(359, 23)};
    static constexpr QRect kTextRect{QPoint(8, 32), QPoint(368, 53)};
    static constexpr QRect kCloseRect{QPoint(348, 14), QPoint(363, 29)};

    using Times = PopupTimes;
    enum class State { kHidden, kFadingIn, kShown, kFadingOut, kClosed };

    // `fade`: whether the window may change its opacity (else it appears and goes at once).
    CDownloadPopup(QString title, QString text, bool fade, Times times = {});
    ~CDownloadPopup() override;

    // Shows it with its bottom-right corner at `corner` (screen coordinates).
    void ShowAt(QPoint corner);
    // Closes it now; the closed handler runs once.
    void ClosePopup();

    State state() const { return state_; }
    QString title() const { return title_; }
    QString text() const { return text_; }
    // Its bottom-right corner on the screen.
    QPoint corner() const;

    // Told once when the popup has closed (it may be deleted then, later, not from inside).
    std::function<void(CDownloadPopup*)> onClosed;
    // Told when the user has dragged the popup to a new place.
    std::function<void(CDownloadPopup*)> onMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Tick();
    void StartShown();
    void StartFadeOut();
    void SetTitleHot(bool hot);

    QString title_;
    QString text_;
    bool fade_;
    Times times_;
    State state_ = State::kHidden;
    QTimer tick_;       // steps a fade
    QTimer showTimer_;  // how long it stays
    QElapsedTimer fadeClock_;
    bool titleHot_ = false;
    bool hovered_ = false;
    bool dragging_ = false;
    bool dragged_ = false;
    QPoint dragOffset_;
};

}  // namespace vidlark::frame
