#include "browse/videos/ToolBarNoCmdBar.h"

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
