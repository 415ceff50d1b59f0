/*
 * Exercises the WideCharToMultiByte and MultiByteToWideChar replacements through their sizing,
 * flag and error rules. ToBytes and ToWide wrap each direction the way a caller would. They first
 * ask for the size with a null buffer, then convert into a buffer of exactly that size, and the
 * two results must agree. Errors are read back through GetLastError, so tests that check an error
 * code first reset it with SetLastError(0). The fixed byte expectations in kRoundTrips are shared
 * by the round-trip test and the threaded test.
 */
#include "platform/codepage/code_page_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codepage/locale_scope.h"
#include "platform/codepage/last_error.h"

namespace vidlark {
namespace {

using namespace std::string_view_literals;

// Whole conversions through the two calls, sized first as callers do.
std::string ToBytes(std::uint32_t cp, std::u16string_view text, bool* used = nullptr,
                    const char* defaultChar = nullptr, std::uint32_t flags = 0) {
    // The length is passed explicitly, so embedded zeros are converted and no terminator is
    // counted.
    const int src = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(cp, flags, text.data(), src, nullptr, 0, defaultChar, used);
    EXPECT_GT(size, 0) << "code page " << cp << ", last error " << GetLastError();
    // When the size query fails, the string stays empty and the second call is skipped, so one
    // failure is reported once.
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        EXPECT_EQ(size, WideCharToMultiByte(cp, flags, text.data(), src, out.data(), size,
                                            defaultChar, used));
    }
    return out;
}

std::u16string ToWide(std::uint32_t cp, std::string_view bytes, std::uint32_t flags = 0) {
    const int src = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(cp, flags, bytes.data(), src, nullptr, 0);
    EXPECT_GT(size, 0) << "code page " << cp << ", last error " << GetLastError();
    std::u16string out(static_cast<std::size_t>(size > 0 ? size : 0), u'\0');
    if (size > 0) {
        EXPECT_EQ(size, MultiByteToWideChar(cp, flags, bytes.data(), src, out.data(), size));
    }
    return out;
}

// Holds one code page, its UTF-16 text and the exact bytes that both directions must produce.
struct RoundTrip {
    std::uint32_t codePage;
    std::u16string_view text;
    std::string_view bytes;
};

// Expected bytes come from an independent encoder, not from iconv.
const RoundTrip kRoundTrips[] = {
    {1252, u"é€ „Zürich“", "\xE9\x80\x20\x84\x5A\xFC\x72\x69\x63\x68\x93"sv},
    {1251, u"Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2\x2C\x20\xEC\xE8\xF0"sv},
    {936, u"中文字符", "\xD6\xD0\xCE\xC4\xD7\xD6\xB7\xFB"sv},
    {54936, u"中文😀", "\xD6\xD0\xCE\xC4\x94\x39\xFC\x36"sv},
    {932, u"日本語ｶﾀｶﾅ", "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC0\xB6\xC5"sv},
    {949, u"한국어", "\xC7\xD1\xB1\xB9\xBE\xEE"sv},
    {950, u"中文", "\xA4\xA4\xA4\xE5"sv},
    {437, u"é░ß", "\x82\xB0\xE1"sv},
    {866, u"Ёжик", "\xF0\xA6\xA8\xAA"sv},
    {20866, u"Ёжик", "\xB3\xD6\xC9\xCB"sv},
    {28591, u"ÿé", "\xFF\xE9"sv},
    {37, u"Az", "\xC1\xA9"sv},
    {50220, u"日本語abc", "\x1B\x24\x42\x46\x7C\x4B\x5C\x38\x6C\x1B\x28\x42\x61\x62\x63"sv},
    {65001, u"é中😀", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"sv},
};

TEST(CodePageConvert, ConvertsBothWaysInEveryListedCodePage) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.codePage);
        // used starts as true, so the check below proves that the conversion wrote false instead
        // of leaving the flag alone.
        bool used = true;
        // Unicode code pages get a null used pointer, because passing one for UTF-8 fails with
        // ERROR_INVALID_PARAMETER, as the bad-argument test requires.
        const bool unicode = IsUnicodeCodePage(c.codePage);
        EXPECT_EQ(ToBytes(c.codePage, c.text, unicode ? nullptr : &used), c.bytes);
        if (!unicode) {
            EXPECT_FALSE(used);
        }
        EXPECT_EQ(ToWide(c.codePage, c.bytes), c.text);
    }
}

TEST(CodePageConvert, Utf7KeepsZerosAsSingleBytes) {
    EXPECT_EQ(ToWide(CP_UTF7, "A+ImIDkQ."), u"A≢Α.");
    EXPECT_EQ(ToWide(CP_UTF7, ToBytes(CP_UTF7, u"A≢Α.")), u"A≢Α.");
    const std::string bytes = ToBytes(CP_UTF7, u"≢\0a\0"sv);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\0a\0"sv);
    // Only the last three bytes are zero, so each zero code unit becomes one raw zero byte instead
    // of being folded into the encoded part.
    EXPECT_EQ(bytes.find('\0'), bytes.size() - 3);
    EXPECT_EQ(ToWide(CP_UTF7, bytes), u"≢\0a\0"sv);
    // An empty string with length -1 still needs one byte for its terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF7, 0, u"", -1, nullptr, 0), 1);
}

TEST(CodePageConvert, EveryTableEntryConvertsCapitalsAndDigitsBothWays) {
    for (const CodePageEntry& e : CodePageTable()) {
        SCOPED_TRACE(e.charset);
        // Capitals and digits are sent through every table row, so this checks only that each row
        // reaches a working converter in both directions.
        EXPECT_EQ(ToWide(e.codePage, ToBytes(e.codePage, u"AZ09")), u"AZ09");
    }
}

TEST(CodePageConvert, Iso2022KrDesignatesKoreanOnlyWhenItShiftsIntoIt) {
    // Pure ASCII produces no designation sequence, and the empty terminated string needs only its
    // terminator byte.
    EXPECT_EQ(ToBytes(50225, u"abc"), "abc");
    EXPECT_EQ(WideCharToMultiByte(50225, 0, u"", -1, nullptr, 0), 1);
    const std::string korean = ToBytes(50225, u"a한");
    // The designation comes first, ahead of the leading ASCII 'a', once Korean appears in the
    // text.
    EXPECT_TRUE(korean.starts_with("\x1B$)C")) << testing::PrintToString(korean);
    EXPECT_EQ(ToWide(50225, korean), u"a한");
}

TEST(CodePageConvert, MinusOneLengthIncludesTheTerminator) {
    // With -1 the terminator is converted and counted. In the first call the two UTF-8 bytes of é
    // give one unit, and z and the terminator add two more, for 3 units. Going the other way, é
    // takes two UTF-8 bytes, so 2 + 1 + 1 = 4, but only one byte in code page 1252, so 3.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9z", -1, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"éz", -1, nullptr, 0), 4);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"éz", -1, nullptr, 0), 3);
    char16_t wide[3] = {u'x', u'x', u'x'};
    ASSERT_EQ(MultiByteToWideChar(1252, 0, "\xE9z", -1, wide, 3), 3);
    EXPECT_EQ(std::u16string_view(wide, 3), u"éz\0"sv);
}

TEST(CodePageConvert, ExplicitLengthConvertsEmbeddedZeros) {
    EXPECT_EQ(ToWide(1252, "a\0\xE9"sv), u"a\0é"sv);
    EXPECT_EQ(ToBytes(1251, u"я\0я"sv), "\xFF\0\xFF"sv);
}

TEST(CodePageConvert, TooSmallBufferFailsAndWritesNothing) {
    char16_t wide[2] = {u'x', u'x'};
    SetLastError(0);
    // Three source bytes need three units but only two fit. The call fails outright and leaves
    // both slots untouched instead of writing a prefix.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string_view(wide, 2), u"xx");
    char bytes[3] = {'x', 'x', 'x'};
    // Two double-byte characters in code page 932 need four bytes, one more than the buffer holds.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, bytes, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string_view(bytes, 3), "xxx");
}

TEST(CodePageConvert, BadArgumentsAndUnknownCodePagesFail) {
    char16_t wide[4];
    char bytes[4];
    struct BadCall {
        const char* what;
        int (*call)(char16_t*, char*);
    };
    // Each call is a capture-free lambda, so it converts to a plain function pointer. The cases
    // cover several rules: -1 is the only accepted negative length, and zero length is an error
    // rather than an empty result. Code page 1200 is refused, and a default char or used pointer
    // is refused for UTF-8.
    const BadCall calls[] = {
        {"null source",
         [](char16_t* w, char*) { return MultiByteToWideChar(1252, 0, nullptr, 1, w, 4); }},
        {"zero length",
         [](char16_t* w, char*) { return MultiByteToWideChar(1252, 0, "a", 0, w, 4); }},
        {"length -2",
         [](char16_t* w, char*) { return MultiByteToWideChar(1252, 0, "a", -2, w, 4); }},
        {"null target",
         [](char16_t*, char*) { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); }},
        {"negative size",
         [](char16_t* w, char*) { return MultiByteToWideChar(1252, 0, "a", 1, w, -1); }},
        {"unknown 12345",
         [](char16_t* w, char*) { return MultiByteToWideChar(12345, 0, "a", 1, w, 4); }},
        {"UTF-16 1200",
         [](char16_t* w, char*) { return MultiByteToWideChar(1200, 0, "a", 1, w, 4); }},
        {"wide null source",
         [](char16_t*, char* b) { return WideCharToMultiByte(1252, 0, nullptr, 1, b, 4); }},
        {"wide zero length",
         [](char16_t*, char* b) { return WideCharToMultiByte(1252, 0, u"a", 0, b, 4); }},
        {"wide null target",
         [](char16_t*, char*) { return WideCharToMultiByte(1252, 0, u"a", 1, nullptr, 4); }},
        {"wide unknown 65002",
         [](char16_t*, char* b) { return WideCharToMultiByte(65002, 0, u"a", 1, b, 4); }},
        {"UTF-8 with default char",
         [](char16_t*, char* b) { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, b, 4, "?"); }},
        {"UTF-8 with used flag",
         [](char16_t*, char* b) {
             bool used;
             return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, b, 4, nullptr, &used);
         }},
    };
    for (const BadCall& c : calls) {
        SetLastError(0);
        EXPECT_EQ(c.call(wide, bytes), 0) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
}

TEST(CodePageConvert, UnsupportedFlagsFail) {
    char16_t wide[4];
    char bytes[4];
    SetLastError(0);
    // Flags are checked per code page. MB_PRECOMPOSED is refused for UTF-8 but accepted for 1252
    // below, and WC_ERR_INVALID_CHARS is refused for 1252 while UTF-8 accepts it in the surrogate
    // test.
    EXPECT_EQ(MultiByteToWideChar(1252, 0x2 /* composite */, "a", 1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, bytes, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(MultiByteToWideChar(1252, MB_PRECOMPOSED, "a", 1, wide, 4), 1);
    EXPECT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, u"a", 1, bytes, 4), 1);
}

TEST(CodePageConvert, InvalidInputBecomesReplacementCharacters) {
    struct Case {
        std::uint32_t codePage;
        std::string_view bytes;
        std::u16string_view text;
    };
    // The number of replacement characters differs by case. The encoded surrogate gives one U+FFFD
    // per byte, three in all, and the overlong pair gives two. In code page 932 the lead byte
    // without its trail becomes one U+FFFD, and the space after it survives.
    const Case cases[] = {
        {CP_UTF8,
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {CP_UTF8, "a\xC3", u"a\uFFFD"},                      // cut off at the end
        {CP_UTF8, "\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},  // an encoded surrogate
        {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong '/'
        {1252, "\x81x", u"\uFFFDx"},                         // a hole in the code page
        {932, "\x82 \x82\xA2", u"\uFFFD い"},                // a lead byte without its trail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(ToWide(c.codePage, c.bytes), c.text);
        SetLastError(0);
        // With MB_ERR_INVALID_CHARS the same input already fails in the size query, where no
        // buffer is given.
        EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePageConvert, UnmappableCharactersBecomeTheDefaultChar) {
    struct Case {
        std::uint32_t codePage;
        std::u16string_view text;
        const char* defaultChar;
        std::string_view bytes;
    };
    // Each unmappable character costs one default char: a whole surrogate pair gives one '?', and
    // so does a lone surrogate. When defaultChar is null the code page's own question mark is
    // used, which for EBCDIC is not the ASCII byte.
    const Case cases[] = {
        {1252, u"a中b", nullptr, "a?b"},
        {1252, u"a😀b", nullptr, "a?b"},  // one default char for a surrogate pair
        {1252,
         u"a\xD800"
         "b",
         nullptr, "a?b"},
        {1252, u"a\xDC00", nullptr, "a?"},
        {1251, u"éя", "*", "*\xFF"},
        {20127, u"Ünïcode", nullptr, "?n?code"},
        {37, u"A€", nullptr, "\xC1\x6F"},  // '?' of the EBCDIC code page
        {50220, u"日€本", nullptr,
         "\x1B\x24\x42\x46\x7C\x1B\x28\x42\x3F\x1B\x24\x42\x4B\x5C\x1B\x28\x42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        // used starts as false, so each case proves that the call set it.
        bool used = false;
        EXPECT_EQ(ToBytes(c.codePage, c.text, &used, c.defaultChar), c.bytes);
        EXPECT_TRUE(used);
    }
}

TEST(CodePageConvert, SurrogatesInUtf8) {
    EXPECT_EQ(ToBytes(CP_UTF8, u"😀"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    // A lone low surrogate in the middle and a lone high one at the end each become the same three
    // bytes by default, not an error.
    EXPECT_EQ(ToBytes(CP_UTF8,
                      u"a\xDE00"
                      "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(ToBytes(CP_UTF8, u"a\xD83D"), "a\xEF\xBF\xBD");
    SetLastError(0);
    // WC_ERR_INVALID_CHARS turns the lone surrogate into a size-query failure, while a complete
    // pair under the same flag still sizes to 4 bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD83D", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"😀", 2, nullptr, 0), 4);
}

TEST(CodePageConvert, LongTextsKeepSurrogatePairsWhole) {
    // Pairs at every offset around the places where a long text may be cut into pieces.
    for (std::size_t lead = 0; lead < 140; ++lead) {
        SCOPED_TRACE(lead);
        std::u16string text(lead, u'a');
        std::string utf8(lead, 'a');
        std::string latin(lead, 'a');
        for (int i = 0; i < 300; ++i) {
            text += u"😀é";
            utf8 += "\xF0\x9F\x98\x80\xC3\xA9";
            // The surrogate pair has no 1252 byte, so the whole pair becomes one '?' while é keeps
            // its single byte.
            latin += "?\xE9";
        }
        EXPECT_EQ(ToBytes(CP_UTF8, text), utf8);
        EXPECT_EQ(ToBytes(1252, text), latin);
        EXPECT_EQ(ToWide(CP_UTF8, utf8), text);
    }
}

TEST(CodePageConvert, AnsiCodePageIsTheLocaleCharacterSet) {
    {
        // CP_ACP and CP_THREAD_ACP follow the locale the calling thread set through uselocale, so
        // each scope changes what both mean until it ends.
        test::ThreadLocaleScope utf8("C.UTF-8");
        EXPECT_EQ(ToBytes(CP_ACP, u"é中"), "\xC3\xA9\xE4\xB8\xAD");
        EXPECT_EQ(ToWide(CP_ACP, "\xC3\xA9"), u"é");
        EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"é"), "\xC3\xA9");
    }
    {
        test::ThreadLocaleScope ascii("C");
        bool used = false;
        // The C locale's character set has no é, so é becomes the default '?' and sets used. The
        // lone lead byte below becomes U+FFFD.
        EXPECT_EQ(ToBytes(CP_ACP, u"é!", &used), "?!");
        EXPECT_TRUE(used);
        EXPECT_EQ(ToWide(CP_ACP, "\xC3!"), u"\uFFFD!");
    }
}

TEST(CodePageConvert, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // Each thread counts only into its own slot, so no lock is needed, and the final comparison
    // shows which threads failed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            // With 8 threads and more round trips than that, t % size picks one of the first
            // eight, so different code pages convert at the same time.
            const RoundTrip& c = kRoundTrips[t % std::size(kRoundTrips)];
            for (int i = 0; i < 300; ++i) {
                char bytes[64];
                const int n = WideCharToMultiByte(c.codePage, 0, c.text.data(),
                                                  static_cast<int>(c.text.size()), bytes, 64);
                char16_t wide[64];
                const int m = MultiByteToWideChar(c.codePage, 0, c.bytes.data(),
                                                  static_cast<int>(c.bytes.size()), wide, 64);
                // A failed call returns 0, and the guard stops that from becoming a negative view
                // length.
                if (std::string_view(bytes, n > 0 ? n : 0) != c.bytes ||
                    std::u16string_view(wide, m > 0 ? m : 0) != c.text) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace vidlark
