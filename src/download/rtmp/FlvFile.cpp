#include "download/rtmp/FlvFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vidlark::download {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

FlvFile::~FlvFile() {
    Close();
}

bool FlvFile::Create(const std::string& pathUtf8) {
    Close();
    fd_ = ::open(pathUtf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return false;
    }
    buffer_.resize(kBufferSize);
    used_ = 0;
    size_ = 0;
    return true;
}

bool FlvFile::Write(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* body,
                    std::size_t bodySize) {
    if (fd_ < 0) {
        return false;
    }
    size_ += headSize + bodySize;
    if (used_ + headSize + bodySize > buffer_.size() && !Flush()) {
        return false;
    }
    std::memcpy(buffer_.data() + used_, head, headSize);
    used_ += headSize;
    if (used_ + bodySize <= buffer_.size()) {
        if (bodySize > 0) {
            std::memcpy(buffer_.data() + used_, body, bodySize);
        }
        used_ += bodySize;
        return true;
    }
    // A body larger than the buffer goes out directly, after the head in front of it.
    return Flush() && WriteFully(body, bodySize);
}

bool FlvFile::Close() {
    if (fd_ < 0) {
        return true;
    }
    bool ok = Flush();
    if (::close(fd_) != 0) {
        ok = false;
    }
    fd_ = -1;
    return ok;
}

bool FlvFile::Flush() {
    const bool ok = WriteFully(buffer_.data(), used_);
    used_ = 0;
    return ok;
}

bool FlvFile::WriteFully(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vidlark::download
