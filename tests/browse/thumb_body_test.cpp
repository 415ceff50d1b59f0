/*
 * Tests ReadThumbnailBody, which reads a response in pieces into a fixed buffer of
 * kThumbnailBufferSize bytes, and ThumbnailBodyUsable, which judges the length it returns. The
 * buffer is followed by guard bytes that must stay untouched, so any write past its end is caught.
 * The cases vary body size, piece size and first-piece size around a cut-off: reading goes on
 * while fewer than 130048 bytes are held, so the read that ends at or past that point is the last
 * one. The stop tests show that a read during which the flag is raised does not count, and that
 * the flag is looked at only after a read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "browse/fake_response.h"
#include "browse/thumbs/ThumbnailBody.h"

using namespace vidlark;
using vidlark::test::FakeResponse;
using vidlark::test::PatternBody;

namespace {

// The download buffer with guard bytes after it, to see any write past its end.
struct GuardedBuffer {
    // 4096 bytes of 0xEE after the buffer; any other value there means something wrote past the
    // end.
    static constexpr std::size_t kGuard = 4096;
    std::vector<std::uint8_t> storage =
        std::vector<std::uint8_t>(kThumbnailBufferSize + kGuard, 0xEE);
    // A fixed-extent span over exactly the buffer part, matching the type ReadThumbnailBody takes.
    std::span<std::uint8_t, kThumbnailBufferSize> span() {
        return std::span<std::uint8_t, kThumbnailBufferSize>(storage.data(), kThumbnailBufferSize);
    }
    bool GuardIntact() const {
        return std::all_of(storage.begin() + kThumbnailBufferSize, storage.end(),
                           [](std::uint8_t b) { return b == 0xEE; });
    }
};

struct BodyCase {
    const char* name;
    // size is the whole body, piece the size of each read, and firstPiece the size of the first
    // read, with 0 meaning the same as the others.
    std::size_t size;
    std::size_t piece;
    std::size_t firstPiece;
    std::int32_t expectedLength;
    bool usable;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ThumbnailBody, ReadsUpToTheLimitAndNeverPastTheBuffer) {
    const BodyCase& c = GetParam();
    FakeResponse response(PatternBody(c.size), c.piece, c.firstPiece);
    GuardedBuffer buffer;
    std::atomic<int> stop{0};
    const std::int32_t length = ReadThumbnailBody(response, buffer.span(), stop);
    EXPECT_EQ(length, c.expectedLength);
    EXPECT_EQ(ThumbnailBodyUsable(length), c.usable);
    // The bytes held must be the body's first length bytes, in order.
    EXPECT_TRUE(std::equal(buffer.storage.begin(), buffer.storage.begin() + length,
                           response.body().begin()));
    EXPECT_TRUE(buffer.GuardIntact());
}

// Worked numbers: 127 reads of 1024 give 130048 and stop, cutting 130049 to 130048; with 1000-byte
// reads, 130 give 130000, still short, and the 131st ends at 131000; a 1023-byte first read
// reaches 130047 after 127 reads, one more brings 131071, which is judged unusable, while a
// 1022-byte start ends at 131070, which is usable.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ThumbnailBody,
    testing::Values(BodyCase{"empty", 0, 1024, 0, 0, true},
                    BodyCase{"one_byte", 1, 1024, 0, 1, true},
                    BodyCase{"small_in_short_pieces", 5000, 100, 0, 5000, true},
                    BodyCase{"exactly_130048", 130048, 1024, 0, 130048, true},
                    // The read that passes 130047 is the last one: the rest is cut.
                    BodyCase{"130049_cut", 130049, 1024, 0, 130048, true},
                    BodyCase{"large_cut", 500000, 1024, 0, 130048, true},
                    BodyCase{"large_odd_pieces_cut", 500000, 1000, 0, 131000, true},
                    // One byte short in the first read: the last read starts at 130047.
                    BodyCase{"131071_dropped", 131071, 1024, 1023, 131071, false},
                    BodyCase{"larger_reaching_131071_dropped", 300000, 1024, 1023, 131071, false},
                    BodyCase{"131070_converted", 131070, 1024, 1022, 131070, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailBodyStop, ReadDuringWhichStopIsSetIsNotCounted) {
    for (int stopOnRead : {1, 2, 5}) {
        SCOPED_TRACE(stopOnRead);
        std::atomic<int> stop{0};
        FakeResponse response(PatternBody(50000), 1024);
        response.stop = &stop;
        response.stopOnRead = stopOnRead;
        GuardedBuffer buffer;
        // The stopped read's bytes are left out: stopping on read 2 gives 1024, and on read 5
        // gives 4096.
        EXPECT_EQ(ReadThumbnailBody(response, buffer.span(), stop), (stopOnRead - 1) * 1024);
        EXPECT_EQ(response.reads, stopOnRead);
        EXPECT_EQ(stop.load(), 1);
    }
}

TEST(ThumbnailBodyStop, StopFlagIsOnlyLookedAtAfterARead) {
    std::atomic<int> stop{1};
    FakeResponse response({}, 1024);
    GuardedBuffer buffer;
    // The flag is already set, yet a read is made; an empty body gives 0 either way.
    EXPECT_EQ(ReadThumbnailBody(response, buffer.span(), stop), 0);
    EXPECT_EQ(response.reads, 1);  // the end of the body is seen before the flag
}

}  // namespace
