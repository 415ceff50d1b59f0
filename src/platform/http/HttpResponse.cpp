/*
 * Answers a response's questions from the detail::Transfer it owns, mostly by forwarding or by
 * scanning the transfer's header list. Header names match without regard to ASCII case, and values
 * are decoded as UTF-8 or Latin-1. SaveContent streams the rest of the body into a file through
 * the same Read that ReadContent uses, and turns system error numbers into the kit's numbers.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/utf.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpText.h"
#include "platform/http/HttpTransfer.h"

namespace Tarvo {
namespace {

// Running out of space and running out of quota both report as a full disk. Any error not listed
// reports as a write fault.
std::uint32_t FileErrorCode(int error) {
    switch (error) {
        case EEXIST:
            return kErrFileExists;
        case ENOENT:
        case ENOTDIR:
            return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kErrAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kErrDiskFull;
        default:
            return kErrWriteFault;
    }
}

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int error) {
    ThrowHttpError(std::string(what) + " " + path + ": " + std::strerror(error),
                   FileErrorCode(error));
}

// The first header of that name, any case.
std::optional<std::u16string> FindHeader(
    const std::vector<std::pair<std::string, std::string>>& headers, std::u16string_view name) {
    // The name is converted once and then compared byte by byte, ignoring ASCII case, against the
    // stored UTF-8 header names.
    const std::string key = vidlark::U8(name);
    for (const auto& [n, v] : headers) {
        if (detail::EqualsNoCase(n, key))
            return detail::HeaderText(v);
    }
    return std::nullopt;
}

}  // namespace

CHttpResponseT::CHttpResponseT(std::unique_ptr<detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

CHttpResponseT::~CHttpResponseT() = default;

int CHttpResponseT::GetStatus() const {
    return transfer_->Status();
}

std::optional<std::u16string> CHttpResponseT::GetHeader(std::u16string_view name) const {
    return FindHeader(transfer_->Headers(), name);
}

std::optional<std::u16string> CHttpResponseT::GetRequestHeader(std::u16string_view name) const {
    return FindHeader(transfer_->RequestHeaders(), name);
}

// Stricter than GetBodyLength. "Content-Length: 12abc" gives false here because stop != end, where
// the body length uses 12. Two headers "10" and "10" give 10, while "10" and "12" give false.
bool CHttpResponseT::GetContentLength(std::uint64_t& length) const {
    std::optional<std::uint64_t> found;
    for (const auto& [n, v] : transfer_->Headers()) {
        if (!detail::EqualsNoCase(n, "Content-Length"))
            continue;
        // from_chars takes no sign and reports overflow instead of throwing.
        std::uint64_t value = 0;
        const char* end = v.data() + v.size();
        const auto [stop, error] = std::from_chars(v.data(), end, value);
        if (v.empty() || error != std::errc() || stop != end || (found && *found != value))
            return false;
        found = value;
    }
    if (!found)
        return false;
    length = *found;
    return true;
}

std::optional<std::uint64_t> CHttpResponseT::GetBodyLength() const {
    return transfer_->BodyLength();
}

std::u16string CHttpResponseT::GetUrl() const {
    return vidlark::U16(transfer_->EffectiveUrl());
}

std::size_t CHttpResponseT::ReadContent(void* buffer, std::size_t size) {
    return transfer_->Read(buffer, size);
}

std::uint64_t CHttpResponseT::SaveContent(std::u16string_view path, bool overwrite) {
    const std::string file = vidlark::U8(path);
    // With O_EXCL, open fails with EEXIST on an existing file before anything is written. With
    // overwrite, O_TRUNC empties the file instead.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(file.c_str(), flags, 0644);
    if (fd < 0)
        ThrowFileError("Cannot create", file, errno);
    std::uint64_t total = 0;
    try {
        std::vector<char> block(256 * 1024);
        // Read returns 0 only at the end of the body, and its errors leave through the catch
        // below.
        while (const std::size_t n = transfer_->Read(block.data(), block.size())) {
            for (std::size_t done = 0; done < n;) {
                // write may take only part of the range, so the loop carries on from the bytes it
                // took. EINTR retries the same range.
                const ssize_t w = ::write(fd, block.data() + done, n - done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    ThrowFileError("Cannot write", file, errno);
                done += static_cast<std::size_t>(w);
            }
            total += n;
        }
    } catch (...) {
        ::close(fd);
        // The descriptor is closed before the error goes on, and the file keeps whatever was
        // written so far.
        throw;
    }
    // An error reported by close also counts as a failed write.
    if (::close(fd) != 0)
        ThrowFileError("Cannot write", file, errno);
    return total;
}

}  // namespace Tarvo
