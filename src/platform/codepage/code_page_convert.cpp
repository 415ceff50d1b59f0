#include "platform/codepage/code_page_convert.h"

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

void AppendUnits(std::u16string& out, const char* bytes, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + size / 2);
    std::memcpy(out.data() + start, bytes, size / 2 * 2);
}

// Byte text to UTF-16. Returns 0 or the last error to report.
std::uint32_t Decode(iconv_t cd, const char* in, std::size_t size, bool strict,
                     std::u16string& out) {
    char* inp = const_cast<char*>(in);
    std::size_t inleft = size;
    char buf[4096];
    while (inleft > 0) {
        char* outp = buf;
        std::size_t outleft = sizeof buf;
        const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        const int err = errno;
        AppendUnits(out, buf, static_cast<std::size_t>(outp - buf));
        if (r != static_cast<std::size_t>(-1) || err == E2BIG) {
            continue;
        }
        if (err != EILSEQ && err != EINVAL) {
            return ERROR_INVALID_PARAMETER;
        }
        if (strict) {
            return ERROR_NO_UNICODE_TRANSLATION;
        }
        out.push_back(kReplacement);
        if (err == EINVAL) {  // a sequence cut off by the end of the input
            break;
        }
        ++inp;
        --inleft;
    }
    return 0;
}

class Encoder {
public:
    Encoder(iconv_t cd, std::string& out) : cd_(cd), out_(out) {}

    // Converts as much as iconv takes; returns false with errno set when it stops early.
    bool Convert(char** inp, std::size_t* inleft) {
        while (true) {
            char* outp = buf_;
            std::size_t outleft = sizeof buf_;
            const std::size_t r = iconv(cd_, inp, inleft, &outp, &outleft);
            const int err = errno;
            out_.append(buf_, static_cast<std::size_t>(outp - buf_));
            if (r != static_cast<std::size_t>(-1)) {
                return true;
            }
            if (err != E2BIG) {
                errno = err;
                return false;
            }
        }
    }

    // Writes what returns the output to its initial shift state.
    void Flush() {
        char* outp = buf_;
        std::size_t outleft = sizeof buf_;
        iconv(cd_, nullptr, nullptr, &outp, &outleft);
        out_.append(buf_, static_cast<std::size_t>(outp - buf_));
    }

    // Encodes one character that is known to be encodable (U+FFFD or '?').
    void Put(char16_t unit) {
        char* inp = reinterpret_cast<char*>(&unit);
        std::size_t inleft = sizeof unit;
        Convert(&inp, &inleft);
    }

    void PutBytes(const char* bytes) {
        Flush();
        out_.append(bytes);
    }

private:
    iconv_t cd_;
    std::string& out_;
    char buf_[4096];
};

struct EncodeRules {
    bool unicodeTarget = false;
    bool strict = false;
    const char* defaultChar = nullptr;
};

// UTF-16 to byte text. Returns 0 or the last error to report.
std::uint32_t Encode(iconv_t cd, std::u16string_view in, const EncodeRules& rules, std::string& out,
                     bool& usedDefault) {
    Encoder encoder(cd, out);
    const char* start = reinterpret_cast<const char*>(in.data());
    char* inp = const_cast<char*>(start);
    std::size_t inleft = in.size() * sizeof(char16_t);
    while (inleft > 0) {
        if (encoder.Convert(&inp, &inleft)) {
            break;
        }
        if (errno != EILSEQ && errno != EINVAL) {
            return ERROR_INVALID_PARAMETER;
        }
        const std::size_t pos = static_cast<std::size_t>(inp - start) / sizeof(char16_t);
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
                encoder.PutBytes(rules.defaultChar);
            } else {
                encoder.Put(u'?');
            }
        }
        const std::size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
        inp += skip;
        inleft -= skip;
    }
    encoder.Flush();
    return 0;
}

// UTF-7 has no direct form for U+0000, yet a terminated text must end in one zero byte as in
// every other code page: there the text is converted piece by piece between zeros, each zero
// passed through as it is.
template <class Unit, class Out, class Convert>
std::uint32_t ConvertBetweenZeros(std::basic_string_view<Unit> in, bool split, Out& out,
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
        out.push_back(0);
        in.remove_prefix(zero + 1);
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
        const std::uint32_t error = ConvertBetweenZeros(
            std::string_view(src, size), codePage == CP_UTF7, result, [&](std::string_view piece) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                return Decode(cd, piece.data(), piece.size(), strict, result);
            });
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
        const std::uint32_t error =
            ConvertBetweenZeros(std::u16string_view(src, size), codePage == CP_UTF7, result,
                                [&](std::u16string_view piece) {
                                    return Encode(cd, piece, rules, result, usedDefault);
                                });
        if (error) {
            return Fail(error);
        }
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
