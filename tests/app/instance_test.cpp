// The single-instance check: in one process with the checker's parts, and between real
// processes (the program itself and a small peer program with a plain main window).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QProcess>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/InstanceChecker.h"
#include "app/app_fixture.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;
constexpr auto kSocketName = "Vidlark_CInstanceChecker_MMF";

// Sets or clears an environment value for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

fs::path PrivateFolder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
}

// A socket file whose process is gone, as a crash leaves it.
void LeaveStaleSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));
}

TEST(InstanceRuntimeFolder, OnlyAPrivateFolderOfTheUserIsUsed) {
    TempDir dir;
    const fs::path ok = PrivateFolder(dir / "ok");
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0750);
    const fs::path open = dir / "open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    std::ofstream(dir / "file").put('x');
    ::chmod((dir / "file").c_str(), 0700);
    fs::create_directory_symlink(ok, dir / "link");

    struct Case {
        std::optional<std::string> value;
        bool used;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {std::string(), false},
        {std::string("run"), false},
        {ok.string(), true},
        {shared.string(), false},
        {open.string(), false},
        {(dir / "file").string(), false},
        {(dir / "missing").string(), false},
        {(dir / "link").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        ScopedEnv env("XDG_RUNTIME_DIR", c.value ? c.value->c_str() : nullptr);
        const auto folder = PrivateRuntimeFolder();
        EXPECT_EQ(folder.has_value(), c.used);
        if (c.used && folder) {
            EXPECT_EQ(*folder, ok);
        }
    }
}

TEST(InstanceAnswerLimit, DefaultsTo30SecondsAndOnlyShortens) {
    struct Case {
        const char* value;
        int limit;
    };
    const Case cases[] = {{nullptr, 30000},
                          {"", 30000},
                          {"250", 250},
                          {"abc", 30000},
                          {"0", 30000},
                          {"-5", 30000},
                          {"250x", 30000},
                          {"99999", 30000},
                          {"30000", 30000},
                          {"1", 1},
                          {"9999999999999999999", 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "<unset>");
        ScopedEnv env("VIDLARK_INSTANCE_ANSWER_MS", c.value);
        EXPECT_EQ(InstanceAnswerLimitMs(), c.limit);
    }
}

class InstanceCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQApplication(); }
    TempDir dir;
    fs::path run = PrivateFolder(dir / "run");
};

TEST_F(InstanceCheckerTest, WithoutARuntimeFolderEveryStartIsAFirstOne) {
    CInstanceChecker checker(QStringLiteral("Vidlark"), std::nullopt);
    InstanceStartupHooks hooks(checker, DefaultStartupHooks());
    QMainWindow window;
    EXPECT_TRUE(hooks.EnterStartup());
    hooks.PublishMainWindow(window);
    hooks.LeaveStartup();
    EXPECT_FALSE(checker.Listening());
    EXPECT_TRUE(checker.SocketPath().isEmpty());
}

TEST_F(InstanceCheckerTest, TheSocketIsInTheRuntimeFolderAndOnlyForTheUser) {
    CInstanceChecker checker(QStringLiteral("Vidlark"), run);
    QMainWindow window;
    checker.TakeStartupLock();
    ASSERT_TRUE(checker.PublishMainWindow(window));
    EXPECT_EQ(checker.SocketPath().toStdString(), (run / kSocketName).string());
    struct stat st {};
    ASSERT_EQ(::stat((run / kSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / kSocketName));
}

TEST_F(InstanceCheckerTest, TheStartupLockIsHeldUntilPublishingOrTheEndOfStartup) {
    const QString lockPath = QString::fromStdString((run / "Vidlark").string());
    {
        CInstanceChecker checker(QStringLiteral("Vidlark"), run);
        InstanceStartupHooks hooks(checker, DefaultStartupHooks());
        ASSERT_TRUE(hooks.EnterStartup());
        QLockFile other(lockPath);
        EXPECT_FALSE(other.tryLock(0));
        QMainWindow window;
        hooks.PublishMainWindow(window);
        EXPECT_TRUE(other.tryLock(0));
    }
    {
        // A start-up that fails before publishing lets the next one in.
        CInstanceChecker checker(QStringLiteral("Vidlark"), run);
        InstanceStartupHooks hooks(checker, DefaultStartupHooks());
        ASSERT_TRUE(hooks.EnterStartup());
        hooks.LeaveStartup();
        QLockFile other(lockPath);
        EXPECT_TRUE(other.tryLock(0));
    }
}

TEST_F(InstanceCheckerTest, AStaleSocketFileDoesNotBlockAStart) {
    LeaveStaleSocket(run / kSocketName);
    CInstanceChecker first(QStringLiteral("Vidlark"), run);
    InstanceStartupHooks hooks(first, DefaultStartupHooks());
    ASSERT_TRUE(hooks.EnterStartup());
    QMainWindow window;
    hooks.PublishMainWindow(window);
    hooks.LeaveStartup();
    EXPECT_TRUE(first.Listening());

    CInstanceChecker later(QStringLiteral("Vidlark"), run, 2000);
    EXPECT_TRUE(later.IsOtherInstanceRunning());
    QMainWindow other;
    EXPECT_FALSE(later.PublishMainWindow(other));
    EXPECT_FALSE(later.Listening());
}

TEST_F(InstanceCheckerTest, AfterTheFirstInstanceEndsANewStartIsTheFirst) {
    {
        CInstanceChecker first(QStringLiteral("Vidlark"), run);
        QMainWindow window;
        first.TakeStartupLock();
        ASSERT_TRUE(first.PublishMainWindow(window));
    }
    EXPECT_FALSE(fs::exists(run / kSocketName));
    CInstanceChecker next(QStringLiteral("Vidlark"), run);
    InstanceStartupHooks hooks(next, DefaultStartupHooks());
    EXPECT_TRUE(hooks.EnterStartup());
    QMainWindow window;
    hooks.PublishMainWindow(window);
    EXPECT_TRUE(next.Listening());
}

// The later start runs on its own thread (it blocks while it waits); this thread is the first
// instance's UI thread.
CInstanceChecker::Activation HandOverFrom(const fs::path& run, int limitMs, bool answer) {
    std::atomic<int> result{-1};
    std::thread later([&] {
        CInstanceChecker checker(QStringLiteral("Vidlark"), run, limitMs);
        checker.TakeStartupLock();
        result = static_cast<int>(checker.ActivateOtherInstance());
    });
    if (answer)
        PumpFor([&] { return result.load() >= 0; }, 20);
    later.join();
    return static_cast<CInstanceChecker::Activation>(result.load());
}

// A first instance in this process that has published its window, shown in `state` or, with
// none, never shown.
struct FirstInstance {
    FirstInstance(const fs::path& run, std::optional<Qt::WindowStates> state)
        : checker(QStringLiteral("Vidlark"), run) {
        if (state) {
            window.setWindowState(*state);
            window.show();
        }
        checker.TakeStartupLock();
        published = checker.PublishMainWindow(window);
    }
    CInstanceChecker checker;
    QMainWindow window;
    bool published = false;
};

TEST_F(InstanceCheckerTest, TheFirstInstanceShowsRestoresAndRaisesItsWindow) {
    const std::optional<Qt::WindowStates> starts[] = {Qt::WindowNoState, Qt::WindowMinimized,
                                                      std::nullopt, Qt::WindowMaximized,
                                                      Qt::WindowMinimized | Qt::WindowMaximized};
    for (const auto& start : starts) {
        SCOPED_TRACE(start ? static_cast<int>(*start) : -1);
        FirstInstance first(run, start);
        ASSERT_TRUE(first.published);
        EXPECT_EQ(first.window.isVisible(), start.has_value());
        EXPECT_EQ(first.window.isMinimized(), start && start->testFlag(Qt::WindowMinimized));

        EXPECT_EQ(HandOverFrom(run, 20000, true), CInstanceChecker::Activation::Answered);
        EXPECT_TRUE(first.window.isVisible());
        EXPECT_FALSE(first.window.isMinimized());
        // A maximised window comes back maximised.
        EXPECT_EQ(first.window.isMaximized(), start && start->testFlag(Qt::WindowMaximized));
    }
}

TEST_F(InstanceCheckerTest, ADialogOpenOverTheWindowComesToTheFront) {
    FirstInstance first(run, Qt::WindowNoState);
    ASSERT_TRUE(first.published);
    QDialog dialog(&first.window);
    dialog.setModal(true);
    dialog.show();
    QMainWindow elsewhere;  // another window the user went to
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(PumpFor([&] { return QApplication::activeWindow() == &elsewhere; }));

    EXPECT_EQ(HandOverFrom(run, 20000, true), CInstanceChecker::Activation::Answered);
    EXPECT_TRUE(PumpFor([&] { return QApplication::activeWindow() == &dialog; }))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                         : "none");
}

TEST_F(InstanceCheckerTest, AFirstInstanceThatDoesNotAnswerIsLeftAfterTheLimit) {
    FirstInstance first(run, Qt::WindowMinimized);
    ASSERT_TRUE(first.published);
    // This thread never returns to its event loop while the later start waits.
    EXPECT_EQ(HandOverFrom(run, 200, false), CInstanceChecker::Activation::NoAnswer);
    EXPECT_TRUE(first.window.isMinimized());
}

TEST_F(InstanceCheckerTest, AnOverlongHandOverIsDroppedWithoutEffect) {
    FirstInstance first(run, Qt::WindowMinimized);
    ASSERT_TRUE(first.published);
    std::atomic<bool> closed{false};
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(first.checker.SocketPath());
        if (socket.waitForConnected(20000)) {
            socket.write(QByteArray(200, 'x'));
            socket.waitForBytesWritten(20000);
            socket.waitForDisconnected(20000);
            closed = socket.state() == QLocalSocket::UnconnectedState;
        }
    });
    PumpFor([&] { return closed.load(); }, 20);
    peer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(first.window.isMinimized());
    EXPECT_TRUE(first.checker.Listening());
}

}  // namespace
}  // namespace vidlark::test
