/*
 * Tests the conversions between UTF-16 text and byte code pages, the UTF-8 and locale-driven ANSI
 * helpers, and SplitString. The Length functions report a count of code units without a
 * terminator. The out-parameter Alloc functions return an HRESULT and reset their optional to
 * nullopt on failure. The view overloads return the optional itself, and the String helpers return
 * empty text and set the last error when given a null pointer. All input stops at its first zero,
 * unknown code pages give E_FAIL, and malformed or unmappable text is replaced rather than
 * refused.
 */
#include "platform/codepage/text_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "codepage/locale_scope.h"
#include "platform/codepage/code_pages.h"
#include "platform/codepage/last_error.h"

namespace vidlark {
namespace {

using namespace std::string_view_literals;

// Each case goes both ways through three paths, the length query, the out-parameter Alloc and the
// view Alloc, and all three must agree; for example 😀 in UTF-8 measures 4 bytes and 2 UTF-16
// units, a surrogate pair.
TEST(TextConvert, ConvertsBetweenUtf16AndCodePages) {
    struct Case {
        std::uint32_t codePage;
        std::u16string_view wide;
        std::string_view bytes;
    };
    const Case cases[] = {
        {CP_UTF8, u"é", "\xC3\xA9"},
        {1252, u"é", "\xE9"},
        {1251, u"Щука", "\xD9\xF3\xEA\xE0"},
        {932, u"日本", "\x93\xFA\x96\x7B"},
        {54936, u"😀", "\x94\x39\xFC\x36"},
        {50220, u"日本", "\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x42"},  // shifts back at the end
        {CP_UTF8, u"😀", "\xF0\x9F\x98\x80"},
        {CP_UTF7, u"a≢", "a+ImI-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::u16string wide(c.wide);
        const std::string bytes(c.bytes);

        std::uint32_t length = 0;
        EXPECT_EQ(WideToMultiByteLength(wide.c_str(), length, c.codePage), S_OK);
        EXPECT_EQ(length, c.bytes.size());
        // The out-parameter comes first here, unlike in WideToMultiByteLength, and the byte count
        // from above is overwritten with the unit count.
        EXPECT_EQ(MultiByteToWideLength(length, bytes.c_str(), c.codePage), S_OK);
        EXPECT_EQ(length, c.wide.size());

        std::optional<std::string> narrow;
        EXPECT_EQ(WideToMultiByteAlloc(wide.c_str(), narrow, c.codePage), S_OK);
        EXPECT_EQ(narrow, bytes);
        std::optional<std::u16string> back;
        EXPECT_EQ(MultiByteToWideAlloc(bytes.c_str(), back, c.codePage), S_OK);
        EXPECT_EQ(back, wide);

        EXPECT_EQ(WideToMultiByteAlloc(c.wide, c.codePage), bytes);
        EXPECT_EQ(MultiByteToWideAlloc(c.bytes, c.codePage), wide);
    }
}

// The "C" locale is ASCII only, so a helper that took the locale's charset instead of UTF-8 would
// mangle é and €; the expected length 5 is é's 2 bytes plus €'s 3.
TEST(TextConvert, Utf8HelpersUseUtf8WhateverTheLocale) {
    test::ThreadLocaleScope ascii("C");
    std::optional<std::u16string> wide;
    EXPECT_EQ(Utf8ToWideAlloc("\xC3\xA9", wide), S_OK);
    EXPECT_EQ(wide, u"é");
    std::optional<std::string> bytes;
    EXPECT_EQ(WideToUtf8Alloc(u"é€", bytes), S_OK);
    EXPECT_EQ(bytes, "\xC3\xA9\xE2\x82\xAC");
    std::uint32_t length = 0;
    EXPECT_EQ(WideToUtf8Length(u"é€", length), S_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(Utf8ToWideAlloc("\xE2\x82\xAC"sv), u"€");
    EXPECT_EQ(WideToUtf8Alloc(u"€"sv), "\xE2\x82\xAC");
    EXPECT_EQ(WideToUtf8String(u"€"), "\xE2\x82\xAC");
    EXPECT_EQ(WideToUtf8String(std::u16string(u"€")), "\xE2\x82\xAC");
}

TEST(TextConvert, EmptyInputIsAnEmptyResult) {
    // Covers the pseudo code pages as well as every table entry, and length is primed with 99 so
    // that a function leaving it untouched on empty input fails.
    std::vector<std::uint32_t> codePages = {CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP};
    for (const CodePageEntry& e : CodePageTable()) {
        codePages.push_back(e.codePage);
    }
    for (const std::uint32_t cp : codePages) {
        SCOPED_TRACE(cp);
        std::uint32_t length = 99;
        EXPECT_EQ(WideToMultiByteLength(u"", length, cp), S_OK);
        EXPECT_EQ(length, 0u);
        length = 99;
        EXPECT_EQ(MultiByteToWideLength(length, "", cp), S_OK);
        EXPECT_EQ(length, 0u);
        std::optional<std::string> bytes;
        EXPECT_EQ(WideToMultiByteAlloc(u"", bytes, cp), S_OK);
        EXPECT_EQ(bytes, "");
        std::optional<std::u16string> wide;
        EXPECT_EQ(MultiByteToWideAlloc("", wide, cp), S_OK);
        EXPECT_EQ(wide, u"");
    }
    EXPECT_EQ(WideToUtf8String(u""), "");
    EXPECT_EQ(AnsiToWideString(""), u"");
}

// SetLastError(0) before each check keeps a stale error from passing, and length stays 77 because
// a rejected call must not write it.
TEST(TextConvert, NullInputIsAnInvalidArgument) {
    std::uint32_t length = 77;
    SetLastError(0);
    EXPECT_EQ(WideToUtf8Length(nullptr, length), E_INVALIDARG);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideToMultiByteLength(nullptr, length, 1252), E_INVALIDARG);
    EXPECT_EQ(MultiByteToWideLength(length, nullptr, 1252), E_INVALIDARG);
    EXPECT_EQ(AnsiToWideLength(length, nullptr), E_INVALIDARG);
    EXPECT_EQ(length, 77u);

    // Both outputs start holding "stale" to show that a rejected call clears them to nullopt
    // instead of leaving old text.
    std::optional<std::string> bytes = "stale";
    std::optional<std::u16string> wide = u"stale";
    SetLastError(0);
    EXPECT_EQ(WideToUtf8Alloc(nullptr, bytes), E_INVALIDARG);
    EXPECT_EQ(bytes, std::nullopt);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Utf8ToWideAlloc(nullptr, wide), E_INVALIDARG);
    EXPECT_EQ(wide, std::nullopt);
    bytes = "stale";
    wide = u"stale";
    EXPECT_EQ(WideToMultiByteAlloc(nullptr, bytes, 1252), E_INVALIDARG);
    EXPECT_EQ(bytes, std::nullopt);
    EXPECT_EQ(MultiByteToWideAlloc(nullptr, wide, 1252), E_INVALIDARG);
    EXPECT_EQ(wide, std::nullopt);

    SetLastError(0);
    // The cast picks the pointer overload over the view and string ones, which could not carry a
    // null.
    EXPECT_EQ(WideToUtf8String(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(AnsiToWideString(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(TextConvert, UnknownCodePageFails) {
    // None of these values is accepted as a byte code page, so each conversion that needs a
    // converter fails.
    for (const std::uint32_t cp : {12345u, 1200u, 65002u}) {
        SCOPED_TRACE(cp);
        std::optional<std::string> bytes = "stale";
        SetLastError(0);
        EXPECT_EQ(WideToMultiByteAlloc(u"abc", bytes, cp), E_FAIL);
        EXPECT_EQ(bytes, std::nullopt);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        std::optional<std::u16string> wide = u"stale";
        EXPECT_EQ(MultiByteToWideAlloc("abc", wide, cp), E_FAIL);
        EXPECT_EQ(wide, std::nullopt);
        std::uint32_t length = 5;
        EXPECT_EQ(MultiByteToWideLength(length, "abc", cp), E_FAIL);
        EXPECT_EQ(length, 5u);
        // An empty text needs no converter for its length, but converting its terminator does.
        EXPECT_EQ(MultiByteToWideLength(length, "", cp), S_OK);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(MultiByteToWideAlloc("", wide, cp), E_FAIL);
        EXPECT_EQ(MultiByteToWideAlloc("abc"sv, cp), std::nullopt);
        EXPECT_EQ(WideToMultiByteAlloc(u"abc"sv, cp), std::nullopt);
    }
}

// A view with an embedded zero is cut there, like a C string; the length 2 is é's two UTF-8 bytes,
// with the text after the zero ignored.
TEST(TextConvert, InputEndsAtTheFirstZero) {
    EXPECT_EQ(Utf8ToWideAlloc("ab\0cd"sv), u"ab");
    EXPECT_EQ(WideToUtf8Alloc(u"ab\0cd"sv), "ab");
    EXPECT_EQ(MultiByteToWideAlloc("\xE9\0\xE9"sv, 1252), u"é");
    EXPECT_EQ(WideToMultiByteAlloc(u"é\0é"sv, 1252), "\xE9");
    EXPECT_EQ(WideToUtf8String(u"x\0y"sv), "x");
    EXPECT_EQ(AnsiToWideString("x\0y"sv), u"x");
    std::uint32_t length = 0;
    EXPECT_EQ(WideToUtf8Length(u"é\0éé", length), S_OK);
    EXPECT_EQ(length, 2u);
}

// A bad UTF-8 byte and a lone surrogate each become U+FFFD, which is "\xEF\xBF\xBD" in UTF-8, and
// a character missing from 1252 becomes "?"; the length 3 counts that "?".
TEST(TextConvert, MalformedAndUnmappableInputStillConverts) {
    EXPECT_EQ(Utf8ToWideAlloc("a\xFF"
                              "b"sv),
              u"a\uFFFDb");
    EXPECT_EQ(WideToMultiByteAlloc(u"a中b"sv, 1252), "a?b");
    EXPECT_EQ(WideToUtf8Alloc(u"a\xD800"sv), "a\xEF\xBF\xBD");
    std::uint32_t length = 0;
    EXPECT_EQ(WideToMultiByteLength(u"a中b", length, 1252), S_OK);
    EXPECT_EQ(length, 3u);
}

// The ANSI helpers decode with the thread locale's charset, so under C.UTF-8 the four bytes of 😀
// give 2 units, a surrogate pair.
TEST(TextConvert, AnsiHelpersFollowTheLocale) {
    {
        test::ThreadLocaleScope utf8("C.UTF-8");
        EXPECT_EQ(AnsiToWideString("gr\xC3\xBC\xC3\x9F"), u"grüß");
        std::uint32_t units = 0;
        EXPECT_EQ(AnsiToWideLength(units, "\xF0\x9F\x98\x80"), S_OK);
        EXPECT_EQ(units, 2u);
    }
    {
        test::ThreadLocaleScope ascii("C");
        // Under "C" each non-ASCII byte becomes its own U+FFFD, so two bytes give two
        // replacements.
        EXPECT_EQ(AnsiToWideString("gr\xC3\xBC"), u"gr\uFFFD\uFFFD");
    }
}

// Empty pieces are dropped, the separator matches case-sensitively and without overlap from the
// left ("aaa" split on "aa" leaves "a"; "x--y---z" leaves "-z"), and an empty separator keeps a
// non-empty text whole.
TEST(SplitString, Pieces) {
    struct Case {
        std::u16string_view text;
        std::u16string_view separator;
        std::vector<std::u16string> pieces;
    };
    const Case cases[] = {
        {u"192.168.0.1", u".", {u"192", u"168", u"0", u"1"}},
        {u"a|b|c", u"|", {u"a", u"b", u"c"}},
        {u"|a||b|", u"|", {u"a", u"b"}},
        {u"|||", u"|", {}},
        {u"", u"|", {}},
        {u"", u"", {}},
        {u"a|b", u"", {u"a|b"}},
        {u"ab", u"abc", {u"ab"}},
        {u"abc", u"abc", {}},
        {u"one, two,,three", u", ", {u"one", u"two,,three"}},
        {u"aXbxc", u"x", {u"aXb", u"c"}},
        {u"aaa", u"aa", {u"a"}},
        {u"x--y---z", u"--", {u"x", u"y", u"-z"}},
    };
    for (const Case& c : cases) {
        // The UTF-16 case is turned into UTF-8 so the trace can be printed.
        SCOPED_TRACE(WideToUtf8String(c.text) + " / " + WideToUtf8String(c.separator));
        // The list starts non-empty to show that SplitString replaces its contents rather than
        // appending.
        std::vector<std::u16string> list = {u"left over"};
        SplitString(c.text, c.separator, list);
        EXPECT_EQ(list, c.pieces);
    }
}

}  // namespace
}  // namespace vidlark
