#include "platform/msg/WorkerThread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <type_traits>

#include <QCoreApplication>
#include <QThread>

#include "platform/msg/WindowMessage.h"

namespace vidlark::msg {
namespace {

constexpr int kEndedByException = 1;

// An exception that leaves a thread's body would end the process: it ends the thread instead.
template <typename Body>
int RunCaught(Body& body) noexcept {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return 0;
        } else {
            return body();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker thread ended by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "worker thread ended by an unknown exception\n");
    }
    return kEndedByException;
}

}  // namespace

WorkerThread::~WorkerThread() {
    // Pumping here would hand events to windows that are being taken apart.
    JoinAtOwnerEnd("its owner");
}

void WorkerThread::JoinAtOwnerEnd(const char* owner) {
    if (!Running()) {
        Join();
        return;
    }
    // The window whose destructor this is says more than the record that holds the worker.
    NoteClosingFault("a worker still runs",
                     OwnerEnding::Current() ? OwnerEnding::Current() : owner);
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // A dropped send is freed, which releases the worker waiting for its answer.
        while (Running()) {
            QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Join();
}

bool WorkerThread::Resume() {
    if (started_)
        return true;
    try {
        thread_ = std::thread([this] {
            const int code = body_ ? RunCaught(body_) : 0;
            exitCode_.store(code, std::memory_order_release);
            if (endNotice_)
                RunCaught(endNotice_);
        });
    } catch (const std::system_error&) {
        return false;
    }
    started_ = true;
    return true;
}

void WorkerThread::WaitPumping() {
    if (const char* owner = OwnerEnding::Current()) {
        JoinAtOwnerEnd(owner);
        return;
    }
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
        std::thread([body = std::move(body)]() mutable { RunCaught(body); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace vidlark::msg
