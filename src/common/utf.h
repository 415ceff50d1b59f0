#pragma once
// UTF-8 <-> UTF-16 conversions used throughout the program. Invalid input is replaced
// by U+FFFD, never rejected: texts come from files, catalogs and the network.
#include <string>
#include <string_view>

namespace vidlark {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Shorthand for the many places that hand a UTF-16 text to a UTF-8 API and back.
inline std::u16string U16(std::string_view utf8) {
    return Utf8ToUtf16(utf8);
}
inline std::string U8(std::u16string_view utf16) {
    return Utf16ToUtf8(utf16);
}

// Equal but for the case of the ASCII letters A-Z.
inline bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace vidlark
