#pragma once
// The rule by which every thumbnail download reads a response into its fixed buffer.
#include <atomic>
#include <cstdint>
#include <span>

namespace vidlark {

constexpr std::int32_t kThumbnailBufferSize = 131072;
// A body that fills the buffer this far is dropped instead of converted.
constexpr std::int32_t kThumbnailBodyDropped = kThumbnailBufferSize - 1;
constexpr std::int32_t kThumbnailReadChunk = 1024;

// Reads 1024-byte pieces until the response ends or more than 130047 bytes have arrived,
// so at most 131071 bytes land in the buffer. `Reader::ReadContent(buffer, size)` returns
// the bytes it put there (never more than `size`), 0 at the end. A read after which
// `stopped()` holds ends reading and is not counted; the caller checks and gives up.
template <class Reader, class Stopped>
std::int32_t ReadThumbnailBodyUntil(Reader& response,
                                    std::span<std::uint8_t, kThumbnailBufferSize> buffer,
                                    Stopped&& stopped) {
    std::int32_t length = 0;
    while (length <= kThumbnailBufferSize - kThumbnailReadChunk - 1) {
        const auto got = response.ReadContent(buffer.data() + length, kThumbnailReadChunk);
        if (!(got > 0))  // the kit's count is unsigned; a fake's may be signed
            break;
        if (stopped())
            break;
        length += static_cast<std::int32_t>(got);
    }
    return length;
}

// The same, ended by a stop flag.
template <class Reader>
std::int32_t ReadThumbnailBody(Reader& response,
                               std::span<std::uint8_t, kThumbnailBufferSize> buffer,
                               const std::atomic<int>& stop) {
    return ReadThumbnailBodyUntil(response, buffer, [&stop] { return stop.load() != 0; });
}

// Whether a body read by ReadThumbnailBody goes on to conversion.
constexpr bool ThumbnailBodyUsable(std::int32_t length) {
    return length < kThumbnailBodyDropped;
}

}  // namespace vidlark
