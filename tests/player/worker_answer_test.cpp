// The relay that hands the answers of requests nobody waits for back to their owners, and what
// it does while the program ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

#include "browse/player/WorkerAnswer.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::player {
namespace {

constexpr unsigned kAnswer = 0x8401;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_worker_answer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// An answer that notes when it is freed.
struct Probe {
    QPointer<QObject> owner;
    int id = 0;
    std::vector<int>* freed = nullptr;
    ~Probe() { freed->push_back(id); }
};

// An owner window: takes each answer and frees it, as the handlers do.
class Owner : public QObject {
public:
    bool event(QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == kAnswer) {
            taken.push_back(TakeAnswer<Probe>(m->lParam)->id);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int> taken;
};

void Post(Owner& owner, int id, std::vector<int>& freed) {
    auto probe = std::make_unique<Probe>();
    probe->owner = &owner;
    probe->id = id;
    probe->freed = &freed;
    PostAnswer(std::move(probe), kAnswer);
}

// While the program ends no window acts on an answer: one that arrives then is freed, not
// handed over. Afterwards (a new application in the same process) answers arrive again.
TEST(WorkerAnswers, AnswersArrivingWhileTheProgramEndsAreFreedNotHandedOver) {
    App();
    Owner owner;
    std::vector<int> freed;
    Post(owner, 1, freed);
    msg::PumpMessages();
    EXPECT_EQ(owner.taken, std::vector<int>{1});

    AbortDetachedRequests();
    EXPECT_TRUE(DetachedRequestsAborted());
    Post(owner, 2, freed);
    msg::PumpMessages();
    EXPECT_EQ(owner.taken, std::vector<int>{1});
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));

    // The end's wait: nothing runs, so it returns at once and later requests run normally.
    EXPECT_TRUE(WaitForDetachedRequests(std::chrono::seconds(5)));
    EXPECT_FALSE(DetachedRequestsAborted());
    Post(owner, 3, freed);
    msg::PumpMessages();
    EXPECT_EQ(owner.taken, (std::vector<int>{1, 3}));
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace vidlark::player
