#include "platform/http/HttpText.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/utf.h"
#include "platform/http/HttpError.h"

namespace Tarvo::detail {
namespace {

struct CodePageName {
    unsigned number;
    const char* charset;
};

constexpr CodePageName kCodePages[] = {
    {437, "CP437"},         {850, "CP850"},         {866, "CP866"},         {874, "CP874"},
    {932, "CP932"},         {936, "GBK"},           {949, "CP949"},         {950, "CP950"},
    {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {1250, "CP1250"},       {1251, "CP1251"},
    {1252, "CP1252"},       {1253, "CP1253"},       {1254, "CP1254"},       {1255, "CP1255"},
    {1256, "CP1256"},       {1257, "CP1257"},       {1258, "CP1258"},       {10000, "MACINTOSH"},
    {20127, "ASCII"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},
    {51949, "EUC-KR"},      {52936, "HZ"},          {54936, "GB18030"},     {65001, "UTF-8"},
};

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const std::string& to, const char* from) {
    iconv_t cd = iconv_open(to.c_str(), from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return IconvHandle(cd);
}

bool IsUnreservedFormByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void AppendPercent(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string CodePageCharset(unsigned codePage) {
    std::string name;
    if (codePage == 0) {
        name = nl_langinfo(CODESET);
    } else {
        name = "CP" + std::to_string(codePage);
        for (const auto& cp : kCodePages) {
            if (cp.number == codePage)
                name = cp.charset;
        }
    }
    return OpenIconv(name, "UTF-16LE") ? name : std::string();
}

std::string EncodeText(std::u16string_view text, bool utf8, unsigned codePage) {
    if (utf8)
        return vidlark::U8(text);
    const std::string charset = CodePageCharset(codePage);
    IconvHandle cd = charset.empty() ? nullptr : OpenIconv(charset, "UTF-16LE");
    if (!cd)
        ThrowHttpError("Unsupported code page " + std::to_string(codePage), kErrInvalidParameter);

    std::string out;
    char buf[256];
    auto* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof(buf);
        size_t r = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, outPtr - buf);
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // A character the code page cannot hold (or a lone surrogate): one '?' for it.
        const char16_t unit = *reinterpret_cast<const char16_t*>(in);
        const size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) ? 4 : 2;
        out += '?';
        in += skip;
        inLeft -= skip;
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buf;
    size_t outLeft = sizeof(buf);
    iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, outPtr - buf);
    return out;
}

std::string FormEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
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
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = bytes[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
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
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Tarvo::detail
