// Percent-encoding of the net module and the texts of kit errors, without Lua.
#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "script/net/net_error_text.h"
#include "script/net/url_escape.h"

using vidlark::net::UrlEscapeBytes;
using vidlark::net::UrlUnEscapeBytes;

TEST(NetEscape, EscapesAllButLettersDigitsPlusMinus) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a b+c/\xC3\xA4", "a%20b+c%2F%C3%A4"},
        {"AZaz09+-", "AZaz09+-"},
        {"._~*'()", "%2E%5F%7E%2A%27%28%29"},
        {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEscapeBytes(c.in), c.out) << c.in;
}

TEST(NetEscape, EscapeStopsAtItsLimitButCompletesAnEscape) {
    // 2081 kept bytes, then an escaped one: the escape is finished past the limit.
    EXPECT_EQ(UrlEscapeBytes(std::string(2081, 'a') + "//"), std::string(2081, 'a') + "%2F");
    EXPECT_EQ(UrlEscapeBytes(std::string(5000, 'a')).size(), 2082u);
    EXPECT_EQ(UrlEscapeBytes(std::string(5000, ' ')).size(), 2082u);  // 694 escapes
    EXPECT_EQ(UrlEscapeBytes("aa" + std::string(5000, ' ')).size(), 2084u);
}

TEST(NetEscape, UnEscapesBytesAndUnits) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"%u00e4%41",
         "\xC3\xA4"
         "A"},
        {"%U20AC", "\xE2\x82\xAC"},
        {"a%20b+c%2f", "a b+c/"},
        {"%uD83D%uDE00", "\xF0\x9F\x98\x80"},  // a pair makes one character
        {"%uD83Dx", "\xEF\xBF\xBDx"},          // a lone surrogate
        {"%uDE00", "\xEF\xBF\xBD"},
        {"100%", "100%"},  // a "%" without hex digits is copied
        {"%zz%4", "%zz%4"},
        {"%u12", "%u12"},
        {"%u12zz", "%u12zz"},
        {"ab%00cd", "ab"},  // ends at the first zero
        {"ab%u0000cd", "ab"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlUnEscapeBytes(c.in), c.out) << c.in;
}

TEST(NetEscape, UnEscapeLimits) {
    // Reading stops at input position 2084; the output keeps at most 2083 bytes.
    EXPECT_EQ(UrlUnEscapeBytes(std::string(3000, 'a')).size(), 2083u);
    // An escape that starts at 2083 is completed.
    const std::string tail = std::string(2080, 'a') + "%41%42";
    EXPECT_EQ(UrlUnEscapeBytes(tail), std::string(2080, 'a') + "AB");
    const std::string after = std::string(2084, '%');  // no escapes: copied up to the limit
    EXPECT_EQ(UrlUnEscapeBytes(after).size(), 2083u);
    // A three-byte character that would not fit in the last byte is left out.
    EXPECT_EQ(UrlUnEscapeBytes(std::string(2082, 'a') + "%u20AC"), std::string(2082, 'a'));
}

TEST(NetErrorText, SystemTextOrTheKitsMessage) {
    using vidlark::net::KitErrorText;
    using vidlark::net::SystemErrorText;
    EXPECT_EQ(SystemErrorText(12029), u"A connection with the server could not be established");
    EXPECT_EQ(SystemErrorText(12345), u"Error Code is 12345, FormatMessage Error Code is 317");
    EXPECT_EQ(KitErrorText(Tarvo::httpclientexceptionW(u"plain message", 0)), u"plain message");
    EXPECT_EQ(KitErrorText(Tarvo::httpclientexceptionW(u"ignored", 80)), u"The file exists.");
}
