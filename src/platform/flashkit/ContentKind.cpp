/*
 * Classifies a resource by signature bytes at fixed offsets: SWF first, then several media
 * formats, otherwise Other.
 */
#include "platform/flashkit/ContentKind.h"

#include <algorithm>
#include <string_view>

#include "platform/flashkit/SwfReader.h"

namespace vidlark::flashkit {
namespace {

// Each magic char is cast to unsigned, so bytes above 0x7F match even where char is signed; a span
// too short never matches.
bool At(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<long>(offset),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

ContentKind SniffContent(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return ContentKind::Empty;
    if (LooksLikeSwf(bytes))
        return ContentKind::Movie;
    // "ftyp" sits at offset 4 because the first four bytes hold a size; the last test needs a
    // first byte of 0xFF and the top three bits of the second set.
    const bool media = At(bytes, 0, "FLV\x01") ||           // FLV
                       At(bytes, 4, "ftyp") ||              // MP4, F4V, MOV
                       At(bytes, 0, "\x1A\x45\xDF\xA3") ||  // WebM, Matroska
                       At(bytes, 0, "ID3") ||               // MP3 with a tag
                       (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0);
    return media ? ContentKind::Media : ContentKind::Other;
}

}  // namespace vidlark::flashkit
