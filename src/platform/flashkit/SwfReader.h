#pragma once
// Reads the texts a SWF movie names: the strings of its action code (constant pools, pushed
// strings, GetURL targets) and of its ABC string pools. Every read is bounds-checked: a
// truncated or malformed movie gives what could be read before the damage.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vidlark::flashkit {

struct SwfStrings {
    bool recognised = false;  // the header is "FWS", "CWS" or "ZWS"
    char compression = 0;     // 'F', 'C' or 'Z'
    int version = 0;
    std::vector<std::string> strings;        // action and ABC strings, in file order
    std::vector<std::string> buttonStrings;  // strings of button actions (run on a click)
    std::string metadata;                    // text of the Metadata tag
};

// The most of a movie that is read; what lies beyond is never looked at.
inline constexpr std::size_t kMaxMovieBytes = 16u << 20;

// True when the bytes start with a SWF signature.
bool LooksLikeSwf(std::span<const std::uint8_t> bytes);

// The uncompressed movie: the 8-byte header with "FWS", then the body. Output is capped at
// the length the header declares and at 16 MiB.
std::vector<std::uint8_t> SwfUncompressed(std::span<const std::uint8_t> bytes);

SwfStrings ReadSwfStrings(std::span<const std::uint8_t> bytes);

// The text of the movie's Metadata tag, or empty.
std::string SwfMetadata(std::span<const std::uint8_t> bytes);

}  // namespace vidlark::flashkit
