/*
 * Converts between raw bytes and URL escapes. Escaping keeps ASCII letters, digits, "+" and "-"
 * and writes every other byte as "%XX" in uppercase hex. Unescaping reads "%uXXXX" UTF-16 units,
 * joining surrogate pairs and writing them as UTF-8, and reads "%XX" as single bytes; any other
 * unit is copied as it is. Both directions stop at their limits.
 */
#include "script/net/url_escape.h"

#include "common/hex.h"

#include <optional>

namespace vidlark::net {

namespace {

bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-';
}

// The number of `digits` hex digits at `pos`, or none when any is missing.
std::optional<unsigned> ReadHex(std::string_view text, std::size_t pos, std::size_t digits) {
    // The bound check comes first, so a "%4" at the end of the text yields nothing instead of
    // reading past it.
    if (pos + digits > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = HexDigitValue(text[pos + i]);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        // For example, U+00E9 falls in the two-byte range and becomes 0xC3 0xA9.
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(unsigned u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(unsigned u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::optional<unsigned> UnitEscapeAt(std::string_view text, std::size_t pos) {
    // A "%u" without four hex digits after it is not a unit escape. The caller then tries it as
    // "%XX" and, failing that, copies the "%" as a plain byte.
    if (pos + 1 < text.size() && text[pos] == '%' && (text[pos + 1] == 'u' || text[pos + 1] == 'U'))
        return ReadHex(text, pos + 2, 4);
    return std::nullopt;
}

}  // namespace

std::string UrlEscapeBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The limit is tested before each byte, so the output can end up to two units past
    // kEscapeLimit when the last byte is escaped.
    for (std::size_t i = 0; i < bytes.size() && out.size() < kEscapeLimit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (KeptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UrlUnEscapeBytes(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && i < kUnEscapeInputLimit) {
        std::string piece;
        if (const auto unit = UnitEscapeAt(text, i)) {
            char32_t cp = *unit;
            i += 6;
            // For example, "%uD83D%uDE00" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
            // as four UTF-8 bytes. A high unit not followed by a low one becomes U+FFFD, as does a
            // lone low unit, and the following escape is then read on its own.
            if (IsHighSurrogate(*unit)) {
                const auto low = i < kUnEscapeInputLimit ? UnitEscapeAt(text, i) : std::nullopt;
                if (low && IsLowSurrogate(*low)) {
                    cp = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                    i += 6;
                } else {
                    cp = 0xFFFD;
                }
            } else if (IsLowSurrogate(*unit)) {
                cp = 0xFFFD;
            }
            AppendUtf8(piece, cp);
        } else if (const auto byte = text[i] == '%' ? ReadHex(text, i + 1, 2) : std::nullopt) {
            piece += static_cast<char>(*byte);
            i += 3;
        } else {
            piece += text[i];
            i += 1;
        }
        // A decoded NUL (from "%00" or "%u0000") ends the output there, as does a piece that would
        // pass kUnEscapeOutputLimit. The piece is dropped whole, so no partial UTF-8 sequence is
        // written.
        if (piece[0] == '\0' || out.size() + piece.size() > kUnEscapeOutputLimit)
            break;
        out += piece;
    }
    return out;
}

}  // namespace vidlark::net
