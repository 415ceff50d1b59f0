/*
 * Implements the file-level services over POSIX calls. Sizes and write times are read from the
 * first FileSearch match of a path, so wildcards are allowed. Writes go through descriptors held
 * by the local Fd owner, which closes them on every return path. File times are 64-bit values,
 * split into or joined from signed 32-bit halves for scripts. Loaded libraries are counted per
 * handle in a map guarded by a mutex, so FreeLibrary only closes handles that LoadLibrary
 * returned, once per load.
 */
#include "script/iox/file_ops.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/utf.h"
#include "script/iox/file_find.h"
#include "script/iox/native.h"

namespace vidlark::iox {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    // A negative descriptor means open failed, and there is nothing to close.
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        // An interrupted write is retried with the same pointer and size; a zero-byte write counts
        // as failure so the loop cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Guards the handle counts in LoadedLibraries, whose map is a function-local static built on first
// use.
std::mutex gLibraryMutex;
std::unordered_map<void*, int>& LoadedLibraries() {
    static std::unordered_map<void*, int> loaded;
    return loaded;
}

}  // namespace

std::int32_t SignedLow(std::uint64_t value) {
    // Example: value 0x00000001FFFFFFFF gives low bits 0xFFFFFFFF, read as -1, while SignedHigh
    // gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t SignedHigh(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t HalfFromNumber(double number) {
    if (!std::isfinite(number))
        return 0;
    const double whole = std::trunc(number);
    constexpr double kTwo63 = 9223372036854775808.0;
    // The range check comes first because converting a double outside the int64 range is
    // undefined. Example: -1.0 becomes int64 -1, then 0xFFFFFFFFFFFFFFFF, whose low half
    // 0xFFFFFFFF equals the result for 4294967295.0.
    if (whole >= -kTwo63 && whole < kTwo63) {
        return static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)));
    }
    // Out of the 64-bit range: the indefinite integer, whose low half is 0.
    return 0;
}

std::optional<std::uint64_t> GetFileSize(TextView path) {
    FindData data;
    // Directories give size 0 here, since Describe reports them so.
    if (!FindFirst(path, data))
        return std::nullopt;
    return data.size;
}

std::optional<std::uint64_t> GetWriteTime(TextView path) {
    FindData data;
    if (!FindFirst(path, data))
        return std::nullopt;
    return data.lastWriteTime;
}

bool SetWriteTime(TextView path, std::uint64_t fileTime) {
    const std::string native = NativePath(path);
    // The file is opened read-write, so a file that cannot be opened for writing fails before any
    // time is changed.
    Fd fd(open(native.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || IsReadOnly(native, st))
        return false;
    struct timespec times[2];
    // UTIME_OMIT leaves the access time in times[0] untouched; only times[1], the modification
    // time, is set.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = FromFileTime(fileTime);
    return futimens(fd.get(), times) == 0;
}

void MakeWritable(TextView path) {
    ClearReadOnly(NativePath(path));
}

int AccessModeOf(std::optional<TextView> mode) {
    if (!mode)
        return 0;
    // The comparisons are against UTF-16 literals; a missing or unknown mode gives 0, the
    // existence test.
    if (*mode == u"w")
        return 2;
    if (*mode == u"r")
        return 4;
    if (*mode == u"rw")
        return 6;
    return 0;
}

int Access(TextView path, int mode) {
    const std::string native = NativePath(path);
    struct stat st {};
    if (path.empty() || stat(native.c_str(), &st) != 0)
        return -1;
    if ((mode & 4) && access(native.c_str(), R_OK) != 0)
        return -1;
    // The write test uses IsReadOnly on the stat result rather than access with W_OK.
    if ((mode & 2) && IsReadOnly(native, st))
        return -1;
    return 0;
}

bool CopyFile(TextView source, TextView target) {
    const std::string from = NativePath(source), to = NativePath(target);
    Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat src {};
    if (!in.ok() || fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode))
        return false;
    struct stat dst {};
    if (stat(to.c_str(), &dst) == 0) {
        // The same device and inode means the target is the source under some name, such as a hard
        // link; opening it with O_TRUNC would empty the source before it is read.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
            return false;  // would truncate the source
        if (!S_ISREG(dst.st_mode) || IsReadOnly(to, dst))
            return false;
    }
    // The source's permission bits only apply when the target is created; an existing target is
    // truncated and keeps its own.
    Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 07777));
    if (!out.ok())
        return false;
    char buf[65536];
    while (true) {
        const ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // A read or write failure midway returns false, and the target keeps the bytes written so
        // far.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!WriteAll(out.get(), buf, static_cast<std::size_t>(n)))
            return false;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = src.st_mtim;  // a copy keeps the last-write time of its source
    // The result of futimens is not checked, so the copy succeeds even when the time stays unset.
    futimens(out.get(), times);
    return true;
}

bool DeleteFile(TextView path) {
    const std::string native = NativePath(path);
    struct stat st {};
    // lstat makes a symbolic link count as itself, so the link is removed, not its target, and a
    // link to a directory is not refused.
    if (path.empty() || lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // The read-only attribute is cleared first, as the header promises deletion whether read-only
    // or not.
    ClearReadOnly(native);
    return unlink(native.c_str()) == 0;
}

std::optional<std::int32_t> FileTimeToTime_t(std::uint64_t fileTime) {
    // Times with the top bit set would turn negative as int64, so they give nothing.
    if (fileTime >= 0x8000000000000000ull)
        return std::nullopt;
    // File times count 100 ns ticks from 1601, so dividing by 10,000,000 gives seconds and
    // 11,644,473,600 moves the origin to 1970. Example: 116444736000000000 gives 0.
    const time_t seconds =
        static_cast<time_t>(static_cast<std::int64_t>(fileTime / 10000000) - 11644473600);
    struct tm fields {};
    // tm_year counts from 1900, so a negative year is a time before 1900.
    if (!localtime_r(&seconds, &fields) || fields.tm_year < 0)
        return std::nullopt;
    // Clearing bit 0 rounds the seconds down to even: 37 becomes 36.
    fields.tm_sec &= ~1;
    // An isdst of -1 lets mktime decide daylight saving for that local date.
    fields.tm_isdst = -1;
    const time_t result = mktime(&fields);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(result)));
}

std::optional<std::uint64_t> ParseFileTime(TextView text) {
    const std::string bytes = Utf16ToUtf8(text);
    const char* start = bytes.c_str();
    // Skips the same characters as isspace in the C locale: space and \t through \r.
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    // One optional sign must be followed by a digit; "+", "x1" or empty text give nothing.
    const char* digits = start + ((*start == '+' || *start == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return std::nullopt;
    errno = 0;
    // strtoull negates a leading '-' in unsigned arithmetic, so "-1" gives 2^64-1, which
    // FileTimeToTime_t then rejects; an overflowing number gives ULLONG_MAX.
    return std::strtoull(start, nullptr, 10);
}

std::string TrimStr(std::string_view bytes) {
    // find returns npos when there is no zero byte, and substr then keeps the whole text.
    bytes = bytes.substr(0, bytes.find('\0'));
    while (!bytes.empty() && IsBlank(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && IsBlank(bytes.back()))
        bytes.remove_suffix(1);
    return std::string(bytes);
}

void SleepMilliseconds(double milliseconds) {
    // Written as !(x >= 1) so that NaN is rejected too; anything below one millisecond does not
    // wait.
    if (!(milliseconds >= 1))
        return;
    const double capped = std::min(std::trunc(milliseconds), 4294967294.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(capped)));
}

void* LoadLibrary(TextView path) {
    if (path.empty())
        return nullptr;  // an empty name would hand out the program itself
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them out of the global
    // namespace. dlopen returns the same handle for repeated loads, so each load adds one to that
    // handle's count.
    void* handle = dlopen(NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        std::lock_guard lock(gLibraryMutex);
        ++LoadedLibraries()[handle];
    }
    return handle;
}

bool FreeLibrary(void* handle) {
    std::lock_guard lock(gLibraryMutex);
    auto& loaded = LoadedLibraries();
    auto it = loaded.find(handle);
    if (it == loaded.end())
        return false;
    // One dlclose matches each counted load. The entry is erased at zero, so any further free of
    // that handle returns false.
    dlclose(handle);
    if (--it->second == 0)
        loaded.erase(it);
    return true;
}

}  // namespace vidlark::iox
