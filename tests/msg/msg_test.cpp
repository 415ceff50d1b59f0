#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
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
