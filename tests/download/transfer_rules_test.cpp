// The computations of a transfer at their edge values.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdint>

#include "common/utf.h"
#include "download/transfer/StatusTexts.h"
#include "download/transfer/TransferRules.h"

namespace {

using namespace vidlark::download;

// Each case checks that the percentage is bytes × 100 / length rounded down and capped at 100,
// including where that product needs more than 64 bits. For example, UINT64_MAX / 2 is 2^63 − 1,
// which is just under half of 2^64 − 1, so it gives 49 and not 50.
TEST(TransferRules, PercentageIsExactForAnySize) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    struct Case {
        std::uint64_t bytes, length;
        int percent;
    } cases[] = {
        {0, 1, 0},
        {4096, 8192, 50},
        {8191, 8192, 99},
        {8192, 8192, 100},
        {12288, 8192, 100},              // more than announced: never above 100
        {250'000'000, 500'000'000, 50},  // 500 MB: bytes * 100 passes 2^32
        {499'999'999, 500'000'000, 99},
        {3 * kGiB, 4 * kGiB, 75},            // counts above 2^31
        {(5ull << 32) - 1, 5ull << 32, 99},  // above 2^32
        {UINT64_MAX / 2, UINT64_MAX, 49},    // bytes * 100 passes 2^64
        {UINT64_MAX, UINT64_MAX, 100},
        {UINT64_MAX, 1, 100},  // capped, never wrapped
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferPercentage(c.bytes, c.length), c.percent) << c.bytes << "/" << c.length;
}

TEST(TransferRules, PercentageRisesStepByStepOverA500MBFile) {
    constexpr std::uint64_t kLength = 500'000'000;
    int last = 0;
    for (std::uint64_t bytes = 0; bytes <= kLength; bytes += 4096) {
        const int p = TransferPercentage(bytes, kLength);
        // ASSERT ends the test at the first jump, so only that byte count is reported.
        ASSERT_TRUE(p == last || p == last + 1) << bytes;
        last = p;
    }
    // The loop stops at 122,070 × 4096 = 499,998,720 bytes. That is 1,280 short of the length, so
    // it gives 99.
    EXPECT_EQ(last, 99);  // the last whole block leaves a remainder of the file
    EXPECT_EQ(TransferPercentage(kLength, kLength), 100);
}

// Leading spaces are skipped and a sign counts only when a digit follows it directly. Reading
// stops at the first non-digit, and no digits give 0. An overflow is clamped to INT64_MAX, or to
// -INT64_MAX for a negative number.
TEST(TransferRules, LeadingDecimal) {
    struct Case {
        const char16_t* text;
        std::int64_t value;
    } cases[] = {
        {u"1234", 1234},
        {u"  77", 77},
        {u"2684354560", 2684354560},  // above 2^31
        {u"512abc", 512},
        {u"12 34", 12},
        {u"", 0},
        {u"abc", 0},
        {u"+7", 7},
        {u"-5", -5},
        {u"- 5", 0},
        {u"9223372036854775807", INT64_MAX},
        {u"99999999999999999999999", INT64_MAX},  // saturates rather than wraps
        {u"-99999999999999999999999", -INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingDecimal(c.text), c.value) << vidlark::U8(c.text);
}

// U+1D11E takes two UTF-16 units. A cap of 2 would cut it in half, so only "a" is kept; a cap of 3
// fits both units.
TEST(TransferRules, CappedTextNeverSplitsACharacter) {
    EXPECT_EQ(Utf16Capped(u"abc", 2), u"ab");
    EXPECT_EQ(Utf16Capped(u"a\U0001D11E", 2), u"a");
    EXPECT_EQ(Utf16Capped(u"a\U0001D11E", 3), u"a\U0001D11E");
}

TEST(TransferRules, FileErrorTextIsTheSystemsMessageCapped) {
    EXPECT_EQ(FileErrorText(ENOENT), vidlark::U16(std::strerror(ENOENT)));
    // The 255-unit limit is checked for every errno value from 1 to 139, not just the common ones.
    for (int e = 1; e < 140; ++e)
        EXPECT_LE(FileErrorText(e).size(), 255u);
}

// Only the first occurrence of the placeholder is replaced, and "%%" becomes "%". Other %
// sequences and the inserted value are copied as plain text.
TEST(TransferRules, PlaceholdersAreFilledWithoutPrintf) {
    struct Case {
        const char16_t* format;
        const char16_t* placeholder;
        const char16_t* value;
        const char16_t* out;
    } cases[] = {
        {u"%ld Kb", u"%ld", u"42", u"42 Kb"},
        {u"Internet Error: %s", u"%s", u"Timeout", u"Internet Error: Timeout"},
        {u"Internet Error: %s", u"%s", u"", u"Internet Error: "},
        {u"%s and %s", u"%s", u"x", u"x and %s"},  // one value, one placeholder
        {u"100%% %ld", u"%ld", u"7", u"100% 7"},
        {u"%n%x %ld", u"%ld", u"7", u"%n%x 7"},  // stray conversions stay text
        {u"no placeholder", u"%ld", u"7", u"no placeholder"},
        {u"%s", u"%s", u"%ld %s", u"%ld %s"},  // the value is never read as a format
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillPlaceholder(c.format, c.placeholder, c.value), c.out)
            << vidlark::U8(c.format);
    // Kilobytes are whole and rounded down: 1023 bytes give 0. A count of 5 × 2^32 bytes gives 5 ×
    // 2^22 = 20,971,520 without losing its high bits.
    EXPECT_EQ(ReceivedKbText(u"%ld Kb", 1023), u"0 Kb");
    EXPECT_EQ(ReceivedKbText(u"%ld Kb", 5ull << 32), u"20971520 Kb");
}

}  // namespace
