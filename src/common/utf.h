#pragma once
// UTF-8 <-> UTF-16 conversions used throughout the program. Invalid input is replaced
// by U+FFFD, never rejected: texts come from files, catalogs and the network.
#include <string>
#include <string_view>

namespace vidlark {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Shorthand for the many places that hand a UTF-16 text to a UTF-8 API and back.
inline std::u16string U16(std::string_view utf8) { return Utf8ToUtf16(utf8); }
inline std::string U8(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }

}  // namespace vidlark
