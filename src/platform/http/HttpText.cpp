/*
 * Converts between the client's UTF-16 texts and the bytes on the wire. Parameters become UTF-8 or
 * code-page bytes and are then form-encoded. Addresses lose their fragment and are percent-encoded
 * after the host before a query is added. Received header bytes are decoded as UTF-8 when they are
 * valid UTF-8, else as Latin-1.
 */
#include "platform/http/HttpText.h"

#include <strings.h>

#include "common/utf.h"
#include "platform/codepage/code_page_convert.h"
#include "platform/http/HttpError.h"

namespace Tarvo::detail {
namespace {

bool IsUnreservedFormByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void AppendPercent(std::string& out, unsigned char c) {
    // The high nibble comes first, then the low one: byte 0xE9 gives "%E9".
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

bool IsKnownCodePage(unsigned codePage) {
    return vidlark::CodePageCharset(codePage).has_value();
}

std::string EncodeText(std::u16string_view text, bool utf8, unsigned codePage) {
    if (utf8)
        return vidlark::U8(text);
    if (!IsKnownCodePage(codePage))
        ThrowHttpError("Unsupported code page " + std::to_string(codePage), kErrInvalidParameter);
    // Empty text returns early because a size of 0 from the measuring call below counts as a
    // failed conversion.
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures the output. The second fills a string of exactly that size and
    // must write all of it.
    const int size = vidlark::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0,
                                                  nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    if (size == 0 || vidlark::WideCharToMultiByte(codePage, 0, text.data(), length, out.data(),
                                                  size, nullptr, nullptr) != size) {
        ThrowHttpError("Cannot convert a parameter to code page " + std::to_string(codePage),
                       kErrInvalidParameter);
    }
    return out;
}

std::string FormEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    // Example: the bytes of "a b&" become "a+b%26".
    for (unsigned char c : bytes) {
        if (IsUnreservedFormByte(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            AppendPercent(out, c);
        }
    }
    return out;
}

std::string RequestUrl(std::u16string_view address) {
    std::string utf8 = vidlark::U8(address);
    if (auto hash = utf8.find('#'); hash != std::string::npos)
        utf8.resize(hash);
    // The host keeps its own characters (international names are converted by the transport).
    size_t pathStart = 0;
    // The host runs from after "://" up to the first "/" or "?" and is kept unchanged. Without
    // "://", the whole address is encoded.
    if (auto scheme = utf8.find("://"); scheme != std::string::npos) {
        pathStart = utf8.find_first_of("/?", scheme + 3);
        if (pathStart == std::string::npos)
            pathStart = utf8.size();
    }
    std::string out = utf8.substr(0, pathStart);
    for (size_t i = pathStart; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c >= 0x80 || c <= 0x20 || c == '"' || c == '<' || c == '>' || c == '`' || c == 0x7F) {
            AppendPercent(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string AppendQuery(std::string url, std::string_view query) {
    if (query.empty())
        return url;
    const size_t schemeEnd = url.find("://");
    const size_t pathStart =
        schemeEnd == std::string::npos ? 0 : url.find_first_of("/?", schemeEnd + 3);
    const bool hasQuery =
        pathStart != std::string::npos && url.find('?', pathStart) != std::string::npos;
    if (!hasQuery) {
        url += '?';
    } else if (url.back() != '?' && url.back() != '&') {
        url += '&';
    }
    url += query;
    return url;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = bytes[i];
        size_t extra;
        char32_t cp;
        // Lead bytes C0, C1 and F5 to FF fall to the final else and are refused, as are stray
        // continuation bytes 80 to BF.
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence must end inside the input, so a lead byte followed by too few bytes is
        // invalid.
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = bytes[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong and out-of-range forms. E0 80 80 decodes to 0 (below 0x800), ED A0 80
        // to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::u16string HeaderText(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return vidlark::U16(bytes);
    // Each byte maps to the code point of the same value, so "caf" followed by byte E9 reads as
    // "café".
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first so that strncasecmp reads no further than either view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Tarvo::detail
