#pragma once
// One thumbnail: its compact blob (a baseline JPEG less its constant header runs) and the
// bitmap decoded from it, so a thumbnail looks the same from the network or a database.
#include <cstdint>
#include <utility>

struct FIBITMAP;
class QPainter;

namespace vidlark {

class ThumbImage {
public:
    static constexpr std::int32_t kInitialCapacity = 10240;
    static constexpr std::int32_t kMaxCapacity = 1048576;  // an encoding this long is refused

    ThumbImage();
    ~ThumbImage();
    ThumbImage(const ThumbImage&) = delete;
    ThumbImage& operator=(const ThumbImage&) = delete;

    // Decodes an image, scales its longer side to `targetSize`, encodes it as JPEG at
    // `quality` and keeps the compact blob. Returns the blob length, or -1 no buffer / stream
    // / too large, -2 unknown format, -3 undecodable (also: a format other than JPEG, PNG,
    // GIF, BMP or WebP, or a size over the decode budget), -4 scaling, conversion or encoding
    // failed, -5 the encoding does not fit the compact layout.
    std::int32_t LoadFromDownload(const std::uint8_t* bytes, std::int32_t length);

    // Keeps a copy of a compact blob and decodes it. Returns its length, or -1 for an empty
    // blob or when the buffer cannot grow. A blob that does not decode, or whose frame header
    // claims a size over the decode budget, leaves no bitmap.
    std::int32_t LoadFromCache(std::int32_t length, const std::uint8_t* bytes);

    // Draws the bitmap into the rectangle: centred where it is smaller than the rectangle,
    // squeezed to the rectangle's side where it is larger. 1 when drawn, 0 without bitmap.
    // (Lives in vl_thumbs_draw, the only part that needs QtGui.)
    int Draw(QPainter* dc, int left, int top, int right, int bottom) const;

    // Releases the bitmap and the buffer.
    void Free();

    // Exchanges everything with `other`, so a worker can fill a record of its own and hand
    // it over on the thread that paints it.
    void Swap(ThumbImage& other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(used_, other.used_);
        std::swap(capacity_, other.capacity_);
        std::swap(bitmap_, other.bitmap_);
        std::swap(targetSize, other.targetSize);
        std::swap(quality, other.quality);
    }

    const std::uint8_t* Data() const { return buffer_; }
    std::int32_t Length() const { return used_; }
    std::int32_t Capacity() const { return capacity_; }
    FIBITMAP* Bitmap() const { return bitmap_; }

    std::int32_t targetSize = 90;
    std::int32_t quality = 70;

private:
    void ReleaseBitmap();
    bool Reserve(std::int32_t length);

    std::uint8_t* buffer_ = nullptr;
    std::int32_t used_ = 0;
    std::int32_t capacity_ = 0;
    FIBITMAP* bitmap_ = nullptr;
};

}  // namespace vidlark
