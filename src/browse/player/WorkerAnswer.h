#pragma once
// How the player's script workers hand their request back. A worker that nobody waits for may
// end after its owner window is gone, so it never posts to the window itself: it posts to a
// relay that lives as long as the process, and the relay, on the UI thread, sends the request
// to the owner if the owner still exists, else frees it. The owner's handler frees it.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/msg/WorkerThread.h"
#include "script/host/script_operations.h"

namespace vidlark::player {

// Queues `lParam` for `owner` as `message`; `discard` frees it when it is never delivered.
void PostToOwner(QPointer<QObject> owner, unsigned message, std::intptr_t lParam,
                 void (*discard)(std::intptr_t));

template <class Request>
void PostAnswer(std::unique_ptr<Request> request, unsigned message) {
    QPointer<QObject> owner = request->owner;
    PostToOwner(std::move(owner), message, reinterpret_cast<std::intptr_t>(request.release()),
                [](std::intptr_t lParam) { delete reinterpret_cast<Request*>(lParam); });
}

// Counts the requests started below that still run.
void DetachedRequestStarted();
void DetachedRequestEnded();
int RunningDetachedRequests();

// True while the program waits for them at its end: their network waits then end at once,
// and their answers are freed instead of handed to their owners.
bool DetachedRequestsAborted();
// The program is closing: what DetachedRequestsAborted says from now on. Never waits.
void AbortDetachedRequests();

// At the end of the program, while the windows still stand: ends their waits for the network
// and pumps the UI thread's messages until no such request runs, or `limit` has passed; true
// when none runs.
bool WaitForDetachedRequests(std::chrono::milliseconds limit);

// Runs `proc(request, context)` on a thread nobody waits for; false when it could not start
// (the request is then freed).
template <class Request, class Proc>
bool StartDetachedRequest(std::unique_ptr<Request> request, script::HostContext context,
                          Proc proc) {
    auto holder = std::make_shared<std::unique_ptr<Request>>(std::move(request));
    if (!context.abort)
        context.abort = &DetachedRequestsAborted;
    // Nobody waits for these threads: a script that never returns must end by itself.
    if (!context.cpuBudget)
        context.cpuBudget = script::WorkerCpuBudget();
    DetachedRequestStarted();
    const bool started = msg::StartDetached([holder, context = std::move(context), proc] {
        proc(std::move(*holder), context);
        DetachedRequestEnded();
    });
    if (!started)
        DetachedRequestEnded();
    return started;
}

template <class Request>
std::unique_ptr<Request> TakeAnswer(std::intptr_t lParam) {
    return std::unique_ptr<Request>(reinterpret_cast<Request*>(lParam));
}

}  // namespace vidlark::player
