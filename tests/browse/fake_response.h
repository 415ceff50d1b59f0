#pragma once
// A response body handed out in pieces, shaped like the HTTP kit's response: ReadContent
// returns what it put into the buffer, 0 at the end. It can raise a stop flag during a read.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <vector>

namespace vidlark::test {

class FakeResponse {
public:
    // Pieces of at most `piece` bytes; the first of at most `firstPiece` (0: same as the rest).
    FakeResponse(std::vector<std::uint8_t> body, std::size_t piece, std::size_t firstPiece = 0)
        : body_(std::move(body)), piece_(piece), firstPiece_(firstPiece ? firstPiece : piece) {}

    std::size_t ReadContent(void* buffer, std::size_t size) {
        ++reads;
        if (stop && reads == stopOnRead)
            stop->store(1);
        const std::size_t want =
            std::min({size, reads == 1 ? firstPiece_ : piece_, body_.size() - pos_});
        std::copy_n(body_.begin() + static_cast<std::ptrdiff_t>(pos_), want,
                    static_cast<std::uint8_t*>(buffer));
        pos_ += want;
        return want;
    }
    const std::vector<std::uint8_t>& body() const { return body_; }

    int reads = 0;
    int stopOnRead = 0;
    std::atomic<int>* stop = nullptr;

private:
    std::vector<std::uint8_t> body_;
    std::size_t pos_ = 0;
    std::size_t piece_;
    std::size_t firstPiece_;
};

// `size` bytes of a fixed pattern.
inline std::vector<std::uint8_t> PatternBody(std::size_t size) {
    std::vector<std::uint8_t> body(size);
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return body;
}

}  // namespace vidlark::test
