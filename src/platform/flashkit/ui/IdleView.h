#pragma once
// A title that breathes slowly: the idle movie shows the product's name, a movie that waits
// for its video shows "loading...". It breathes only while it can be seen, in whole steps that
// each repaint only the title.
#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace vidlark::flashkit {

class IdleView : public QWidget {
public:
    IdleView(const QString& title, QWidget* parent);
    QString title() const { return title_; }
    // Whether the title breathes now.
    bool animating() const { return timer_.isActive(); }
    // What a step repaints: the title with the room its breathing moves it.
    QRect titleArea() const { return titleArea_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont TitleFont() const;
    // Shown, in a window that is not minimised, and not covered whole by other widgets.
    bool CanBeSeen() const;
    void Step();
    void ScheduleStep();

    QString title_;
    QTimer timer_;
    QElapsedTimer clock_;
    QRect titleArea_;
    int level_ = 0;
};

}  // namespace vidlark::flashkit
