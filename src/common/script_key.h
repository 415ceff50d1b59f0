#pragma once
// The one-byte key with which site scripts are scrambled in the site catalog. The catalog
// tool that builds the shipped catalog and the program that reads it share this value.
#include <cstddef>
#include <cstdint>

namespace vidlark {
inline constexpr std::uint8_t kScriptKey = 0xA7;
// Bytes before the scrambled script in a `run` blob; they carry no meaning and are skipped.
inline constexpr std::size_t kScriptHeaderSize = 128;
}  // namespace vidlark
