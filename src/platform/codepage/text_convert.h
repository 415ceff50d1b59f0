#pragma once
// Text helpers shared by the script modules: conversions between UTF-16 and byte text, and
// splitting a text into pieces.
//
// Every conversion reads its input up to the first zero unit (byte) only. The pointer forms take
// a terminated text; a null pointer, or a text without a terminator within 2147483647 units, is
// E_INVALIDARG with last error ERROR_INVALID_PARAMETER. The view forms take the view up to its
// first zero. Code page 0 is the system ANSI code page (the locale's character set), 65001 UTF-8;
// other numbers go to the conversion layer unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// Lengths without the terminator. An empty text is length 0 without asking the conversion layer;
// a failed conversion is E_FAIL with the layer's last error. On failure the length is not written.
HRESULT WideToUtf8Length(const char16_t* text, std::uint32_t& bytes);
HRESULT WideToMultiByteLength(const char16_t* text, std::uint32_t& bytes, std::uint32_t codePage);
HRESULT MultiByteToWideLength(std::uint32_t& units, const char* text, std::uint32_t codePage);
HRESULT AnsiToWideLength(std::uint32_t& units, const char* text);

// Converted texts. `out` is empty (nullopt) on every failure: E_INVALIDARG and E_FAIL as above,
// E_OUTOFMEMORY (last error ERROR_NOT_ENOUGH_MEMORY) when the result cannot be allocated. An empty
// input converts to an empty text, yet still fails for a code page the layer does not know.
HRESULT WideToUtf8Alloc(const char16_t* text, std::optional<std::string>& out);
HRESULT Utf8ToWideAlloc(const char* text, std::optional<std::u16string>& out);
HRESULT WideToMultiByteAlloc(const char16_t* text, std::optional<std::string>& out,
                             std::uint32_t codePage);
HRESULT MultiByteToWideAlloc(const char* text, std::optional<std::u16string>& out,
                             std::uint32_t codePage);

std::optional<std::string> WideToUtf8Alloc(std::u16string_view text);
std::optional<std::u16string> Utf8ToWideAlloc(std::string_view text);
std::optional<std::string> WideToMultiByteAlloc(std::u16string_view text, std::uint32_t codePage);
std::optional<std::u16string> MultiByteToWideAlloc(std::string_view text, std::uint32_t codePage);

// Never fail visibly: an empty result on failure (null input included), the last error tells why.
std::string WideToUtf8String(const char16_t* text);
std::string WideToUtf8String(std::u16string_view text);
std::u16string AnsiToWideString(const char* text);
std::u16string AnsiToWideString(std::string_view text);

// Fills `list` with the non-empty pieces of `text` between occurrences of `separator`
// (case-sensitive, scanned left to right). An empty separator gives the whole text as one piece.
void SplitString(std::u16string_view text, std::u16string_view separator,
                 std::vector<std::u16string>& list);

}  // namespace vidlark
