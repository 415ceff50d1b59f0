#pragma once
// A thumbnail source is at most 128 KiB, yet its header may declare any size, and FreeImage
// allocates (and for GIF fills) the whole bitmap before it looks at the pixel data: a few
// bytes could cost gigabytes of memory and many seconds. Only formats whose decoded size is
// known before decoding are decoded at all, and only when that size stays within the budget.
#include <FreeImage.h>

#include <cstdint>

namespace vidlark {

// Far above any picture that fits a thumbnail download (about 120 MB as 24-bit pixels).
constexpr std::uint64_t kMaxDecodedPixels = 40'000'000;

// Whether decoding `bytes` of format `fif` with `flags` stays within the budget. False for
// every format outside JPEG, PNG, GIF, BMP and WebP, whose size cannot be read first, and
// for a header that cannot be read.
bool WithinDecodeBudget(FREE_IMAGE_FORMAT fif, int flags, const std::uint8_t* bytes,
                        std::int32_t length);

}  // namespace vidlark
