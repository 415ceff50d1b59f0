#include "platform/msg/WorkerThread.h"

#include <chrono>
#include <system_error>

#include "platform/msg/WindowMessage.h"

namespace vidlark::msg {

WorkerThread::~WorkerThread() {
    Join();
}

bool WorkerThread::Resume() {
    if (started_)
        return true;
    try {
        thread_ = std::thread([this] {
            const int code = body_ ? body_() : 0;
            exitCode_.store(code, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    started_ = true;
    return true;
}

void WorkerThread::WaitPumping() {
    while (Running()) {
        for (int i = 0; i < 5; ++i)
            PumpMessages();
        if (Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Join();
}

void WorkerThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

bool StartDetached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace vidlark::msg
