/*
 * Converts a site script to and from its stored blob: a fixed-size header holding the magic text
 * and then zeros, followed by the script with each byte XORed with the shared key. XOR with the
 * same key undoes itself, so DescrambleScript runs the same transform after skipping the header.
 */
#include "common/script_blob.h"

#include <algorithm>
#include <cstring>

#include "common/script_key.h"

namespace vidlark {

namespace {
// Only there to make the header recognisable in a hex dump; readers skip it.
constexpr char kHeaderMagic[] = "Vidlark site script";
}  // namespace

std::vector<std::uint8_t> ScrambleScript(std::span<const std::uint8_t> script) {
    // The blob starts zero-filled, so the header bytes after the magic text stay zero.
    std::vector<std::uint8_t> blob(kScriptHeaderSize + script.size(), 0);
    std::memcpy(blob.data(), kHeaderMagic, sizeof kHeaderMagic - 1);
    std::transform(script.begin(), script.end(), blob.begin() + kScriptHeaderSize,
                   [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ kScriptKey); });
    return blob;
}

std::optional<std::vector<std::uint8_t>> DescrambleScript(std::span<const std::uint8_t> blob) {
    if (blob.size() < kScriptHeaderSize)
        return std::nullopt;
    // Nothing in the header is read or checked; only the bytes after it are used.
    std::vector<std::uint8_t> script(blob.size() - kScriptHeaderSize);
    std::transform(blob.begin() + kScriptHeaderSize, blob.end(), script.begin(),
                   [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ kScriptKey); });
    return script;
}

}  // namespace vidlark
