/*
 * Converts between the settings file's text and a map of sections, and between program values and
 * the raw value texts kept in that map. Escape turns control characters, backslashes, edge blanks
 * and listed extra characters into backslash sequences, and Unescape reads back every sequence
 * Escape writes. Parse unescapes names and section headers but keeps values raw, leaving their
 * decoding to ParseInt, Unescape or DecodeBytes. Format writes names and sections escaped and
 * writes values exactly as stored.
 */
#include "platform/settings/ini_text.h"

#include "common/hex.h"

#include <charconv>

namespace vidlark::ini {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kBytesMark = "hex:";

// Writes c as \xHH with two lowercase digits, high nibble first, so 0x7F becomes \x7f.
void AppendHexEscape(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Drops blanks at both ends and any trailing carriage returns, so files with CRLF line ends parse
// like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string Escape(std::string_view text, std::string_view extra) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Blanks at either end would be lost to the trimming of hand-edited lines.
        const bool edgeBlank = IsBlank(text[i]) && (i == 0 || i + 1 == text.size());
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t' && !edgeBlank) {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || edgeBlank || extra.find(text[i]) != extra.npos) {
            AppendHexEscape(out, c);
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigitValue(text[i + 2]) >= 0 &&
                   HexDigitValue(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 2]) * 16 + HexDigitValue(text[i + 3]));
            i += 3;
        } else {
            out += '\\';  // an unknown escape stays as written
        }
    }
    return out;
}

// Takes an optional sign and a 0x prefix: "0xFFFFFFFF" gives -1, "-0x10" gives -16 and
// "-2147483648" gives INT_MIN, while "4294967296" and "-2147483649" give nullopt.
std::optional<int> ParseInt(std::string_view raw) {
    std::string_view s = Trim(raw);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test keeps "0x" from becoming an empty hex number; it is then parsed as decimal
    // and fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // Every remaining character must be a digit of the base; from_chars also rejects a second sign
    // and reports overflow past 64 bits.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    // A registry-style 32-bit value: signed, or unsigned up to 0xFFFFFFFF.
    if (negative ? value > 0x80000000ull : value > 0xFFFFFFFFull)
        return std::nullopt;
    // The negation is done in unsigned arithmetic and cut to 32 bits, so converting to int gives
    // the two's-complement value.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<int>(bits);
}

// Example: bytes {0x0a, 0xff} give "hex:0aff", and an empty vector gives the mark alone.
std::string EncodeBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out(kBytesMark);
    out.reserve(kBytesMark.size() + bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> DecodeBytes(std::string_view raw) {
    std::string_view s = Trim(raw);
    if (s.substr(0, kBytesMark.size()) != kBytesMark)
        return std::nullopt;
    s.remove_prefix(kBytesMark.size());
    // An odd count of digits is refused as a whole rather than dropping the last digit; "hex:"
    // alone decodes to an empty vector.
    if (s.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = HexDigitValue(s[i]);
        const int lo = HexDigitValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// The extra characters keep a name from being read as the key/value split, a section header or a
// comment when the file is parsed.
std::string EscapeName(std::string_view name) {
    return Escape(name, "=[;#");
}
std::string EscapeSection(std::string_view section) {
    // Brackets are written as \xHH, so a section name containing them still gives a header that
    // Parse reads back as one name.
    return Escape(section, "[]");
}
std::string EscapeValue(std::string_view value) {
    return Escape(value);
}

Sections Parse(std::string_view content) {
    Sections sections;
    std::map<std::string, std::string>* current = nullptr;
    while (!content.empty()) {
        // The last line needs no newline: eol is then npos, substr takes the rest, and all of the
        // content is consumed.
        const std::size_t eol = content.find('\n');
        std::string_view line = Trim(content.substr(0, eol));
        content.remove_prefix(eol == content.npos ? content.size() : eol + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // "[]" is the section of no name, which is also what "[ ]" reads as.
            if (line.back() != ']' || line.size() < 2) {
                current = nullptr;  // values under a broken header belong nowhere
                continue;
            }
            // The name is trimmed before it is unescaped, so escaped edge blanks survive; a
            // repeated header returns to the same map and adds to it.
            current = &sections[Unescape(Trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines before any valid header, lines without '=', and lines that start with '=' are
        // skipped.
        if (!current || eq == line.npos || eq == 0)
            continue;
        // The name is split at the first '=', so a value may itself hold '='; a later line with
        // the same name replaces the earlier one.
        const std::string_view name = Trim(line.substr(0, eq));
        if (name.empty())
            continue;
        (*current)[Unescape(name)] = std::string(Trim(line.substr(eq + 1)));
    }
    return sections;
}

// Sections come out in the map's sorted order, separated by blank lines; an empty section is left
// out, so removing a section's last value drops its header from the file.
std::string Format(const Sections& sections) {
    std::string out;
    for (const auto& [section, values] : sections) {
        if (values.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += '[' + EscapeSection(section) + "]\n";
        // Values are written as stored, since the writers already keep them escaped or encoded.
        for (const auto& [name, raw] : values)
            out += EscapeName(name) + '=' + raw + '\n';
    }
    return out;
}

}  // namespace vidlark::ini
