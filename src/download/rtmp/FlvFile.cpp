/*
 * Keeps the FLV output file behind a 64 KiB buffer, so many small tags cost few system calls.
 * Create opens or empties the file and sets the buffer up. Each Write copies the tag head and,
 * when the body is small and fits, the body into the buffer; otherwise the buffer and the body's
 * pieces go out together in one writev. Close flushes and closes, and WriteFully repeats writev
 * over partial writes. Size counts every byte that Write accepted, buffered or not.
 */
#include "download/rtmp/FlvFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vidlark::download {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
// Bodies from this size on are written from where they lie instead of being copied.
constexpr std::size_t kDirectBody = 16 * 1024;
}  // namespace

FlvFile::~FlvFile() {
    // The destructor cannot report a failed flush or close; call Close first to learn of one.
    Close();
}

bool FlvFile::Create(const std::string& pathUtf8) {
    Close();
    // The 0666 mode is narrowed by the process umask, and O_CLOEXEC keeps the descriptor out of
    // any child process.
    fd_ = ::open(pathUtf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return false;
    }
    // Write copies a head into the buffer without checking it against the buffer size, so heads
    // are assumed to be far smaller than 64 KiB.
    buffer_.resize(kBufferSize);
    used_ = 0;
    size_ = 0;
    return true;
}

bool FlvFile::Write(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* body,
                    std::size_t bodySize) {
    const iovec piece{const_cast<std::uint8_t*>(body), bodySize};
    return Write(head, headSize, &piece, bodySize > 0 ? 1 : 0, bodySize);
}

bool FlvFile::Write(const std::uint8_t* head, std::size_t headSize, const iovec* pieces, int count,
                    std::size_t bodySize) {
    // The count is checked because the parts array below has room for the buffer and kMaxPieces
    // pieces only.
    if (fd_ < 0 || count < 0 || count > kMaxPieces) {
        return false;
    }
    // Counted before anything is written, which is why Size includes bytes still in the buffer.
    size_ += headSize + bodySize;
    if (used_ + headSize > buffer_.size() && !Flush()) {
        return false;
    }
    std::memcpy(buffer_.data() + used_, head, headSize);
    used_ += headSize;
    // A small body that does not fit also takes the writev path. Example: with 60000 bytes used,
    // an 8000-byte body goes out directly together with those 60000.
    if (bodySize < kDirectBody && used_ + bodySize <= buffer_.size()) {
        for (int i = 0; i < count; ++i) {
            if (pieces[i].iov_len > 0) {
                std::memcpy(buffer_.data() + used_, pieces[i].iov_base, pieces[i].iov_len);
                used_ += pieces[i].iov_len;
            }
        }
        return true;
    }
    // A large body goes out from where it lies, together with what is buffered.
    iovec parts[1 + kMaxPieces];
    parts[0] = {buffer_.data(), used_};
    for (int i = 0; i < count; ++i) {
        parts[1 + i] = pieces[i];
    }
    used_ = 0;
    return WriteFully(parts, 1 + count);
}

bool FlvFile::Close() {
    if (fd_ < 0) {
        return true;
    }
    bool ok = Flush();
    // A failed close makes the result false even when the flush succeeded, and fd_ is reset either
    // way.
    if (::close(fd_) != 0) {
        ok = false;
    }
    fd_ = -1;
    return ok;
}

bool FlvFile::Flush() {
    iovec part{buffer_.data(), used_};
    used_ = 0;
    return WriteFully(&part, 1);
}

bool FlvFile::WriteFully(iovec* parts, int count) {
    while (count > 0) {
        // Empty parts are skipped before writev, because writev returning 0 is treated as failure
        // below; flushing an empty buffer therefore makes no system call.
        if (parts->iov_len == 0) {
            ++parts;
            --count;
            continue;
        }
        const ssize_t n = ::writev(fd_, parts, count);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        // Skip what was written, which may end inside any part.
        auto written = static_cast<std::size_t>(n);
        // Example: parts of 100 and 50 bytes with 120 written drop the first part, and the second
        // then starts 20 bytes in with 30 left.
        while (count > 0 && written >= parts->iov_len) {
            written -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + written;
            parts->iov_len -= written;
        }
    }
    return true;
}

}  // namespace vidlark::download
