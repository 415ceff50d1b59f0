#include <gtest/gtest.h>

#include <string>

#include "browse/html/HtmlDecode.h"

using vidlark::DecodeHtmlReferences;

namespace {

struct Case {
    std::u16string input;
    std::u16string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << std::string(c.input.begin(), c.input.end());
}

class HtmlDecode : public testing::TestWithParam<Case> {};

TEST_P(HtmlDecode, DecodesTheFixedSetOfReferences) {
    const Case& c = GetParam();
    const std::u16string out = DecodeHtmlReferences(c.input);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(out.size(), c.input.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlDecode,
    testing::Values(
        // named references, case-sensitive
        Case{u"Salt &amp; pepper", u"Salt & pepper"}, Case{u"&lt;b&gt;", u"<b>"},
        Case{u"&quot;hi&quot;", u"\"hi\""}, Case{u"a&nbsp;b", u"a b"},
        Case{u"&copy; &apos; &LT;", u"&copy; &apos; &LT;"},
        // decimal: only 33..126 decode
        Case{u"&#39;", u"'"}, Case{u"&#32;", u"&#32;"}, Case{u"&#10;", u"&#10;"},
        Case{u"&#33;&#126;&#127;", u"!~&#127;"}, Case{u"&#0065;", u"A"}, Case{u"&# 65;", u"A"},
        Case{u"&#+65;", u"A"}, Case{u"&#-65;", u"&#-65;"}, Case{u"&#65x;", u"A"},
        Case{u"&#999999;", u"&#999999;"},
        // hexadecimal: exactly two digits after x or X
        Case{u"&#x0A;", u"\n"}, Case{u"&#x41;", u"A"}, Case{u"&#X41;", u"A"},
        Case{u"&#x4;", u"&#x4;"}, Case{u"&#x414;", u"&#x414;"}, Case{u"&#xFF;", u"\u00FF"},
        Case{u"&#xg1;", u"\u0001"},
        // "#" is dropped before the body is read, so these mix freely
        Case{u"&#lt;", u"<"}, Case{u"&65;", u"A"}, Case{u"&x41;", u"A"},
        // not references
        Case{u"AT&T", u"AT&T"}, Case{u"a & b", u"a & b"}, Case{u"&;", u"&;"}, Case{u"&#;", u"&#;"},
        Case{u"&verylongname;", u"&verylongname;"},
        // span: 7 characters between "&" and ";" is the longest body
        Case{u"&#000065;", u"A"}, Case{u"&#0000065;", u"&#0000065;"},
        // only the first ";" counts; a rejected "&" is read again character by character
        Case{u"&&lt;", u"&<"}, Case{u"&a&lt;", u"&a<"}, Case{u"&lt;;", u"<;"},
        Case{u"&amp;lt;", u"&lt;"}, Case{u"tail &amp", u"tail &amp"}, Case{u"", u""},
        Case{u"\u00E9t\u00E9 &amp; \u4E2D", u"\u00E9t\u00E9 & \u4E2D"}));

TEST(HtmlDecodeText, ReadsUpToTheFirstNul) {
    const std::u16string input(u"a&amp;b\0&lt;", 12);
    EXPECT_EQ(DecodeHtmlReferences(input), u"a&b");
}

TEST(HtmlDecodeText, ReferenceToCodeZeroEndsTheText) {
    EXPECT_EQ(DecodeHtmlReferences(u"ab&#x00;cd"), u"ab");
}

}  // namespace
