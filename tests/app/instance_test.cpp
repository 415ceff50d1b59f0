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
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/InstanceChecker.h"
#include "app/app_fixture.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;
// The socket's file name inside the instance folder; later tests build the expected path as run /
// kSocketName instead of calling InstanceSocketPath again.
constexpr auto kSocketName = "Vidlark_CInstanceChecker_MMF";

// Sets or clears an environment value for one test.
class ScopedEnv {
public:
    // The old value is read before anything changes so the destructor can put it back; a null
    // value unsets the variable, and the overwrite flag 1 replaces a value already there.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Guards created one after another restore in reverse order, so nested guards for one variable
    // end with the value from before the first guard.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the caller's string must outlive the guard; the tests pass
    // literals or strings that live through the whole test.
    const char* name_;
    // Empty when the variable was absent, which is not the same as an empty value: an absent
    // variable is unset again on restore.
    std::optional<std::string> old_;
};

// Creates the folder and any parents, then narrows only the last one to mode 0700 so that only the
// owner can list or enter it, which the checker requires; it returns the path so it can sit in
// initialisers.
fs::path PrivateFolder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
}

// A socket file whose process is gone, as a crash leaves it.
void LeaveStaleSocket(const fs::path& path) {
    // Binding creates the socket file, and closing without unlinking leaves that file with no
    // listener, so a later connect is refused; the ASSERT macros return from this void helper on
    // failure.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr was zeroed and at most size minus one bytes are copied, so sun_path always ends in a
    // zero byte; a longer path would be cut short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));
}

// Only an existing folder owned by the user, with mode 0700 and not reached through a link, is
// accepted; unset, empty, the relative "run", modes 0750 and 0777, a 0700 file, a missing path and
// a link all yield nothing.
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
    // The link points at the accepted folder, so rejecting it shows that the link itself is
    // judged, not its target.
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
        // The guard lives for one iteration, so each case starts from the value the test began
        // with.
        ScopedEnv env("XDG_RUNTIME_DIR", c.value ? c.value->c_str() : nullptr);
        const auto folder = PrivateRuntimeFolder();
        EXPECT_EQ(folder.has_value(), c.used);
        // The check on folder keeps the dereference from running when has_value already failed.
        if (c.used && folder) {
            EXPECT_EQ(*folder, ok);
        }
    }
}

// Without a private runtime folder the instances meet in a folder of the user's own in the
// cache folder, made for the user alone; one that another user could enter is passed over.
TEST(InstanceRuntimeFolder, WithoutOneAPrivateFolderInTheCacheIsUsed) {
    TempDir dir;
    const fs::path run = PrivateFolder(dir / "run");
    const fs::path shared = dir / "shared-run";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0755);
    const fs::path cache = dir / "cache";  // $XDG_CACHE_HOME, made when missing
    const fs::path home = dir / "home";    // $HOME
    // First choice is the folder under $XDG_CACHE_HOME; inHome under $HOME/.cache is the fallback
    // when that one exists but is unusable.
    const fs::path inCache = cache / kInstanceCacheFolder;
    const fs::path inHome = home / ".cache" / kInstanceCacheFolder;
    struct Case {
        const char* name;
        std::optional<fs::path> runtime;
        std::function<void()> prepare;  // what is in the cache folder beforehand
        fs::path expected;
        // The umask in force while InstanceFolder runs; the 0777 case shows the folder still ends
        // up as exactly 0700.
        mode_t mask = 022;
    };
    const std::vector<Case> cases = {
        {"private runtime folder", run, [] {}, run},
        {"no runtime folder", std::nullopt, [] {}, inCache},
        {"runtime folder others may enter", shared, [] {}, inCache},
        {"made private whatever the umask", std::nullopt, [&] { fs::create_directories(cache); },
         inCache, 0777},
        {"an open folder is passed over", std::nullopt,
         [&] {
             // A pre-made folder with mode 0755 that others may enter, so the result must move on
             // to inHome.
             fs::create_directories(inCache);
             ::chmod(inCache.c_str(), 0755);
         },
         inHome},
        {"a link is passed over", std::nullopt,
         [&] {
             fs::create_directories(cache);
             // The link points at a private folder, yet the result must still be inHome because
             // the name itself is a link.
             fs::create_directory_symlink(PrivateFolder(dir / "elsewhere"), inCache);
         },
         inHome},
        {"a file is passed over", std::nullopt,
         [&] {
             fs::create_directories(cache);
             std::ofstream(inCache).put('x');
             ::chmod(inCache.c_str(), 0700);
         },
         inHome},
    };
    // These two guards stay for every case; only XDG_RUNTIME_DIR changes per case.
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
    ScopedEnv homeFolder("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are removed so that folders made by one case cannot decide the next.
        fs::remove_all(cache);
        fs::remove_all(home);
        c.prepare();
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        // The umask is changed only around InstanceFolder and put back at once, so folders the
        // test makes itself are not affected.
        const mode_t oldMask = ::umask(c.mask);
        const auto folder = InstanceFolder();
        ::umask(oldMask);
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, c.expected);
        struct stat st {};
        // lstat does not follow links, so the checks below describe the returned path itself.
        ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The permission bits must be exactly 0700 whatever the umask, and the owner must be the
        // effective user.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // A folder of another user is passed over (only root can make one).
    if (::geteuid() == 0) {
        // This runs only as root, because only root can hand a folder to another uid.
        fs::remove_all(cache);
        fs::remove_all(home);
        PrivateFolder(inCache);
        // After this chown the folder has mode 0700 but belongs to another uid, so it must be
        // passed over for inHome.
        ASSERT_EQ(::chown(inCache.c_str(), 65534, 65534), 0);
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(InstanceFolder(), inHome);
    }
}

// Unset, empty, non-numeric, zero, negative, trailing text, above 30000 and overflowing values all
// give 30000; values from 1 to 30000 are taken as they are, so "250" gives 250 and "99999" gives
// 30000.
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

// A listener on `path` that answers the first connection that asks with `replies` (each sent
// apart), then closes it; with `hold`, it keeps the connection open unanswered until it is
// destroyed.
class FakeInstance {
public:
    // The listener is open when the constructor returns; bound_ is true only if socket, bind and
    // listen all succeeded, and the thread starts even when they failed.
    FakeInstance(const fs::path& path, std::vector<std::string> replies, bool hold)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        // Short-circuit evaluation skips bind and listen when socket returned -1.
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                 ::listen(fd_, 4) == 0;
        // The thread uses fd_ and received_, which are declared, and so initialised, before
        // thread_; bound_ is set above before the thread starts.
        thread_ = std::thread([this, replies = std::move(replies), hold] {
            // Connections that only look whether anybody listens are closed at once.
            int peer = -1;
            // Connections that send nothing (recv returns 0) are closed and the next one is
            // accepted; for example, the probe from InstanceListens goes first and the handover's
            // connection comes after it.
            while (received_.empty()) {
                if (peer >= 0)
                    ::close(peer);
                // accept fails once Stop shuts the listening socket down, which ends the thread.
                peer = ::accept(fd_, nullptr, nullptr);
                if (peer < 0)
                    return;
                // Only the first recv, of at most 64 bytes, is kept as the request.
                char line[64];
                const ssize_t n = ::recv(peer, line, sizeof(line), 0);
                if (n > 0)
                    received_.assign(line, static_cast<std::size_t>(n));
            }
            // Each reply goes out on its own with a 5 ms pause so that the client sees the pieces
            // apart; MSG_NOSIGNAL avoids SIGPIPE if the client has already gone.
            for (const std::string& reply : replies) {
                ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // With hold set, the thread waits here until the client closes, so destroying the
            // listener also waits for the client.
            if (hold) {
                char rest;
                ::recv(peer, &rest, 1, 0);  // until the client goes
            }
            ::close(peer);
        });
    }
    // Stop runs first so that the thread is finished before the descriptor it uses is closed.
    ~FakeInstance() {
        Stop();
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    // What the client sent; ends the listener.
    std::string Received() {
        Stop();
        return received_;
    }

private:
    // The joinable check lets Stop run twice, once from Received and again from the destructor;
    // shutdown is what makes the thread's blocked accept return.
    void Stop() {
        if (!thread_.joinable())
            return;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
    }

    int fd_;
    bool bound_ = false;
    std::string received_;
    std::thread thread_;
};

// Only an answer of exactly "shown\n" counts, even when sent in pieces; other text, trailing extra
// text, no reply, silence until the 300 ms limit, and a long line with no newline all give
// NoAnswer.
TEST(InstanceHandOver, OnlyTheExactAnswerCounts) {
    TempDir dir;
    const fs::path run = PrivateFolder(dir / "run");
    const fs::path socket = InstanceSocketPath(run, kInstanceName);
    EXPECT_EQ(socket, run / kSocketName);
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool hold;
        HandOver result;
    };
    const Case cases[] = {
        {"answer", {"shown\n"}, false, HandOver::Answered},
        {"answer in pieces", {"sh", "ow", "n\n"}, false, HandOver::Answered},
        {"another answer", {"nope\n"}, false, HandOver::NoAnswer},
        {"answer and more", {"shown\nshown\n"}, false, HandOver::NoAnswer},
        {"closed without answer", {}, false, HandOver::NoAnswer},
        {"never answers", {}, true, HandOver::NoAnswer},
        {"endless line", {std::string(100, 'x')}, true, HandOver::NoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file from the last case is removed because bind fails on a path that already exists.
        fs::remove(socket);
        FakeInstance instance(socket, c.replies, c.hold);
        ASSERT_TRUE(instance.bound());
        // The probe comes first; the listener skips it because it sends nothing.
        EXPECT_TRUE(InstanceListens(socket, 1000));
        EXPECT_EQ(HandOverToInstance(socket, 300), c.result);
    }
    // What a later start asks for.
    fs::remove(socket);
    {
        // A reply that counts is needed so that the handover sends its request before Received
        // stops the listener.
        FakeInstance instance(socket, {"shown\n"}, false);
        ASSERT_EQ(HandOverToInstance(socket, 2000), HandOver::Answered);
        EXPECT_EQ(instance.Received(), std::string(kInstanceRequest));
    }
    // Nobody there: no socket, a socket file without a listener, a path too long for a socket.
    fs::remove(socket);
    // None means that nobody listens, while NoAnswer means that a listener was reached but gave no
    // valid answer.
    EXPECT_EQ(HandOverToInstance(socket, 300), HandOver::None);
    EXPECT_FALSE(InstanceListens(socket, 300));
    // A socket file with no listener must be treated like no file at all.
    LeaveStaleSocket(socket);
    EXPECT_EQ(HandOverToInstance(socket, 300), HandOver::None);
    EXPECT_FALSE(InstanceListens(socket, 300));
    // The 200-character name is longer than sun_path can hold, so no connection is attempted and
    // the result is None.
    EXPECT_EQ(HandOverToInstance(run / std::string(200, 'n'), 300), HandOver::None);
}

// dir is declared before run, so it exists when run is built from it; each test gets its own
// private folder and an application object.
class InstanceCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQApplication(); }
    TempDir dir;
    fs::path run = PrivateFolder(dir / "run");
};

TEST_F(InstanceCheckerTest, WithoutARuntimeFolderEveryStartIsAFirstOne) {
    // Without a folder there is no lock and no socket, so EnterStartup lets the start go on and
    // nothing listens afterwards.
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
    // As in the other tests, the lock is taken before publishing.
    checker.TakeStartupLock();
    ASSERT_TRUE(checker.PublishMainWindow(window));
    EXPECT_EQ(checker.SocketPath().toStdString(), (run / kSocketName).string());
    struct stat st {};
    ASSERT_EQ(::stat((run / kSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Neither the group nor others may have any permission on the socket.
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / kSocketName));
}

TEST_F(InstanceCheckerTest, TheStartupLockIsHeldUntilPublishingOrTheEndOfStartup) {
    // The lock file is named after the app name given to the checker and lives in the run folder.
    const QString lockPath = QString::fromStdString((run / "Vidlark").string());
    {
        CInstanceChecker checker(QStringLiteral("Vidlark"), run);
        InstanceStartupHooks hooks(checker, DefaultStartupHooks());
        ASSERT_TRUE(hooks.EnterStartup());
        QLockFile other(lockPath);
        // tryLock(0) fails at once while this checker holds the lock; after publishing it
        // succeeds, which shows the lock was released.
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
        // LeaveStartup without publishing must release the lock as well.
        hooks.LeaveStartup();
        QLockFile other(lockPath);
        EXPECT_TRUE(other.tryLock(0));
    }
}

TEST_F(InstanceCheckerTest, AStaleSocketFileDoesNotBlockAStart) {
    // A file left by a crash sits on the socket path before the first start.
    LeaveStaleSocket(run / kSocketName);
    CInstanceChecker first(QStringLiteral("Vidlark"), run);
    InstanceStartupHooks hooks(first, DefaultStartupHooks());
    ASSERT_TRUE(hooks.EnterStartup());
    QMainWindow window;
    hooks.PublishMainWindow(window);
    hooks.LeaveStartup();
    EXPECT_TRUE(first.Listening());

    // The third argument is the answer limit in milliseconds.
    CInstanceChecker later(QStringLiteral("Vidlark"), run, 2000);
    EXPECT_TRUE(later.IsOtherInstanceRunning());
    QMainWindow other;
    // Publishing is refused while another instance listens, and the later checker does not listen.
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
    // Destroying the publishing checker removes its socket file.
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
    // The later thread stores its Activation here as an int; -1 means it has not finished yet.
    std::atomic<int> result{-1};
    // The later start blocks inside ActivateOtherInstance until an answer comes or its limit runs
    // out.
    std::thread later([&] {
        CInstanceChecker checker(QStringLiteral("Vidlark"), run, limitMs);
        checker.TakeStartupLock();
        result = static_cast<int>(checker.ActivateOtherInstance());
    });
    // Without pumping, this thread, the first instance's UI thread, cannot handle the request, so
    // the later start runs to its limit.
    if (answer)
        PumpFor([&] { return result.load() >= 0; }, 20);
    later.join();
    return static_cast<CInstanceChecker::Activation>(result.load());
}

// A first instance in this process that has published its window, shown in `state` or, with
// none, never shown.
struct FirstInstance {
    // The state is set before show; with no state, the window is never shown.
    FirstInstance(const fs::path& run, std::optional<Qt::WindowStates> state)
        : checker(QStringLiteral("Vidlark"), run) {
        if (state) {
            window.setWindowState(*state);
            window.show();
        }
        // Lock first, then publish, in the order the other tests use.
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
        // Only shown windows are visible beforehand, and only minimized states are minimized.
        EXPECT_EQ(first.window.isVisible(), start.has_value());
        EXPECT_EQ(first.window.isMinimized(), start && start->testFlag(Qt::WindowMinimized));

        EXPECT_EQ(HandOverFrom(run, 20000, true), CInstanceChecker::Activation::Answered);
        EXPECT_TRUE(first.window.isVisible());
        // Every start, including a window never shown, must end visible and not minimized.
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
    // This makes sure another window is active beforehand, so the handover must move the
    // activation.
    ASSERT_TRUE(PumpFor([&] { return QApplication::activeWindow() == &elsewhere; }));

    EXPECT_EQ(HandOverFrom(run, 20000, true), CInstanceChecker::Activation::Answered);
    // The modal dialog, not the main window behind it, must become active; on failure the class of
    // the active window is printed.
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

// A peer sends 200 bytes with no newline; the first instance must close the connection, leave its
// window alone and keep listening.
TEST_F(InstanceCheckerTest, AnOverlongHandOverIsDroppedWithoutEffect) {
    FirstInstance first(run, Qt::WindowMinimized);
    ASSERT_TRUE(first.published);
    std::atomic<bool> closed{false};
    // The peer uses QLocalSocket's blocking waits on a plain thread, which need no event loop.
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(first.checker.SocketPath());
        if (socket.waitForConnected(20000)) {
            socket.write(QByteArray(200, 'x'));
            socket.waitForBytesWritten(20000);
            // This returns once the first instance closes the connection.
            socket.waitForDisconnected(20000);
            closed = socket.state() == QLocalSocket::UnconnectedState;
        }
    });
    // Pumping lets the first instance's server, which runs on this thread, read the bytes and
    // close the connection.
    PumpFor([&] { return closed.load(); }, 20);
    peer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(first.window.isMinimized());
    EXPECT_TRUE(first.checker.Listening());
}

}  // namespace
}  // namespace vidlark::test
