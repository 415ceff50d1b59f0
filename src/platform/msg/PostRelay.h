#pragma once
// Hands calls from other threads to an object's thread for as long as the object lives. Its
// owner detaches it in the destructor: calls posted after that are dropped, and calls queued
// before are dropped by Qt with the object. Threads that outlive the object hold the relay
// through a shared_ptr.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <mutex>

namespace vidlark::msg {

class PostRelay {
public:
    explicit PostRelay(QObject* target) : target_(target) {}

    void Post(std::function<void()> f) {
        std::lock_guard lock(mu_);
        if (target_)
            QMetaObject::invokeMethod(target_, std::move(f), Qt::QueuedConnection);
    }
    void Detach() {
        std::lock_guard lock(mu_);
        target_ = nullptr;
    }

private:
    std::mutex mu_;  // guards target_
    QObject* target_;
};

}  // namespace vidlark::msg
