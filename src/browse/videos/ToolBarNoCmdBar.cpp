#include "browse/videos/ToolBarNoCmdBar.h"

#include <QAbstractScrollArea>
#include <algorithm>

CToolBarNoCmdBar::CToolBarNoCmdBar(int id, QWidget* parent) : QToolBar(parent), id_(id) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
}

bool CToolBarNoCmdBar::SetPosition(int position) {
    position_ = position;
    setOrientation(position == kLeft || position == kRight ? Qt::Vertical : Qt::Horizontal);
    return true;
}

void LayOutViewBars(QWidget& view, CToolBarNoCmdBar& toolBar, bool toolBarAtTop,
                    CToolBarNoCmdBar& pageBar, bool pageBarAtLeft, QWidget& pageSlider,
                    int sliderMargin, QAbstractScrollArea& list) {
    const int W = view.width();
    const int H = view.height();
    QRect area(0, 0, W, H);
    const int h = toolBar.sizeHint().height();
    if (toolBarAtTop) {
        toolBar.setGeometry(0, 0, W, h);
        area.setTop(h);
    } else {
        toolBar.setGeometry(0, H - h, W, h);
        area.setBottom(H - h - 1);
    }
    pageSlider.setFixedHeight(std::max(0, area.height() - sliderMargin));
    // The page bar keeps to the height the toolbar leaves, so neither hides the other.
    const int w = pageBar.sizeHint().width();
    if (pageBarAtLeft) {
        pageBar.setGeometry(0, area.top(), w, area.height());
        area.setLeft(w);
    } else {
        pageBar.setGeometry(W - w, area.top(), w, area.height());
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
        list.setGeometry(0, h, W, std::max(0, H - h));
    } else {
        toolBar.setGeometry(0, std::max(0, H - h), W, h);
        list.setGeometry(0, 0, W, std::max(0, H - h));
    }
    toolBar.update();
    list.viewport()->update();
}
