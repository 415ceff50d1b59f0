#pragma once
// How the player's script workers hand their request back: posted to the request's owner,
// which frees it; a request that cannot be delivered is freed by the worker.
#include <QObject>

#include <cstdint>
#include <memory>

#include "platform/msg/WindowMessage.h"
#include "platform/msg/WorkerThread.h"
#include "script/host/script_operations.h"

namespace vidlark::player {

template <class Request>
void PostAnswer(std::unique_ptr<Request> request, unsigned message) {
    QObject* owner = request->owner.data();
    Request* raw = request.release();
    if (!owner || !msg::PostMessage(owner, message, 0, reinterpret_cast<std::intptr_t>(raw)))
        delete raw;
}

// Runs `proc(request, context)` on a thread nobody waits for; false when it could not start
// (the request is then freed).
template <class Request, class Proc>
bool StartDetachedRequest(std::unique_ptr<Request> request, script::HostContext context,
                          Proc proc) {
    auto holder = std::make_shared<std::unique_ptr<Request>>(std::move(request));
    return msg::StartDetached(
        [holder, context = std::move(context), proc] { proc(std::move(*holder), context); });
}

template <class Request>
std::unique_ptr<Request> TakeAnswer(std::intptr_t lParam) {
    return std::unique_ptr<Request>(reinterpret_cast<Request*>(lParam));
}

}  // namespace vidlark::player
