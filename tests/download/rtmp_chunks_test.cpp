// The RTMP client's chunk parsing, commands, answers and FLV writing, driven without a socket:
// bytes go in as receives would bring them, sends are recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

using vidlark::download::RtmpClient;
using namespace vidlark::test::rtmp;

namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Dechunk that fails the test on a piece cut at the wrong place.
std::string Dechunk(const std::string& chunks, std::uint32_t chunkSize, std::size_t* pieces) {
    std::string problem;
    std::string body = vidlark::test::rtmp::Dechunk(chunks, chunkSize, pieces, &problem);
    EXPECT_EQ(problem, "");
    return body;
}

struct ExpectedTag {
    std::uint8_t type;
    std::uint32_t timestamp;
    std::size_t size;
};

// A stream and what it must end in: the file's tags by type ('v', 'a' or 'd'; none: no file),
// whether the stream is done, the error text at its end.
struct StatusCase {
    const char* name;
    std::string stream;
    std::string types;
    bool done;
    std::string error;
    bool quiet = false;  // the client must send nothing
};

class OfflineClient : public ::testing::Test {
protected:
    void Fresh() { client = std::make_unique<RtmpClient>(); }
    void Begin(const std::string& playPath = "clip") {
        client->BeginOfflineForTests(file.u16string(), playPath, &sink, &stop, &cancel);
    }
    void Feed(std::string_view bytes) {
        client->FeedForTests(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // Feeds in pieces of `piece` bytes, as a slow connection would bring them.
    void FeedInPieces(std::string_view bytes, std::size_t piece) {
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            Feed(bytes.substr(i, piece));
        }
    }
    std::string Sent() const { return Bytes(client->SentForTests()); }
    std::string Error() const { return vidlark::U8(client->ErrorText()); }
    FlvContents Flv() {
        EXPECT_EQ(client->EndOfflineForTests(), 1) << Error();
        FlvContents flv = ReadFlv(file);
        EXPECT_EQ(flv.problem, "");
        return flv;
    }
    void ExpectEnd(const StatusCase& c) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        Fresh();
        Begin();
        Feed(c.stream);
        EXPECT_EQ(client->Done(), c.done);
        if (c.quiet) {
            EXPECT_EQ(Sent(), "") << "answered a status that is none";
        }
        EXPECT_EQ(client->EndOfflineForTests(), c.error.empty() ? 1 : 0);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(std::filesystem::exists(file), !c.types.empty());
        const FlvContents flv = ReadFlv(file);
        std::string types;
        for (const auto& tag : flv.tags) {
            types += tag.type == 9 ? 'v' : tag.type == 8 ? 'a' : 'd';
        }
        EXPECT_EQ(types, c.types);
        if (!c.types.empty()) {
            EXPECT_EQ(flv.problem, "");
        }
    }
    // Feeds `stream` to a fresh client whole, then one byte at a time (a receive may end
    // anywhere, even inside an extended timestamp): the file must hold `tags` (type, time and
    // size) and, as far as given, the `data` of each.
    void ExpectTags(const std::string& stream, const std::vector<ExpectedTag>& tags,
                    const std::vector<std::string>& data = {}) {
        for (const std::size_t piece : {stream.size(), std::size_t{1}}) {
            SCOPED_TRACE("in pieces of " + std::to_string(piece));
            Fresh();
            Begin();
            FeedInPieces(stream, piece);
            EXPECT_EQ(Error(), "");
            const FlvContents flv = Flv();
            ASSERT_EQ(flv.tags.size(), tags.size());
            for (std::size_t i = 0; i < tags.size(); ++i) {
                EXPECT_EQ(flv.tags[i].type, tags[i].type) << i;
                EXPECT_EQ(flv.tags[i].timestamp, tags[i].timestamp) << i;
                EXPECT_EQ(flv.tags[i].data.size(), tags[i].size) << i;
                if (i < data.size()) {
                    EXPECT_EQ(flv.tags[i].data, data[i]) << i;
                }
            }
        }
    }

    vidlark::test::TempDir dir;
    std::filesystem::path file = dir / "out.flv";
    RecordingSink sink;
    std::atomic<int> stop{0};
    std::atomic<int> cancel{0};
    std::unique_ptr<RtmpClient> client = std::make_unique<RtmpClient>();
};

struct TimeCase {
    const char* name;
    std::string chunks;
    std::vector<ExpectedTag> tags;
};

TEST_F(OfflineClient, MessageTimesFollowTheHeaderTypes) {
    const std::string body200 = Pattern(200, 'q');
    const std::vector<TimeCase> cases = {
        {"type 0, then type 2 with delta 40, then type 3",
         ChunkHeader(0, 4, 1000, 4, 8, 1) + "AAAA" + ChunkHeader(2, 4, 40) + "BBBB" +
             ChunkHeader(3, 4) + "CCCC",
         {{8, 1000, 4}, {8, 1040, 4}, {8, 1080, 4}}},
        {"type 1 brings a delta, a new length and a new type",
         ChunkHeader(0, 4, 1000, 4, 8, 1) + "AAAA" + ChunkHeader(1, 4, 40, 6, 9) + "BBBBBB",
         {{8, 1000, 4}, {9, 1040, 6}}},
        {"type 3 after type 0 repeats the type-0 timestamp as its delta",
         ChunkHeader(0, 4, 1000, 4, 8, 1) + "AAAA" + ChunkHeader(3, 4) + "CCCC",
         {{8, 1000, 4}, {8, 2000, 4}}},
        {"the type-3 pieces of one message do not move its time",
         Message(4, 9, 500, 1, body200) + ChunkHeader(2, 4, 20) + body200.substr(0, 128) +
             ChunkHeader(3, 4) + body200.substr(128),
         {{9, 500, 200}, {9, 520, 200}}},
        {"every chunk stream keeps its own time",
         ChunkHeader(0, 4, 1000, 4, 8, 1) + "AAAA" + ChunkHeader(0, 5, 3000, 3, 9, 1) + "VVV" +
             ChunkHeader(2, 4, 10) + "BBBB",
         {{8, 1000, 4}, {9, 3000, 3}, {8, 1010, 4}}},
        {"times past 24 bits keep their upper bits",
         ChunkHeader(0, 4, 0xFFFFF0, 4, 8, 1) + "AAAA" + ChunkHeader(2, 4, 0x20) + "BBBB",
         {{8, 0xFFFFF0, 4}, {8, 0x1000010, 4}}},
        {"a type-0 field of 0xFFFFFF is followed by the time",
         ChunkHeader(0, 4, kExtended, 4, 8, 1) + "AAAA" + ChunkHeader(0, 4, 0xFEDCBA98, 4, 8, 1) +
             "BBBB",
         {{8, kExtended, 4}, {8, 0xFEDCBA98, 4}}},
        {"extended deltas in type 1 and type 2",
         ChunkHeader(0, 4, 1000, 4, 8, 1) + "AAAA" + ChunkHeader(1, 4, 0x1000000, 6, 9) + "BBBBBB" +
             ChunkHeader(2, 4, 0x2000000) + "CCCCCC",
         {{8, 1000, 4}, {9, 0x10003E8, 6}, {9, 0x30003E8, 6}}},
        {"type 3 after an extended header, the field repeated",
         ChunkHeader(0, 4, 0x1234567, 4, 8, 1) + "AAAA" + ChunkHeader(3, 4, 0x1234567) + "CCCC",
         {{8, 0x1234567, 4}, {8, 0x2468ACE, 4}}},
        {"type 3 after an extended header, the field not repeated",
         ChunkHeader(0, 4, 0x1234567, 4, 8, 1) + "AAAA" + ChunkHeader(3, 4) + "CCCC" +
             ChunkHeader(0, 5, 7, 3, 8, 1) + "DDD",
         {{8, 0x1234567, 4}, {8, 0x2468ACE, 4}, {8, 7, 3}}},
        {"a plain header after an extended one carries no extended field",
         ChunkHeader(0, 4, 0x1234567, 4, 8, 1) + "AAAA" + ChunkHeader(2, 4, 40) + "BBBB" +
             ChunkHeader(3, 4) + std::string("\x01\x23\x45\x67", 4),
         {{8, 0x1234567, 4}, {8, 0x123458F, 4}, {8, 0x12345B7, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTags(c.chunks, c.tags);
    }
}

// Messages cut at 128 and then at 4096 come out whole however the bytes arrive.
TEST_F(OfflineClient, ChunksAreJoinedAtTheCurrentChunkSizeHoweverTheBytesArrive) {
    const std::string small = Pattern(300, 'a');
    const std::string large = Pattern(10000, 'b');
    const std::string exact = Pattern(4096, 'c');
    const std::string stream = Message(6, 9, 0, 1, small) + SetChunkSize(4096) +
                               Message(6, 9, 40, 1, large, 4096) +
                               Message(4, 8, 40, 1, exact, 4096);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{8192}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Fresh();
        Begin();
        FeedInPieces(stream, piece);
        EXPECT_EQ(client->ChunkSize(), 4096u);
        const FlvContents flv = Flv();
        ASSERT_EQ(flv.tags.size(), 3u);
        EXPECT_EQ(flv.tags[0].data, small);
        EXPECT_EQ(flv.tags[1].data, large);
        EXPECT_EQ(flv.tags[2].data, exact);
    }
}

// Chunks of other streams may come between the pieces of a message.
TEST_F(OfflineClient, InterleavedChunkStreamsAreJoinedApart) {
    const std::string video = Pattern(300, 'v');
    const std::string audio = Pattern(200, 'a');
    const std::string stream = ChunkHeader(0, 6, 40, 300, 9, 1) + video.substr(0, 128) +
                               ChunkHeader(0, 4, 20, 200, 8, 1) + audio.substr(0, 128) +
                               ChunkHeader(3, 6) + video.substr(128, 128) + ChunkHeader(3, 4) +
                               audio.substr(128) + ChunkHeader(3, 6) + video.substr(256);
    for (const std::size_t piece : {std::size_t{3}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Fresh();
        Begin();
        FeedInPieces(stream, piece);
        const FlvContents flv = Flv();
        ASSERT_EQ(flv.tags.size(), 2u);
        EXPECT_EQ(flv.tags[0].data, audio);
        EXPECT_EQ(flv.tags[0].timestamp, 20u);
        EXPECT_EQ(flv.tags[1].data, video);
        EXPECT_EQ(flv.tags[1].timestamp, 40u);
    }
}

// A chunk's payload goes into its message as it arrives: every chunk size the protocol allows
// works, however the bytes arrive.
TEST_F(OfflineClient, ChunksOfEverySizeArriveWhole) {
    const std::string large = Pattern(1'500'000, 'v');
    const std::string small = Pattern(9000, 'a');
    for (const std::uint32_t chunkSize : {8181u, 8192u, 65536u, 1u << 20, 0x7FFFFFFFu}) {
        for (const std::size_t piece : {std::size_t{4093}, std::size_t{65536}}) {
            SCOPED_TRACE(std::to_string(chunkSize) + " in pieces of " + std::to_string(piece));
            Fresh();
            Begin();
            FeedInPieces(SetChunkSize(chunkSize) + Message(6, 9, 0, 1, large, chunkSize) +
                             Message(4, 8, 20, 1, small, chunkSize),
                         piece);
            EXPECT_EQ(client->ChunkSize(), chunkSize);
            const FlvContents flv = Flv();
            ASSERT_EQ(flv.tags.size(), 2u);
            EXPECT_TRUE(flv.tags[0].data == large);
            EXPECT_EQ(flv.tags[1].data, small);
        }
    }
}

TEST_F(OfflineClient, ChunkSizesWithoutMeaningFail) {
    for (const std::uint32_t chunkSize : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(chunkSize);
        Fresh();
        Begin();
        Feed(SetChunkSize(chunkSize));
        EXPECT_EQ(Error(), "The server sent an invalid chunk size.");
    }
}

// Two messages of the largest length the protocol can state, in flight at once on chunk
// streams of both kinds, at the chunk sizes servers use.
TEST_F(OfflineClient, LargestMessagesAreAccepted) {
    const std::string video = Pattern(0xFFFFFF, 'm');
    const std::string data = Pattern(0xFFFFFF, 'd');
    for (const std::uint32_t chunkSize : {4096u, 65536u}) {
        SCOPED_TRACE(chunkSize);
        Fresh();
        Begin();
        std::string stream = SetChunkSize(chunkSize);
        stream.reserve(2 * video.size() + 2 * video.size() / chunkSize + 1000);
        for (std::size_t offset = 0; offset < video.size(); offset += chunkSize) {
            const bool first = offset == 0;
            stream +=
                ChunkHeader(first ? 0 : 3, 6, 40, 0xFFFFFF, 9, 1) + video.substr(offset, chunkSize);
            stream += ChunkHeader(first ? 0 : 3, 400, 40, 0xFFFFFF, 18, 1) +
                      data.substr(offset, chunkSize);
        }
        FeedInPieces(stream, 65536);
        const FlvContents flv = Flv();
        ASSERT_EQ(flv.tags.size(), 2u);
        EXPECT_TRUE(flv.tags[0].data == video);
        EXPECT_TRUE(flv.tags[1].data == data);
    }
}

struct HeldCase {
    const char* name;
    std::vector<std::uint32_t> streams;  // chunk streams that each get a message of 16 MiB - 1
    std::size_t sentEach;                // bytes sent of each, turn by turn
    std::string error;
};

// However lengths and chunk streams are chosen, the client holds a bounded amount: what would
// pass it fails the stream instead.
TEST_F(OfflineClient, WhatAServerMayMakeTheClientHoldIsBounded) {
    const std::uint32_t chunkSize = 1 << 20;
    const std::string piece = Pattern(chunkSize, 'h');
    const std::string tooMuch =
        "The server sent more unfinished messages than the client can hold.";
    const std::vector<HeldCase> cases = {
        {"two messages of 16 MiB in flight", {4, 5}, 15u << 20, ""},
        {"three messages a quarter sent", {4, 5, 6}, 4u << 20, ""},
        {"three messages mostly sent", {4, 5, 6}, 14u << 20, tooMuch},
        {"three high chunk streams mostly sent", {64, 319, 65599}, 14u << 20, tooMuch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Begin();
        Feed(SetChunkSize(chunkSize));
        for (std::size_t sent = 0; sent < c.sentEach && Error().empty(); sent += chunkSize) {
            const std::size_t size = std::min<std::size_t>(chunkSize, c.sentEach - sent);
            for (const std::uint32_t id : c.streams) {
                Feed(ChunkHeader(sent == 0 ? 0 : 3, id, 0, 0xFFFFFF, 9, 1) + piece.substr(0, size));
            }
        }
        EXPECT_EQ(Error(), c.error);
    }
    // Each chunk stream's header state is kept; a server needs only a handful of them.
    Fresh();
    Begin();
    std::string headers;
    for (std::uint32_t id = 64; id < 64 + RtmpClient::kMaxHighChunkStreams; ++id) {
        headers += ChunkHeader(0, id, 0, 1, 8, 1) + "a";
    }
    Feed(headers);
    EXPECT_EQ(Error(), "");
    Feed(ChunkHeader(0, 2000, 0, 1, 8, 1) + "a");
    EXPECT_EQ(Error(), "The server used too many chunk streams.");
}

struct IdCase {
    std::uint32_t id;
    std::string basicHeader;  // of a type-0 header
};

// Chunk stream ids from 64 on come in two- and three-byte basic headers.
TEST_F(OfflineClient, ChunkStreamIdsOfEveryHeaderLength) {
    const std::vector<IdCase> cases = {
        {63, "\x3F"},
        {64, std::string("\x00\x00", 2)},
        {70, std::string("\x00\x06", 2)},
        {319, std::string("\x00\xFF", 2)},
        {320, std::string("\x01\x00\x01", 3)},
        {400, std::string("\x01\x50\x01", 3)},
        {65599, std::string("\x01\xFF\xFF", 3)},
    };
    const std::string video = Pattern(300, 'v');
    const std::string audio = Pattern(200, 'a');
    for (const auto& c : cases) {
        const std::string first = ChunkHeader(0, c.id, 1000, 300, 9, 1);
        ASSERT_EQ(first.substr(0, c.basicHeader.size()), c.basicHeader) << c.id;
        // Video on the id under test, audio on 4 between its pieces, then a type-2 header, then
        // a message carried by type-3 headers alone.
        const std::string stream =
            first + video.substr(0, 128) + ChunkHeader(0, 4, 20, 200, 8, 1) + audio.substr(0, 128) +
            ChunkHeader(3, c.id) + video.substr(128, 128) + ChunkHeader(3, 4) + audio.substr(128) +
            ChunkHeader(3, c.id) + video.substr(256) + ChunkHeader(2, c.id, 40) +
            video.substr(0, 128) + ChunkHeader(3, c.id) + video.substr(128, 128) +
            ChunkHeader(3, c.id) + video.substr(256) + Message(c.id, 9, 2000, 1, video);
        for (const std::size_t piece : {std::size_t{1}, stream.size()}) {
            SCOPED_TRACE(std::to_string(c.id) + " in pieces of " + std::to_string(piece));
            Fresh();
            Begin();
            FeedInPieces(stream, piece);
            const FlvContents flv = Flv();
            ASSERT_EQ(flv.tags.size(), 4u);
            EXPECT_EQ(flv.tags[0].data, audio);
            EXPECT_EQ(flv.tags[0].timestamp, 20u);
            for (std::size_t i = 1; i < 4; ++i) {
                EXPECT_EQ(flv.tags[i].type, 9) << i;
                EXPECT_EQ(flv.tags[i].data, video) << i;
            }
            EXPECT_EQ(flv.tags[1].timestamp, 1000u);
            EXPECT_EQ(flv.tags[2].timestamp, 1040u);
            EXPECT_EQ(flv.tags[3].timestamp, 2000u);
        }
    }
}

TEST(RtmpCommands, ConnectCarriesTheFixedObject) {
    RtmpClient client;
    const std::string sent = Bytes(client.BuildConnect("", "rtmp://127.0.0.1/DidovaZirod"));
    const std::string header = FromHex("03 000001 0000FB 14 00000000");
    const std::string body = FromHex(
        "02 0007 636F6E6E656374 00 3FF0000000000000 03"
        " 0003 617070 02 000B 4469646F76615A69726F64"
        " 0008 666C61736856657202 000D 57494E20392C302C3132342C30"
        " 0006 73776655726C 02 0000"
        " 0005 746355726C 02 001C 72746D703A2F2F3132372E302E302E312F4469646F76615A69726F64"
        " 0004 66706164 01 00"
        " 000C 6361706162696C6974696573 00 402E000000000000"
        " 000B 617564696F436F64656373 00 40999C0000000000"
        " 000B 766964656F436F64656373 00 406F800000000000"
        " 000D 766964656F46756E6374696F6E 00 3FF0000000000000"
        " 0007 7061676555726C 06"
        " 000E 6F626A656374456E636F64696E67 00 0000000000000000"
        " 000009");
    ASSERT_EQ(body.size(), 251u);
    EXPECT_EQ(sent, header + body.substr(0, 128) + "\xC3" + body.substr(128));
}

struct ChunkingCase {
    const char* name;
    std::uint32_t chunkSize;
    bool play;
    std::size_t addressLength;  // player + connection address, or the play path
    std::size_t pieces;
};

TEST(RtmpCommands, CommandsAreCutAtTheChunkSize) {
    const std::vector<ChunkingCase> cases = {
        // The connect body is 223 bytes plus the two addresses.
        {"connect body exactly twice the chunk size", 128, false, 256 - 223, 2},
        {"connect body one byte over twice the chunk size", 128, false, 257 - 223, 3},
        {"connect without addresses", 128, false, 0, 2},
        {"short play", 128, true, 4, 1},
        {"play of exactly one chunk", 128, true, 108, 1},
        {"play after the server's chunk size of 4096", 4096, true, 2 * 4096 - 20 + 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RtmpClient client;
        if (c.chunkSize != 128) {
            client.BeginOfflineForTests(u"/dev/null", "", nullptr, nullptr, nullptr);
            const std::string set = SetChunkSize(c.chunkSize);
            client.FeedForTests(reinterpret_cast<const std::uint8_t*>(set.data()), set.size());
        }
        std::size_t pieces = 0;
        if (c.play) {
            const std::string path = Pattern(c.addressLength, 'p');
            const std::string sent = Bytes(client.BuildPlay(path));
            EXPECT_EQ(sent.substr(0, 8), FromHex("08 001EA6") + sent.substr(4, 3) + "\x14");
            EXPECT_EQ(sent.substr(8, 4), FromHex("01000000"));
            const std::string body = Dechunk(sent, c.chunkSize, &pieces);
            EXPECT_EQ(body, FromHex("02 0004 706C6179 00 4008000000000000 05") + AmfString(path));
        } else {
            const std::string tcUrl = "rtmp://127.0.0.1/DidovaZirod";
            const std::string player = std::string(
                c.addressLength > tcUrl.size() ? c.addressLength - tcUrl.size() : 0, 'w');
            const std::string sent =
                Bytes(client.BuildConnect(player, c.addressLength == 0 ? "" : tcUrl));
            const std::string body = Dechunk(sent, 128, &pieces);
            EXPECT_EQ(body.size(), 223 + c.addressLength);
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST_F(OfflineClient, ServerAnswersLeadToCreateStreamAndPlay) {
    Begin("mp4:dir/clip");
    Feed(ConnectSuccess());
    EXPECT_EQ(Sent(), FromHex("03 000000 000019 14 00000000 02 000C 63726561746553747265616D"
                              " 00 4000000000000000 05"));
    Feed(CreateStreamResult());
    const std::string play = Sent().substr(37);
    std::size_t pieces = 0;
    EXPECT_EQ(Dechunk(play, 128, &pieces),
              FromHex("02 0004 706C6179 00 4008000000000000 05") + AmfString("mp4:dir/clip"));
    EXPECT_EQ(Error(), "");
}

// The server reads the client's chunks at the size the client announced (128 until then), so
// a play command cut at the server's size is preceded by the client's own Set Chunk Size.
TEST_F(OfflineClient, PlayAfterNewChunkSizeAnnouncesItFirst) {
    const std::string path = Pattern(5000, 'p');
    Begin(path);
    Feed(SetChunkSize(4096) + CreateStreamResult());
    const std::string sent = Sent();
    ASSERT_GT(sent.size(), 16u);
    EXPECT_EQ(sent.substr(0, 16), FromHex("02 000000 000004 01 00000000 00001000"));
    std::size_t pieces = 0;
    EXPECT_EQ(Dechunk(sent.substr(16), 4096, &pieces),
              FromHex("02 0004 706C6179 00 4008000000000000 05") + AmfString(path));
    EXPECT_EQ(pieces, 2u);
}

struct ControlCase {
    const char* name;
    std::string message;
    std::string answer;
};

TEST_F(OfflineClient, ControlMessagesAreAnswered) {
    const std::string streamBegin = FromHex("0000 00000001");
    const std::string bandwidth = FromHex("004C4B40 02");
    const std::vector<ControlCase> cases = {
        {"user control goes back unchanged", Message(2, 4, 0, 0x04030201, streamBegin),
         ChunkHeader(0, 2, 0, 6, 4, 0x04030201) + streamBegin},
        {"a ping request gets a ping response of the same time",
         Message(2, 4, 77, 0, FromHex("0006 12345678")),
         ChunkHeader(0, 2, 0, 6, 4, 0) + FromHex("0007 12345678")},
        {"user control of 32 bytes gets no answer", Message(2, 4, 0, 0, Pattern(32, 'u')), ""},
        {"peer bandwidth comes back as window acknowledgement size", Message(5, 6, 0, 0, bandwidth),
         ChunkHeader(0, 5, 0, 5, 5, 0) + bandwidth},
        {"peer bandwidth of 16 bytes gets no answer", Message(2, 6, 0, 0, Pattern(16, 'b')), ""},
        {"an answer goes back on a two-byte chunk stream id", Message(70, 4, 0, 0, streamBegin),
         ChunkHeader(0, 70, 0, 6, 4, 0) + streamBegin},
        {"an answer goes back on a three-byte chunk stream id", Message(400, 6, 0, 0, bandwidth),
         ChunkHeader(0, 400, 0, 5, 5, 0) + bandwidth},
        {"319, the last id of a two-byte basic header", Message(319, 4, 0, 0, streamBegin),
         ChunkHeader(0, 319, 0, 6, 4, 0) + streamBegin},
        {"320, the first id of a three-byte basic header", Message(320, 6, 0, 0, bandwidth),
         ChunkHeader(0, 320, 0, 5, 5, 0) + bandwidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Begin();
        Feed(c.message);
        EXPECT_EQ(Sent(), c.answer);
        EXPECT_EQ(Error(), "");
    }
}

// `count` bytes a server sends: first its Window Acknowledgement Size (unless `window` is 0),
// then audio messages of one chunk each, 128 bytes with their headers.
std::string StreamOfBytes(std::uint32_t window, std::size_t count) {
    std::string stream = window > 0 ? WindowAckSize(window) : "";
    for (std::uint32_t time = 0; stream.size() < count; time += 20) {
        stream += Message(4, 8, time, 1, Pattern(128 - 12 - stream.size() % 128, 'a'));
    }
    return stream;
}

struct AcknowledgementCase {
    const char* name;
    std::uint32_t window;
    std::uint32_t start;  // the byte count after the handshake
    std::size_t receive;  // bytes in each receive
    std::vector<std::uint32_t> sequenceNumbers;
};

// Once half the server's window has arrived since the last acknowledgement, the client
// acknowledges all it received, counted modulo 2^32: a server that never cuts a message at its
// window stops short of it and waits for that.
TEST_F(OfflineClient, ReceivedBytesAreAcknowledgedAtHalfTheServersWindow) {
    const std::size_t total = 5 * 4096 + 1024;
    const std::vector<AcknowledgementCase> cases = {
        {"no window announced", 0, 0, 4096, {}},
        {"receives of the window's size", 4096, 0, 4096, {4096, 8192, 12288, 16384, 20480}},
        {"receives of half the window",
         4096,
         0,
         2048,
         {2048, 4096, 6144, 8192, 10240, 12288, 14336, 16384, 18432, 20480}},
        {"receives a byte short of half the window",
         4096,
         0,
         2047,
         {4094, 8188, 12282, 16376, 20470}},
        {"receives that pass half the window",
         4096,
         0,
         1000,
         {3000, 6000, 9000, 12000, 15000, 18000, 21000}},
        {"a window of one byte", 1, 0, 4096, {4096, 8192, 12288, 16384, 20480, 21504}},
        {"a window more than twice the stream", 65536, 0, 4096, {}},
        {"the count crossing 2^32",
         4096,
         0xFFFFE000,
         2048,
         {0xFFFFE800, 0xFFFFF000, 0xFFFFF800, 0x0, 0x800, 0x1000, 0x1800, 0x2000, 0x2800, 0x3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        client->SetByteCountForTests(c.start);
        Begin();
        const std::string stream = StreamOfBytes(c.window, total);
        ASSERT_EQ(stream.size(), total);
        FeedInPieces(stream, c.receive);
        std::string expected;
        for (const std::uint32_t sequenceNumber : c.sequenceNumbers) {
            expected += Acknowledgement(sequenceNumber);
        }
        EXPECT_EQ(Sent(), expected);
        const FlvContents flv = Flv();
        EXPECT_EQ(flv.tags.size(), total / 128);
    }
    // A later window replaces the first; what came before it counts toward the next
    // acknowledgement (the first 3072 bytes, then the new window in the fourth receive).
    Fresh();
    Begin();
    FeedInPieces(StreamOfBytes(65536, 3000) + WindowAckSize(2048) + StreamOfBytes(0, 4096), 1024);
    EXPECT_EQ(Sent(), Acknowledgement(4096) + Acknowledgement(5120) + Acknowledgement(6144) +
                          Acknowledgement(7168));
}

// The client's own messages go out cut at the chunk size it announced, as the server reads
// them: after a server's chunk size of 2 or 3, acknowledgements, ping responses and echoed
// control messages come in pieces with type-3 headers of their chunk stream.
TEST_F(OfflineClient, OwnMessagesAreCutAtTheAnnouncedChunkSize) {
    const std::string ping = FromHex("0006 12345678");
    const std::string bandwidth = FromHex("00001000 02");
    for (const std::uint32_t chunkSize : {2u, 3u}) {
        SCOPED_TRACE(chunkSize);
        Fresh();
        Begin("clip");
        Feed(SetChunkSize(chunkSize) +
             Message(3, 20, 0, 0, AmfString("_result") + AmfNumber(2) + "\x05" + AmfNumber(1),
                     chunkSize));
        const std::string announced = Sent();
        ASSERT_GE(announced.size(), 16u);
        EXPECT_EQ(announced.substr(0, 16), ChunkHeader(0, 2, 0, 4, 1, 0) + Be32(chunkSize));
        std::size_t pieces = 0;
        EXPECT_EQ(Dechunk(announced.substr(16), chunkSize, &pieces),
                  FromHex("02 0004 706C6179 00 4008000000000000 05") + AmfString("clip"));
        const std::size_t before = announced.size();
        Feed(Message(2, 4, 0, 0, ping, chunkSize) + Message(70, 6, 0, 0, bandwidth, chunkSize) +
             Message(2, 5, 0, 0, Be32(64), chunkSize) +
             Message(4, 8, 0, 1, Pattern(60, 'a'), chunkSize));
        const std::string sent = Sent().substr(before);
        // The ping response on chunk stream 2, the bandwidth's answer on 70 (a two-byte basic
        // header, repeated before every piece), then the acknowledgement of all bytes so far.
        const std::string pong = Message(2, 4, 0, 0, FromHex("0007 12345678"), chunkSize);
        const std::string window = Message(70, 5, 0, 0, bandwidth, chunkSize);
        ASSERT_GE(sent.size(), pong.size() + window.size());
        EXPECT_EQ(sent.substr(0, pong.size()), pong);
        EXPECT_EQ(sent.substr(pong.size(), window.size()), window);
        const std::string ack = sent.substr(pong.size() + window.size());
        EXPECT_EQ(Dechunk(ack, chunkSize, &pieces).size(), 4u);
        EXPECT_EQ(ack.substr(0, 12), ChunkHeader(0, 2, 0, 4, 3, 0));
        EXPECT_EQ(pieces, (4 + chunkSize - 1) / chunkSize);
        EXPECT_EQ(Error(), "");
    }
}

TEST_F(OfflineClient, FlvFileHoldsTheHeaderAndTheTags) {
    const std::string video = Pattern(4000, 'v');
    Begin();
    Feed(Message(5, 18, 0, 0x01020304, StatusBody("onStatus", "NetStream.Data.Start")) +
         Message(5, 18, 0, 0x01020304, "xy") + Message(4, 8, 0, 0x01020304, "abc") +
         Message(6, 9, 40, 0x01020304, video) +
         Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete")));
    EXPECT_TRUE(client->Done());
    EXPECT_EQ(client->EndOfflineForTests(), 1) << Error();
    const std::string bytes = vidlark::test::FileBytes(file);
    // The header, then a previous tag size of 0, then the first tag.
    EXPECT_EQ(bytes.substr(0, 13), FromHex("464C5601 05 00000009 00000000"));
    const FlvContents flv = ReadFlv(file);
    EXPECT_EQ(flv.problem, "");
    // The 2-byte data message is not written; the stream id is the low 24 bits.
    ASSERT_EQ(flv.tags.size(), 2u);
    EXPECT_EQ(flv.tags[0].type, 8);
    EXPECT_EQ(flv.tags[0].data, "abc");
    EXPECT_EQ(flv.tags[0].streamId, 0x020304u);
    EXPECT_EQ(flv.tags[1].type, 9);
    EXPECT_EQ(flv.tags[1].data, video);
    EXPECT_EQ(bytes.size(), 9 + 15 + 3 + 15 + video.size());
    const auto texts = sink.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), u"RTMP Stream: 3 Kb");
}

TEST_F(OfflineClient, SecondDataStartKeepsTheFile) {
    const std::string start = Message(5, 18, 0, 1, StatusBody("onStatus", "NetStream.Data.Start"));
    Begin();
    Feed(start + Message(4, 8, 0, 1, "first") + start + Message(4, 8, 20, 1, "second"));
    const FlvContents flv = Flv();
    ASSERT_EQ(flv.tags.size(), 2u);
    EXPECT_EQ(flv.tags[0].data, "first");
    EXPECT_EQ(flv.tags[1].data, "second");
}

// nginx sends no data start for a recorded stream: the first tag makes the file.
TEST_F(OfflineClient, FileIsMadeByTheFirstTagWithoutDataStart) {
    Begin();
    Feed(Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.Start")));
    EXPECT_FALSE(std::filesystem::exists(file));
    Feed(Message(5, 18, 0, 1, AmfString("|RtmpSampleAccess") + "\x01\x01\x01\x01") +
         Message(5, 18, 0, 1, AmfString("onMetaData") + "\x08\x00\x00\x00\x00\x00\x00\x09") +
         Message(4, 8, 0, 1, "audio") +
         Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete")));
    EXPECT_TRUE(client->Done());
    const FlvContents flv = Flv();
    ASSERT_EQ(flv.tags.size(), 3u);
    EXPECT_EQ(flv.tags[0].type, 18);
    EXPECT_EQ(flv.tags[2].data, "audio");
}

TEST_F(OfflineClient, StreamThatCompletesWithoutMediaFails) {
    Begin();
    Feed(Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.Start")) +
         Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete")));
    EXPECT_TRUE(client->Done());
    EXPECT_EQ(client->EndOfflineForTests(), 0);
    EXPECT_EQ(Error(), "The stream ended without any media.");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(OfflineClient, PlayFailuresEndTheStream) {
    for (const char* code :
         {"NetStream.Failed", "NetStream.Play.StreamNotFound", "NetStream.Play.Failed"}) {
        SCOPED_TRACE(code);
        Fresh();
        Begin();
        Feed(Message(5, 20, 0, 1, StatusBody("onStatus", code)) + Message(4, 8, 0, 1, "late"));
        EXPECT_EQ(Error(), "Failed to play stream.");
        EXPECT_EQ(client->EndOfflineForTests(), 0);
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing after the failure is written";
    }
    Fresh();
    Begin();
    Feed(Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.Start")));
    EXPECT_EQ(Error(), "");
}

std::string OnStatus(std::string_view level, std::string_view code, std::string_view description) {
    return Message(5, 20, 0, 1, OnStatusBody(level, code, description));
}

// onMetaData as an ECMA array with a title.
std::string MetaData(std::string_view title) {
    return Message(5, 18, 0, 1,
                   AmfString("onMetaData") + "\x08" + Be32(1) +
                       AmfProperty("title", AmfString(title)) + AmfObjectEnd());
}

// A status is known by its command or data name and its info object's code, never by words
// found somewhere in the message: what the uploader of a video wrote into its metadata is media
// for the file, whatever it says.
TEST_F(OfflineClient, StatusesAreKnownByNameAndCodeNeverByTheirWords) {
    const std::string video = Message(6, 9, 0, 1, Pattern(300, 'v'));
    const std::string complete =
        Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete"));
    const std::vector<StatusCase> cases = {
        {"a title that reads like the end of the stream",
         video + video + video + MetaData("NetStream.Play.Complete") + video + video + video +
             video + complete,
         "vvvdvvvv", true, "", true},
        {"a first onMetaData that reads like the data start",
         MetaData("NetStream.Data.Start") + video + complete, "dv", true, "", true},
        {"titles that read like failures",
         MetaData("NetStream.Failed") + MetaData("NetStream.Play.StreamNotFound") + video +
             MetaData("NetStream.Play.Failed") + video,
         "ddvdv", false, "", true},
        {"a title that reads like a stop or a rejection",
         OnStatus("status", "NetStream.Play.Start", "") + video + MetaData("NetStream.Play.Stop") +
             MetaData("NetConnection.Connect.Rejected") + video,
         "vddv", false, "", true},
        {"a status whose description names another status",
         OnStatus("status", "NetStream.Play.Start", "NetStream.Play.Complete NetStream.Failed") +
             video,
         "v", false, "", true},
        {"a data message of another name holding a status object",
         Message(5, 18, 0, 1,
                 AmfString("onCuePoint") + AmfInfo("error", "NetStream.Play.Complete", "x")) +
             video,
         "dv", false, "", true},
        {"a status that holds the answer to createStream only as words",
         Message(
             5, 20, 0, 1,
             AmfString("onStatus") + AmfNumber(0) + "\x05" + "\x03" +
                 AmfProperty("code", AmfString("NetStream.Play.Start")) +
                 AmfProperty("details", "\x0A" + Be32(2) + AmfString("_result") + AmfNumber(2)) +
                 AmfObjectEnd()) +
             Message(5, 20, 0, 1,
                     AmfString("onStatus") + AmfNumber(0) + "\x05" +
                         AmfInfo("status", "NetConnection.Connect.Success", "")) +
             video,
         "v", false, "", true},
    };
    for (const auto& c : cases) {
        ExpectEnd(c);
    }
}

// An answer of _error, or a status of level "error", ends the stream at once with the server's
// code and description; the failures of a play named before keep their text.
TEST_F(OfflineClient, ErrorStatusesFailAtOnceWithTheServersWords) {
    const std::string video = Message(6, 9, 0, 1, Pattern(300, 'v'));
    const std::vector<StatusCase> cases = {
        {"connect rejected",
         Message(3, 20, 0, 0,
                 AmfString("_error") + AmfNumber(1) + "\x05" +
                     AmfInfo("error", "NetConnection.Connect.Rejected", "Bad application.")),
         "", false,
         "The server reported an error: NetConnection.Connect.Rejected (Bad application.)"},
        {"createStream refused",
         Message(3, 20, 0, 0,
                 AmfString("_error") + AmfNumber(2) + "\x05" +
                     AmfInfo("error", "NetConnection.Call.Failed", "")),
         "", false, "The server reported an error: NetConnection.Call.Failed"},
        {"an _error without an info object",
         Message(3, 20, 0, 0, AmfString("_error") + AmfNumber(3)), "", false,
         "The server reported an error."},
        {"a status of level error",
         OnStatus("error", "NetStream.Play.InsufficientBW", "Not enough bandwidth.") + video, "",
         false,
         "The server reported an error: NetStream.Play.InsufficientBW (Not enough bandwidth.)"},
        {"a data status of level error after media",
         video +
             Message(5, 18, 0, 1,
                     AmfString("onStatus") + AmfInfo("error", "NetStream.Seek.Failed", "")) +
             video,
         "v", false, "The server reported an error: NetStream.Seek.Failed"},
        {"a named failure of level error keeps its text",
         OnStatus("error", "NetStream.Play.StreamNotFound", "Missing.") + video, "", false,
         "Failed to play stream."},
        {"a warning is no failure",
         OnStatus("warning", "NetStream.Play.InsufficientBW", "Slow.") + video, "v", false, ""},
        {"control characters and overlong words of the server are tamed",
         OnStatus("error", "Bad\nCode\x7F%s", std::string(300, 'd') + "\r"), "", false,
         "The server reported an error: Bad Code %s (" + std::string(200, 'd') + ")"},
    };
    for (const auto& c : cases) {
        ExpectEnd(c);
    }
}

// Servers that end a stream with NetStream.Play.Stop or a Stream EOF instead of a completion:
// once the stream began, either ends it as the completion would.
TEST_F(OfflineClient, StopAndStreamEofEndAStreamThatBegan) {
    const std::string video = Message(6, 9, 0, 1, Pattern(300, 'v'));
    const std::string start = OnStatus("status", "NetStream.Play.Start", "");
    const std::string stop = OnStatus("status", "NetStream.Play.Stop", "Stopped.");
    const std::string begin = Message(2, 4, 0, 0, FromHex("0000 00000001"));
    const std::string eof = Message(2, 4, 0, 0, FromHex("0001 00000001"));
    const std::string tail = video + "after the end";
    const std::string noMedia = "The stream ended without any media.";
    const std::vector<StatusCase> cases = {
        {"media, then a stop", start + video + video + stop + tail, "vv", true, ""},
        {"media, then a Stream EOF", begin + video + eof + tail, "v", true, ""},
        {"a stop as data",
         video + Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Stop")) + tail,
         "v", true, ""},
        {"media without a start, then a Stream EOF", video + eof + tail, "v", true, ""},
        {"a start, then a stop without media", start + stop + tail, "", true, noMedia},
        {"a stream begin, then a Stream EOF without media", begin + eof + tail, "", true, noMedia},
        {"a stop before the stream began ends nothing", stop + eof + video, "v", false, ""},
    };
    for (const auto& c : cases) {
        ExpectEnd(c);
    }
}

// Abort (type 2) drops what arrived of the message on the chunk stream it names; the stream's
// header fields stay, so the next message may begin with a type-3 header.
TEST_F(OfflineClient, AbortDropsThePartialMessageAndKeepsTheHeader) {
    const std::string old = Pattern(1000, 'o');
    const std::string fresh = Pattern(1000, 'n');
    const std::string abort6 = Message(2, 2, 0, 0, Be32(6));
    const std::string oldStart = ChunkHeader(0, 6, 500, 1000, 9, 1) + old.substr(0, 128);
    // A 1,000-byte body on chunk stream 6 from `from` on, every piece after a type-3 header.
    const auto pieces = [](const std::string& body, std::size_t from) {
        std::string out;
        for (std::size_t offset = from; offset < body.size(); offset += 128) {
            out += ChunkHeader(3, 6) + body.substr(offset, 128);
        }
        return out;
    };
    {
        SCOPED_TRACE("a new message after the abort begins with a type-3 header");
        ExpectTags(oldStart + abort6 + pieces(fresh, 0), {{9, 1000, 1000}}, {fresh});
    }
    {
        SCOPED_TRACE("audio on another stream goes on meanwhile");
        ExpectTags(oldStart + Message(4, 8, 520, 1, "aud") + abort6 +
                       ChunkHeader(1, 6, 40, 1000, 9) + fresh.substr(0, 128) + pieces(fresh, 128),
                   {{8, 520, 3}, {9, 540, 1000}}, {"aud", fresh});
    }
    {
        SCOPED_TRACE("an abort of another stream keeps the message");
        ExpectTags(oldStart + Message(2, 2, 0, 0, Be32(4)) + pieces(old, 128), {{9, 500, 1000}},
                   {old});
    }
    {
        SCOPED_TRACE("an abort of a stream never used, one too short, one with nothing in flight");
        ExpectTags(Message(2, 2, 0, 0, Be32(5000)) + Message(2, 2, 0, 0, "\x06") +
                       Message(6, 9, 0, 1, old) + abort6 + ChunkHeader(2, 6, 40) +
                       fresh.substr(0, 128) + pieces(fresh, 128),
                   {{9, 0, 1000}, {9, 40, 1000}}, {old, fresh});
    }
}

// An FLV tag: its 11-byte head (the time's upper 8 bits after its lower 24) and its data.
std::string TagBytes(std::uint8_t type, std::uint32_t time, std::uint32_t streamId,
                     const std::string& data) {
    return static_cast<char>(type) + Be32(static_cast<std::uint32_t>(data.size())).substr(1) +
           Be32(time).substr(1) + static_cast<char>(time >> 24) + Be32(streamId).substr(1) + data;
}

struct SentTag {
    std::uint8_t type;
    std::uint32_t time;
    std::string data;
};

// The body of an aggregate message: its tags (on stream 0), each followed by its back pointer,
// the last one's left out when asked.
std::string AggregateBody(const std::vector<SentTag>& tags, bool lastBackPointer) {
    std::string body;
    for (const auto& tag : tags) {
        body += TagBytes(tag.type, tag.time, 0, tag.data);
        if (&tag != &tags.back() || lastBackPointer) {
            body += Be32(static_cast<std::uint32_t>(tag.data.size() + 11));
        }
    }
    return body;
}

struct AggregateCase {
    const char* name;
    std::string stream;
    std::vector<SentTag> written;  // type, time and data of every tag in the file
};

// Adds a plain media message at `time` and the tag it becomes.
void AddPlain(AggregateCase& c, std::uint8_t type, std::uint32_t time, const std::string& data) {
    c.stream += Message(4, type, time, 1, data);
    c.written.push_back({type, time, data});
}

// Adds an aggregate message at `time` holding `tags`, and the tags it becomes: each at the
// aggregate's time plus its distance from the first tag.
void AddAggregate(AggregateCase& c, std::uint32_t time, const std::vector<SentTag>& tags,
                  bool lastBackPointer = true) {
    c.stream += Message(4, 22, time, 1, AggregateBody(tags, lastBackPointer));
    for (const auto& tag : tags) {
        c.written.push_back({tag.type, time + (tag.time - tags.front().time), tag.data});
    }
}

// Servers may keep the tags inside an aggregate on a clock of their own: the file must show
// the times the aggregate's header gives, between the plain messages around it.
TEST_F(OfflineClient, AggregateTagsArePlacedAtTheAggregatesTime) {
    std::vector<AggregateCase> cases;
    for (const bool lastBackPointer : {true, false}) {
        AggregateCase c{lastBackPointer ? "own clock, with the last back pointer"
                                        : "own clock, without the last back pointer",
                        "",
                        {}};
        AddPlain(c, 9, 5980, "before");
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t own = 1000 + 100 * i;
            AddAggregate(c, 6000 + 100 * i,
                         {{9, own, Pattern(300 + i, 'v')},
                          {8, own + 20, Pattern(40, 'a')},
                          {9, own + 40, Pattern(90, 'w')}},
                         lastBackPointer);
        }
        AddPlain(c, 8, 6300, "after");
        cases.push_back(std::move(c));
    }
    AggregateCase ahead{"tags ahead of the aggregate's time", "", {}};
    AddPlain(ahead, 8, 900, "before");
    AddAggregate(ahead, 1000, {{8, 50000, "aud"}, {18, 50010, "data"}, {9, 50040, "video"}});
    AddPlain(ahead, 8, 1100, "after");
    cases.push_back(std::move(ahead));
    AggregateCase extension{"times past 24 bits on either side", "", {}};
    AddAggregate(extension, 0x1000010, {{8, 0xFFFFF0, "aud"}, {9, 0x1000030, "video"}});
    AddAggregate(extension, 0x1000090, {{8, 0x5000000, "aud"}, {9, 0x5000040, "video"}});
    AddPlain(extension, 8, 0x1000100, "after");
    cases.push_back(std::move(extension));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Begin();
        Feed(c.stream);
        const FlvContents flv = Flv();
        ASSERT_EQ(flv.tags.size(), c.written.size());
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_EQ(flv.tags[i].type, c.written[i].type) << i;
            EXPECT_EQ(flv.tags[i].timestamp, c.written[i].time) << i;
            EXPECT_EQ(flv.tags[i].data, c.written[i].data) << i;
            if (i > 0) {
                EXPECT_GE(flv.tags[i].timestamp, flv.tags[i - 1].timestamp) << i;
            }
        }
    }
}

// When the aggregate's time is its first tag's, as most servers send it, the tags go into the
// file exactly as they came, without the last back pointer.
TEST_F(OfflineClient, AggregateOnTheSameClockIsCopiedByteForByte) {
    const std::vector<SentTag> tags = {{8, 0x1000064, "aud"}, {9, 0x100008C, "video"}};
    for (const bool lastBackPointer : {true, false}) {
        SCOPED_TRACE(lastBackPointer ? "with the last back pointer" : "without it");
        const std::string aggregate = AggregateBody(tags, lastBackPointer);
        Fresh();
        Begin();
        Feed(Message(4, 8, 0, 1, "first") + Message(4, 22, 0x1000064, 1, aggregate) +
             Message(4, 8, 0x1000100, 1, "after"));
        ASSERT_EQ(client->EndOfflineForTests(), 1) << Error();
        EXPECT_EQ(vidlark::test::FileBytes(file), FromHex("464C5601 05 00000009") + Be32(0) +
                                                      TagBytes(8, 0, 1, "first") + Be32(16) +
                                                      aggregate.substr(0, 14 + 4 + 16) + Be32(16) +
                                                      TagBytes(8, 0x1000100, 1, "after"));
    }
}

TEST_F(OfflineClient, CancelIsNoticedAtTheNextMediaMessage) {
    for (std::atomic<int>* flag : {&stop, &cancel}) {
        SCOPED_TRACE(flag == &stop ? "stop" : "cancel");
        stop = 0;
        cancel = 0;
        Fresh();
        Begin();
        Feed(Message(4, 8, 0, 1, "one"));
        *flag = 1;
        Feed(Message(2, 4, 0, 0, FromHex("0000 00000001")));
        EXPECT_EQ(Error(), "");
        Feed(Message(4, 8, 20, 1, "two") + Message(4, 8, 40, 1, "three"));
        EXPECT_EQ(Error(), "Cancel by user");
        EXPECT_EQ(client->EndOfflineForTests(), 0);
        const FlvContents flv = ReadFlv(file);
        EXPECT_EQ(flv.problem, "");
        ASSERT_EQ(flv.tags.size(), 2u);
        EXPECT_EQ(flv.tags[1].data, "two");
    }
}

}  // namespace
