/*
 * Delivers window messages as Qt events, and keeps a per-thread stack of owners being torn down so
 * that pumping the event loop there is refused and counted instead of run.
 */
#include "platform/msg/WindowMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdio>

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
    // On the target's own thread a blocking queued call would deadlock, so the event is sent
    // directly.
    if (QThread::currentThread() == target->thread()) {
        QCoreApplication::sendEvent(target, &m);
        return m.result;
    }
    // Capturing m by reference relies on this thread blocking until the call has run; if the
    // target has been deleted by then, nothing is sent and result stays 0.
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

namespace {
thread_local const char* t_ending = nullptr;
std::atomic<int> g_faults{0};
}  // namespace

// Saving the enclosing owner lets nested scopes restore it when they end in reverse order.
OwnerEnding::OwnerEnding(const char* owner) : previous_(t_ending) {
    t_ending = owner;
}

OwnerEnding::~OwnerEnding() {
    t_ending = previous_;
}

const char* OwnerEnding::Current() {
    return t_ending;
}

void NoteClosingFault(const char* what, const char* owner) {
    // Atomic because closing faults may be noted from any thread.
    g_faults.fetch_add(1);
    std::fprintf(stderr, "closing fault: %s as %s goes\n", what, owner ? owner : "its owner");
}

int ClosingFaults() {
    return g_faults.load();
}

void PumpMessages() {
    if (const char* owner = OwnerEnding::Current()) {
        NoteClosingFault("the event loop was asked to run", owner);
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Two rounds of idle work: what the handlers above queued with zero delay.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vidlark::msg
