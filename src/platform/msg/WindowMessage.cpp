#include "platform/msg/WindowMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace vidlark::msg {

bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new WindowMessage(message, wParam, lParam));
    return true;
}

LRESULT SendMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (!target)
        return 0;
    WindowMessage m(message, wParam, lParam);
    if (QThread::currentThread() == target->thread()) {
        QCoreApplication::sendEvent(target, &m);
        return m.result;
    }
    QPointer<QObject> guard(target);
    QMetaObject::invokeMethod(
        target,
        [&m, guard] {
            if (guard)
                QCoreApplication::sendEvent(guard.data(), &m);
        },
        Qt::BlockingQueuedConnection);
    return m.result;
}

void PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Two rounds of idle work: what the handlers above queued with zero delay.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vidlark::msg
