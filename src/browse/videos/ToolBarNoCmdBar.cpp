/*
 * A QToolBar that stays where its owning view puts it, plus two functions that place a view's bars
 * and list by hand. DrawAsGlyph keeps each glyph button's untinted icon, tints it at once and
 * watches the button, so that a later palette or style change tints it again from the kept shape.
 * SetPosition only records the side and sets the orientation; the layout functions take the sides
 * as booleans from the caller.
 */
#include "browse/videos/ToolBarNoCmdBar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QToolButton>
#include <algorithm>

#include "browse/videos/GlyphIcon.h"

// Not movable or floatable, so the user cannot drag the bar out of the place its view's layout
// gives it.
CToolBarNoCmdBar::CToolBarNoCmdBar(int id, QWidget* parent) : QToolBar(parent), id_(id) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
}

// Must follow addAction: before that the action has no button in this bar and the call does
// nothing.
void CToolBarNoCmdBar::DrawAsGlyph(QAction* action) {
    QWidget* button = widgetForAction(action);
    if (!button)
        return;
    // `shape` keeps the original icon, and Tint always starts from it, so tinting again never
    // stacks colours.
    Glyph glyph{action, button, action->icon()};
    Tint(glyph);
    glyphs_.push_back(std::move(glyph));
    // A skin gives the button its colours when it polishes it, which may come after the bar.
    button->installEventFilter(this);
}

// The event is still passed on to QToolBar, so the filter only adds the retint.
bool CToolBarNoCmdBar::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        for (const Glyph& glyph : glyphs_)
            if (glyph.button == watched)
                Tint(glyph);
    }
    return QToolBar::eventFilter(watched, e);
}

void CToolBarNoCmdBar::Tint(const Glyph& glyph) {
    // Either pointer may have gone null if its object was destroyed; a widget that is not a
    // QToolButton is skipped too.
    const auto* button = qobject_cast<const QToolButton*>(glyph.button.data());
    if (!glyph.action || !button)
        return;
    glyph.action->setIcon(
        vidlark::videos::TintedGlyph(glyph.shape, vidlark::videos::CaptionColours(*button)));
}

bool CToolBarNoCmdBar::SetPosition(int position) {
    position_ = position;
    // Only 2 and 3 give a vertical bar; 0, 1 and any other value give a horizontal one.
    setOrientation(position == kLeft || position == kRight ? Qt::Vertical : Qt::Horizontal);
    return true;
}

void LayOutViewBars(QWidget& view, CToolBarNoCmdBar& toolBar, bool toolBarAtTop,
                    CToolBarNoCmdBar& pageBar, bool pageBarAtLeft, QWidget& pageSlider,
                    int sliderMargin, QAbstractScrollArea& list) {
    // Example, 800x600 view, toolbar 30 high at top, page bar 110 wide at left: toolbar
    // (0,0,800,30), area top 30 and height 570, page bar (0,30,110,570), list (110,30,690,570).
    const int W = view.width();
    const int H = view.height();
    QRect area(0, 0, W, H);
    const int h = toolBar.sizeHint().height();
    if (toolBarAtTop) {
        toolBar.setGeometry(0, 0, W, h);
        area.setTop(h);
    } else {
        toolBar.setGeometry(0, H - h, W, h);
        // QRect's bottom is inclusive, hence the -1: bottom 569 still gives a height of 570.
        area.setBottom(H - h - 1);
    }
    // Clamped at 0 so a margin larger than the free height gives no negative size.
    pageSlider.setFixedHeight(std::max(0, area.height() - sliderMargin));
    // The page bar keeps to the height the toolbar leaves, so neither hides the other.
    const int w = pageBar.sizeHint().width();
    if (pageBarAtLeft) {
        pageBar.setGeometry(0, area.top(), w, area.height());
        area.setLeft(w);
    } else {
        pageBar.setGeometry(W - w, area.top(), w, area.height());
        // Same inclusive edge as the bottom: right W - w - 1 leaves exactly W - w pixels.
        area.setRight(W - w - 1);
    }
    list.setGeometry(area);
    toolBar.update();
    pageBar.update();
    list.viewport()->update();
}

void LayOutViewBar(QWidget& view, CToolBarNoCmdBar& toolBar, bool toolBarAtTop,
                   QAbstractScrollArea& list) {
    const int W = view.width();
    const int H = view.height();
    const int h = toolBar.sizeHint().height();
    if (toolBarAtTop) {
        toolBar.setGeometry(0, 0, W, h);
        // With H smaller than the toolbar's height the list gets height 0 instead of a negative
        // one.
        list.setGeometry(0, h, W, std::max(0, H - h));
    } else {
        toolBar.setGeometry(0, std::max(0, H - h), W, h);
        list.setGeometry(0, 0, W, std::max(0, H - h));
    }
    toolBar.update();
    list.viewport()->update();
}
