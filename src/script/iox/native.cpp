/*
 * Converts script paths between UTF-16 with either separator and the UTF-8, forward-slash form
 * that the POSIX calls take. It also converts between timespec and counts of 100 ns file-time
 * ticks, and derives attribute bits from a stat result.
 */
#include "script/iox/native.h"

#include <unistd.h>

#include "common/utf.h"

namespace vidlark::iox {

namespace {
constexpr std::int64_t kEpochDelta = 11644473600;  // seconds from 1601 to 1970
constexpr std::int64_t kTicks = 10000000;
}  // namespace

std::string NativePath(TextView path) {
    return Utf16ToUtf8(PathMakeForwardSlash(path));
}

Text FromNative(std::string_view native) {
    return Utf8ToUtf16(native);
}

std::uint64_t ToFileTime(const struct timespec& ts) {
    // For the Unix epoch, with tv_sec and tv_nsec both 0, this gives 11644473600 * 10000000 =
    // 116444736000000000.
    const std::int64_t ticks = (std::int64_t{ts.tv_sec} + kEpochDelta) * kTicks + ts.tv_nsec / 100;
    // Times before 1601 come out negative and are clamped to 0.
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

struct timespec FromFileTime(std::uint64_t fileTime) {
    struct timespec ts {};
    // The inverse of ToFileTime: whole seconds and the remaining 100 ns ticks are split apart.
    ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(fileTime / kTicks) - kEpochDelta);
    ts.tv_nsec = static_cast<long>(fileTime % kTicks) * 100;
    return ts;
}

bool IsReadOnly(const std::string& native, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return access(native.c_str(), W_OK) != 0;
}

std::uint32_t AttributesOf(const std::string& native, std::string_view name,
                           const struct stat& st) {
    std::uint32_t attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= kAttrDirectory;
    if (IsReadOnly(native, st))
        attrs |= kAttrReadOnly;
    // A leading dot marks a hidden entry, but "." and ".." themselves are not hidden.
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attrs |= kAttrHidden;
    // Every non-directory is reported as archive, and kAttrNormal is never set here.
    if (!S_ISDIR(st.st_mode))
        attrs |= kAttrArchive;
    return attrs;
}

bool ClearReadOnly(const std::string& native) {
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;  // a link has no mode of its own; leave its target be
    return chmod(native.c_str(), st.st_mode | S_IWUSR) == 0;
}

}  // namespace vidlark::iox
