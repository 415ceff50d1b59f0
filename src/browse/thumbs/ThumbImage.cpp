#include "browse/thumbs/ThumbImage.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "browse/thumbs/DecodeBudget.h"
#include "browse/thumbs/JpegLayout.h"

namespace vidlark {
namespace {

struct MemoryCloser {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryCloser>;

struct BitmapUnloader {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using BitmapHolder = std::unique_ptr<FIBITMAP, BitmapUnloader>;

// Screen resolution written into the JFIF header: 72 dpi, as dots per metre.
constexpr unsigned kDotsPerMeter72Dpi = 2835;

// A decimal metadata text of the comments model, or `fallback` when absent.
unsigned MetadataNumber(FIBITMAP* dib, const char* key, unsigned fallback) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_COMMENTS, dib, key, &tag) || !tag)
        return fallback;
    const auto* text = static_cast<const char*>(FreeImage_GetTagValue(tag));
    if (!text)
        return fallback;
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// Longer side becomes `target`; the shorter keeps the ratio, rounded, never below 1.
void ScaledSize(int target, unsigned width, unsigned height, int& newWidth, int& newHeight) {
    auto side = [target](unsigned a, unsigned b) {
        const int v = static_cast<int>(static_cast<double>(target) / a * b + 0.5);
        return v < 1 ? 1 : v;
    };
    if (height < width) {
        newWidth = target;
        newHeight = side(width, height);
    } else {
        newHeight = target;
        newWidth = side(height, width);
    }
}

// The encoder must have written exactly the constant runs that the blob leaves out;
// anything else (extra segments, other tables) would make a blob that cannot be read back.
bool HasCompactLayout(FIMEMORY* stream, long length) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(stream, &data, &size) || size < static_cast<DWORD>(length) ||
        length <= jpeg::kScanOffset) {
        return false;
    }
    return std::memcmp(data, jpeg::kHead.data(), jpeg::kHead.size()) == 0 &&
           std::memcmp(data + jpeg::kTablesOffset, jpeg::kTables.data(), jpeg::kTables.size()) == 0;
}

// FreeImage carries a source's comments, EXIF, ICC profile and resolution through scaling
// and conversion and the JPEG encoder writes them out, which would break the compact
// layout: the thumbnail keeps none of them and says 72 dpi.
void StripForCompactForm(FIBITMAP* dib) {
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        FreeImage_SetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), dib, nullptr, nullptr);
    }
    FreeImage_DestroyICCProfile(dib);
    FreeImage_SetDotsPerMeterX(dib, kDotsPerMeter72Dpi);
    FreeImage_SetDotsPerMeterY(dib, kDotsPerMeter72Dpi);
}

// A stored blob is outside input too (a damaged or planted cache row): its frame header
// passes the same budget as a download before anything is decoded.
FIBITMAP* DecodeDetected(const BYTE* bytes, std::size_t length) {
    Memory stream(FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
    if (!stream)
        return nullptr;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(stream.get(), 0);
    if (fif == FIF_UNKNOWN ||
        !WithinDecodeBudget(fif, 0, bytes, static_cast<std::int32_t>(length))) {
        return nullptr;
    }
    FreeImage_SeekMemory(stream.get(), 0, SEEK_SET);
    return FreeImage_LoadFromMemory(fif, stream.get(), 0);
}

}  // namespace

ThumbImage::ThumbImage() {
    buffer_ = static_cast<std::uint8_t*>(std::malloc(kInitialCapacity));
    if (buffer_)
        capacity_ = kInitialCapacity;
}

ThumbImage::~ThumbImage() {
    Free();
}

void ThumbImage::ReleaseBitmap() {
    if (bitmap_)
        FreeImage_Unload(bitmap_);
    bitmap_ = nullptr;
}

void ThumbImage::Free() {
    ReleaseBitmap();
    std::free(buffer_);
    buffer_ = nullptr;
    used_ = 0;
    capacity_ = 0;
}

bool ThumbImage::Reserve(std::int32_t length) {
    if (length <= capacity_ && buffer_)
        return true;
    // The old blob is kept when growing fails.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(buffer_, length));
    if (!grown)
        return false;
    buffer_ = grown;
    capacity_ = length;
    return true;
}

std::int32_t ThumbImage::LoadFromDownload(const std::uint8_t* bytes, std::int32_t length) {
    if (!buffer_)
        return -1;
    used_ = 0;
    ReleaseBitmap();
    if (!bytes || length <= 0)
        return -2;

    BitmapHolder decoded;
    unsigned srcWidth = 0;
    unsigned srcHeight = 0;
    {
        Memory in(FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
        if (!in)
            return -1;
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(in.get(), length);
        if (fif == FIF_UNKNOWN)
            return -2;
        // For JPEG the upper 16 bits are the size hint: decode at 1/2, 1/4 or 1/8 scale while
        // the longer side stays at least the target. Fast (default) decoding.
        const int flags = fif == FIF_JPEG ? static_cast<int>((targetSize & 0x7FFF) << 16) : 0;
        if (!WithinDecodeBudget(fif, flags, bytes, length))
            return -3;
        FreeImage_SeekMemory(in.get(), 0, SEEK_SET);
        decoded.reset(FreeImage_LoadFromMemory(fif, in.get(), flags));
        if (!decoded)
            return -3;
        srcWidth = FreeImage_GetWidth(decoded.get());
        srcHeight = FreeImage_GetHeight(decoded.get());
        if (fif == FIF_JPEG) {
            srcWidth = MetadataNumber(decoded.get(), "OriginalJPEGWidth", srcWidth);
            srcHeight = MetadataNumber(decoded.get(), "OriginalJPEGHeight", srcHeight);
        }
    }
    if (srcWidth == 0 || srcHeight == 0 || targetSize <= 0)
        return -4;

    int newWidth = 0;
    int newHeight = 0;
    ScaledSize(targetSize, srcWidth, srcHeight, newWidth, newHeight);
    BitmapHolder scaled(FreeImage_Rescale(decoded.get(), newWidth, newHeight, FILTER_BILINEAR));
    decoded.reset();
    if (!scaled)
        return -4;
    BitmapHolder rgb(FreeImage_ConvertTo24Bits(scaled.get()));
    scaled.reset();
    if (!rgb)
        return -4;
    StripForCompactForm(rgb.get());

    Memory out(FreeImage_OpenMemory());
    if (!out)
        return -1;
    if (!FreeImage_SaveToMemory(FIF_JPEG, rgb.get(), out.get(), quality)) {
        return -4;
    }
    const long encoded = FreeImage_TellMemory(out.get());
    if (encoded > capacity_) {
        if (encoded >= kMaxCapacity)
            return -1;
        auto* fresh = static_cast<std::uint8_t*>(std::malloc(encoded));
        if (!fresh)
            return -1;
        std::free(buffer_);
        buffer_ = fresh;
        capacity_ = static_cast<std::int32_t>(encoded);
    }

    FreeImage_SeekMemory(out.get(), 0, SEEK_SET);
    BitmapHolder display(
        FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(out.get(), 0), out.get(), 0));

    FreeImage_SeekMemory(out.get(), jpeg::kHeadSize, SEEK_SET);
    long got = FreeImage_ReadMemory(buffer_, 1, jpeg::kKeptHeadSize, out.get());
    if (encoded > jpeg::kScanOffset) {
        FreeImage_SeekMemory(out.get(), jpeg::kScanOffset, SEEK_SET);
        got += FreeImage_ReadMemory(buffer_ + got, 1,
                                    static_cast<unsigned>(encoded - jpeg::kScanOffset), out.get());
    }
    if (got != encoded - jpeg::kLeftOut || !HasCompactLayout(out.get(), encoded))
        return -5;

    bitmap_ = display.release();
    used_ = static_cast<std::int32_t>(got);
    return used_;
}

std::int32_t ThumbImage::LoadFromCache(std::int32_t length, const std::uint8_t* bytes) {
    if (length <= 0 || !bytes)
        return -1;
    if (!Reserve(length))
        return -1;
    std::memcpy(buffer_, bytes, length);
    used_ = length;
    ReleaseBitmap();
    // Too short to hold the kept header: no image to rebuild.
    if (length <= jpeg::kKeptHeadSize)
        return length;

    const std::size_t fileSize = static_cast<std::size_t>(length) + jpeg::kLeftOut;
    std::unique_ptr<BYTE[]> file(new (std::nothrow) BYTE[fileSize]);
    if (!file)
        return length;
    BYTE* p = file.get();
    p = std::copy(jpeg::kHead.begin(), jpeg::kHead.end(), p);
    p = std::copy(bytes, bytes + jpeg::kKeptHeadSize, p);
    p = std::copy(jpeg::kTables.begin(), jpeg::kTables.end(), p);
    std::copy(bytes + jpeg::kKeptHeadSize, bytes + length, p);

    bitmap_ = DecodeDetected(file.get(), fileSize);
    return length;
}

}  // namespace vidlark
