#pragma once
// A worker thread that its owner waits for: made suspended, started once its record is
// complete, polled for its exit code, and deleted by its owner after it has ended.
#include <atomic>
#include <functional>
#include <thread>

namespace vidlark::msg {

class WorkerThread {
public:
    inline static constexpr int kStillActive = 259;

    explicit WorkerThread(std::function<int()> body) : body_(std::move(body)) {}
    // Joins; never pumps messages. Its owner has stopped it and waited for it before, while the
    // windows stood: a thread still running here is a closing fault (ClosingFaults).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs on the thread after the body, once the exit code is set: whoever it tells finds the
    // thread no longer Running(). Set before Resume.
    void SetEndNotice(std::function<void()> notice) { endNotice_ = std::move(notice); }
    // Starts the suspended thread; false when it could not be created.
    bool Resume();
    // kStillActive while the body runs (or before Resume), else the body's result; 1 when an
    // exception ended the body (it is written to stderr).
    int ExitCode() const { return exitCode_.load(std::memory_order_acquire); }
    bool Running() const { return ExitCode() == kStillActive && started_; }

    // UI thread: polls until the thread has ended, pumping messages five times per poll. Under
    // an OwnerEnding scope it is JoinAtOwnerEnd instead.
    void WaitPumping();
    // Any thread that must not pump (tests, shutdown without a window system).
    void Join();
    // For an owner that goes: a thread still running is a closing fault (noted, naming the
    // innermost OwnerEnding scope, else `owner`, and counted). It is joined without pumping;
    // on the UI thread the sends it may be blocked in are dropped meanwhile (they return 0), so
    // that the join cannot wait for ever.
    void JoinAtOwnerEnd(const char* owner);

private:
    std::function<int()> body_;
    std::function<void()> endNotice_;
    std::thread thread_;
    std::atomic<int> exitCode_{kStillActive};
    bool started_ = false;
};

// A thread nobody waits for: starts at once and cleans up after itself. An exception ends only
// the thread (it is written to stderr).
bool StartDetached(std::function<void()> body);

}  // namespace vidlark::msg
