#include "browse/thumbs/DecodeBudget.h"

#include <algorithm>
#include <optional>

namespace vidlark {
namespace {

std::uint64_t Pixels(unsigned width, unsigned height) {
    return static_cast<std::uint64_t>(width) * height;
}

unsigned Le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

unsigned Be16(const std::uint8_t* p) {
    return (p[0] << 8) | p[1];
}

// FreeImage reads GIF headers only by decoding; the sizes are plain bytes, though: the
// logical screen, and the first image descriptor, which is the frame that gets decoded.
std::uint64_t GifPixels(const std::uint8_t* bytes, std::int32_t length) {
    if (length < 13)
        return 0;
    std::uint64_t largest = Pixels(Le16(bytes + 6), Le16(bytes + 8));
    std::int64_t pos = 13;
    if (bytes[10] & 0x80)
        pos += 3LL << ((bytes[10] & 0x07) + 1);  // global colour table
    while (pos < length) {
        const std::uint8_t block = bytes[pos];
        if (block == 0x2C) {  // image descriptor
            if (pos + 9 > length)
                break;
            return std::max(largest, Pixels(Le16(bytes + pos + 5), Le16(bytes + pos + 7)));
        }
        if (block != 0x21 || pos + 2 >= length)
            break;  // only extensions come before it
        pos += 2;   // introducer and label, then data sub-blocks up to an empty one
        while (pos < length && bytes[pos] != 0)
            pos += bytes[pos] + 1;
        ++pos;
    }
    return largest;
}

bool IsFrameMarker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

struct JpegFrame {
    unsigned width = 0;
    unsigned height = 0;
    bool decodesInRows = false;
};

// The frame header that libjpeg will use, read without libjpeg: FreeImage's header-only
// load starts the decompressor, which already allocates the whole coefficient buffer of a
// progressive image. The markers are walked as libjpeg walks them (junk before a marker and
// fill bytes skipped) up to the first scan header, which libjpeg needs before any decoding.
// libjpeg decodes at a reduced size within a few rows of memory only when the image is
// sequential and its first scan holds every component; otherwise it keeps every coefficient
// of the full-size image.
std::optional<JpegFrame> ReadJpegFrame(const std::uint8_t* bytes, std::int32_t length) {
    if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    std::int64_t pos = 2;
    std::optional<JpegFrame> frame;
    int components = 0;
    while (pos < length) {
        if (bytes[pos++] != 0xFF)
            continue;
        while (pos < length && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            break;
        const std::uint8_t marker = bytes[pos++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no marker, or one without a length
        if (marker == 0xD8 || marker == 0xD9 || pos + 2 > length)
            break;
        const unsigned segment = Be16(bytes + pos);
        if (IsFrameMarker(marker)) {
            if (frame || pos + 8 > length)
                break;  // libjpeg refuses a second frame
            frame = JpegFrame{Be16(bytes + pos + 5), Be16(bytes + pos + 3),
                              marker == 0xC0 || marker == 0xC1 || marker == 0xC9};
            components = bytes[pos + 7];
        } else if (marker == 0xDA) {
            if (!frame || pos + 3 > length)
                break;
            frame->decodesInRows = frame->decodesInRows && bytes[pos + 2] == components;
            return frame;
        }
        if (segment < 2)
            break;
        pos += segment;
    }
    return std::nullopt;
}

// FreeImage's JPEG size hint (the upper 16 bits of the flags) picks 1/2, 1/4 or 1/8 while the
// longer side stays at least the hint.
std::uint64_t JpegPixels(const JpegFrame& frame, int flags) {
    const unsigned hint = static_cast<unsigned>(flags) >> 16;
    unsigned scale = 1;
    if (frame.decodesInRows && hint > 0) {
        const unsigned longer = std::max(frame.width, frame.height);
        while (scale < 8 && longer >= hint * scale * 2)
            scale *= 2;
    }
    return Pixels((frame.width + scale - 1) / scale, (frame.height + scale - 1) / scale);
}

}  // namespace

bool WithinDecodeBudget(FREE_IMAGE_FORMAT fif, int flags, const std::uint8_t* bytes,
                        std::int32_t length) {
    if (!bytes || length <= 0)
        return false;
    switch (fif) {
        case FIF_GIF:
            return GifPixels(bytes, length) <= kMaxDecodedPixels;
        case FIF_JPEG: {
            const auto frame = ReadJpegFrame(bytes, length);
            return frame && frame->width > 0 && frame->height > 0 &&
                   JpegPixels(*frame, flags) <= kMaxDecodedPixels;
        }
        case FIF_PNG:
        case FIF_BMP:
        case FIF_WEBP:
            break;
        default:
            return false;  // no size before decoding
    }
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length));
    if (!stream)
        return false;
    // The same reader as the decoding's, so both see the same size.
    FIBITMAP* header = FreeImage_LoadFromMemory(fif, stream, flags | FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(stream);
    if (!header)
        return false;  // decoding would fail the same way
    const std::uint64_t pixels = Pixels(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
    FreeImage_Unload(header);
    return pixels <= kMaxDecodedPixels;
}

}  // namespace vidlark
