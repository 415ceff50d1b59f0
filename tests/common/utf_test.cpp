/*
 * Checks that Utf8ToUtf16 and Utf16ToUtf8 round-trip sequences of one to four UTF-8 bytes, and
 * that broken input becomes U+FFFD instead of failing.
 */
#include <gtest/gtest.h>

#include "common/utf.h"

using vidlark::Utf16ToUtf8;
using vidlark::Utf8ToUtf16;

TEST(Utf, RoundTripsAllPlanes) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

// Each broken sequence becomes exactly one U+FFFD whatever its length, so the three bytes of an
// encoded surrogate yield one unit and the text around them survives.
TEST(Utf, BrokenInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\xFFz", u"a\uFFFDz"},             // invalid lead byte
        {"a\xC3", u"a\uFFFD"},               // truncated sequence
        {"\xC0\xAF", u"\uFFFD"},             // overlong form of "/"
        {"\xED\xA0\x80", u"\uFFFD"},         // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone surrogate
}
