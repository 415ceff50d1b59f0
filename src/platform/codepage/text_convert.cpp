/*
 * Implements the text helpers on top of MultiByteToWideChar and WideCharToMultiByte. A
 * pointer-form call first measures the terminated input, then asks the layer for the converted
 * size with the terminator counted. The allocating forms then convert again into a buffer one unit
 * larger and trim the terminator off. The view forms copy the view up to its first zero into a
 * terminated string and reuse the pointer forms, so both paths share the same failures and
 * last-error values.
 */
#include "platform/codepage/text_convert.h"

#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/codepage/code_page_convert.h"
#include "platform/codepage/last_error.h"

namespace vidlark {

namespace {

// This is the largest value an int can hold. The terminator search stops before it, so the length
// plus one terminator still fits in the int that the layer takes.
constexpr std::size_t kMaxUnits = 2147483647;

HRESULT InvalidArgument() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
}

HRESULT OutOfMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return E_OUTOFMEMORY;
}

// The length of a terminated text, or nothing for a null text or one not terminated in time.
template <class C>
std::optional<std::size_t> TerminatedLength(const C* text) {
    if (!text) {
        return std::nullopt;
    }
    // The last index checked is kMaxUnits - 1, so a length that is found is at most 2147483646.
    for (std::size_t i = 0; i < kMaxUnits; ++i) {
        if (text[i] == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// A terminated copy of the view up to its first zero, or nothing when it is too long.
template <class C>
std::optional<std::basic_string<C>> CutAtZero(std::basic_string_view<C> text) {
    const std::size_t end = text.find(C{0});
    // When no zero is found, end is npos and substr takes the whole view, so only a view that is
    // too long without a zero is refused here.
    if (end == std::basic_string_view<C>::npos && text.size() >= kMaxUnits) {
        return std::nullopt;
    }
    return std::basic_string<C>(text.substr(0, end));
}

// Converted text, or nothing, from a pointer-form helper.
template <class Out, class C, class Convert>
std::optional<Out> ViaPointerForm(std::basic_string_view<C> text, Convert convert) {
    std::optional<Out> out;
    if (const auto terminated = CutAtZero(text)) {
        // The lambda fills `out` itself. The pointer form's HRESULT is dropped, because the last
        // error already tells why `out` is empty.
        convert(terminated->c_str(), out);
    } else {
        InvalidArgument();
    }
    return out;
}

// Allocates length + 1 units for a result; false when that is impossible.
template <class S>
bool Allocate(S& buffer, std::uint32_t length) {
    try {
        // The extra unit holds the terminator that the layer writes when it converts with length
        // -1. The length is widened to size_t before adding, so 0xFFFFFFFF + 1 does not wrap to 0.
        buffer.resize(static_cast<std::size_t>(length) + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// The platform conversion of either direction, without flags.
int Convert(std::uint32_t codePage, const char16_t* src, int srcLen, char* dst, int dstLen) {
    return WideCharToMultiByte(codePage, 0, src, srcLen, dst, dstLen);
}
int Convert(std::uint32_t codePage, const char* src, int srcLen, char16_t* dst, int dstLen) {
    return MultiByteToWideChar(codePage, 0, src, srcLen, dst, dstLen);
}

// The converted length without the terminator, asked with the terminator included.
template <class C>
HRESULT ConvertedLength(const C* text, std::uint32_t& length, std::uint32_t codePage) {
    const auto units = TerminatedLength(text);
    if (!units) {
        return InvalidArgument();
    }
    // An empty text never reaches the layer, so even an unknown code page gives length 0 and S_OK
    // here.
    if (*units == 0) {
        length = 0;
        return S_OK;
    }
    using Out = std::conditional_t<std::is_same_v<C, char>, char16_t, char>;
    // A null output with size 0 asks only for the needed size. Because the terminator is counted,
    // the size includes it: u"héllo" into UTF-8 needs 6 bytes plus 1, so 7 comes back and the
    // length becomes 6.
    const int size =
        Convert(codePage, text, static_cast<int>(*units + 1), static_cast<Out*>(nullptr), 0);
    if (size == 0) {
        // The layer has already set the last error, and it is left as it is.
        return E_FAIL;
    }
    length = static_cast<std::uint32_t>(size - 1);
    return S_OK;
}

template <class C, class S>
HRESULT ConvertAlloc(const C* text, std::optional<S>& out, std::uint32_t codePage) {
    // Resetting first means that every early return below leaves `out` empty.
    out.reset();
    std::uint32_t length = 0;
    if (const HRESULT hr = ConvertedLength(text, length, codePage); hr != S_OK) {
        return hr;
    }
    S buffer;
    if (!Allocate(buffer, length)) {
        return OutOfMemory();
    }
    // Length -1 converts the text up to and including its terminator into the length + 1 units
    // allocated for it. A zero result is E_FAIL; an empty input with an unknown code page ends
    // here.
    if (!Convert(codePage, text, -1, buffer.data(), static_cast<int>(buffer.size()))) {
        return E_FAIL;
    }
    // Dropping the terminator leaves size() equal to the measured length.
    buffer.resize(length);
    out = std::move(buffer);
    return S_OK;
}

}  // namespace

HRESULT WideToMultiByteLength(const char16_t* text, std::uint32_t& bytes, std::uint32_t codePage) {
    return ConvertedLength(text, bytes, codePage);
}

HRESULT WideToUtf8Length(const char16_t* text, std::uint32_t& bytes) {
    return ConvertedLength(text, bytes, CP_UTF8);
}

HRESULT MultiByteToWideLength(std::uint32_t& units, const char* text, std::uint32_t codePage) {
    return ConvertedLength(text, units, codePage);
}

HRESULT AnsiToWideLength(std::uint32_t& units, const char* text) {
    return ConvertedLength(text, units, CP_ACP);
}

HRESULT WideToMultiByteAlloc(const char16_t* text, std::optional<std::string>& out,
                             std::uint32_t codePage) {
    return ConvertAlloc(text, out, codePage);
}

HRESULT WideToUtf8Alloc(const char16_t* text, std::optional<std::string>& out) {
    return ConvertAlloc(text, out, CP_UTF8);
}

HRESULT MultiByteToWideAlloc(const char* text, std::optional<std::u16string>& out,
                             std::uint32_t codePage) {
    return ConvertAlloc(text, out, codePage);
}

HRESULT Utf8ToWideAlloc(const char* text, std::optional<std::u16string>& out) {
    return ConvertAlloc(text, out, CP_UTF8);
}

std::optional<std::string> WideToMultiByteAlloc(std::u16string_view text, std::uint32_t codePage) {
    return ViaPointerForm<std::string>(
        text, [codePage](const char16_t* t, auto& out) { WideToMultiByteAlloc(t, out, codePage); });
}

std::optional<std::string> WideToUtf8Alloc(std::u16string_view text) {
    return WideToMultiByteAlloc(text, CP_UTF8);
}

std::optional<std::u16string> MultiByteToWideAlloc(std::string_view text, std::uint32_t codePage) {
    return ViaPointerForm<std::u16string>(
        text, [codePage](const char* t, auto& out) { MultiByteToWideAlloc(t, out, codePage); });
}

std::optional<std::u16string> Utf8ToWideAlloc(std::string_view text) {
    return MultiByteToWideAlloc(text, CP_UTF8);
}

std::string WideToUtf8String(const char16_t* text) {
    std::optional<std::string> out;
    WideToUtf8Alloc(text, out);
    // Only whether `out` holds a value matters; the HRESULT is not kept.
    return out ? std::move(*out) : std::string();
}

std::string WideToUtf8String(std::u16string_view text) {
    return WideToUtf8Alloc(text).value_or(std::string());
}

std::u16string AnsiToWideString(const char* text) {
    std::optional<std::u16string> out;
    MultiByteToWideAlloc(text, out, CP_ACP);
    return out ? std::move(*out) : std::u16string();
}

std::u16string AnsiToWideString(std::string_view text) {
    return MultiByteToWideAlloc(text, CP_ACP).value_or(std::u16string());
}

// Separators are matched at each position before a character is taken, so occurrences are used up
// from left to right. For example, u"a,,b" split on u"," gives {u"a", u"b"}, because the empty
// piece between the commas is skipped.
void SplitString(std::u16string_view text, std::u16string_view separator,
                 std::vector<std::u16string>& list) {
    list.clear();
    if (text.empty()) {
        return;
    }
    if (separator.empty()) {
        list.emplace_back(text);
        return;
    }
    std::u16string piece;
    std::size_t i = 0;
    while (i < text.size()) {
        // substr is clamped at the end of the text, so a tail shorter than the separator never
        // matches it.
        if (text.substr(i, separator.size()) == separator) {
            if (!piece.empty()) {
                list.push_back(std::move(piece));
                piece.clear();
            }
            i += separator.size();
        } else {
            piece.push_back(text[i]);
            ++i;
        }
    }
    if (!piece.empty()) {
        list.push_back(std::move(piece));
    }
}

}  // namespace vidlark
