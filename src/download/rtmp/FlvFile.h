#pragma once
// The FLV file a stream is written into: buffered, so the many small tags of a stream cost few
// system calls, while large bodies go out from where they lie; its size counts buffered bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace vidlark::download {

class FlvFile {
public:
    // Most pieces a body may come in.
    static constexpr int kMaxPieces = 32;

    FlvFile() = default;
    ~FlvFile();
    FlvFile(const FlvFile&) = delete;
    FlvFile& operator=(const FlvFile&) = delete;

    // Creates the file new or empties it. False when it cannot be opened for writing.
    bool Create(const std::string& pathUtf8);
    // Appends a tag head and its body. False on a write error.
    bool Write(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* body,
               std::size_t bodySize);
    // The same with a body in up to kMaxPieces pieces of bodySize bytes in all.
    bool Write(const std::uint8_t* head, std::size_t headSize, const iovec* pieces, int count,
               std::size_t bodySize);
    // Writes what is buffered and closes. False when that write or the close failed.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }

private:
    bool Flush();
    // Writes all parts, continuing after partial writes; changes the array.
    bool WriteFully(iovec* parts, int count);

    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace vidlark::download
