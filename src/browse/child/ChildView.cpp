#include "browse/child/ChildView.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include "browse/videos/ThumbView.h"
#include "platform/msg/WindowMessage.h"

using namespace vidlark;

CChildView::CChildView(CThumbView* videos, QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), thumbView_(videos) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->addTab(thumbView_, QCoreApplication::translate("CChildView", "Videos"));
}

void CChildView::AddTab(QWidget* view, const QString& caption) {
    tabs_->addTab(view, caption);
}

bool CChildView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        if (m->message() == WM_OPEN_LISTING || m->message() == WM_VIDEOS_READY) {
            if (m->message() == WM_OPEN_LISTING)
                tabs_->setCurrentWidget(thumbView_);
            m->result = msg::SendMessage(thumbView_, m->message(), m->wParam, m->lParam);
            return true;
        }
    }
    return QWidget::event(e);
}

bool RouteListingMessage(QEvent* e, CChildView* child) {
    auto* m = msg::AsWindowMessage(e);
    if (!m || !child || (m->message() != WM_OPEN_LISTING && m->message() != WM_VIDEOS_READY))
        return false;
    m->result = msg::SendMessage(child, m->message(), m->wParam, m->lParam);
    return true;
}
