/*
 * Builds small FreeImage bitmaps in memory for tests, encodes them to image-file bytes, and reads
 * pixels back. The three generators all go through Allocate, which makes a 24-bit bitmap, and Put,
 * which writes one pixel with y counted from the top row. PixelAt reads with the same top-row
 * convention, so a colour written by Put at (x, y) is what PixelAt returns there. Encode turns any
 * of these bitmaps into a byte vector in the requested format, and SamePixels compares two decoded
 * bitmaps row by row.
 */
#include "browse/image_fixtures.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace vidlark::test {
namespace {

// Every fixture bitmap comes from here at 24 bits per pixel, so Put and the 3 * x byte offset can
// assume three bytes per pixel; a failed allocation throws instead of returning null.
BitmapPtr Allocate(unsigned width, unsigned height) {
    BitmapPtr dib(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
    if (!dib)
        throw std::runtime_error("FreeImage_Allocate failed");
    return dib;
}

void Put(FIBITMAP* dib, unsigned x, unsigned y, std::uint32_t rgb) {
    BYTE* p =
        FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib) - 1 - y)) + 3 * x;
    // The FI_RGBA_* offsets place each channel at FreeImage's byte order for the platform, so the
    // 0xRRGGBB value lands correctly whatever that order is.
    p[FI_RGBA_RED] = static_cast<BYTE>(rgb >> 16);
    p[FI_RGBA_GREEN] = static_cast<BYTE>(rgb >> 8);
    p[FI_RGBA_BLUE] = static_cast<BYTE>(rgb);
}

}  // namespace

BitmapPtr MakePicture(unsigned width, unsigned height) {
    BitmapPtr dib = Allocate(width, height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Red rises across and green down to 255 at the last column or row; the divisor falls
            // back to 1 for a one-pixel dimension, avoiding division by zero. Blue alternates 40
            // and 200 in 16 x 16 blocks: pixel (20, 3) gives 1 + 0 = 1, odd, so 200.
            const unsigned r = x * 255 / (width > 1 ? width - 1 : 1);
            const unsigned g = y * 255 / (height > 1 ? height - 1 : 1);
            const unsigned b = ((x / 16 + y / 16) % 2) ? 200 : 40;
            Put(dib.get(), x, y, (r << 16) | (g << 8) | b);
        }
    }
    return dib;
}

BitmapPtr MakeTwoTone(unsigned width, unsigned height, std::uint32_t top, std::uint32_t bottom) {
    BitmapPtr dib = Allocate(width, height);
    for (unsigned y = 0; y < height; ++y) {
        // Rows below height / 2 get `top`; with an odd height the bottom half gets the extra row,
        // e.g. height 5 gives rows 0 and 1 top, rows 2 to 4 bottom.
        for (unsigned x = 0; x < width; ++x)
            Put(dib.get(), x, y, y < height / 2 ? top : bottom);
    }
    return dib;
}

BitmapPtr MakeNoise(unsigned width, unsigned height, unsigned seed) {
    BitmapPtr dib = Allocate(width, height);
    // A fixed seed gives the same noise each run; the mask keeps the low 24 bits as 0xRRGGBB.
    std::mt19937 rng(seed);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            Put(dib.get(), x, y, rng() & 0xFFFFFF);
    }
    return dib;
}

std::vector<std::uint8_t> Encode(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags) {
    BitmapPtr quantised;
    // GIF needs a palette image, so a Wu-quantised copy is saved instead; `quantised` owns it and
    // keeps it alive until the save is done.
    if (format == FIF_GIF) {
        quantised.reset(FreeImage_ColorQuantize(dib, FIQ_WUQUANT));
        if (!quantised)
            throw std::runtime_error("FreeImage_ColorQuantize failed");
        dib = quantised.get();
    }
    FIMEMORY* mem = FreeImage_OpenMemory();
    if (!FreeImage_SaveToMemory(format, dib, mem, flags)) {
        FreeImage_CloseMemory(mem);
        throw std::runtime_error("FreeImage_SaveToMemory failed");
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    // AcquireMemory hands back the stream's own buffer, so the bytes are copied into the vector
    // before CloseMemory releases it.
    FreeImage_AcquireMemory(mem, &data, &size);
    std::vector<std::uint8_t> bytes(data, data + size);
    FreeImage_CloseMemory(mem);
    return bytes;
}

std::uint32_t PixelAt(FIBITMAP* dib, unsigned x, unsigned y) {
    RGBQUAD c{};
    // Flips y the same way Put does, so both count rows from the top.
    FreeImage_GetPixelColor(dib, x, FreeImage_GetHeight(dib) - 1 - y, &c);
    return (std::uint32_t{c.rgbRed} << 16) | (std::uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
}

bool SamePixels(FIBITMAP* a, FIBITMAP* b) {
    if (!a || !b)
        return false;
    // Null on either side compares unequal; width, height and depth must match before any bytes
    // are compared.
    const unsigned height = FreeImage_GetHeight(a);
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || height != FreeImage_GetHeight(b) ||
        FreeImage_GetBPP(a) != FreeImage_GetBPP(b)) {
        return false;
    }
    // FreeImage_GetLine gives the pixel bytes of one row without the scan-line padding, so padding
    // bytes never decide the result.
    const unsigned rowBytes = FreeImage_GetLine(a);
    for (unsigned y = 0; y < height; ++y) {
        if (std::memcmp(FreeImage_GetScanLine(a, static_cast<int>(y)),
                        FreeImage_GetScanLine(b, static_cast<int>(y)), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// A 35-byte GIF: a screen and one frame of width x height, a two-colour table, no pixels.
std::vector<std::uint8_t> GifClaiming(std::uint16_t width, std::uint16_t height) {
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    return {'G',        'I',  'F', '8', '9',  'a',  lo(width), hi(width), lo(height),
            hi(height), 0x80, 0,   0,   0,    0,    0,         255,       255,
            255,        0x2C, 0,   0,   0,    0,    lo(width), hi(width), lo(height),
            hi(height), 0,    2,   2,   0x4C, 0x01, 0,         0x3B};
}

}  // namespace vidlark::test
