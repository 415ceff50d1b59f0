// Two real processes: the program itself, and the peer program with a plain main window for
// the first-instance states the program only reaches by hand (minimised, hidden, hung, slow).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;
// Only how long a broken run may take before it fails; no result depends on it.
constexpr int kPatienceMs = 30000;

class Instance {
public:
    // `inChild` runs in the new process before the program does.
    Instance(const QString& program, const QStringList& args, const QProcessEnvironment& env,
             std::function<void()> inChild = {}) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        if (inChild)
            process_.setChildProcessModifier(std::move(inChild));
        process_.start(program, args);
    }
    ~Instance() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kPatienceMs);
        }
    }

    // Waits until the output from `from` on holds `text`; its position, or -1.
    qsizetype WaitFor(const char* text, qsizetype from = 0) {
        for (;;) {
            output_ += process_.readAll();
            if (const qsizetype at = output_.indexOf(text, from); at >= 0)
                return at;
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(kPatienceMs))
                return output_.indexOf(text, from);
        }
    }
    // Waits for the end; its exit code, or -1 when it does not end or crashed.
    int Finish() {
        if (!process_.waitForFinished(kPatienceMs))
            return -1;
        output_ += process_.readAll();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    qint64 Pid() const { return process_.processId(); }
    // Whether it ends within `ms`; what it wrote meanwhile is kept.
    bool WaitUntilEnd(int ms) {
        const bool ended = process_.waitForFinished(ms);
        output_ += process_.readAll();
        return ended;
    }
    void Write(const char* line) {
        process_.write(line);
        process_.waitForBytesWritten(kPatienceMs);
    }
    void Crash() {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
    const QByteArray& Output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

constexpr char kListening[] = "vidlark.instance: listening";
constexpr char kRaised[] = "brought to front: visible=1 minimized=0";
constexpr char kWindowShown[] = "vidlark-timing: window-shown";

class InstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"run", "config", "data/Quorvane/Vidlark", "tmp"})
            fs::create_directories(dir / sub);
        fs::permissions(dir / "run", fs::perms::owner_all);
        fs::copy_file(BinDir().parent_path() / "fixtures" / "Kestos.qzd",
                      dir / "data/Quorvane/Vidlark/Kestos.qzd");
        // The program's update check would reach out to its web site.
        fs::create_directories(dir / "config/Quorvane");
        std::ofstream(dir / "config/Quorvane/Vidlark.ini") << "[Settings]\nUpdate=0\n";
        env = QProcessEnvironment::systemEnvironment();
        const auto at = [&](const char* sub) {
            return QString::fromStdString((dir / sub).string());
        };
        env.insert("XDG_RUNTIME_DIR", at("run"));
        env.insert("XDG_CONFIG_HOME", at("config"));
        env.insert("XDG_DATA_HOME", at("data"));
        env.insert("TMPDIR", at("tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "vidlark.instance.info=true");
        env.remove("VIDLARK_INSTANCE_ANSWER_MS");
    }

    std::unique_ptr<Instance> Program(const QProcessEnvironment& e) {
        return std::make_unique<Instance>(QString::fromStdString((BinDir() / "vidlark").string()),
                                          QStringList(), e);
    }
    std::unique_ptr<Instance> Program() { return Program(env); }
    std::unique_ptr<Instance> Peer(const char* mode) {
        return std::make_unique<Instance>(QStringLiteral(INSTANCE_PEER),
                                          QStringList{QString::fromLatin1(mode)}, env);
    }

    // A peer that has published its window and then begun to close; none when it did not.
    std::unique_ptr<Instance> ClosingPeer() {
        auto peer = Peer("closing");
        if (peer->WaitFor("\npublished\n") < 0)
            return nullptr;
        peer->Write("close\n");
        return peer->WaitFor("\nclosing\n") >= 0 ? std::move(peer) : nullptr;
    }
    // A later start of the program with a 300 ms limit ends on its own, having said `why`,
    // and leaves `first` alone.
    void ExpectAStartWithAShortLimitLeaves(Instance& first, const char* why) {
        QProcessEnvironment shortLimit = env;
        shortLimit.insert("VIDLARK_INSTANCE_ANSWER_MS", "300");
        auto second = Program(shortLimit);
        EXPECT_EQ(second->Finish(), 0);
        EXPECT_TRUE(second->Output().contains(why)) << second->Output().toStdString();
        EXPECT_FALSE(second->Output().contains(kListening));
        EXPECT_TRUE(first.Running());
        EXPECT_FALSE(first.Output().contains("brought to front"));
    }

    TempDir dir;
    QProcessEnvironment env;
};

TEST_F(InstanceProcessTest, ASecondStartOfTheProgramHandsOverAndEnds) {
    // The program's time marks name every window that shows; the splash is on.
    env.insert("VIDLARK_TIMING", "1");
    auto first = Program();
    ASSERT_GE(first->WaitFor(kListening), 0) << first->Output().toStdString();
    EXPECT_GE(first->WaitFor(kWindowShown), 0) << first->Output().toStdString();

    auto second = Program();
    EXPECT_EQ(second->Finish(), 0);
    EXPECT_TRUE(second->Output().contains("handed over: answered"))
        << second->Output().toStdString();
    EXPECT_FALSE(second->Output().contains(kListening));
    EXPECT_FALSE(second->Output().contains(kWindowShown)) << second->Output().toStdString();
    // The launcher handed over: the program itself was never loaded.
    EXPECT_FALSE(second->Output().contains("vidlark-timing: main"))
        << second->Output().toStdString();

    EXPECT_GE(first->WaitFor(kRaised), 0) << first->Output().toStdString();
    EXPECT_TRUE(first->Running());

    // A crash leaves the socket file behind; the next start runs all the same.
    first->Crash();
    EXPECT_TRUE(fs::exists(dir / "run" / "Vidlark_CInstanceChecker_MMF"));
    auto next = Program();
    EXPECT_GE(next->WaitFor(kListening), 0) << next->Output().toStdString();
    EXPECT_TRUE(next->Running());
}

// Started without a standard input, the program still holds descriptor 0 itself: else the
// first file or connection it opens gets 0, and a library that closes 0 by mistake (a video
// output's failed probe does) takes that away.
TEST_F(InstanceProcessTest, AProgramStartedWithoutStandardInputKeepsDescriptorZeroOnDevNull) {
    auto program =
        std::make_unique<Instance>(QString::fromStdString((BinDir() / "vidlark").string()),
                                   QStringList(), env, [] { ::close(0); });
    ASSERT_GE(program->WaitFor(kListening), 0) << program->Output().toStdString();
    std::error_code error;
    const fs::path zero =
        fs::read_symlink("/proc/" + std::to_string(program->Pid()) + "/fd/0", error);
    EXPECT_EQ(zero.string(), "/dev/null") << error.message();
}

TEST_F(InstanceProcessTest, TheFirstInstanceComesBackFromEveryState) {
    struct Case {
        const char* mode;
        const char* before;  // the window's state once published, none when never shown
    };
    const Case cases[] = {{"normal", "state: visible=1 minimized=0"},
                          {"minimised", "state: visible=1 minimized=1"},
                          {"hidden", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto first = Peer(c.mode);
        const qsizetype published = first->WaitFor("\npublished\n");
        ASSERT_GE(published, 0) << first->Output().toStdString();
        // The window's last reported state before publishing.
        const QByteArray start = first->Output().left(published);
        const qsizetype last = start.lastIndexOf("state:");
        if (c.before) {
            ASSERT_GE(last, 0) << start.toStdString();
            EXPECT_EQ(start.mid(last, start.indexOf('\n', last) - last), c.before);
        } else {
            EXPECT_LT(last, 0) << start.toStdString();
        }

        auto second = Peer("normal");
        EXPECT_EQ(second->Finish(), 3);
        EXPECT_TRUE(second->Output().contains("handed over: answered"))
            << second->Output().toStdString();
        EXPECT_FALSE(second->Output().contains("\npublished"));

        EXPECT_GE(first->WaitFor(kRaised, published), 0) << first->Output().toStdString();
        if (std::string(c.mode) != "normal") {
            // The window itself reports the change, apart from the checker's own account.
            EXPECT_GE(first->WaitFor("state: visible=1 minimized=0", published), 0)
                << first->Output().toStdString();
        }
        EXPECT_TRUE(first->Running());
    }
}

TEST_F(InstanceProcessTest, AHungFirstInstanceIsLeftAfterTheLimit) {
    auto first = Peer("hung");
    ASSERT_GE(first->WaitFor("\npublished\n"), 0) << first->Output().toStdString();
    ExpectAStartWithAShortLimitLeaves(*first, "handed over: no answer, left");
}

TEST_F(InstanceProcessTest, ASecondStartWaitsWhileTheFirstIsStarting) {
    // The second start is the peer, then the program itself.
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "program" : "peer");
        auto first = Peer("slow");
        ASSERT_GE(first->WaitFor("\nlocked\n"), 0) << first->Output().toStdString();
        auto second = program ? Program() : Peer("normal");
        if (!program) {
            ASSERT_GE(second->WaitFor("starting\n"), 0);
        }
        // It waits at the lock: it neither ends nor starts listening meanwhile.
        EXPECT_FALSE(second->WaitUntilEnd(300));
        EXPECT_FALSE(second->Output().contains(kListening)) << second->Output().toStdString();

        // Had the second not waited, it would have found nobody and started as the first.
        first->Write("go\n");
        EXPECT_GE(first->WaitFor("\npublished\n"), 0) << first->Output().toStdString();
        EXPECT_EQ(second->Finish(), program ? 0 : 3) << second->Output().toStdString();
        EXPECT_TRUE(second->Output().contains("handed over: answered"));
        EXPECT_GE(first->WaitFor(kRaised), 0) << first->Output().toStdString();
    }
}

TEST_F(InstanceProcessTest, AfterTheFirstInstanceHasEndedANewStartRuns) {
    // This first instance closes its main window as soon as it has been painted, and ends.
    QProcessEnvironment closing = env;
    closing.insert("VIDLARK_TIMING", "close");
    auto first = Program(closing);
    EXPECT_GE(first->WaitFor(kListening), 0) << first->Output().toStdString();
    EXPECT_EQ(first->Finish(), 0) << first->Output().toStdString();
    EXPECT_TRUE(first->Output().contains("vidlark-timing: main-window-close"));
    EXPECT_FALSE(fs::exists(dir / "run" / "Vidlark_CInstanceChecker_MMF"));

    auto next = Program();
    EXPECT_GE(next->WaitFor(kListening), 0) << next->Output().toStdString();
    EXPECT_TRUE(next->Running());
    EXPECT_FALSE(next->Output().contains("handed over"));
}

TEST_F(InstanceProcessTest, AStartThatCrashedWhileStartingDoesNotBlockTheNext) {
    auto first = Peer("slow");
    ASSERT_GE(first->WaitFor("\nlocked\n"), 0) << first->Output().toStdString();
    first->Crash();
    EXPECT_TRUE(fs::exists(dir / "run" / "Vidlark"));  // the lock file stays behind

    auto next = Program();
    EXPECT_GE(next->WaitFor(kListening), 0) << next->Output().toStdString();
    EXPECT_TRUE(next->Running());
}

// A start while the first instance closes: the closing one is not called back (its window is
// half gone); the start waits for its end and then runs on its own.
TEST_F(InstanceProcessTest, AStartWhileTheFirstIsClosingWaitsForItsEndThenRuns) {
    auto first = ClosingPeer();
    ASSERT_TRUE(first);

    auto second = Program();
    ASSERT_GE(second->WaitFor("waiting for an instance that is closing"), 0)
        << second->Output().toStdString();
    EXPECT_TRUE(second->Running());
    EXPECT_FALSE(second->Output().contains(kListening));
    first->Write("end\n");
    EXPECT_EQ(first->Finish(), 0) << first->Output().toStdString();
    EXPECT_GE(second->WaitFor(kListening), 0) << second->Output().toStdString();
    EXPECT_TRUE(second->Output().contains("the closing instance has ended"));
    EXPECT_FALSE(second->Output().contains("handed over")) << second->Output().toStdString();
    EXPECT_FALSE(first->Output().contains("brought to front")) << first->Output().toStdString();
    EXPECT_TRUE(second->Running());
}

// A start that gives up on an instance that takes longer to close than the limit says so in a
// box, and leaves the closing one alone.
TEST_F(InstanceProcessTest, AStartLeavesAnInstanceThatTakesLongerToCloseThanTheLimitAndSaysSo) {
    auto first = ClosingPeer();
    ASSERT_TRUE(first);
    QProcessEnvironment shortLimit = env;
    shortLimit.insert("VIDLARK_INSTANCE_ANSWER_MS", "300");
    shortLimit.insert("QT_LOGGING_RULES", "vidlark.instance.info=true;vidlark.boxes.info=true");
    auto second = Program(shortLimit);
    ASSERT_GE(second->WaitFor("vidlark.boxes: shown: Vidlark is still closing"), 0)
        << second->Output().toStdString();
    EXPECT_TRUE(second->Output().contains("the closing instance did not end in time, left"));
    EXPECT_FALSE(second->Output().contains(kListening));
    EXPECT_TRUE(first->Running());
    EXPECT_FALSE(first->Output().contains("brought to front"));
    second->Crash();  // nobody is there to answer the box
}

// Without a private runtime folder (unset, or one that others may enter) the two meet in a
// folder of the user's own in the cache folder: the second start hands over and ends.
TEST_F(InstanceProcessTest, WithoutAPrivateRuntimeFolderASecondStartStillHandsOver) {
    const fs::path open = dir / "open-run";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    struct Case {
        const char* name;
        std::optional<fs::path> runtime;
    };
    const Case cases[] = {{"unset", std::nullopt}, {"open to others", open}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cache = dir / "cache" / c.name;
        QProcessEnvironment e = env;
        e.insert("XDG_CACHE_HOME", QString::fromStdString(cache.string()));
        if (c.runtime)
            e.insert("XDG_RUNTIME_DIR", QString::fromStdString(c.runtime->string()));
        else
            e.remove("XDG_RUNTIME_DIR");
        auto first = Program(e);
        ASSERT_GE(first->WaitFor(kListening), 0) << first->Output().toStdString();
        const fs::path folder = cache / "vidlark-instance";
        EXPECT_TRUE(fs::exists(folder / "Vidlark_CInstanceChecker_MMF"));
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

        auto second = Program(e);
        EXPECT_EQ(second->Finish(), 0);
        EXPECT_TRUE(second->Output().contains("handed over: answered"))
            << second->Output().toStdString();
        EXPECT_FALSE(second->Output().contains(kListening));
        EXPECT_GE(first->WaitFor(kRaised), 0) << first->Output().toStdString();
        EXPECT_TRUE(first->Running());
        EXPECT_TRUE(fs::is_empty(open)) << "nothing in a folder others may enter";
    }
}

}  // namespace
}  // namespace vidlark::test
