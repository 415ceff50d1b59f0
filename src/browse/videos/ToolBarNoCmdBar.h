#pragma once
// The toolbar used inside views: never docked into the main frame's bars, its owner places it.
// The recorded position (top 0, bottom 1, left 2, right 3) decides its orientation.
#include <QToolBar>

class CToolBarNoCmdBar : public QToolBar {
public:
    enum Position { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

    explicit CToolBarNoCmdBar(int id, QWidget* parent = nullptr);
    int id() const { return id_; }
    int position() const { return position_; }
    // Records the position and orients the bar; always true.
    bool SetPosition(int position);

private:
    int id_;
    int position_ = kTop;
};
