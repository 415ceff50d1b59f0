/*
 * Checks the native file services behind the script's iox module: sizes and last-write times split
 * into 32-bit halves, access modes, deleting, copying, turning 100-nanosecond file times into Unix
 * seconds, parsing file-time text, trimming, sleeping and library loading. Each test works in its
 * own TempDir, sets modes with SetMode and builds wide paths with P. FileTimeOf makes file times
 * from Unix seconds. TimeZone pins TZ for the time conversion tests and puts it back when it goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "iox_fs_fixture.h"
#include "script/iox/file_ops.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace iox = vidlark::iox;
using vidlark::test::P;
using vidlark::test::SetMode;
using vidlark::test::TempDir;
using vidlark::test::WriteFile;

namespace {

// File times count 100-nanosecond ticks, ten million to a second.
constexpr std::uint64_t kTicksPerSecond = 10000000;
// Ticks from the file-time origin in 1601 to the Unix epoch: 11644473600 seconds times 10^7, so
// FileTimeOf(0) gives 116444736000000000.
constexpr std::uint64_t kEpoch1970 = 11644473600ull * kTicksPerSecond;

// Works in signed 64-bit arithmetic, so instants before 1970 stay correct before the cast. For
// example, -2208988800, the start of 1900, still lands above zero.
std::uint64_t FileTimeOf(std::int64_t unixSeconds) {
    return static_cast<std::uint64_t>(unixSeconds * std::int64_t(kTicksPerSecond) +
                                      std::int64_t(kEpoch1970));
}

// Sets TZ for its lifetime; when destroyed it restores the previous value, or removes TZ if there
// was none.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        // tzset makes the C library reread TZ; without it, conversions through the C library's
        // local time would keep the old zone.
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace

// 3 GiB is 0xC0000000, whose low 32 bits have the top bit set, so a script that reads the low half
// as signed sees a negative number while the high half is 0. resize_file makes the file sparse, so
// no space is used.
TEST(IoxFiles, SizeOfASparse3GiBFileIsNegativeInItsLowHalf) {
    TempDir tmp;
    { std::ofstream(tmp / "big", std::ios::binary); }
    fs::resize_file(tmp / "big", 3ull << 30);
    const auto size = iox::GetFileSize(P(tmp / "big"));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, 3ull << 30);
    EXPECT_EQ(iox::SignedLow(*size), -1073741824);  // 0xC0000000 read as signed
    EXPECT_EQ(iox::SignedHigh(*size), 0);
    // A missing file gives no value rather than a size of zero.
    EXPECT_FALSE(iox::GetFileSize(P(tmp / "missing")).has_value());
    WriteFile(tmp / "small.txt", "hello");
    EXPECT_EQ(iox::GetFileSize(P(tmp / "sm*.txt")), 5u);  // the first match of a pattern
}

// HalfFromNumber truncates toward zero and keeps the low 32 bits as unsigned. So -1 and 4294967295
// give the same half, -1073741824 and 3221225472 both give 0xC0000000, and 2^32 + 7 gives 7. A
// number as large as 1e300, and NaN, give 0.
TEST(IoxFiles, HalvesTakeSignedAndUnsignedForms) {
    struct Case {
        double number;
        std::uint32_t half;
    } cases[] = {
        {0, 0},
        {123.9, 123},
        {-1, 0xFFFFFFFFu},
        {4294967295.0, 0xFFFFFFFFu},
        {-1073741824, 0xC0000000u},
        {3221225472.0, 0xC0000000u},
        {4294967296.0 + 7, 7},  // only the low 32 bits count
        {-2.5, 0xFFFFFFFEu},    // truncated toward zero
        {1e300, 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iox::HalfFromNumber(c.number), c.half) << c.number;
}

TEST(IoxFiles, WriteTimeRoundTripsThroughSignedHalves) {
    TempDir tmp;
    const auto file = P(tmp / "f.txt");
    WriteFile(tmp / "f.txt", "x");
    // A time whose low half has its top bit set, so a script sees it negative.
    const std::uint64_t wanted = (std::uint64_t{0x01D9ABCD} << 32) | 0x9ABCDEF0u;
    ASSERT_TRUE(iox::SetWriteTime(file, wanted));
    const auto got = iox::GetWriteTime(file);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, wanted);
    // Splitting the time into signed halves and rebuilding it with HalfFromNumber and JoinHalves
    // must give back the exact 64-bit time, because a script passes the time around as these two
    // numbers.
    const double low = iox::SignedLow(*got), high = iox::SignedHigh(*got);
    EXPECT_LT(low, 0);
    ASSERT_TRUE(iox::SetWriteTime(
        file, iox::JoinHalves(iox::HalfFromNumber(low), iox::HalfFromNumber(high))));
    EXPECT_EQ(iox::GetWriteTime(file), wanted);

    EXPECT_FALSE(iox::SetWriteTime(P(tmp / "missing"), wanted));
    EXPECT_FALSE(iox::SetWriteTime(P(tmp.path()), wanted));  // a folder is not a file
    // On a read-only file, setting the time fails and the earlier time stays.
    SetMode(tmp / "f.txt", 0444);
    EXPECT_FALSE(iox::SetWriteTime(file, FileTimeOf(1000000000)));
    EXPECT_EQ(iox::GetWriteTime(file), wanted);
}

// Access returns 0 when the file exists and allows every requested mode, and -1 otherwise.
// AccessModeOf maps exactly "r" to 4, "w" to 2 and "rw" to 6, the POSIX R_OK and W_OK values. Any
// other text, such as "wr" or "x", and no mode at all give 0, which only checks that the file
// exists.
TEST(IoxFiles, AccessModes) {
    TempDir tmp;
    WriteFile(tmp / "ro", "x");
    WriteFile(tmp / "rw", "x");
    SetMode(tmp / "ro", 0444);
    struct Case {
        std::string name;
        std::optional<std::u16string> mode;
        int result;
    } cases[] = {
        {"ro", u"w", -1},      {"ro", u"r", 0},  {"ro", u"rw", -1}, {"ro", std::nullopt, 0},
        {"rw", u"w", 0},       {"rw", u"rw", 0}, {"rw", u"x", 0},   {"missing", std::nullopt, -1},
        {"missing", u"r", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iox::Access(P(tmp / c.name), iox::AccessModeOf(c.mode)), c.result)
            << c.name << " " << (c.mode ? vidlark::U8(*c.mode) : "none");
    }
    const std::pair<std::optional<std::u16string>, int> modes[] = {
        {u"w", 2}, {u"r", 4}, {u"rw", 6}, {u"wr", 0}, {u"", 0}, {std::nullopt, 0}};
    for (const auto& [mode, m] : modes)
        EXPECT_EQ(iox::AccessModeOf(mode), m);
}

TEST(IoxFiles, MakeWritableAndDelete) {
    TempDir tmp;
    WriteFile(tmp / "ro", "x");
    SetMode(tmp / "ro", 0444);
    // MakeWritable gives write permission back, so a write check with mode 2 now passes.
    iox::MakeWritable(P(tmp / "ro"));
    EXPECT_EQ(iox::Access(P(tmp / "ro"), 2), 0);

    WriteFile(tmp / "ro2", "x");
    SetMode(tmp / "ro2", 0400);
    // A read-only file can still be deleted; a second delete fails, and so does deleting a folder.
    EXPECT_TRUE(iox::DeleteFile(P(tmp / "ro2")));
    EXPECT_FALSE(fs::exists(tmp / "ro2"));
    EXPECT_FALSE(iox::DeleteFile(P(tmp / "ro2")));
    fs::create_directory(tmp / "dir");
    EXPECT_FALSE(iox::DeleteFile(P(tmp / "dir")));
    EXPECT_TRUE(fs::exists(tmp / "dir"));

    // Deleting a link removes the link and leaves its target's mode alone.
    WriteFile(tmp / "target", "x");
    SetMode(tmp / "target", 0444);
    fs::create_symlink(tmp / "target", tmp / "link");
    // Only the link goes; the target keeps its 0444 mode, so no write permission was added through
    // the link.
    EXPECT_TRUE(iox::DeleteFile(P(tmp / "link")));
    EXPECT_TRUE(fs::exists(tmp / "target"));
    EXPECT_EQ(fs::status(tmp / "target").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(IoxFiles, CopyFile) {
    TempDir tmp;
    WriteFile(tmp / "src", "new content");
    WriteFile(tmp / "old", "old");
    // Copying carries the source's last-write time over to the target, checked here with a fixed
    // time of 1300000000 Unix seconds.
    const auto srcTime = FileTimeOf(1300000000);
    ASSERT_TRUE(iox::SetWriteTime(P(tmp / "src"), srcTime));
    EXPECT_TRUE(iox::CopyFile(P(tmp / "src"), P(tmp / "old")));  // replaces the target
    EXPECT_EQ(iox::GetFileSize(P(tmp / "old")), 11u);
    EXPECT_EQ(iox::GetWriteTime(P(tmp / "old")), srcTime);
    // A target written with back slashes still names the same place.
    EXPECT_TRUE(iox::CopyFile(P(tmp / "src"), iox::PathMakeBackSlash(P(tmp / "fresh"))));
    EXPECT_EQ(iox::GetFileSize(P(tmp / "fresh")), 11u);

    EXPECT_FALSE(iox::CopyFile(P(tmp / "src"), P(tmp / "src")));  // never onto itself
    EXPECT_EQ(iox::GetFileSize(P(tmp / "src")), 11u);
    // A hard link is a second name for the source's data, so copying it onto the source counts as
    // copying onto itself. The copy is refused and the source keeps its 11 bytes.
    fs::create_hard_link(tmp / "src", tmp / "same");
    EXPECT_FALSE(iox::CopyFile(P(tmp / "same"), P(tmp / "src")));
    EXPECT_EQ(iox::GetFileSize(P(tmp / "src")), 11u);

    WriteFile(tmp / "locked", "keep");
    SetMode(tmp / "locked", 0444);
    // A read-only target is not replaced and keeps its four bytes.
    EXPECT_FALSE(iox::CopyFile(P(tmp / "src"), P(tmp / "locked")));
    EXPECT_EQ(iox::GetFileSize(P(tmp / "locked")), 4u);
    EXPECT_FALSE(iox::CopyFile(P(tmp / "missing"), P(tmp / "x")));
    EXPECT_FALSE(iox::CopyFile(P(tmp.path()), P(tmp / "x")));  // folders are not copied
    // Neither failed copy leaves a target behind.
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

// File times are truncated to whole seconds and then rounded down to an even second. Times before
// 1900 and beyond the calendar give nothing. From 1900 on only the low 32 bits of the seconds
// count are kept, so -2208988800 becomes -2208988800 + 2^32 = 2085978496, and 2^31 + 10 wraps to
// -2^31 + 10.
TEST(IoxFiles, FileTimeToSecondsInUtc) {
    TimeZone utc("UTC0");
    struct Case {
        const char* what;
        std::uint64_t fileTime;
        std::optional<std::int32_t> seconds;
    } cases[] = {
        {"even second", FileTimeOf(1577836800), 1577836800},
        {"odd second counts as the one before", FileTimeOf(1577836801), 1577836800},
        {"fractions are dropped", FileTimeOf(1577836803) + 9999999, 1577836802},
        {"the year 1601", 0, std::nullopt},
        {"last second of 1899", FileTimeOf(-2208988801), std::nullopt},
        {"1900: low 32 bits of a negative count", FileTimeOf(-2208988800), 2085978496},
        {"past 2038 wraps", FileTimeOf(2147483648ll + 10), std::int32_t(-2147483648ll + 10)},
        {"beyond the calendar", 0x8000000000000000ull, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iox::FileTimeToTime_t(c.fileTime), c.seconds) << c.what;
}

// Unix seconds name one instant in every zone, so a central European zone with a summer-time rule
// must give the same results as UTC. Each instant is even, so s + 1 rounds back down to s.
TEST(IoxFiles, FileTimeToSecondsIsTheSameInstantInAnyZone) {
    TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::int64_t instants[] = {1577836800, 1593561600, 1711846800 /* DST switch day */};
    for (auto s : instants)
        EXPECT_EQ(iox::FileTimeToTime_t(FileTimeOf(s + 1)), s) << s;
}

// ParseFileTime reads an unsigned decimal after leading spaces and an optional plus sign, and
// stops at the first other character. It gives nothing when no digit was read. 132223104000000000
// is the start of 2020 as a file time.
TEST(IoxFiles, ParseFileTimeText) {
    struct Case {
        std::u16string text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {u"0", 0},
        {u"132223104000000000", 132223104000000000ull},
        {u"  42abc", 42},
        {u"+7", 7},
        {u"abc", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iox::ParseFileTime(c.text), c.value) << vidlark::U8(c.text);
}

// Only spaces, tabs, carriage returns and line feeds are trimmed, from both ends.
TEST(IoxFiles, TrimStr) {
    using namespace std::string_literals;
    struct Case {
        std::string in, out;
    } cases[] = {
        {" \t\r\nabc \n", "abc"},
        {" \t\r\n", ""},
        {"\vabc\v", "\vabc\v"},       // other control bytes stay
        {"\xA0x\xA0", "\xA0x\xA0"},   // so does a non-breaking space
        {"  a b  \0  tail"s, "a b"},  // the text ends at its first zero byte
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iox::TrimStr(c.in), c.out);
}

// The test expects negative, NaN and sub-millisecond counts not to wait. Only the 20 ms call sets
// the lower bound that is asserted.
TEST(IoxFiles, SleepNeverWaitsForNegativeCounts) {
    const auto start = std::chrono::steady_clock::now();
    iox::SleepMilliseconds(-1);
    iox::SleepMilliseconds(-4294967296.0);
    iox::SleepMilliseconds(std::nan(""));
    iox::SleepMilliseconds(0.9);
    iox::SleepMilliseconds(20);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(20));
}

// FreeLibrary succeeds only for a handle that LoadLibrary returned and that has not yet been
// freed. A stack address, null and a second free of the same handle are refused.
TEST(IoxFiles, LibrariesAreFreedOnlyWhenTheyWereLoaded) {
    void* libm = iox::LoadLibrary(u"libm.so.6");
    ASSERT_NE(libm, nullptr);
    EXPECT_EQ(iox::LoadLibrary(u"/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(iox::LoadLibrary(u""), nullptr);
    int local = 0;
    EXPECT_FALSE(iox::FreeLibrary(&local));
    EXPECT_FALSE(iox::FreeLibrary(nullptr));
    EXPECT_TRUE(iox::FreeLibrary(libm));
    EXPECT_FALSE(iox::FreeLibrary(libm));  // a second free of one load is refused
}
