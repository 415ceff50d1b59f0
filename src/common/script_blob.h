#pragma once
// The `run` blob of a site row: a header of kScriptHeaderSize bytes that carries no meaning,
// then the script with every byte XORed with kScriptKey. The catalog tool writes it, the
// program reads it back at start-up.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vidlark {

std::vector<std::uint8_t> ScrambleScript(std::span<const std::uint8_t> script);

// The script of a blob; nullopt when the blob is shorter than the header. A blob of exactly
// the header's size holds an empty script.
std::optional<std::vector<std::uint8_t>> DescrambleScript(std::span<const std::uint8_t> blob);

}  // namespace vidlark
