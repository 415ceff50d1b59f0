#include "platform/codepage/code_page_convert.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/codepage/iconv_cache.h"
#include "platform/codepage/last_error.h"

namespace vidlark {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Runs iconv straight into `out`, which it keeps larger than the text while the conversion goes
// on: Finish() cuts it to the text.
template <class S>
class IconvWriter {
public:
    using Unit = typename S::value_type;

    IconvWriter(iconv_t cd, S& out) : cd_(cd), out_(out), used_(out.size()) {}

    // Converts from the input, or with no input writes what returns to the initial shift state.
    // False with errno set when iconv stops before the end of the input.
    bool Convert(char** inp, std::size_t* inleft) {
        while (true) {
            Reserve((inleft ? *inleft : 0) + 16);
            char* outp = reinterpret_cast<char*>(out_.data() + used_);
            std::size_t outleft = (out_.size() - used_) * sizeof(Unit);
            const std::size_t r = iconv(cd_, inp, inleft, &outp, &outleft);
            const int err = errno;
            used_ = static_cast<std::size_t>(outp - reinterpret_cast<char*>(out_.data())) /
                    sizeof(Unit);
            if (r != static_cast<std::size_t>(-1)) {
                return true;
            }
            if (err != E2BIG) {
                errno = err;
                return false;
            }
            out_.resize(out_.size() * 2);
        }
    }

    void Flush() { Convert(nullptr, nullptr); }

    // Encodes one character that the target is known to hold (U+FFFD or '?').
    void Put(char16_t unit) {
        char* inp = reinterpret_cast<char*>(&unit);
        std::size_t inleft = sizeof unit;
        Convert(&inp, &inleft);
    }

    void Append(std::basic_string_view<Unit> units) {
        Reserve(units.size());
        std::copy(units.begin(), units.end(), out_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += units.size();
    }

    void Finish() { out_.resize(used_); }

private:
    void Reserve(std::size_t units) {
        if (out_.size() - used_ < units) {
            out_.resize(std::max(used_ + units, out_.size() * 2));
        }
    }

    iconv_t cd_;
    S& out_;
    std::size_t used_;
};

// Byte text to UTF-16. Returns 0 or the last error to report.
std::uint32_t Decode(IconvWriter<std::u16string>& writer, std::string_view in, bool strict) {
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    while (inleft > 0) {
        if (writer.Convert(&inp, &inleft)) {
            break;
        }
        const int err = errno;
        if (err != EILSEQ && err != EINVAL) {
            return ERROR_INVALID_PARAMETER;
        }
        if (strict) {
            return ERROR_NO_UNICODE_TRANSLATION;
        }
        writer.Append(std::u16string_view(&kReplacement, 1));
        if (err == EINVAL) {  // a sequence cut off by the end of the input
            break;
        }
        ++inp;
        --inleft;
    }
    return 0;
}

struct EncodeRules {
    bool unicodeTarget = false;
    bool strict = false;
    const char* defaultChar = nullptr;
};

// iconv finds the place of a character that the target lacks by converting its input again up to
// that place; short windows of input keep that cost from growing with the text.
constexpr std::size_t kWindowUnits = 64;

// UTF-16 to byte text. Returns 0 or the last error to report.
std::uint32_t Encode(IconvWriter<std::string>& encoder, std::u16string_view in,
                     const EncodeRules& rules, bool& usedDefault) {
    std::size_t pos = 0;
    while (pos < in.size()) {
        std::size_t end = std::min(in.size(), pos + kWindowUnits);
        if (end < in.size() && IsHighSurrogate(in[end - 1])) {
            --end;  // keeps a surrogate pair in one window
        }
        char* inp = reinterpret_cast<char*>(const_cast<char16_t*>(in.data() + pos));
        std::size_t inleft = (end - pos) * sizeof(char16_t);
        const bool whole = encoder.Convert(&inp, &inleft);
        pos = end - inleft / sizeof(char16_t);
        if (whole) {
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL) {
            return ERROR_INVALID_PARAMETER;
        }
        const bool pair =
            IsHighSurrogate(in[pos]) && pos + 1 < in.size() && IsLowSurrogate(in[pos + 1]);
        const bool lone = !pair && (IsHighSurrogate(in[pos]) || IsLowSurrogate(in[pos]));
        if (lone && rules.unicodeTarget) {
            if (rules.strict) {
                return ERROR_NO_UNICODE_TRANSLATION;
            }
            encoder.Put(kReplacement);
        } else {
            usedDefault = true;
            if (rules.defaultChar) {
                encoder.Flush();
                encoder.Append(rules.defaultChar);
            } else {
                encoder.Put(u'?');
            }
        }
        pos += pair ? 2 : 1;
    }
    encoder.Flush();
    return 0;
}

// UTF-7 has no direct form for U+0000, yet a terminated text must end in one zero byte as in
// every other code page: there the text is converted piece by piece between zeros, each zero
// passed through as it is.
template <class Unit, class Writer, class Convert>
std::uint32_t ConvertBetweenZeros(std::basic_string_view<Unit> in, bool split, Writer& writer,
                                  Convert convert) {
    if (!split) {
        return convert(in);
    }
    while (true) {
        const std::size_t zero = in.find(Unit{0});
        if (const std::uint32_t error = convert(in.substr(0, zero))) {
            return error;
        }
        if (zero == std::basic_string_view<Unit>::npos) {
            return 0;
        }
        const typename Writer::Unit terminator[1] = {0};
        writer.Append({terminator, 1});
        in.remove_prefix(zero + 1);
    }
}

// iconv opens every ISO-2022-KR text with its designation, even one that never shifts into
// Korean; such a text, above all an empty one, is plain ASCII and gets no designation here.
void DropUnusedKoreanDesignation(std::uint32_t codePage, std::string& bytes) {
    constexpr std::string_view kDesignation = "\x1B$)C";
    if (codePage == 50225 && bytes.starts_with(kDesignation) &&
        bytes.find('\x0E') == std::string::npos) {
        bytes.erase(0, kDesignation.size());
    }
}

int Fail(std::uint32_t error) {
    SetLastError(error);
    return 0;
}

bool BadBuffers(const void* src, int srcLen, const void* dst, int dstLen) {
    return !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (!dst && dstLen != 0);
}

// The thread's descriptor between a code page and UTF-16, or kNoIconv for an unknown code page.
iconv_t Converter(std::uint32_t codePage, bool toWide) {
    const auto charset = CodePageCharset(codePage);
    if (!charset) {
        return kNoIconv;
    }
    return toWide ? AcquireIconv(NativeUtf16Charset(), *charset)
                  : AcquireIconv(*charset, NativeUtf16Charset());
}

template <class Unit, class Text>
int Deliver(const Text& result, Unit* dst, int dstLen) {
    if (result.size() > static_cast<std::size_t>(INT_MAX)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const int size = static_cast<int>(result.size());
    if (dstLen == 0) {
        return size;
    }
    if (size > dstLen) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(dst, result.data(), result.size() * sizeof(Unit));
    return size;
}

}  // namespace

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen) {
    if (BadBuffers(src, srcLen, dst, dstLen)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::uint32_t allowed =
        IsUnicodeCodePage(codePage) ? MB_ERR_INVALID_CHARS : MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
    if (flags & ~allowed) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    try {
        iconv_t cd = Converter(codePage, true);
        if (cd == kNoIconv) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const std::size_t size =
            srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);
        const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
        std::u16string result;
        IconvWriter writer(cd, result);
        const std::uint32_t error = ConvertBetweenZeros(
            std::string_view(src, size), codePage == CP_UTF7, writer, [&](std::string_view piece) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                return Decode(writer, piece, strict);
            });
        writer.Finish();
        if (error) {
            return Fail(error);
        }
        return Deliver(result, dst, dstLen);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* src,
                        int srcLen, char* dst, int dstLen, const char* defaultChar,
                        bool* usedDefaultChar) {
    if (BadBuffers(src, srcLen, dst, dstLen)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const bool unicode = IsUnicodeCodePage(codePage);
    if (unicode && (defaultChar || usedDefaultChar)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::uint32_t allowed = unicode ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    if (flags & ~allowed) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    try {
        iconv_t cd = Converter(codePage, false);
        if (cd == kNoIconv) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const std::size_t size = srcLen == -1 ? std::char_traits<char16_t>::length(src) + 1
                                              : static_cast<std::size_t>(srcLen);
        const EncodeRules rules{unicode, (flags & WC_ERR_INVALID_CHARS) != 0, defaultChar};
        std::string result;
        bool usedDefault = false;
        IconvWriter writer(cd, result);
        const std::uint32_t error = ConvertBetweenZeros(
            std::u16string_view(src, size), codePage == CP_UTF7, writer,
            [&](std::u16string_view piece) { return Encode(writer, piece, rules, usedDefault); });
        writer.Finish();
        if (error) {
            return Fail(error);
        }
        DropUnusedKoreanDesignation(codePage, result);
        const int written = Deliver(result, dst, dstLen);
        if (written && usedDefaultChar) {
            *usedDefaultChar = usedDefault;
        }
        return written;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // namespace vidlark
