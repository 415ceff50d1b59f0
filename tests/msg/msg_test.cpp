#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/msg/WindowMessage.h"
#include "platform/msg/WorkerThread.h"

using namespace vidlark;
using namespace vidlark::msg;

namespace {

// A window-like receiver that records the messages it handles.
class Receiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (auto* m = AsWindowMessage(e)) {
            seen.push_back({m->message(), m->wParam, m->lParam, QThread::currentThread()});
            m->result = static_cast<LRESULT>(m->wParam * 2);
            return true;
        }
        return QObject::event(e);
    }
    struct Seen {
        unsigned msg;
        WPARAM w;
        LPARAM l;
        QThread* thread;
    };
    std::vector<Seen> seen;
};

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_msg";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs `step`; one that has not returned after 60 s ends the test loudly (saying `what`)
// instead of hanging it.
void WithinAMinute(const char* what, const std::function<void()>& step) {
    std::mutex mu;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mu);
        if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "%s after 60 s\n", what);
            std::abort();
        }
    });
    step();
    {
        std::lock_guard lock(mu);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
}

}  // namespace

TEST(WindowMessages, PostedMessagesWaitForTheLoopSentOnesDoNot) {
    App();
    Receiver r;
    EXPECT_TRUE(PostMessage(&r, WM_VIDEOS_READY, 3, -4));
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(SendMessage(&r, WM_OPEN_LISTING, 21, 5), 42);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].msg, WM_OPEN_LISTING);
    PumpMessages();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[1].msg, WM_VIDEOS_READY);
    EXPECT_EQ(r.seen[1].w, 3u);
    EXPECT_EQ(r.seen[1].l, -4);
    EXPECT_FALSE(PostMessage(nullptr, WM_VIDEOS_READY));
    EXPECT_EQ(SendMessage(nullptr, WM_VIDEOS_READY, 1), 0);
}

TEST(WindowMessages, WorkerSendBlocksUntilTheUiThreadHandlesIt) {
    App();
    Receiver r;
    std::atomic<LRESULT> got{-1};
    WorkerThread worker([&] {
        got = SendMessage(&r, WM_THUMBNAIL_READY, 50, 0);
        PostMessage(&r, WM_VIDEOS_READY, 1, 0);
        return 7;
    });
    EXPECT_EQ(worker.ExitCode(), WorkerThread::kStillActive);
    EXPECT_FALSE(worker.Running());  // suspended until resumed
    ASSERT_TRUE(worker.Resume());
    worker.WaitPumping();  // a worker's send is answered while the UI thread waits
    EXPECT_EQ(worker.ExitCode(), 7);
    EXPECT_EQ(got.load(), 100);
    PumpMessages();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].thread, QThread::currentThread());  // handled on the receiver's thread
    EXPECT_EQ(r.seen[1].msg, WM_VIDEOS_READY);
}

// Waiting on the UI thread for a worker that waits for the UI thread to handle its message must
// not wait forever: the wait pumps until the worker has ended.
TEST(WindowMessages, WaitingForARunningWorkerOnTheUiThreadAnswersItsSend) {
    App();
    Receiver r;
    std::atomic<bool> sending{false};
    std::atomic<LRESULT> got{-1};
    WorkerThread worker([&] {
        sending = true;
        got = SendMessage(&r, WM_THUMBNAIL_READY, 21, 0);
        return 0;
    });
    ASSERT_TRUE(worker.Resume());
    while (!sending)
        std::this_thread::yield();

    // Without pumping the join never returns.
    WithinAMinute("the UI thread still waits for the worker", [&] { worker.WaitPumping(); });
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(got.load(), 42);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].thread, QThread::currentThread());
}

// A destructor never runs the event loop: under an owner's ending scope the pump is refused and
// a worker wait joins, and a worker still running there (or as it is destroyed) is a closing
// fault that is counted. Events posted before stay queued for later.
TEST(WindowMessages, NothingRunsTheEventLoopWhileAnOwnerEnds) {
    App();
    Receiver r;
    // Long enough to be still running when the scope looks at it, however loaded the machine.
    const auto worker = [] {
        return std::make_unique<WorkerThread>([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return 0;
        });
    };
    const struct {
        const char* name;
        int faults;  // how many the ending counts
        std::function<void()> inside;
    } cases[] = {
        {"a pump", 1, [] { PumpMessages(); }},
        {"a wait for a running worker", 1,
         [&] {
             auto w = worker();
             ASSERT_TRUE(w->Resume());
             w->WaitPumping();
             EXPECT_FALSE(w->Running());
         }},
        {"a running worker destroyed", 1,
         [&] {
             auto w = worker();
             ASSERT_TRUE(w->Resume());
             w.reset();
         }},
        {"a wait for an ended worker", 0,
         [&] {
             auto w = worker();
             ASSERT_TRUE(w->Resume());
             w->Join();
             w->WaitPumping();
         }},
        {"a worker never started", 0, [&] { worker().reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.seen.clear();
        PostMessage(&r, WM_VIDEOS_READY, 7);
        const int before = ClosingFaults();
        testing::internal::CaptureStderr();
        {
            const OwnerEnding ending("the test's window");
            EXPECT_STREQ(OwnerEnding::Current(), "the test's window");
            c.inside();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(OwnerEnding::Current(), nullptr);
        EXPECT_TRUE(r.seen.empty()) << "an event was delivered while the owner ended";
        EXPECT_EQ(ClosingFaults() - before, c.faults);
        if (c.faults > 0) {
            EXPECT_NE(log.find("the test's window"), std::string::npos) << log;
        }
        PumpMessages();  // outside the scope the posted message arrives
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].w, 7u);
    }
}

// Owners end inside other owners' endings (a window destroying its child panes): leaving the
// inner scope gives the outer one back, so a pump there is still refused, in the outer's name.
TEST(WindowMessages, LeavingANestedEndingRestoresTheOuterOne) {
    App();
    Receiver r;
    PostMessage(&r, WM_VIDEOS_READY, 3);
    const int before = ClosingFaults();
    testing::internal::CaptureStderr();
    {
        const OwnerEnding outer("the test's window");
        {
            const OwnerEnding inner("the test's pane");
            EXPECT_STREQ(OwnerEnding::Current(), "the test's pane");
        }
        EXPECT_STREQ(OwnerEnding::Current(), "the test's window");
        PumpMessages();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(OwnerEnding::Current(), nullptr);
    EXPECT_TRUE(r.seen.empty()) << "an event was delivered while the outer owner ended";
    EXPECT_EQ(ClosingFaults() - before, 1);
    EXPECT_NE(log.find("as the test's window goes"), std::string::npos) << log;
    PumpMessages();
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].w, 3u);
}

// A running worker destroyed outside any owner's ending is a closing fault too: it is joined,
// without pumping.
TEST(WindowMessages, DestroyingARunningWorkerJoinsItWithoutPumping) {
    App();
    Receiver r;
    std::atomic<bool> started{false};
    auto worker = std::make_unique<WorkerThread>([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return 0;
    });
    ASSERT_TRUE(worker->Resume());
    while (!started)
        std::this_thread::yield();
    PostMessage(&r, WM_VIDEOS_READY, 3);
    const int before = ClosingFaults();
    testing::internal::CaptureStderr();
    worker.reset();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ClosingFaults() - before, 1);
    EXPECT_TRUE(r.seen.empty());
    PumpMessages();
    EXPECT_EQ(r.seen.size(), 1u);
}

// A running worker destroyed while it waits in a send to the UI thread: the destructor neither
// pumps nor waits for ever. The send is dropped unanswered (0) and the worker ends; a closing
// fault is counted.
TEST(WindowMessages, DestroyingAWorkerBlockedInASendDropsTheSend) {
    App();
    Receiver r;
    std::atomic<bool> sending{false};
    std::atomic<LRESULT> got{-1};
    auto worker = std::make_unique<WorkerThread>([&] {
        sending = true;
        got = SendMessage(&r, WM_THUMBNAIL_READY, 21, 0);
        return 0;
    });
    ASSERT_TRUE(worker->Resume());
    while (!sending)
        std::this_thread::yield();

    const int before = ClosingFaults();
    testing::internal::CaptureStderr();
    WithinAMinute("the destructor still waits for the worker", [&] {
        const OwnerEnding ending("the test's window");
        worker.reset();
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.load(), 0);
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(ClosingFaults() - before, 1);
    EXPECT_NE(log.find("the test's window"), std::string::npos) << log;
    PumpMessages();
    EXPECT_TRUE(r.seen.empty()) << "a dropped send never arrives";
}

// An exception that leaves a thread's body ends only that thread: it is written to stderr and
// a waited-for thread ends with exit code 1.
TEST(WindowMessages, AnExceptionEndsOnlyItsThread) {
    const struct {
        const char* name;
        std::function<void()> fail;
        const char* logged;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("body broke"); }, "body broke"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        WorkerThread worker([&] {
            c.fail();
            return 0;
        });
        ASSERT_TRUE(worker.Resume());
        worker.Join();
        EXPECT_EQ(worker.ExitCode(), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;

        // Unwinding runs destructors only when something catches the exception.
        std::atomic<bool> unwound{false};
        struct SetOnUnwind {
            std::atomic<bool>& flag;
            ~SetOnUnwind() { flag = true; }
        };
        ASSERT_TRUE(StartDetached([&] {
            SetOnUnwind set{unwound};
            c.fail();
        }));
        for (int i = 0; i < 5000 && !unwound; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(unwound.load());
    }
}

TEST(WindowMessages, PumpRunsZeroDelayIdleWork) {
    App();
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    PumpMessages();
    EXPECT_EQ(ran, 1);
}

TEST(WindowMessages, SystemMessageNumbersStayOutOfQtsOwnEventRange) {
    App();
    Receiver r;
    constexpr unsigned kCommand = 0x0111;
    EXPECT_EQ(SendMessage(&r, kCommand, 4, 0), 8);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].msg, kCommand);
    EXPECT_GE(WindowMessage::EventTypeOf(kCommand), QEvent::User);
    EXPECT_EQ(WindowMessage::EventTypeOf(WM_OPEN_LISTING), static_cast<QEvent::Type>(0x464));
}
