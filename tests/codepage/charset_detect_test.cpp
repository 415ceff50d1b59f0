/*
 * Checks DetectCharset against bytes that iconv produces directly, so the conversion code never
 * builds its own test input. Each test encodes a sample from sample_texts.h with Encode, or with
 * EncodeHz for the HZ case. It then calls one of the two DetectCharset overloads and compares the
 * result with the spellings in kSpellings. The pointer-out overload returns 1 in every case here
 * and writes a name only when it finds one. The string_view overload returns the name or nullptr.
 * DetectorName asks uchardet directly, only to show which raw names the Latin cases reach before
 * each is reported as windows-1252.
 */
#include "platform/codepage/charset_detect.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <uchardet.h>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/sample_texts.h"

namespace vidlark {
namespace {

using namespace std::string_view_literals;
using namespace test;

// The test's own encoder, straight from iconv, so that detection is checked against bytes that
// the conversion layer under test did not produce.
std::string Encode(std::string_view utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv lacks ") + charset);
    }
    // The buffer allows four output bytes per input byte, plus 16 spare bytes for the sequence the
    // flushing call may write. If that is still too small, iconv fails and the sample is rejected
    // with an exception instead of being cut short.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inleft = utf8.size();
    char* outp = out.data();
    std::size_t outleft = out.size();
    // The second call, with a null input, flushes the converter's shift state. Stateful charsets
    // such as ISO-2022-JP therefore end with their closing shift sequence instead of stopping in a
    // two-byte mode.
    const bool ok = iconv(cd, &in, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outp, &outleft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) {
        throw std::runtime_error(std::string("cannot encode sample as ") + charset);
    }
    // outp has moved past the last byte written, so this trims the unused zero bytes. For a
    // 10-byte UTF-8 input the buffer starts at 10 * 4 + 16 = 56 bytes.
    out.resize(static_cast<std::size_t>(outp - out.data()));
    return out;
}

// HZ wraps GB2312 in "~{" ... "~}" with the high bits cleared.
std::string EncodeHz(std::string_view utf8) {
    std::string gb = Encode(utf8, "GB2312");
    // The GB2312 bytes for Chinese characters have the high bit set, and clearing it gives the
    // 7-bit pairs that HZ places between its markers. These samples hold only Chinese characters
    // and full-width punctuation, so no ASCII byte has to stay outside the markers.
    for (char& c : gb) {
        c = static_cast<char>(c & 0x7F);
    }
    return "~{" + gb + "~}";
}

// Every name DetectCharset returns must match one of these exact spellings, including their mixed
// case. A new name therefore has to be added here as well.
const std::set<std::string_view> kSpellings = {
    "UTF-8",
    "UTF-16BE",
    "UTF-16LE",
    "UTF-32BE",
    "UTF-32LE",
    "X-ISO-10646-UCS-4-3412",
    "X-ISO-10646-UCS-4-2143",
    "ISO-2022-JP",
    "ISO-2022-CN",
    "ISO-2022-KR",
    "HZ-GB-2312",
    "Shift_JIS",
    "EUC-JP",
    "gb18030",
    "EUC-KR",
    "Big5",
    "x-euc-tw",
    "windows-1251",
    "KOI8-R",
    "ISO-8859-5",
    "x-mac-cyrillic",
    "IBM866",
    "IBM855",
    "ISO-8859-7",
    "windows-1253",
    "windows-1252",
};

// These typographic quotes and dashes are appended only for the CP1252 and CP1253 cases, while the
// ISO-8859 cases use the plain samples.
constexpr std::string_view kTypographicFrench = " C’était “l’été” — disait-elle.";
constexpr std::string_view kTypographicGreek = " “Ήταν ωραία χρόνια” – έλεγε.";

TEST(DetectCharset, NamesTheCharsetOfRunningText) {
    struct Case {
        std::string text;
        const char* charset;
        std::string_view expected;
    };
    // Several source charsets share one expected name: GBK gives gb18030, CP949 gives EUC-KR and
    // ISO-8859-1 gives windows-1252. The answer is a family name, not the exact encoder the bytes
    // came from.
    const Case cases[] = {
        {std::string(kRussianText), "UTF-8", "UTF-8"},
        {std::string(kChineseText), "UTF-8", "UTF-8"},
        {std::string(kJapaneseText), "UTF-8", "UTF-8"},
        {std::string(kKoreanText), "UTF-8", "UTF-8"},
        {std::string(kRussianText), "CP1251", "windows-1251"},
        {std::string(kRussianText), "KOI8-R", "KOI8-R"},
        {std::string(kRussianText), "ISO-8859-5", "ISO-8859-5"},
        {std::string(kRussianText), "MAC-CYRILLIC", "x-mac-cyrillic"},
        {std::string(kRussianText), "IBM866", "IBM866"},
        {std::string(kRussianText), "IBM855", "IBM855"},
        {std::string(kGreekText), "ISO-8859-7", "ISO-8859-7"},
        {std::string(kGreekText) + std::string(kTypographicGreek), "CP1253", "windows-1253"},
        {std::string(kFrenchText), "ISO-8859-1", "windows-1252"},
        {std::string(kFrenchText) + std::string(kTypographicFrench), "CP1252", "windows-1252"},
        {std::string(kChineseText), "GB18030", "gb18030"},
        {std::string(kChineseText), "GBK", "gb18030"},
        {std::string(kTraditionalChineseText), "BIG5", "Big5"},
        {std::string(kTraditionalChineseText), "EUC-TW", "x-euc-tw"},
        {std::string(kJapaneseText), "SHIFT_JIS", "Shift_JIS"},
        {std::string(kJapaneseText), "EUC-JP", "EUC-JP"},
        {std::string(kJapaneseText), "ISO-2022-JP", "ISO-2022-JP"},
        {std::string(kKoreanText), "EUC-KR", "EUC-KR"},
        {std::string(kKoreanText), "CP949", "EUC-KR"},
        {std::string(kKoreanText), "ISO-2022-KR", "ISO-2022-KR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " -> " + std::string(c.expected));
        const std::string bytes = Encode(c.text, c.charset);
        const char* name = nullptr;
        // The return value is also 1 when nothing is found, so only the name pointer shows
        // success.
        EXPECT_EQ(DetectCharset(bytes.data(), bytes.size(), &name), 1);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string_view(name), c.expected);
        EXPECT_TRUE(kSpellings.contains(name));
    }
}

TEST(DetectCharset, NamesHz) {
    const std::string hz =
        "Chinese: " + EncodeHz("夏天的时候，我们一家人搬到了河边的一座老房子里。") + " and " +
        EncodeHz("每天早上，孩子们都跑到河里去游泳。");
    EXPECT_STREQ(DetectCharset(hz), "HZ-GB-2312");
}

TEST(DetectCharset, ByteOrderMarksGiveTheByteOrder) {
    struct Case {
        std::string_view bytes;
        std::string_view expected;
    };
    // The sv suffix keeps the embedded zero bytes, since a string_view built from a bare literal
    // pointer stops at the first zero. A UTF-8 mark is enough even with only ASCII after it,
    // unlike plain ASCII, which reports nothing.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "A",
         "UTF-8"},
        {"\xEF\xBB\xBF"
         "plain ascii after the mark",
         "UTF-8"},
        {"\xFF\xFE"
         "A\0B\0"sv,
         "UTF-16LE"},
        {"\xFE\xFF\0A\0B"sv, "UTF-16BE"},
        {"\xFF\xFE\0\0A\0\0\0"sv, "UTF-32LE"},
        {"\0\0\xFE\xFF\0\0\0A"sv, "UTF-32BE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const char* name = DetectCharset(c.bytes);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string_view(name), c.expected);
    }
}

// The detector's own name for the bytes, to show which of its names a case reaches.
std::string DetectorName(const std::string& bytes) {
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, bytes.data(), bytes.size());
    uchardet_data_end(detector);
    // The name is copied before uchardet_delete, so the returned string does not depend on the
    // detector after it is freed.
    std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return name;
}

TEST(DetectCharset, FoldsEveryLatinCharsetIntoWindows1252) {
    struct Case {
        std::string_view text;
        const char* charset;
    };
    const Case cases[] = {
        {kFrenchText, "ISO-8859-1"},
        {kFrenchText, "ISO-8859-15"},
        {kPolishText, "CP1250"},
        {kPolishText, "ISO-8859-2"},
        {kPolishText, "ISO-8859-13"},
        {kPolishText, "ISO-8859-16"},
        {kPolishText, "MAC-CENTRALEUROPE"},
        {kPolishText, "CP852"},
        {kCzechText, "CP1250"},
        {kCzechText, "ISO-8859-2"},
        {kTurkishText, "ISO-8859-3"},
        {kTurkishText, "ISO-8859-9"},
        {kTurkishText, "CP1254"},
        {kEsperantoText, "ISO-8859-3"},
        {kLithuanianText, "ISO-8859-4"},
        {kLithuanianText, "ISO-8859-10"},
        {kLithuanianText, "CP1257"},
        {kEstonianText, "CP1257"},
        {kVietnameseText, "CP1258"},
        {kVietnameseText, "VISCII"},
    };
    std::set<std::string> detectorNames;
    for (const Case& c : cases) {
        const std::string bytes = Encode(c.text, c.charset);
        const std::string raw = DetectorName(bytes);
        // The trace records the raw name, so a failure shows which detector name was not folded
        // into windows-1252.
        SCOPED_TRACE(std::string(c.charset) + " named " + raw + " by the detector");
        detectorNames.insert(raw);
        const char* name = nullptr;
        EXPECT_EQ(DetectCharset(bytes.data(), bytes.size(), &name), 1);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "windows-1252");
    }
    // The samples reach many of the detector's Latin names, not one of them again and again.
    EXPECT_GE(detectorNames.size(), 12u) << testing::PrintToString(detectorNames);
}

TEST(DetectCharset, ReportsNothingAndLeavesTheNameAlone) {
    // Other scripts whose character sets have no name on the list.
    const std::string outside[] = {
        Encode(kHebrewText, "CP1255"), Encode(kHebrewText, "ISO-8859-8"),
        Encode(kArabicText, "CP1256"), Encode(kArabicText, "ISO-8859-6"),
        Encode(kThaiText, "TIS-620"),
    };
    // Empty input, pure ASCII and a single byte give nothing to report, and the Hebrew, Arabic and
    // Thai encodings are added after them.
    std::vector<std::string_view> cases = {""sv, "plain 7-bit text, nothing else."sv, "x"sv};
    cases.insert(cases.end(), std::begin(outside), std::end(outside));
    // A distinct sentinel pointer shows that the call did not overwrite the caller's name, not
    // even with nullptr.
    const char* const untouched = "caller's";
    for (const std::string_view bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes.substr(0, 20))));
        const char* name = untouched;
        EXPECT_EQ(DetectCharset(bytes.data(), bytes.size(), &name), 1);
        EXPECT_EQ(name, untouched);
        EXPECT_EQ(DetectCharset(bytes), nullptr);
    }
}

TEST(DetectCharset, NameOutlivesTheDetection) {
    const char* name = nullptr;
    {
        const std::string bytes = Encode(kRussianText, "KOI8-R");
        // The bytes are destroyed at the end of this block before name is read, and another
        // detection runs in between. The returned name must therefore point neither into the input
        // nor into per-call detector storage.
        DetectCharset(bytes.data(), bytes.size(), &name);
    }
    const std::string other = Encode(kJapaneseText, "EUC-JP");
    EXPECT_STREQ(DetectCharset(other), "EUC-JP");
    EXPECT_STREQ(name, "KOI8-R");
}

}  // namespace
}  // namespace vidlark
