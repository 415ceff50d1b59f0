#include "platform/flashkit/ui/FullScreenHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace vidlark::flashkit {

namespace {

// Whether `action`'s shortcut works in `top` now: one of its widgets shows there (an entry of
// a menu counts where the menu's own entry shows).
bool WorksIn(const QAction* action, const QWidget* top, int depth = 0) {
    for (QObject* object : action->associatedObjects()) {
        if (const auto* menu = qobject_cast<const QMenu*>(object)) {
            if (depth < 8 && WorksIn(menu->menuAction(), top, depth + 1))
                return true;
        } else if (const auto* widget = qobject_cast<const QWidget*>(object)) {
            if (widget->isVisible() && widget->window() == top)
                return true;
        }
    }
    return false;
}

}  // namespace

QList<QAction*> ShortcutsAround(const QWidget* w) {
    QList<QAction*> found;
    for (const QWidget* top = w->window(); top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
        for (QAction* action : top->findChildren<QAction*>()) {
            if (action->isEnabled() && !action->shortcuts().isEmpty() && WorksIn(action, top) &&
                !found.contains(action))
                found << action;
        }
    }
    return found;
}

bool IsPlainKey(const QKeyEvent& event) {
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

FullScreenHost::FullScreenHost(QWidget* owner, std::function<void()> leave,
                               std::function<bool(int key)> playerKey)
    : QWidget(owner, Qt::Window),
      owner_(owner),
      leave_(std::move(leave)),
      playerKey_(std::move(playerKey)) {
    setObjectName("PlayerFullScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("background: black");
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void FullScreenHost::Enter(QWidget* video) {
    // The program's shortcuts belong to its windows; this one is another, so it takes them in
    // for as long as it shows.
    addActions(ShortcutsAround(owner_));
    around_ = owner_->window();
    around_->installEventFilter(this);
    // The engine's window goes along with `video`: a native child keeps its window when it
    // moves to another parent.
    layout()->addWidget(video);
    video->show();
    // Shown again, the window would keep the full-screen state it had, which the window
    // manager dropped when it was hidden: asked anew, on the screen the video came from.
    setWindowState(Qt::WindowNoState);
    setGeometry(owner_->screen()->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void FullScreenHost::Release(QWidget* video) {
    layout()->removeWidget(video);
    for (QAction* action : actions())
        removeAction(action);
    if (around_)
        around_->removeEventFilter(this);
    around_ = nullptr;
}

bool FullScreenHost::eventFilter(QObject* watched, QEvent* event) {
    // The window the video came from closes or goes to the tray: the video goes back first,
    // while that window's native windows still stand. Shown on, this window would bring the
    // closed one back to be activated.
    if (watched == around_ && event->type() == QEvent::Hide && !event->spontaneous())
        leave_();
    return QWidget::eventFilter(watched, event);
}

void FullScreenHost::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        leave_();
        return;
    }
    if (IsPlainKey(*event) && playerKey_(event->key()))
        return;
    QWidget::keyPressEvent(event);
}

void FullScreenHost::mouseDoubleClickEvent(QMouseEvent*) {
    leave_();
}

void FullScreenHost::closeEvent(QCloseEvent* event) {
    event->ignore();
    leave_();
}

}  // namespace vidlark::flashkit
