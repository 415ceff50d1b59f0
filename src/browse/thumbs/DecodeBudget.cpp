#include "browse/thumbs/DecodeBudget.h"

#include <algorithm>

namespace vidlark {
namespace {

std::uint64_t Pixels(unsigned width, unsigned height) {
    return static_cast<std::uint64_t>(width) * height;
}

unsigned Le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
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

}  // namespace

bool WithinDecodeBudget(FREE_IMAGE_FORMAT fif, int flags, const std::uint8_t* bytes,
                        std::int32_t length) {
    if (fif == FIF_GIF)
        return GifPixels(bytes, length) <= kMaxDecodedPixels;
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return true;
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length));
    if (!stream)
        return false;
    // With JPEG's size hint in the flags the header reports the reduced decoding size.
    FIBITMAP* header = FreeImage_LoadFromMemory(fif, stream, flags | FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(stream);
    if (!header)
        return true;  // the real decoding reports the failure
    const std::uint64_t pixels = Pixels(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
    FreeImage_Unload(header);
    return pixels <= kMaxDecodedPixels;
}

}  // namespace vidlark
