#pragma once
// The fixed header runs of the thumbnail JPEG files that the compact blob leaves out.
// FreeImage's baseline encoder (JFIF 1.01 at 72 dpi, 4:2:0 sampling, the standard Huffman
// tables, no other segments) writes exactly these bytes before the quantisation tables
// and between the frame header and the scan data.
#include <array>
#include <cstdint>

namespace vidlark::jpeg {

// Offsets in the JPEG file.
constexpr int kHeadSize = 24;       // bytes 0..23: SOI, JFIF APP0, first DQT marker and length
constexpr int kKeptHeadSize = 144;  // bytes 24..167: both quantisation tables and the frame header
constexpr int kTablesOffset = kHeadSize + kKeptHeadSize;  // 168
constexpr int kTablesSize = 455;  // bytes 168..622: components, Huffman tables, scan header
constexpr int kScanOffset = kTablesOffset + kTablesSize;  // 623
constexpr int kLeftOut = kHeadSize + kTablesSize;         // 479

extern const std::array<std::uint8_t, kHeadSize> kHead;
extern const std::array<std::uint8_t, kTablesSize> kTables;

}  // namespace vidlark::jpeg
