/*
 * Builds the two built-in movies as zlib-compressed SWF files in memory and recognises them again
 * by their Metadata text, which is the tag prefix followed by the name. BuiltInMovie writes an
 * uncompressed body, compresses it and prefixes the header; BuiltInMovieName reads the Metadata
 * back through SwfMetadata.
 */
#include "platform/flashkit/BuiltInMovies.h"

#include <zlib.h>

#include "platform/flashkit/SwfReader.h"

namespace vidlark::flashkit {
namespace {

constexpr std::string_view kTag = "vidlark-movie:";

// Writes little-endian, low byte first; bits above 16 are dropped.
void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t v) {
    PutU16(out, static_cast<unsigned>(v & 0xFFFF));
    PutU16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

}  // namespace

std::vector<std::uint8_t> BuiltInMovie(std::string_view name) {
    if (name != kEmbeddedMovie && name != kIdleMovie)
        return {};
    std::vector<std::uint8_t> body = {0x00};  // empty frame rectangle
    PutU16(body, 25 << 8);                    // 25 frames a second
    PutU16(body, 1);                          // one frame
    const std::string text = std::string(kTag) + std::string(name);
    // A tag header is the code shifted left by six; a length of 0x3F means a 32-bit length
    // follows. That length counts the text and its closing zero: for "QZ", 16 bytes plus 1 gives
    // 17.
    PutU16(body, (77u << 6) | 0x3F);  // Metadata, long form
    PutU32(body, text.size() + 1);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    PutU16(body, 1u << 6);  // ShowFrame
    PutU16(body, 0);        // End

    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()));
    packed.resize(packedSize);

    std::vector<std::uint8_t> movie = {'C', 'W', 'S',
                                       static_cast<std::uint8_t>(name == kIdleMovie ? 6 : 8)};
    // The length field is the uncompressed body plus the 8 header bytes: for "QZ" the body is 32
    // bytes, so 40.
    PutU32(movie, body.size() + 8);
    movie.insert(movie.end(), packed.begin(), packed.end());
    return movie;
}

std::string BuiltInMovieName(std::span<const std::uint8_t> bytes) {
    const std::string meta = SwfMetadata(bytes);
    if (!meta.starts_with(kTag))
        return {};
    const std::string name = meta.substr(kTag.size());
    // Only the two known names count, so a movie whose Metadata merely starts with the tag gives
    // empty.
    return name == kEmbeddedMovie || name == kIdleMovie ? name : std::string();
}

}  // namespace vidlark::flashkit
