#pragma once
// One pass of a list's thumbnail thread over its rows: each thumbnail from the cache, else
// downloaded, converted and cached; every row that got a thumbnail is redrawn at once.
// Written against the HTTP kit's shape (RequestGet returning a response or none,
// ReadContent) so the thread and the tests can bring their own client.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "browse/thumbs/ThumbCache.h"
#include "browse/thumbs/ThumbImage.h"
#include "browse/thumbs/ThumbnailBody.h"

namespace vidlark {

// The kit's default request flags for a thumbnail GET.
constexpr std::uint32_t kThumbnailRequestFlags = 0x400E00;
constexpr std::int32_t kThumbnailTargetSize = 240;
constexpr std::int32_t kThumbnailQuality = 75;

struct ThumbnailTarget {
    std::u16string url;  // thumbnail address; empty rows are skipped
    ThumbImage* image;
    int row;  // passed to the redraw
};

// Fills `rows` in order. The stop flag is looked at before each row and while a body is
// read; once set the pass ends (the client should end its waits on it too). Errors of type
// `ClientError` from the client end that row only; database errors only cost caching (see
// ThumbnailCachePass).
template <class ClientError, class Client, class Redraw>
void FillThumbnails(Client& client, ThumbnailCachePass& cache,
                    std::span<const ThumbnailTarget> rows,
                    std::span<std::uint8_t, kThumbnailBufferSize> buffer,
                    const std::atomic<int>& stop, Redraw&& redraw) {
    for (const ThumbnailTarget& target : rows) {
        if (stop.load() != 0)
            break;
        if (target.url.empty())
            continue;
        ThumbImage& image = *target.image;
        if (cache.IsOpen()) {
            const auto blob = cache.Lookup(target.url);
            if (!blob.empty()) {
                image.targetSize = kThumbnailTargetSize;
                image.quality = kThumbnailQuality;
                if (image.LoadFromCache(static_cast<std::int32_t>(blob.size()), blob.data()) >= 0) {
                    redraw(target.row);
                }
                continue;
            }
        }
        try {
            auto response = client.RequestGet(target.url, kThumbnailRequestFlags);
            if (!response)
                continue;
            const std::int32_t length = ReadThumbnailBody(*response, buffer, stop);
            if (stop.load() != 0)
                break;
            if (!ThumbnailBodyUsable(length))
                continue;
            image.targetSize = kThumbnailTargetSize;
            image.quality = kThumbnailQuality;
            if (image.LoadFromDownload(buffer.data(), length) < 0)
                continue;
            cache.Insert(target.url, image.Data(), image.Length());
            redraw(target.row);
        } catch (const ClientError&) {
            // The row keeps no thumbnail; the next row goes on.
        }
    }
}

}  // namespace vidlark
