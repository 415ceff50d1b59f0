#pragma once
// The toolbar used inside views: never docked into the main frame's bars, its owner places it.
// The recorded position (top 0, bottom 1, left 2, right 3) decides its orientation.
#include <QIcon>
#include <QPointer>
#include <QToolBar>
#include <vector>

class QAbstractScrollArea;
class QAction;

class CToolBarNoCmdBar : public QToolBar {
public:
    enum Position { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

    explicit CToolBarNoCmdBar(int id, QWidget* parent = nullptr);
    int id() const { return id_; }
    int position() const { return position_; }
    // Records the position and orients the bar; always true.
    bool SetPosition(int position);
    // A view's toolbar and page bar location settings (1: top, left; else bottom, right).
    static Position ToolBarPosition(int location) { return location == 1 ? kTop : kBottom; }
    static Position PageBarPosition(int location) { return location == 1 ? kLeft : kRight; }
    // Draws the icon of `action`, a button of this bar whose icon is a glyph, in the colours of
    // its button's caption (as it is, under the mouse and disabled), again whenever a skin
    // changes them.
    void DrawAsGlyph(QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Glyph {
        QPointer<QAction> action;
        QPointer<QWidget> button;
        QIcon shape;
    };
    static void Tint(const Glyph& glyph);

    int id_;
    int position_ = kTop;
    std::vector<Glyph> glyphs_;
};

// Lays out a view: the toolbar across the top or bottom, the page bar down the left or right
// beside the list (the toolbar keeps the corner), the page slider as long as the list's height
// less `sliderMargin`, and the list in what remains.
void LayOutViewBars(QWidget& view, CToolBarNoCmdBar& toolBar, bool toolBarAtTop,
                    CToolBarNoCmdBar& pageBar, bool pageBarAtLeft, QWidget& pageSlider,
                    int sliderMargin, QAbstractScrollArea& list);
// Lays out a view with only a toolbar: across the top or the bottom (never above the view),
// and the list in what remains.
void LayOutViewBar(QWidget& view, CToolBarNoCmdBar& toolBar, bool toolBarAtTop,
                   QAbstractScrollArea& list);
