/*
 * Tests ThumbImage, which turns downloaded image bytes into a JPEG thumbnail whose longer side
 * equals targetSize and stores it as a blob without the JPEG's constant head and table runs. It
 * can also rebuild the bitmap from such a blob when one comes back from the cache. The helpers
 * rebuild the 144 bytes a blob must start with from the standard quantisation tables. Other
 * helpers forge or damage PNG, JPEG, GIF and blob headers to test the decode budget and the format
 * checks. Each loading test calls Prepare, directly or through Load, so that size and quality are
 * set. A negative result is a failure code and a positive one is the blob length.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browse/image_fixtures.h"
#include "browse/thumbs/JpegLayout.h"
#include "browse/thumbs/ThumbImage.h"

using vidlark::ThumbImage;
using namespace vidlark::test;
namespace jpeg = vidlark::jpeg;

namespace {

// Annex K tables K.1 and K.2 in natural (row) order.
constexpr int kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
// Each table holds 64 entries in row order; ExpectedKeptHead reads them through ZigzagOrder
// because a DQT segment lists its values in zigzag order.
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural-order index of each zigzag position, walking the anti-diagonals.
std::array<int, 64> ZigzagOrder() {
    // Anti-diagonal s holds the cells with row + col == s. For s = 1 the walk gives natural
    // indices 1 then 8, and for s = 2 it gives 16, 9, 2, so even diagonals run upward and odd ones
    // downward.
    std::array<int, 64> order{};
    int i = 0;
    for (int s = 0; s < 15; ++s) {
        for (int k = 0; k <= s; ++k) {
            const int row = (s % 2 == 0) ? s - k : k;
            const int col = s - row;
            // Diagonals 8 to 14 run past the 8x8 block, so their outer cells are skipped; the
            // in-range cells of all 15 diagonals come to exactly 64, which fills order.
            if (row < 8 && col < 8)
                order[i++] = row * 8 + col;
        }
    }
    return order;
}

// What the first 144 blob bytes must be: both quality-75 tables and the frame header.
std::vector<std::uint8_t> ExpectedKeptHead(int width, int height) {
    // Layout: table 0's id byte and 64 values (65 bytes), then the second table's FF DB 00 43
    // marker and length, its id and its values (69 bytes), then the 10-byte frame header, giving
    // 65 + 69 + 10 = 144. Table 0's own marker lies in the run before this span.
    std::vector<std::uint8_t> out;
    const auto zigzag = ZigzagOrder();
    for (int table = 0; table < 2; ++table) {
        if (table == 1)
            out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43});
        // DQT precision and id byte: precision 0 (8-bit values) in the high nibble and table
        // number 0 or 1 in the low one.
        out.push_back(static_cast<std::uint8_t>(table));
        const int* base = table == 0 ? kLuminance : kChrominance;
        for (int z = 0; z < 64; ++z) {
            // At quality 75 each entry is halved, rounding halves up: luminance 16 becomes (800 +
            // 50) / 100 = 8 and 11 becomes (550 + 50) / 100 = 6. The clamp keeps any entry from
            // falling to zero.
            int q = (base[zigzag[z]] * 50 + 50) / 100;
            out.push_back(static_cast<std::uint8_t>(q < 1 ? 1 : q));
        }
    }
    // SOF0 frame header: length 17, 8-bit precision, height then width big-endian, and 3
    // components. The kept head stops at the component count.
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(height >> 8),
                           static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                           static_cast<std::uint8_t>(width), 0x03});
    return out;
}

// Copies exactly Length() bytes, not the whole Capacity(), so comparisons see only the blob.
std::vector<std::uint8_t> Blob(const ThumbImage& t) {
    return std::vector<std::uint8_t>(t.Data(), t.Data() + t.Length());
}

// Settings every loading test relies on: a 240-pixel longer side, and quality 75, the quality
// ExpectedKeptHead's tables assume.
void Prepare(ThumbImage& t) {
    t.targetSize = 240;
    t.quality = 75;
}

// Returns the LoadFromDownload result: the blob length on success, a negative code on failure.
int Load(ThumbImage& t, const std::vector<std::uint8_t>& bytes) {
    Prepare(t);
    return t.LoadFromDownload(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// A fresh record already owns a 10240-byte buffer, so Data() is non-null while Length() is zero
// and no bitmap exists.
TEST(ThumbImageRecord, StartsWithTheDocumentedDefaults) {
    ThumbImage t;
    EXPECT_EQ(t.Capacity(), 10240);
    EXPECT_NE(t.Data(), nullptr);
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(t.targetSize, 90);
    EXPECT_EQ(t.quality, 70);
    EXPECT_EQ(t.Bitmap(), nullptr);
}

// FreeImage's encoder must write exactly the runs that the blob leaves out, for any image
// that reaches it; otherwise a stored blob would not read back.
TEST(ThumbImageLayout, EncoderWritesTheConstantRuns) {
    // The shapes include a 1-pixel-high strip, a tall image, noise and a two-tone square, so the
    // check is not tied to one size or one kind of content.
    const std::vector<BitmapPtr> images = [] {
        std::vector<BitmapPtr> v;
        v.push_back(MakePicture(240, 180));
        v.push_back(MakePicture(80, 240));
        v.push_back(MakePicture(240, 1));
        v.push_back(MakeNoise(240, 135, 7));
        v.push_back(MakeTwoTone(240, 240, 0x000000, 0xFFFFFF));
        return v;
    }();
    for (const auto& img : images) {
        const int w = static_cast<int>(FreeImage_GetWidth(img.get()));
        const int h = static_cast<int>(FreeImage_GetHeight(img.get()));
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Quality 75, so the tables written must match ExpectedKeptHead.
        const auto file = Encode(img.get(), FIF_JPEG, 75);
        // The file must reach beyond kScanOffset plus two bytes so that every offset checked below
        // lies inside it.
        ASSERT_GT(file.size(), static_cast<std::size_t>(jpeg::kScanOffset + 2));
        // The runs the blob drops sit at offset 0 (kHead) and at kTablesOffset (kTables); the
        // bytes between them are the 144 the blob keeps.
        EXPECT_TRUE(std::equal(jpeg::kHead.begin(), jpeg::kHead.end(), file.begin()));
        EXPECT_TRUE(std::equal(jpeg::kTables.begin(), jpeg::kTables.end(),
                               file.begin() + jpeg::kTablesOffset));
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + jpeg::kHeadSize,
                                            file.begin() + jpeg::kTablesOffset),
                  ExpectedKeptHead(w, h));
        // Every encoded file must end with the EOI marker FF D9.
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file[file.size() - 1], 0xD9);
    }
}

// One scaling case: the source size and container format, the bitmap size expected after loading,
// and optional encoder flags.
struct SizeCase {
    const char* name;
    unsigned width;
    unsigned height;
    FREE_IMAGE_FORMAT format;
    int expectedWidth;
    int expectedHeight;
    int encodeFlags = -1;  // -1: quality 90 for JPEG, the defaults otherwise
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbImageSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(ThumbImageSizes, ScalesLongerSideToTargetAndRoundTripsThroughTheBlob) {
    const SizeCase& c = GetParam();
    auto src = MakePicture(c.width, c.height);
    // A negative encodeFlags picks the default: 90 for JPEG and 0 otherwise. Non-negative values,
    // such as progressive or interlaced flags, are passed through unchanged.
    const int flags = c.encodeFlags >= 0 ? c.encodeFlags : c.format == FIF_JPEG ? 90 : 0;
    const auto bytes = Encode(src.get(), c.format, flags);

    ThumbImage fresh;
    const int length = Load(fresh, bytes);
    // A valid blob must be longer than the 144-byte kept head, because scan data and the end
    // marker follow it.
    ASSERT_GT(length, 144);
    ASSERT_NE(fresh.Bitmap(), nullptr);
    EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(fresh.Bitmap())), c.expectedWidth);
    EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(fresh.Bitmap())), c.expectedHeight);

    const auto blob = Blob(fresh);
    ASSERT_EQ(static_cast<int>(blob.size()), length);
    // The kept head carries the scaled size. A 320x240 PNG yields 240x180, so bytes 139 to 142
    // hold 00 B4 00 F0.
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 144),
              ExpectedKeptHead(c.expectedWidth, c.expectedHeight));
    EXPECT_EQ(blob[blob.size() - 2], 0xFF);
    EXPECT_EQ(blob[blob.size() - 1], 0xD9);

    // A second record built from the blob alone must reproduce the same bytes and the same pixels,
    // which shows the dropped runs are restored exactly.
    ThumbImage cached;
    Prepare(cached);
    EXPECT_EQ(cached.LoadFromCache(length, blob.data()), length);
    EXPECT_EQ(Blob(cached), blob);
    EXPECT_TRUE(SamePixels(cached.Bitmap(), fresh.Bitmap()));
}

// Expected sizes scale the longer side to 240 and the other side in proportion: 100x300 gives
// 80x240, 1000x1 keeps its 1-pixel height, and sources smaller than 240 are enlarged.
INSTANTIATE_TEST_SUITE_P(
    Sources, ThumbImageSizes,
    testing::Values(SizeCase{"png_320x240", 320, 240, FIF_PNG, 240, 180},
                    SizeCase{"jpeg_480x360", 480, 360, FIF_JPEG, 240, 180},
                    SizeCase{"gif_100x300", 100, 300, FIF_GIF, 80, 240},
                    SizeCase{"bmp_240x240", 240, 240, FIF_BMP, 240, 240},
                    SizeCase{"png_1000x1", 1000, 1, FIF_PNG, 240, 1},
                    SizeCase{"bmp_1x1000", 1, 1000, FIF_BMP, 1, 240},
                    SizeCase{"jpeg_120x90_enlarged", 120, 90, FIF_JPEG, 240, 180},
                    SizeCase{"gif_120x90_enlarged", 120, 90, FIF_GIF, 240, 180},
                    // Decoded at 1/4 (475x229); the original size gives the height.
                    SizeCase{"jpeg_1900x914_size_hint", 1900, 914, FIF_JPEG, 240, 115},
                    SizeCase{"jpeg_2400x1800_eighth", 2400, 1800, FIF_JPEG, 240, 180},
                    // Other forms that sites serve.
                    SizeCase{"jpeg_progressive_480x360", 480, 360, FIF_JPEG, 240, 180,
                             90 | JPEG_PROGRESSIVE},
                    SizeCase{"png_interlaced_300x400", 300, 400, FIF_PNG, 180, 240, PNG_INTERLACED},
                    SizeCase{"webp_lossy_320x180", 320, 180, FIF_WEBP, 240, 135, 80},
                    SizeCase{"webp_lossless_90x120", 90, 120, FIF_WEBP, 180, 240, WEBP_LOSSLESS}),
    [](const auto& info) { return std::string(info.param.name); });

// Comments, a resolution other than 72 dpi and an ICC profile in the source must not reach
// the thumbnail's header, or the blob would not rebuild.
TEST(ThumbImageLayout, SourceMetadataDoesNotLeakIntoTheBlob) {
    // The PNG carries the resolution and the comment; the JPEG, encoded afterwards, carries them
    // plus the ICC profile.
    auto src = MakePicture(400, 300);
    FreeImage_SetDotsPerMeterX(src.get(), 11811);  // 300 dpi
    FreeImage_SetDotsPerMeterY(src.get(), 11811);
    FITAG* tag = FreeImage_CreateTag();
    const char comment[] = "made by a camera";
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagCount(tag, sizeof comment);
    FreeImage_SetTagLength(tag, sizeof comment);
    FreeImage_SetTagValue(tag, comment);
    FreeImage_SetMetadata(FIMD_COMMENTS, src.get(), "Comment", tag);
    FreeImage_DeleteTag(tag);
    const auto png = Encode(src.get(), FIF_PNG);
    // libpng checks a profile's contents; the JPEG writer embeds any bytes.
    std::vector<std::uint8_t> icc(560, 0x5A);
    FreeImage_CreateICCProfile(src.get(), icc.data(), static_cast<long>(icc.size()));
    const auto jpg = Encode(src.get(), FIF_JPEG, 90);

    // The cached copy loads straight from fresh's buffer without Prepare, since LoadFromCache
    // needs no target size or quality.
    for (const auto* bytes : {&png, &jpg}) {
        ThumbImage fresh;
        const int length = Load(fresh, *bytes);
        ASSERT_GT(length, 144);
        ThumbImage cached;
        ASSERT_EQ(cached.LoadFromCache(length, fresh.Data()), length);
        EXPECT_TRUE(SamePixels(cached.Bitmap(), fresh.Bitmap()));
    }
}

// A successful load fills the record first, so each bad input must also empty it: Length() 0 and
// no bitmap.
TEST(ThumbImageDownload, BytesThatAreNoImageGiveMinusTwoAndClearThePreviousBlob) {
    ThumbImage t;
    ASSERT_GT(Load(t, Encode(MakePicture(64, 48).get(), FIF_PNG)), 0);
    ASSERT_NE(t.Bitmap(), nullptr);

    const std::string text = "<html><body>404 Not Found</body></html>";
    // HTML text, 512 zero bytes, a lone FF byte and an empty body; each of them, the zero-length
    // call included, must give -2.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        std::vector<std::uint8_t>(text.begin(), text.end()),
        std::vector<std::uint8_t>(512, 0),
        std::vector<std::uint8_t>(1, 0xFF),
        {}};
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(Load(t, bytes), -2);
        EXPECT_EQ(t.Length(), 0);
        EXPECT_EQ(t.Bitmap(), nullptr);
    }
}

// Returns a copy with a 16-bit value written big-endian at `at`; at() throws if either byte falls
// outside the vector.
std::vector<std::uint8_t> WithBigEndian16(std::vector<std::uint8_t> bytes, std::size_t at,
                                          std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value);
    return bytes;
}

// Returns the offset of the first FF followed by `marker`, and throws when there is none, so no
// test can go on with an invalid offset.
std::size_t FindMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker)
            return i;
    }
    throw std::runtime_error("marker not found");
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG chunks carry. 0 - (crc &
// 1) is all ones when the low bit is set, so the polynomial is XORed in only then.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.at(at + i) = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

// A well-formed PNG whose header claims width x height (IHDR and its CRC rewritten).
std::vector<std::uint8_t> PngClaiming(std::vector<std::uint8_t> png, std::uint32_t width,
                                      std::uint32_t height) {
    // IHDR follows the 8-byte signature and its own 4-byte length: its type is at 12, width at 16
    // and height at 20. Its CRC at 29 covers the 17 bytes of type plus 13-byte data.
    PutBe32(png, 16, width);
    PutBe32(png, 20, height);
    PutBe32(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

// A named input that is expected to fail.
struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Damaged or hostile input must end in a failure code, never a crash or an overrun.
TEST(ThumbImageDownload, DamagedAndHostileImagesFailCleanly) {
    auto src = MakePicture(320, 240);
    const auto jpegFile = Encode(src.get(), FIF_JPEG, 90);
    const auto pngFile = Encode(src.get(), FIF_PNG);
    // Offset of the baseline frame header: height sits at sof + 5 and width at sof + 7.
    const std::size_t sof = FindMarker(jpegFile, 0xC0);

    // Keeps everything before the scan header and appends 4000 bytes of (i * 37) mod 256 in place
    // of a real scan.
    std::vector<std::uint8_t> garbageAfterHeader(jpegFile.begin(),
                                                 jpegFile.begin() + FindMarker(jpegFile, 0xDA));
    for (int i = 0; i < 4000; ++i)
        garbageAfterHeader.push_back(static_cast<std::uint8_t>(i * 37));

    // 60 bytes keep the signature and IHDR but cut off the image data.
    std::vector<std::uint8_t> pngTruncated(pngFile.begin(), pngFile.begin() + 60);
    std::vector<std::uint8_t> pngStaleCrc = pngFile;
    // The width is changed without updating the CRC at 29, so the chunk fails its checksum.
    PutBe32(pngStaleCrc, 16, 400);

    const std::vector<BrokenCase> cases = {
        {"jpeg_header_only", std::vector<std::uint8_t>(jpegFile.begin(), jpegFile.begin() + 100)},
        {"png_header_only", pngTruncated},
        {"png_header_crc_wrong", pngStaleCrc},
        {"png_claims_20000x20000", PngClaiming(pngFile, 20000, 20000)},
        {"png_claims_65535x65535", PngClaiming(pngFile, 65535, 65535)},
        {"gif_claims_65535x65535", GifClaiming(65535, 65535)},
        {"jpeg_zero_width", WithBigEndian16(jpegFile, sof + 7, 0)},
        {"jpeg_huge_dimensions_garbage",
         WithBigEndian16(WithBigEndian16(garbageAfterHeader, sof + 5, 65000), sof + 7, 65000)},
        {"bmp_magic_only", {'B', 'M', 0x10, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}},
    };
    // Each case must fail with a code from -5 to -1 and leave no blob; which code it gets is not
    // pinned.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbImage t;
        const int r = Load(t, c.bytes);
        EXPECT_LT(r, 0);
        EXPECT_GE(r, -5);
        EXPECT_EQ(t.Length(), 0);
    }
}

// The decoding budget counts the pixels actually decoded: a JPEG is decoded at 1/8 scale.
TEST(ThumbImageDownload, LargeDeclaredSizesWithinBudgetConvert) {
    // A 20000-high by 30000-wide claim keeps the 3:2 shape, so the thumbnail is 240x160. The GIF
    // claiming 600x300 gives 240x120.
    auto src = MakePicture(320, 240);
    const auto file = Encode(src.get(), FIF_JPEG, 90);
    const std::size_t sof = FindMarker(file, 0xC0);
    ThumbImage t;
    EXPECT_GT(Load(t, WithBigEndian16(WithBigEndian16(file, sof + 5, 20000), sof + 7, 30000)), 144);
    EXPECT_EQ(FreeImage_GetWidth(t.Bitmap()), 240u);
    EXPECT_EQ(FreeImage_GetHeight(t.Bitmap()), 160u);
    ThumbImage gif;
    EXPECT_GT(Load(gif, GifClaiming(600, 300)), 144);
    EXPECT_EQ(FreeImage_GetHeight(gif.Bitmap()), 120u);
}

// A JPEG cut inside its scan data decodes as far as the data reaches.
TEST(ThumbImageDownload, JpegCutShortStillConverts) {
    auto src = MakePicture(320, 240);
    const auto file = Encode(src.get(), FIF_JPEG, 90);
    // Half the file ends inside the scan data, well past the headers, yet the bitmap keeps the
    // full 240x180 size.
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + file.size() / 2);
    ThumbImage t;
    EXPECT_GT(Load(t, cut), 144);
    ASSERT_NE(t.Bitmap(), nullptr);
    EXPECT_EQ(FreeImage_GetWidth(t.Bitmap()), 240u);
    EXPECT_EQ(FreeImage_GetHeight(t.Bitmap()), 180u);
}

// Reads a file from the source tree's hostile fixtures. It throws when the file is absent, so a
// missing fixture cannot pass as empty input.
std::vector<std::uint8_t> HostileFixture(const char* name) {
    const std::string path = std::string(VIDLARK_SOURCE_DIR) + "/tests/fixtures/hostile/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Text(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Only formats whose size is read before decoding are decoded: any other body, however small
// and well-formed, is refused, so no header can make FreeImage allocate what it claims.
TEST(ThumbImageDownload, FormatsNotSizedBeforeDecodingAreRefused) {
    auto src = MakePicture(64, 48);
    const std::vector<BrokenCase> cases = {
        {"sgi_claims_30000x30000", HostileFixture("thumb-sgi-30000.sgi")},
        {"dds_claims_30000x30000", HostileFixture("thumb-dds-30000.dds")},
        {"xbm_claims_30000x30000", Text("#define t_width 30000\n#define t_height 30000\n"
                                        "static char t_bits[] = {\n0x00, 0xff };\n")},
        {"tiff", Encode(src.get(), FIF_TIFF)},
        {"targa", Encode(src.get(), FIF_TARGA)},
        {"ppm_raw", Encode(src.get(), FIF_PPMRAW)},
        {"xpm", Encode(src.get(), FIF_XPM)},
        {"j2k", Encode(src.get(), FIF_J2K)},
        {"jp2", Encode(src.get(), FIF_JP2)},
        {"jng", Encode(src.get(), FIF_JNG)},
    };
    // Each record first holds a good PNG, which shows that the -3 refusal also clears it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbImage t;
        ASSERT_GT(Load(t, Encode(src.get(), FIF_PNG)), 0);
        EXPECT_EQ(Load(t, c.bytes), -3);
        EXPECT_EQ(t.Length(), 0);
        EXPECT_EQ(t.Bitmap(), nullptr);
    }
}

// The first scan header cut down to its first component: the others would follow in scans of
// their own.
std::vector<std::uint8_t> FirstScanWithOneComponent(std::vector<std::uint8_t> file) {
    // Byte sos + 4 is the scan's component count. Three interleaved components take 2 + 2 + 1 + 3
    // * 2 + 3 = 14 bytes, and these are replaced by a 10-byte header for component one with
    // spectral range 0 to 63.
    const std::size_t sos = FindMarker(file, 0xDA);
    if (file.at(sos + 4) != 3)
        throw std::runtime_error("expected an interleaved scan of three components");
    const std::vector<std::uint8_t> header = {0xFF,          0xDA,          0, 8,    1,
                                              file[sos + 5], file[sos + 6], 0, 0x3F, 0};
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(sos),
               file.begin() + static_cast<std::ptrdiff_t>(sos + 14));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(sos), header.begin(), header.end());
    return file;
}

// Writes height at marker + 5 and width at marker + 7 of the given frame marker (C0 baseline, C2
// progressive).
std::vector<std::uint8_t> JpegClaiming(const std::vector<std::uint8_t>& file, std::uint8_t frame,
                                       std::uint16_t width, std::uint16_t height) {
    const std::size_t sof = FindMarker(file, frame);
    return WithBigEndian16(WithBigEndian16(file, sof + 5, height), sof + 7, width);
}

// libjpeg decodes a sequential image with all components in its first scan at 1/8 within a
// few rows of memory; a progressive or multi-scan one keeps the coefficients of the full size
// (10000x8000 costs about 240 MB), so only the first may be counted at the reduced size.
TEST(ThumbImageDownload, JpegBudgetCountsTheSizeLibjpegHolds) {
    auto src = MakePicture(320, 240);
    const auto baseline = Encode(src.get(), FIF_JPEG, 90);
    const auto progressive = Encode(src.get(), FIF_JPEG, 90 | JPEG_PROGRESSIVE);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool converts;
    };
    // At one eighth, 10000x8000 is 1250x1000, which the budget allows for a baseline file with
    // every component in its first scan. The same size is refused for a progressive file or a
    // one-component first scan, while progressive 6000x4000 still fits.
    const std::vector<Case> cases = {
        {"baseline_10000x8000", JpegClaiming(baseline, 0xC0, 10000, 8000), true},
        {"progressive_10000x8000", JpegClaiming(progressive, 0xC2, 10000, 8000), false},
        {"first_scan_one_component_10000x8000",
         JpegClaiming(FirstScanWithOneComponent(baseline), 0xC0, 10000, 8000), false},
        {"progressive_within_budget_6000x4000", JpegClaiming(progressive, 0xC2, 6000, 4000), true},
        // Found by fuzzing: even reading its header through FreeImage allocated 6 GB.
        {"fixture_progressive_63760x32779", HostileFixture("thumb-progressive-63760x32779.jpg"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbImage t;
        const int r = Load(t, c.bytes);
        if (c.converts) {
            EXPECT_GT(r, 144);
            ASSERT_NE(t.Bitmap(), nullptr);
            EXPECT_EQ(FreeImage_GetWidth(t.Bitmap()), 240u);
        } else {
            EXPECT_EQ(r, -3);
            EXPECT_EQ(t.Bitmap(), nullptr);
        }
    }
}

TEST(ThumbImageDownload, BufferGrowsToTheEncodingAndRefusesAMegabyte) {
    ThumbImage t;
    auto noise = MakeNoise(240, 240, 1);
    // A 240x240 noise image makes the thumbnail blob longer than the 10240-byte default, which
    // forces the buffer to grow. The new capacity is pinned at the length plus 479.
    const int length = Load(t, Encode(noise.get(), FIF_BMP));
    ASSERT_GT(length, 10240);
    EXPECT_EQ(t.Capacity(), length + 479);
    EXPECT_EQ(t.Length(), length);

    // A big noisy image at top quality encodes to more than 1048575 bytes.
    auto bigNoise = MakeNoise(1400, 1400, 2);
    const auto bmp = Encode(bigNoise.get(), FIF_BMP);
    t.targetSize = 1400;
    t.quality = 100;
    const int capacityBefore = t.Capacity();
    // Over 1048575 bytes the result is -1, and the record empties without growing its buffer.
    EXPECT_EQ(t.LoadFromDownload(bmp.data(), static_cast<std::int32_t>(bmp.size())), -1);
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(t.Capacity(), capacityBefore);
    EXPECT_EQ(t.Bitmap(), nullptr);
}

TEST(ThumbImageCache, EmptyShortAndUndecodableBlobs) {
    ThumbImage t;
    ASSERT_GT(Load(t, Encode(MakePicture(64, 48).get(), FIF_PNG)), 0);
    FIBITMAP* before = t.Bitmap();
    ASSERT_NE(before, nullptr);
    const std::uint8_t one = 1;
    // Length zero is refused with -1 before anything changes.
    EXPECT_EQ(t.LoadFromCache(0, &one), -1);
    EXPECT_EQ(t.Bitmap(), before);  // left as it was

    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
    };
    const std::vector<Case> cases = {
        {"144_bytes", std::vector<std::uint8_t>(144, 0xAB)},
        {"garbage", std::vector<std::uint8_t>(3000, 0x5C)},
        {"header_without_scan", ExpectedKeptHead(240, 180)},
    };
    // Blobs that do not decode are still stored and their length returned; only the bitmap stays
    // empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.LoadFromCache(static_cast<std::int32_t>(c.blob.size()), c.blob.data()),
                  static_cast<int>(c.blob.size()));
        EXPECT_EQ(Blob(t), c.blob);
        EXPECT_EQ(t.Bitmap(), nullptr);
    }

    // A blob longer than the buffer grows it.
    ThumbImage big;
    ThumbImage noisy;
    const int length = Load(noisy, Encode(MakeNoise(240, 240, 3).get(), FIF_BMP));
    // The noise blob is longer than big's 10240-byte default. LoadFromCache grows the buffer to
    // exactly the blob length, with none of the extra room LoadFromDownload adds.
    ASSERT_GT(length, big.Capacity());
    EXPECT_EQ(big.LoadFromCache(length, noisy.Data()), length);
    EXPECT_EQ(big.Capacity(), length);
    EXPECT_TRUE(SamePixels(big.Bitmap(), noisy.Bitmap()));
}

// A blob keeps its frame header at bytes 134..143: FF C0 00 11 08, height, width, 03.
std::vector<std::uint8_t> BlobClaiming(std::vector<std::uint8_t> blob, std::uint16_t width,
                                       std::uint16_t height) {
    // The frame header starts at 134, after the 65 + 69 table bytes, so height sits at 139 and
    // width at 141.
    return WithBigEndian16(WithBigEndian16(std::move(blob), 139, height), 141, width);
}

// A damaged or planted cache row is outside input like a download: its frame header passes
// the decode budget before anything is decoded, and the blob is still kept as it came.
TEST(ThumbImageCache, BlobsClaimingMoreThanTheBudgetAreKeptButNotDecoded) {
    ThumbImage source;
    ASSERT_GT(Load(source, Encode(MakePicture(320, 240).get(), FIF_PNG)), 144);
    const auto blob = Blob(source);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
        unsigned decodedWidth;  // 0: no bitmap
    };
    // 8000x6000 exceeds the budget and gives no bitmap, while 2000x1500 decodes at its claimed
    // width.
    const std::vector<Case> cases = {
        {"fixture_huge_frame", HostileFixture("cache-blob-huge-frame.bin"), 0},
        {"claims_8000x6000", BlobClaiming(blob, 8000, 6000), 0},
        {"claims_2000x1500_within_budget", BlobClaiming(blob, 2000, 1500), 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbImage t;
        Prepare(t);
        const auto length = static_cast<std::int32_t>(c.blob.size());
        EXPECT_EQ(t.LoadFromCache(length, c.blob.data()), length);
        EXPECT_EQ(Blob(t), c.blob);
        if (c.decodedWidth == 0) {
            EXPECT_EQ(t.Bitmap(), nullptr);
        } else {
            ASSERT_NE(t.Bitmap(), nullptr);
            EXPECT_EQ(FreeImage_GetWidth(t.Bitmap()), c.decodedWidth);
        }
    }
}

TEST(ThumbImageRecord, FreeReleasesBitmapAndBuffer) {
    ThumbImage t;
    const auto png = Encode(MakePicture(64, 48).get(), FIF_PNG);
    const int length = Load(t, png);
    ASSERT_GT(length, 0);
    const auto blob = Blob(t);
    // Free also releases the buffer, so a download then fails with -1, while LoadFromCache still
    // stores the blob and rebuilds the bitmap.
    t.Free();
    EXPECT_EQ(t.Bitmap(), nullptr);
    EXPECT_EQ(t.Data(), nullptr);
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(Load(t, png), -1);  // no buffer
    EXPECT_EQ(t.LoadFromCache(length, blob.data()), length);
    EXPECT_NE(t.Bitmap(), nullptr);
}

}  // namespace
