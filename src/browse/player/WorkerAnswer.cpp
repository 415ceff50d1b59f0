#include "browse/player/WorkerAnswer.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <thread>

#include "platform/msg/WindowMessage.h"

namespace vidlark::player {

namespace {

std::atomic<int> g_runningRequests{0};
std::atomic<bool> g_abortRequests{false};

const QEvent::Type kAnswerEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class AnswerEvent : public QEvent {
public:
    AnswerEvent(QPointer<QObject> owner, unsigned message, std::intptr_t lParam,
                void (*discard)(std::intptr_t))
        : QEvent(kAnswerEvent),
          owner(std::move(owner)),
          message(message),
          lParam_(lParam),
          discard_(discard) {}
    // An answer that was never handed over (its owner went, the queue was dropped) is freed.
    ~AnswerEvent() override {
        if (lParam_)
            discard_(lParam_);
    }
    std::intptr_t Release() { return std::exchange(lParam_, 0); }

    const QPointer<QObject> owner;
    const unsigned message;

private:
    std::intptr_t lParam_;
    void (*discard_)(std::intptr_t);
};

class AnswerRelay : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() != kAnswerEvent)
            return QObject::event(e);
        auto* answer = static_cast<AnswerEvent*>(e);
        // At the program's end no window acts on an answer any more; the event frees it.
        if (QObject* owner = answer->owner.data(); owner && !g_abortRequests.load())
            msg::SendMessage(owner, answer->message, 0, answer->Release());
        return true;
    }
};

// Never destroyed: workers may post to it until the process ends.
QObject* Relay() {
    static QObject* relay = [] {
        auto* r = new AnswerRelay;
        if (QCoreApplication* app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return relay;
}

}  // namespace

void DetachedRequestStarted() {
    g_runningRequests.fetch_add(1);
}

void DetachedRequestEnded() {
    g_runningRequests.fetch_sub(1);
}

int RunningDetachedRequests() {
    return g_runningRequests.load();
}

bool DetachedRequestsAborted() {
    return g_abortRequests.load();
}

void AbortDetachedRequests() {
    g_abortRequests.store(true);
}

bool WaitForDetachedRequests(std::chrono::milliseconds limit) {
    AbortDetachedRequests();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_runningRequests.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;     // those still running keep being told to end
        msg::PumpMessages();  // a worker may wait for a message box
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    msg::PumpMessages();           // their last answers, to be freed
    g_abortRequests.store(false);  // requests started later (a new application) run normally
    return true;
}

void PostToOwner(QPointer<QObject> owner, unsigned message, std::intptr_t lParam,
                 void (*discard)(std::intptr_t)) {
    QCoreApplication::postEvent(Relay(),
                                new AnswerEvent(std::move(owner), message, lParam, discard));
}

}  // namespace vidlark::player
