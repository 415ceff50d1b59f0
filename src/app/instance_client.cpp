/*
 * Client half of the single-instance check, built on Unix sockets. InstanceFolder picks a folder
 * only this user can enter, and InstanceSocketPath names the socket in it. HandOverToInstance
 * connects, writes the request and reads one answer line. A single deadline, counted from the
 * call, bounds the connect retries, the write and every read; RemainingMs turns it into poll
 * time-outs, and Fd closes each socket when it leaves scope.
 */
#include "app/instance_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/env_limit.h"

namespace vidlark {

Q_LOGGING_CATEGORY(lcInstance, "vidlark.instance", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at zero, so a deadline that has passed still polls once without waiting.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A connected socket to `path`, or -1. A listener whose queue is full counts as not there
// once the deadline has passed.
int Connect(const std::filesystem::path& path, Clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path plus its terminating NUL must fit in sun_path; the memcpy copies that NUL too.
    if (text.empty() || text.size() >= sizeof(addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    for (;;) {
        // Non-blocking, so a full listener queue gives EAGAIN at once instead of a wait. Each try
        // gets a fresh socket, which is closed if the try fails.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        // EAGAIN: the listener's queue is full; it may yet take us.
        if (error != EAGAIN || RemainingMs(deadline) == 0)
            return -1;
        ::usleep(1000);
    }
}

// A folder (not a link to one) of this user that nobody else can enter.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. Any group or other
    // permission bit also fails the check.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The cache folders to try, best first: $XDG_CACHE_HOME, then ~/.cache of $HOME and of the
// user's account (a plain `su` may leave another user's folders in the environment).
std::vector<std::filesystem::path> CacheFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        folders.emplace_back(cache);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        folders.push_back(std::filesystem::path(home) / ".cache");
    // If this buffer is too small or the lookup fails, the account's folder is left out. The list
    // repeats a folder when $HOME is the account's home.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        folders.push_back(std::filesystem::path(found->pw_dir) / ".cache");
    return folders;
}

}  // namespace

std::optional<std::filesystem::path> PrivateRuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/' || !IsPrivateFolder(dir))
        return std::nullopt;
    return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> InstanceFolder() {
    if (auto runtime = PrivateRuntimeFolder())
        return runtime;
    for (const std::filesystem::path& cache : CacheFolders()) {
        const std::filesystem::path folder = cache / kInstanceCacheFolder;
        std::error_code ignored;
        // Errors are ignored here; IsPrivateFolder below decides whether the folder is usable.
        std::filesystem::create_directories(cache, ignored);
        // Made for the user alone, whatever the umask; one that was there must already be so.
        if (::mkdir(folder.c_str(), 0700) == 0)
            ::chmod(folder.c_str(), 0700);
        // A folder that already existed must pass the same check. Otherwise a warning is logged
        // and the next cache folder is tried.
        if (IsPrivateFolder(folder))
            return folder;
        qCWarning(lcInstance, "not a private folder of this user: %s", folder.c_str());
    }
    return std::nullopt;
}

int InstanceAnswerLimitMs() {
    constexpr int kDefault = 30000;
    return static_cast<int>(LoweredLimitFromEnv("VIDLARK_INSTANCE_ANSWER_MS", kDefault));
}

std::filesystem::path InstanceSocketPath(const std::filesystem::path& folder,
                                         const std::string& instanceName) {
    return folder / (instanceName + kInstanceSocketSuffix);
}

bool InstanceListens(const std::filesystem::path& socket, int limitMs) {
    // The connection is closed again at once; only its acceptance counts.
    return Fd(Connect(socket, Clock::now() + std::chrono::milliseconds(limitMs))).get() >= 0;
}

HandOver HandOverToInstance(const std::filesystem::path& socket, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    HandOver result = HandOver::None;
    if (const Fd fd(Connect(socket, deadline)); fd.get() >= 0) {
        // From here on an instance is known to listen, so any later failure gives NoAnswer rather
        // than None.
        result = HandOver::NoAnswer;
        // sizeof counts the terminating NUL: "show\n" is 6 bytes, of which 5 are sent.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and a partial send
        // skips the read.
        const std::size_t length = sizeof(kInstanceRequest) - 1;
        std::string answer;
        if (WaitFor(fd.get(), POLLOUT, deadline) &&
            ::send(fd.get(), kInstanceRequest, length, MSG_NOSIGNAL) ==
                static_cast<ssize_t>(length)) {
            char buffer[kMaxInstanceLine];
            // Reading stops at a newline, at 64 bytes or more, at the peer's close, or at the
            // deadline. Since 63 held bytes plus a full 64-byte read is 127, the answer can reach
            // 127 bytes.
            while (answer.find('\n') == std::string::npos && answer.size() < kMaxInstanceLine &&
                   WaitFor(fd.get(), POLLIN, deadline)) {
                const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n <= 0)
                    break;
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
        // Only an exact match counts: extra bytes after the newline, or a cut-off line, leave
        // NoAnswer.
        if (answer == kInstanceAnswer)
            result = HandOver::Answered;
    }
    if (result != HandOver::None) {
        qCInfo(lcInstance, "handed over: %s",
               result == HandOver::Answered ? "answered" : "no answer, left");
    }
    return result;
}

}  // namespace vidlark
