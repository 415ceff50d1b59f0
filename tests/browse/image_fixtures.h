#pragma once
// Source images for the thumbnail tests, made with FreeImage in memory.
#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vidlark::test {

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// A 24-bit picture with gradients and edges, so that it encodes like a photograph.
BitmapPtr MakePicture(unsigned width, unsigned height);
// A 24-bit picture whose top half is `top` and bottom half `bottom` (0xRRGGBB).
BitmapPtr MakeTwoTone(unsigned width, unsigned height, std::uint32_t top, std::uint32_t bottom);
// Every pixel random: the worst case for JPEG size.
BitmapPtr MakeNoise(unsigned width, unsigned height, unsigned seed);

// The bitmap written in `format` (GIF sources are quantised to 8 bits first).
std::vector<std::uint8_t> Encode(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags = 0);

// A 35-byte GIF: a screen and one frame of width x height, a two-colour table, no pixels.
std::vector<std::uint8_t> GifClaiming(std::uint16_t width, std::uint16_t height);

// The colour at (x, y) counted from the top row, as 0xRRGGBB.
std::uint32_t PixelAt(FIBITMAP* dib, unsigned x, unsigned y);

// Whether two bitmaps have the same size, depth and pixel bytes.
bool SamePixels(FIBITMAP* a, FIBITMAP* b);

}  // namespace vidlark::test
