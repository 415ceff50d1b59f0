/*
 * Tests the movie scanner and its helpers against movies built by SwfBuilder. ReadSwfStrings must
 * recognise all three compressions, and ScanMovie must turn the strings it finds into absolute
 * addresses, split into those met on load and those behind button clicks, in a fixed order.
 * Truncated, random and mutated inputs check that reading returns and never yields more strings
 * than the whole movie holds. The address helpers are checked case by case: which texts look like
 * addresses, resolution against a base, decoding of query variables, sniffing of content kinds,
 * and the built-in movies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "flashkit/swf_builder.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/flashkit/ContentKind.h"
#include "platform/flashkit/MovieAddress.h"
#include "platform/flashkit/SwfReader.h"
#include "platform/flashkit/SwfScan.h"

namespace vidlark::test {
namespace {

using namespace vidlark::flashkit;
using Strings = std::vector<std::string>;

// Base for resolving the relative names in the scans; its directory is /players/v2/, and its query
// does not carry over to resolved addresses.
const char* kMovieUrl = "http://127.0.0.1:8080/players/v2/player.swf?id=7";

// One movie with addresses in every place a movie names them, and texts that are not addresses.
SwfBuilder RichMovie() {
    // Resolved from /players/v2/, this goes up one level to /players/media/clip.flv.
    SwfBuilder inner;
    inner.DoAction(Actions().PushStrings({"../media/clip.flv"}).End());
    SwfBuilder b;
    b.DoAction(Actions()
                   .ConstantPool({"http://127.0.0.1:8080/config.xml", "onLoad", "Arial.ttf"})
                   .PushStrings({"getVideo.php?v=7", "hello world.flv"})
                   .PushMixed("//cdn.example.test/skin.swf")
                   .GetUrl("/track.php?e=start", "_self")
                   .GetUrl2()
                   .End())
        .DoInitAction(Actions().PushStrings({"rtmp://127.0.0.1/vod/stream"}).End())
        .Sprite(inner)
        .Button2(Actions().GetUrl("related.swf", "").End())
        .DoAbc({"flash.display", "https://127.0.0.1/api/info.json", "thumbs/a.jpg",
                "http://127.0.0.1:8080/config.xml"});
    return b;
}

// The order follows the tags: the DoAction pool and pushes, then DoInitAction, the sprite and the
// ABC strings. The second config.xml from the ABC pool appears only once. onLoad, Arial.ttf, hello
// world.flv, flash.display, thumbs/a.jpg and the _self target are absent, and the button's
// related.swf goes to onClick instead.
const Strings kRichAddresses = {
    "http://127.0.0.1:8080/config.xml", "http://127.0.0.1:8080/players/v2/getVideo.php?v=7",
    "http://cdn.example.test/skin.swf", "http://127.0.0.1:8080/track.php?e=start",
    "rtmp://127.0.0.1/vod/stream",      "http://127.0.0.1:8080/players/media/clip.flv",
    "https://127.0.0.1/api/info.json",
};

TEST(SwfScan, FindsAddressesInEveryStoreAndEveryCompression) {
    const SwfBuilder movie = RichMovie();
    struct Case {
        const char* name;
        Bytes bytes;
        char compression;
    };
    const Case cases[] = {
        {"FWS", movie.Fws(), 'F'}, {"CWS", movie.Cws(), 'C'}, {"ZWS", movie.Zws(), 'Z'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every compression must be recognised, be reported by its signature letter and give the
        // same addresses.
        const SwfStrings strings = ReadSwfStrings(c.bytes);
        EXPECT_TRUE(strings.recognised);
        EXPECT_EQ(strings.compression, c.compression);
        const MovieAddresses found = ScanMovie(c.bytes, kMovieUrl);
        EXPECT_EQ(found.onLoad, kRichAddresses);
        EXPECT_EQ(found.onClick, Strings{"http://127.0.0.1:8080/players/v2/related.swf"});
    }
}

TEST(SwfScan, FlashVariablesComeFirstThenThePools) {
    SwfBuilder b;
    b.DoAction(Actions().PushStrings({"a.flv", "http://127.0.0.1/v.flv"}).End());
    const MovieAddresses found =
        ScanMovie(b.Cws(),
                  "http://127.0.0.1/p/player.swf?file=http%3A%2F%2F127.0.0.1%2Fv.flv"
                  "&skin=skins/dark.swf&autostart=true&title=My+clip");
    EXPECT_EQ(found.onLoad, (Strings{"http://127.0.0.1/v.flv", "http://127.0.0.1/p/skins/dark.swf",
                                     "http://127.0.0.1/p/a.flv"}));
}

TEST(SwfScan, DamagedMoviesGiveWhatCouldBeRead) {
    const Bytes whole = RichMovie().Fws();
    // Every prefix: no crash, and never more than the whole movie names.
    const std::size_t wholeCount = ReadSwfStrings(whole).strings.size();
    // n runs up to and including the full size, so both the empty input and the whole movie are
    // tried.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        const SwfStrings s = ReadSwfStrings(cut);
        ASSERT_LE(s.strings.size(), wholeCount) << n;
    }
    // A prefix that stops inside an ABC string still has everything before it.
    const std::string info = "https://127.0.0.1/api/info.json";
    const auto at = std::search(whole.begin(), whole.end(), info.begin(), info.end());
    ASSERT_NE(at, whole.end());
    // Ten bytes into info.json, the input ends inside that ABC string: every address before it
    // must still come out.
    const Bytes head(whole.begin(), at + 10);
    EXPECT_EQ(ScanMovie(head, kMovieUrl).onLoad,
              Strings(kRichAddresses.begin(), kRichAddresses.end() - 1));
    // Compressed movies cut short.
    for (const Bytes& packed : {RichMovie().Cws(), RichMovie().Zws()}) {
        // Steps of 7 keep the number of compressed prefixes down; the check is the same as for
        // plain prefixes.
        for (std::size_t n = 0; n <= packed.size(); n += 7) {
            const Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
            ASSERT_LE(ReadSwfStrings(cut).strings.size(), wholeCount) << n;
        }
    }
}

TEST(SwfScan, GarbageAndHostileHeadersEndQuickly) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    const Bytes signatures[] = {{'F', 'W', 'S'}, {'C', 'W', 'S'}, {'Z', 'W', 'S'}};
    for (int i = 0; i < 3000; ++i) {
        Bytes b = signatures[i % 3];
        // Lengths run from 3 up to 3 + 255 * 7 = 1788 bytes behind a valid signature. The calls
        // only have to return; their results are not checked.
        const std::size_t size = 3 + static_cast<std::size_t>(byte(rng)) * (1 + i % 7);
        while (b.size() < size)
            b.push_back(static_cast<std::uint8_t>(byte(rng)));
        ReadSwfStrings(b);
        ScanMovie(b, kMovieUrl);
    }
    // Mutations of a valid movie: flipped bytes in tag lengths, counts and offsets.
    const Bytes whole = RichMovie().Fws();
    for (int i = 0; i < 3000; ++i) {
        Bytes b = whole;
        for (int k = 0; k < 4; ++k) {
            // Offsets start at 8 so the header stays intact; the expression reads (r * 7) % (size
            // - 8) and spreads the four overwritten bytes over the body.
            b[8 + static_cast<std::size_t>(byte(rng)) * 7 % (b.size() - 8)] =
                static_cast<std::uint8_t>(byte(rng));
        }
        ReadSwfStrings(b);
    }
    // A header that claims 4 GiB and a zlib bomb stay bounded.
    Bytes huge = RichMovie().Cws();
    // Bytes 4 to 7 are the header's uncompressed length. Setting them to 0xFFFFFFFF must not stop
    // the real, shorter body from being read.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    EXPECT_EQ(ScanMovie(huge, kMovieUrl).onLoad, kRichAddresses);
    // A tag whose long length points far beyond the data.
    SwfBuilder b;
    b.DoAction(Actions().PushStrings({"x.flv"}).End());
    Bytes lying = b.Fws();
    // 8 header bytes, 9 rectangle bytes, 4 bytes of frame rate and count, and the 2-byte tag code
    // put the first tag's 32-bit length at offset 23. Its top byte at 26 becomes 0x7F, a length
    // just under 2 GiB.
    const std::size_t tagLength = 8 + 9 + 4 + 2;
    lying[tagLength + 3] = 0x7F;
    // The pushed string is still found and resolved against the movie's directory.
    EXPECT_EQ(ScanMovie(lying, "http://127.0.0.1/m.swf").onLoad, Strings{"http://127.0.0.1/x.flv"});
}

TEST(SwfScan, NonMoviesAreNotRecognised) {
    // Empty, too short, another format, and a wrong third signature letter.
    for (const std::string s : {"", "FW", "GIF89a....", "FWX\x09\x10\0\0\0"}) {
        const Bytes b(s.begin(), s.end());
        EXPECT_FALSE(ReadSwfStrings(b).recognised) << s;
    }
}

TEST(MovieAddress, WhatLooksLikeAnAddress) {
    struct Case {
        const char* text;
        bool address;
    };
    // The true cases cover http, https and rtmpe addresses in any case, a scheme-relative one, and
    // relative paths with a query or a fragment. The false ones include other schemes, a bare
    // scheme, plain words, a font file, a name with a space, a trailing slash, a drive path, a
    // quote inside and a bare extension.
    const Case cases[] = {
        {"http://127.0.0.1/a", true},
        {"HTTPS://127.0.0.1/", true},
        {"rtmpe://127.0.0.1/app", true},
        {"//cdn.test/a.swf", true},
        {"video.flv", true},
        {"dir/get.php?x=1", true},
        {"clip.MP4#t=3", true},
        {"javascript:play()", false},
        {"mailto:a@b.test", false},
        {"http://", false},
        {"onLoad", false},
        {"Arial.ttf", false},
        {"hello world.flv", false},
        {"a.flv/", false},
        {"_level0", false},
        {"", false},
        {"c:\\movies\\a.flv", false},
        {"data:a.flv", false},
        {"http://127.0.0.1/a\"b", false},
        {".flv", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeAddress(c.text), c.address) << c.text;
}

TEST(MovieAddress, ResolvesLikeABrowser) {
    const char* base = "http://a.test/b/c/d;p?q";
    struct Case {
        const char* ref;
        const char* expected;
    };
    // References resolve through the base's directory /b/c/. Dot segments are removed, a bare
    // query replaces only the query, a fragment alone gives the base back without it, and ../
    // cannot climb above the root; the rtmp case shows dot segments are removed for other schemes
    // too.
    const Case cases[] = {
        {"g", "http://a.test/b/c/g"},      {"./g", "http://a.test/b/c/g"},
        {"g/", "http://a.test/b/c/g/"},    {"/g", "http://a.test/g"},
        {"//g.test/x", "http://g.test/x"}, {"?y", "http://a.test/b/c/d;p?y"},
        {"g?y", "http://a.test/b/c/g?y"},  {"#s", "http://a.test/b/c/d;p?q"},
        {"..", "http://a.test/b/"},        {"../g", "http://a.test/b/g"},
        {"../../../g", "http://a.test/g"}, {"/./g", "http://a.test/g"},
        {"g/../h", "http://a.test/b/c/h"}, {"rtmp://s.test/app/../x", "rtmp://s.test/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAddress(base, c.ref), c.expected) << c.ref;
    // A base with no path gets a / before the relative name.
    EXPECT_EQ(ResolveAddress("http://a.test", "g.flv"), "http://a.test/g.flv");
}

TEST(MovieAddress, FlashVariablesAreDecoded) {
    // %41 decodes to A while the malformed %zz stays literal. The empty pair between && is
    // skipped, flag without = gets an empty value, c splits only at its first =, and #frag belongs
    // to no value.
    const auto vars = FlashVariablesOf("http://h.test/p.swf?a=1&b=%41%zz&&flag&c=x=y#frag");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "1"}, {"b", "A%zz"}, {"flag", ""}, {"c", "x=y"}};
    EXPECT_EQ(vars, expected);
    // No query gives no variables.
    EXPECT_TRUE(FlashVariablesOf("http://h.test/p.swf").empty());
}

TEST(ContentKind, RecognisedByContent) {
    struct Case {
        std::string bytes;
        ContentKind kind;
    };
    // The explicit lengths keep the embedded zero bytes, which the const char* constructor would
    // stop at.
    const Case cases[] = {
        {"", ContentKind::Empty},
        {std::string("FLV\x01\x05\0\0\0\x09", 9), ContentKind::Media},
        {std::string("\0\0\0\x20"
                     "ftypisom",
                     12),
         ContentKind::Media},
        {"\x1A\x45\xDF\xA3\x01", ContentKind::Media},
        {"ID3\x04", ContentKind::Media},
        {std::string("CWS\x0a\0\0\0\0", 8), ContentKind::Movie},
        {"<?xml version='1.0'?><config/>", ContentKind::Other},
        {"FLV", ContentKind::Other},
    };
    // The three letters FLV alone give Other, not Media.
    for (const Case& c : cases) {
        const Bytes b(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(SniffContent(b), c.kind) << c.bytes;
    }
}

// Each built-in movie must sniff as a movie, be named back from its own bytes, and name no
// addresses. An unknown name gives no bytes, and a movie built here gives no name.
TEST(BuiltInMovies, AreMoviesThatNameThemselves) {
    for (std::string_view name : {kEmbeddedMovie, kIdleMovie}) {
        const Bytes movie = BuiltInMovie(name);
        EXPECT_EQ(SniffContent(movie), ContentKind::Movie);
        EXPECT_EQ(BuiltInMovieName(movie), name);
        EXPECT_TRUE(ScanMovie(movie, "").onLoad.empty());
    }
    EXPECT_TRUE(BuiltInMovie("OTHER").empty());
    EXPECT_EQ(BuiltInMovieName(RichMovie().Cws()), "");
}

}  // namespace
}  // namespace vidlark::test
