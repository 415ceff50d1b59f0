// The RTMP client over real sockets against scripted servers on 127.0.0.1: the whole exchange,
// broken handshakes, hostile chunks and bad addresses. Every failure must end the download with
// its text and without touching memory outside the client's buffers (see the sanitizer run).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

using vidlark::download::RtmpClient;
using namespace vidlark::test::rtmp;

namespace {

constexpr char kClosed[] = "The server closed the connection.";

// The client's connect command for these addresses, as the server receives it (cut at 128).
std::size_t ConnectSize(const std::string& player, const std::string& tcUrl) {
    // The 223 is the fixed part of the body and is used as given. The client sends its command in
    // 128-byte chunks: a 12-byte first header, then one extra byte for each further chunk. For the
    // player and tcUrl of WholeExchangeWritesTheStream (27 and 25 characters): body = 223 + 27 +
    // 25 = 275, and (275 - 1) / 128 = 2 continuation bytes, so 12 + 275 + 2 = 289 bytes are read.
    const std::size_t body = 223 + player.size() + tcUrl.size();
    return 12 + body + (body - 1) / 128;
}

// Outcome of one download. result starts at -1, so a run that never assigns it fails every check
// against 0 or 1.
struct Download {
    int result = -1;
    std::string error;
};

Download RunClient(std::uint16_t port, const std::string& address,
                   const std::filesystem::path& file, const std::string& player = "",
                   std::uint32_t byteCountStart = 0) {
    RtmpClient client;
    client.SetPortForTests(port);
    client.SetByteCountForTests(byteCountStart);
    RecordingSink sink;
    std::atomic<int> stop{0};
    std::atomic<int> cancel{0};
    Download d;
    // The client's results are read only after Download returns, once the server side has had its
    // say.
    d.result = client.Download(address, player, file.u16string(), &sink, &stop, &cancel);
    d.error = vidlark::U8(client.ErrorText());
    return d;
}

TEST(RtmpFakeServer, WholeExchangeWritesTheStream) {
    vidlark::test::TempDir dir;
    const std::string player = "http://127.0.0.1/player.swf";
    const std::string tcUrl = "rtmp://127.0.0.1/some/app";
    const std::string playPath = "mp4:dir/clip|x";
    const std::string video = Pattern(9000, 'v');
    std::string connect, createStream, play;
    // The script answers each client command only after reading exactly its expected size. A wrong
    // size leaves the server waiting or reading into the next command, and the checks below then
    // fail.
    FakeRtmpServer server([&](FakeConnection& c) {
        if (!c.Handshake() || !c.Read(ConnectSize(player, tcUrl), &connect)) {
            return;
        }
        // The chunk size is set before the connect answer, so every later message is read in
        // 4096-byte chunks. The 9000-byte video below then spans three chunks: 4096 + 4096 + 808.
        c.Write(SetChunkSize(4096) + ConnectSuccess());
        if (!c.Read(37, &createStream)) {
            return;
        }
        c.Write(CreateStreamResult());
        if (!c.Read(16 + 12 + 20 + playPath.size(), &play)) {
            return;
        }
        // User Control event 0 (Stream Begin for stream 1), then two status messages (types 20 and
        // 18), one audio and one video message, and finally the play-complete status. Only the
        // audio and video messages become FLV tags.
        c.Write(Message(2, 4, 0, 0, std::string("\x00\x00\x00\x00\x00\x01", 6)) +
                Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.Start")) +
                Message(5, 18, 0, 1, StatusBody("onStatus", "NetStream.Data.Start")) +
                Message(4, 8, 0, 1, "audio", 4096) + Message(6, 9, 40, 1, video, 4096) +
                Message(5, 18, 80, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete")));
        // The server never closes on its own here, so the download must end on the
        // NetStream.Play.Complete status.
        c.ReadUntilClosed();
    });
    // The address is tcUrl, "|", then the play path. The server is finished only after Download
    // has returned, and its connection record holds what it read and wrote.
    const Download d = RunClient(server.port(), tcUrl + "|" + playPath, dir / "out.flv", player);
    const FakeConnection& c = server.Finish();
    EXPECT_EQ(d.result, 1) << d.error;
    EXPECT_EQ(d.error, "");

    // C0 is 3 and C1's byte i is i mod 256; C2 echoes S1.
    ASSERT_EQ(c.c0c1.size(), 1537u);
    EXPECT_EQ(c.c0c1[0], '\x03');
    for (std::size_t i = 0; i < 1536; ++i) {
        ASSERT_EQ(static_cast<std::uint8_t>(c.c0c1[1 + i]), i % 256) << i;
    }
    // The client must echo the server's S1 back as C2, byte for byte.
    EXPECT_EQ(c.c2, c.s1);
    // Everything before "|" is tcUrl, everything after it the play path; the app is fixed.
    std::size_t pieces = 0;
    std::string problem;
    // The connect command was read as 128-byte chunks, so the continuation headers are stripped
    // before searching for the AMF0 properties.
    const std::string body = Dechunk(connect, 128, &pieces, &problem);
    EXPECT_EQ(problem, "");
    // An AMF0 object property is a two-byte big-endian name length, the name, then the value.
    // Searching for name and value together checks that they are adjacent.
    EXPECT_NE(body.find(std::string("\x00\x03"
                                    "app",
                                    5) +
                        AmfString("DidovaZirod")),
              std::string::npos);
    EXPECT_NE(body.find(std::string("\x00\x06"
                                    "swfUrl",
                                    8) +
                        AmfString(player)),
              std::string::npos);
    EXPECT_NE(body.find(std::string("\x00\x05"
                                    "tcUrl",
                                    7) +
                        AmfString(tcUrl)),
              std::string::npos);
    EXPECT_EQ(createStream.substr(12, 15), AmfString("createStream"));
    EXPECT_EQ(play.substr(16 + 12 + 17), AmfString(playPath));
    // The stream begin came back unchanged after the play command.
    EXPECT_EQ(c.received.substr(connect.size() + createStream.size() + play.size(), 18),
              ChunkHeader(0, 2, 0, 6, 4, 0) + std::string("\x00\x00\x00\x00\x00\x01", 6));

    const FlvContents flv = ReadFlv(dir / "out.flv");
    EXPECT_EQ(flv.problem, "");
    // Only the audio and video messages count, so the two status messages and the user-control
    // event must not have become tags.
    ASSERT_EQ(flv.tags.size(), 2u);
    EXPECT_EQ(flv.tags[0].data, "audio");
    EXPECT_EQ(flv.tags[1].data, video);
    EXPECT_EQ(flv.tags[1].timestamp, 40u);
}

// A server script paired with the exact error text the client must end with.
struct HostileCase {
    const char* name;
    FakeRtmpServer::Script script;
    std::string error;
};

// A server that does its handshake, sends `bytes` (then closes its side when asked) and waits
// for the client to give up.
FakeRtmpServer::Script AfterHandshake(std::string bytes, bool thenClose = false) {
    // bytes and thenClose are captured by value because the script outlives this call.
    return [bytes, thenClose](FakeConnection& c) {
        if (!c.Handshake() || !c.Write(bytes)) {
            return;
        }
        if (thenClose) {
            // Closing only the server's sending side makes the client see end of stream.
            // ReadUntilClosed still lets the client close first.
            c.CloseWrite();
        }
        c.ReadUntilClosed();
    };
}

// A handshake that stops after `reply` bytes of the server's answer.
FakeRtmpServer::Script HandshakeCutAfter(std::size_t reply) {
    // After reading C0 and C1 (1537 bytes), the server sends `reply` bytes of 0x03 and closes its
    // side. A reply of 0 closes before S0, 1537 closes after S0 and S1, and anything in between
    // closes inside S1 or S2.
    return [reply](FakeConnection& c) {
        if (c.Read(1537)) {
            c.Write(std::string(reply, '\x03'));
            c.CloseWrite();
            c.ReadUntilClosed();
        }
    };
}

// Type 22 is an aggregate message. Its body is the FLV-tag sequence the client must unpack.
std::string Aggregate(std::string body) {
    return Message(4, 22, 0, 1, body, 4096);
}

struct StreamCase {
    const char* name;
    MediaStream media;  // sent after the handshake, before the play-complete status
};

// The times of `count` video and audio messages from `start` on, 40 apart, each sent with a
// type-0 header; above 0xFFFFFE in an extended timestamp, repeated on type-3 chunks or not.
StreamCase TimesFrom(const char* name, std::uint32_t start, bool repeat) {
    // Each stream starts with a Set Chunk Size of 4096, and the messages below are chunked at that
    // size.
    StreamCase c{name, {SetChunkSize(4096), {}, {}}};
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t time = start + 40 * i;
        // Sizes grow by one per message, so every message has its own length. With start 0xFFFFFF
        // - 80 the times run from 16777135 to 16777415: i = 2 is exactly 0xFFFFFF, the first time
        // carried in the extended field.
        AddMessage(c.media, 6, 9, time, Pattern(10000 + i, 'v'), 4096, repeat);
        AddMessage(c.media, 4, 8, time, Pattern(5000 + i, 'a'), 4096, repeat);
    }
    return c;
}

// Streams that real servers send, through a socket in whatever pieces it brings them: media on
// chunk streams from 64 on, times past 24 bits, chunks larger than any receive.
TEST(RtmpFakeServer, LegalStreamsArriveWhole) {
    std::vector<StreamCase> cases = {
        TimesFrom("times crossing 0xFFFFFF, the extended field repeated", 0xFFFFFF - 80, true),
        TimesFrom("times crossing 0xFFFFFF, the extended field not repeated", 0xFFFFFF - 80, false),
        TimesFrom("a clock that starts high", 0xF0000000, true),
    };
    // Chunk stream ids from 64 up need the longer basic headers: 70 fits the two-byte form and 400
    // needs the three-byte form.
    StreamCase ids{"media on chunk streams 70 and 400", {SetChunkSize(4096), {}, {}}};
    for (std::uint32_t i = 0; i < 8; ++i) {
        AddMessage(ids.media, 400, 9, 40 * i, Pattern(9000 + i, 'v'), 4096);
        AddMessage(ids.media, 70, 8, 40 * i, Pattern(300 + i, 'a'), 4096);
    }
    cases.push_back(ids);
    // At 65536 a 600,000-byte message spans ten chunks. At 0xFFFFFF each message is a single
    // chunk, far larger than any one receive.
    for (const std::uint32_t chunkSize : {65536u, 0xFFFFFFu}) {
        StreamCase big{"chunks larger than a receive", {SetChunkSize(chunkSize), {}, {}}};
        for (std::uint32_t i = 0; i < 3; ++i) {
            AddMessage(big.media, 6, 9, 40 * i, Pattern(600'000 + i, 'k'), chunkSize);
            // Audio on chunk stream 400 is interleaved with video on stream 6, so chunks of two
            // unfinished messages alternate.
            AddMessage(big.media, 400, 8, 40 * i, Pattern(70'000 + i, 'a'), chunkSize);
        }
        cases.push_back(big);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vidlark::test::TempDir dir;
        FakeRtmpServer server(AfterHandshake(
            c.media.bytes +
            Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete"))));
        const Download d =
            RunClient(server.port(), "rtmp://127.0.0.1/DidovaZirod|clip", dir / "out.flv");
        server.Finish();
        EXPECT_EQ(d.result, 1) << d.error;
        const FlvContents flv = ReadFlv(dir / "out.flv");
        EXPECT_EQ(flv.problem, "");
        EXPECT_EQ(flv.tags.size(), c.media.tags.size());
        // This skips the per-tag comparison when the counts differ, so indexing stays within both
        // vectors.
        if (d.result != 1 || flv.tags.size() != c.media.tags.size()) {
            continue;
        }
        for (std::size_t i = 0; i < c.media.tags.size(); ++i) {
            EXPECT_EQ(flv.tags[i].type, c.media.tags[i].type) << i;
            EXPECT_EQ(flv.tags[i].timestamp, c.media.tags[i].timestamp) << i;
            EXPECT_TRUE(flv.tags[i].data == c.media.tags[i].data) << i;
        }
    }
}

struct MeteredCase {
    const char* name;
    // The metering server's settings: window, starting count, bytes already counted, whole-message
    // sending and chunk size.
    MeteredServer server;
    // Video messages of a window plus 333 bytes cannot fit in one window, so the window ends
    // inside a message.
    std::size_t videoSize;  // about the size of each video message
};

// A server that sends nothing beyond its window until the client acknowledges it: streams of
// several windows arrive whole, every acknowledgement once half the window has arrived. Servers
// that send a message only when it fits into the window stop short of it; servers that count
// their handshake have less room than the window. (Counting the handshake's 3073 bytes leaves a
// window of 4096 less than half of it: no client counting after the handshake gets such a
// server past its first kilobyte.)
MeteredServer Metering(std::uint32_t window, std::uint32_t start, std::uint32_t counted = 0,
                       bool wholeMessages = false, std::uint32_t chunkSize = 4096) {
    MeteredServer server;
    server.window = window;
    server.start = start;
    server.counted = counted;
    server.wholeMessages = wholeMessages;
    server.chunkSize = chunkSize;
    return server;
}

TEST(RtmpFakeServer, MeteringServersGetTheirAcknowledgements) {
    // C0 plus C1 (1537) plus C2 (1536) is 3073 bytes, the part of the handshake a server may count
    // as received.
    constexpr std::uint32_t kHandshake = 3073;
    const std::vector<MeteredCase> cases = {
        {"window 4096", Metering(4096, 0), 4096 + 333},
        {"window 65536", Metering(65536, 0), 65536 + 333},
        {"window 2,500,000", Metering(2'500'000, 0), 100'333},
        {"the count crossing 2^32", Metering(65536, 0xFFFFFFFFu - 150'000), 65536 + 333},
        {"whole messages, window 4096", Metering(4096, 0, 0, true), 1500},
        {"whole messages, window 65536", Metering(65536, 0, 0, true), 20'000},
        {"whole messages, window 2,500,000", Metering(2'500'000, 0, 0, true), 100'333},
        {"whole messages counted from the first byte, window 65536",
         Metering(65536, 0, kHandshake, true), 20'000},
        {"whole messages counted from the first byte, window 2,500,000",
         Metering(2'500'000, 0, kHandshake, true), 100'333},
        {"cut at the window, counted from the first byte, window 65536",
         Metering(65536, 0, kHandshake, false), 65536 + 333},
        {"whole messages across 2^32", Metering(65536, 0xFFFFFFFFu - 150'000, 0, true), 20'000},
        {"whole messages in chunks of 3", Metering(4096, 0, 0, true, 3), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At least three and a half windows, so windows end inside messages and chunks.
        const MediaStream media =
            InterleavedMedia(c.server.window * 7ull / 2, c.videoSize, c.server.chunkSize);
        vidlark::test::TempDir dir;
        MeteredRecord record;
        FakeRtmpServer server(
            [&](FakeConnection& connection) { MeteredPlay(connection, c.server, media, &record); });
        const Download d = RunClient(server.port(), "rtmp://127.0.0.1/DidovaZirod|clip",
                                     dir / "out.flv", "", c.server.start);
        server.Finish();
        EXPECT_EQ(d.result, 1) << d.error;
        EXPECT_EQ(record.problem, "");
        // Fewer than three windows would not show repeated acknowledgements, so the remaining
        // checks are skipped.
        ASSERT_GT(record.sent, 3ull * c.server.window);
        EXPECT_EQ(AcknowledgementProblem(record, c.server.window, c.server.start), "");
        // There is at least one acknowledgement per whole window sent. For example, 230,000 bytes
        // sent with a window of 65536 require three.
        EXPECT_GE(record.acknowledgements.size(), record.sent / c.server.window);
        EXPECT_EQ(CompareTags(ReadFlv(dir / "out.flv"), media.tags), "");
    }
}

// Servers that end a stream with NetStream.Play.Stop or a Stream EOF and keep the connection
// open: the download ends there, complete, rather than at the client's wait limit.
TEST(RtmpFakeServer, StreamsEndingWithAStopOrStreamEofComplete) {
    const MediaStream media = InterleavedMedia(200'000, 9000);
    // User Control event 0, Stream Begin for stream 1, which each stream below opens with.
    const std::string begin = Message(2, 4, 0, 0, std::string("\x00\x00\x00\x00\x00\x01", 6));
    const std::pair<const char*, std::string> ends[] = {
        {"play stop", Message(5, 20, 0, 1, OnStatusBody("status", "NetStream.Play.Stop", "Done."))},
        {"stream EOF", Message(2, 4, 0, 0, std::string("\x00\x01\x00\x00\x00\x01", 6))},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        vidlark::test::TempDir dir;
        // Neither script closes the connection, so the download completes only if the client
        // recognises the end message itself.
        FakeRtmpServer server(AfterHandshake(
            begin + Message(5, 20, 0, 1, OnStatusBody("status", "NetStream.Play.Start", "")) +
            SetChunkSize(4096) + media.bytes + end));
        const Download d =
            RunClient(server.port(), "rtmp://127.0.0.1/DidovaZirod|clip", dir / "out.flv");
        server.Finish();
        EXPECT_EQ(d.result, 1) << d.error;
        EXPECT_EQ(CompareTags(ReadFlv(dir / "out.flv"), media.tags), "");
    }
}

TEST(RtmpFakeServer, BrokenServersFailWithTheirText) {
    // An 11-byte FLV tag header for audio (type 8) with a data size of 3. It is followed by "aud"
    // and a previous-tag size of 14 = 11 + 3.
    const std::string audioTag = std::string("\x08\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00", 11);
    const std::vector<HostileCase> cases = {
        {"S2 that does not echo C1",
         [](FakeConnection& c) {
             std::string c0c1;
             if (!c.Read(1537, &c0c1)) {
                 return;
             }
             std::string s2 = c0c1.substr(1);
             // Flipping one byte of the echoed C1 makes S2 differ from C1 while keeping its
             // length.
             s2[200] = static_cast<char>(s2[200] ^ 0x55);
             // S0 is 0x03, S1 is 1536 'x' bytes, and S2 is the altered echo.
             c.Write(std::string(1, '\x03') + std::string(1536, 'x') + s2);
             c.ReadUntilClosed();
         },
         "Handshake data doesn't match!\n"},
        {"closed before S0", HandshakeCutAfter(0), kClosed},
        {"closed within S1", HandshakeCutAfter(1000), kClosed},
        {"closed before S2", HandshakeCutAfter(1537), kClosed},
        {"closed within S2", HandshakeCutAfter(1537 + 700), kClosed},
        {"closed within a chunk header",
         AfterHandshake(ChunkHeader(0, 4, 0, 1000, 9, 1).substr(0, 5), true), kClosed},
        {"closed within a message",
         AfterHandshake(ChunkHeader(0, 4, 0, 1000, 9, 1) + std::string(100, 'v'), true), kClosed},
        {"chunk size 0", AfterHandshake(SetChunkSize(0)), "The server sent an invalid chunk size."},
        {"chunk size with the reserved bit", AfterHandshake(SetChunkSize(0x80001000)),
         "The server sent an invalid chunk size."},
        {"chunk size of two bytes", AfterHandshake(Message(2, 1, 0, 0, std::string(2, '\x10'))),
         "The server sent an invalid chunk size."},
        {"more unfinished messages than the client holds",
         // Each message lacks its last byte.
         AfterHandshake(SetChunkSize(0xFFFFFE) + ChunkHeader(0, 4, 0, 0xFFFFFF, 9, 1) +
                        std::string(0xFFFFFF - 1, 'a') + ChunkHeader(0, 5, 0, 0xFFFFFF, 9, 1) +
                        std::string(0xFFFFFF - 1, 'b') + ChunkHeader(0, 400, 0, 0xFFFFFF, 9, 1) +
                        std::string(0xFFFFFF - 1, 'c')),
         "The server sent more unfinished messages than the client can hold."},
        {"too many chunk streams", AfterHandshake([] {
             std::string headers;
             // Ids from 64 use the longer basic header. Each id carries a complete 10-byte audio
             // message, so the count of distinct ids, not unfinished data, exceeds the client's
             // kMaxHighChunkStreams.
             for (std::uint32_t id = 64; id < 64 + 2 * RtmpClient::kMaxHighChunkStreams; ++id) {
                 headers += ChunkHeader(0, id, 0, 10, 8, 1) + std::string(10, 'a');
             }
             return headers;
         }()),
         "The server used too many chunk streams."},
        {"aggregate whose tag runs past its end",
         AfterHandshake(Aggregate(std::string("\x08\x00\x01\x00", 4) + std::string(30, 'a'))),
         "The server sent a malformed aggregate message."},
        {"aggregate whose second tag runs past its end",
         AfterHandshake(
             Aggregate(audioTag + "aud" + Be32(14) + "\x09\x00\x10\x00" + std::string(20, 'v'))),
         "The server sent a malformed aggregate message."},
        {"aggregate shorter than a tag head", AfterHandshake(Aggregate("\x08\x00\x00")),
         "The server sent a malformed aggregate message."},
        {"stream not found",
         AfterHandshake(
             Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.StreamNotFound"))),
         "Failed to play stream."},
        {"connect rejected",
         AfterHandshake(Message(
             3, 20, 0, 0,
             AmfString("_error") + AmfNumber(1) + '\x05' +
                 AmfInfo("error", "NetConnection.Connect.Rejected", "Unknown application."))),
         "The server reported an error: NetConnection.Connect.Rejected (Unknown application.)"},
        {"play refused for want of bandwidth",
         AfterHandshake(Message(
             5, 20, 0, 1,
             OnStatusBody("error", "NetStream.Play.InsufficientBW", "Client bandwidth too low."))),
         "The server reported an error: NetStream.Play.InsufficientBW (Client bandwidth too low.)"},
        {"complete without any media",
         AfterHandshake(
             Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete"))),
         "The stream ended without any media."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vidlark::test::TempDir dir;
        FakeRtmpServer server(c.script);
        const Download d =
            RunClient(server.port(), "rtmp://127.0.0.1/DidovaZirod|clip", dir / "out.flv");
        server.Finish();
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.error, c.error);
    }
}

// Binding to port 0 makes the kernel pick a free loopback port. Reading it back and closing the
// socket leaves a port with no listener, so connecting there is refused.
std::uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// An address and player for the client, with the exact text its download must fail with.
struct AddressCase {
    std::string address;
    std::string player;
    std::string error;
};

TEST(RtmpFakeServer, BadAddressesFailBeforeAnyTransfer) {
    const std::string bad =
        "The RTMP address has no \"/\" after the host or no \"|\" before the play path.";
    const std::string tooLong = "The RTMP address is too long.";
    const std::string connectionOf511 = "rtmp://x/" + std::string(511 - 9, 'a');
    const std::vector<AddressCase> cases = {
        {"http://127.0.0.1/DidovaZirod|clip", "", "Unkown protocal"},
        {"RTMP://127.0.0.1/DidovaZirod|clip", "", "Unkown protocal"},
        {"rtmp:/", "", "Unkown protocal"},
        {"rtmp://", "", bad},
        {"rtmp://127.0.0.1", "", bad},
        {"rtmp:///|clip", "", bad},
        {"rtmp://127.0.0.1/DidovaZirod", "", bad},
        {"rtmp://127.0.0.1|a/DidovaZirod", "", bad},
        {"rtmp://" + std::string(512, '1') + "/a|b", "", tooLong},
        {connectionOf511 + "a|clip", "", tooLong},
        {"rtmp://127.0.0.1/a|" + std::string(3072, 'p'), "", tooLong},
        {"rtmp://127.0.0.1/a|clip", std::string(2048, 'w'), "The player address is too long."},
        // Within the limits the host must still be a dotted IPv4 address: no name lookup.
        {connectionOf511 + "|clip", "",
         "Error at socket(): " + std::to_string(EADDRNOTAVAIL) + "\n"},
        {std::string("rtmp://127.0.0.1\0.x/DidovaZirod|clip", 36), "",
         "Error at socket(): " + std::to_string(EADDRNOTAVAIL) + "\n"},
        {"rtmp://localhost/DidovaZirod|clip", "",
         "Error at socket(): " + std::to_string(EADDRNOTAVAIL) + "\n"},
        {"rtmp://127.0.0.1/DidovaZirod|clip", "",
         "Error at socket(): " + std::to_string(ECONNREFUSED) + "\n"},
    };
    // One closed port serves every case. Only the last case, which is well formed, gets as far as
    // connecting and is refused.
    const std::uint16_t closed = ClosedPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 60));
        vidlark::test::TempDir dir;
        const Download d = RunClient(closed, c.address, dir / "out.flv", c.player);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.error, c.error);
        // Every one of these failures happens before the output file is created.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.flv"));
    }
}

}  // namespace

namespace {

TEST(RtmpFakeServer, StopAndCancelEndAWaitForAServerThatSendsNothing) {
    // The cases cover a server silent from the first byte, under both flags, and one silent after
    // its handshake.
    const struct {
        const char* name;
        bool handshake;  // the server answers the handshake, then sends nothing more
        bool cancel;     // else stop
    } cases[] = {
        {"silent", false, true},
        {"silent", false, false},
        {"after-handshake", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.cancel ? " cancel" : " stop"));
        vidlark::test::TempDir dir;
        std::atomic<bool> stalled{false};
        // stalled is set only once the server has reached the point where it sends nothing more,
        // so the flag below is raised while the client waits.
        FakeRtmpServer server([&](FakeConnection& conn) {
            if (c.handshake && !conn.Handshake())
                return;
            stalled = true;
            conn.ReadUntilClosed();
        });
        std::atomic<int> stop{0};
        std::atomic<int> cancel{0};
        std::atomic<bool> ended{false};
        Download d;
        // The client runs on its own thread because Download blocks until a flag or a limit ends
        // it. d, stop, cancel and ended are shared with this thread until join.
        std::thread worker([&] {
            RtmpClient client;
            client.SetPortForTests(server.port());
            d.result =
                client.Download("rtmp://127.0.0.1/app|clip", "",
                                (dir.path() / "clip.flv").u16string(), nullptr, &stop, &cancel);
            d.error = vidlark::U8(client.ErrorText());
            ended = true;
        });
        ASSERT_TRUE(vidlark::test::HttpServer::WaitUntil([&] { return stalled.load(); },
                                                         std::chrono::seconds(30)));
        (c.cancel ? cancel : stop).store(1);
        // Far below the client's 30 s receive limit.
        EXPECT_TRUE(vidlark::test::HttpServer::WaitUntil([&] { return ended.load(); },
                                                         std::chrono::seconds(5)));
        worker.join();
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.error, "Cancel by user");
    }
}

}  // namespace

namespace {

// A listener on 127.0.0.1 whose accept queue is full and never accepted from: the kernel
// drops every further connect's handshake, so such a connect never completes.
class FullListener {
public:
    // A listen backlog of 0 leaves the smallest accept queue. Nonblocking connects fill it, up to
    // 8 of them, until Full reports it full.
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            // On failure port_ stays 0 and the zeroed tcp_info makes Full false, which the test's
            // ASSERT catches.
            return;
        }
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 8 && !Full(); ++i) {
            const std::uint32_t before = Queued();
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            fillers_.push_back(fd);
            // Each connect is given up to 10 s to be counted in the queue before the next one, so
            // Full is judged on settled counts.
            vidlark::test::HttpServer::WaitUntil([&] { return Queued() > before || Full(); },
                                                 std::chrono::seconds(10));
        }
    }
    // The filler sockets and the listener are closed only here, so the queue stays full for the
    // listener's whole life.
    ~FullListener() {
        for (const int fd : fillers_) {
            ::close(fd);
        }
        ::close(listener_);
    }
    // Copies are deleted because the destructor closes the descriptors, and a copy would close
    // them twice.
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t port() const { return port_; }
    // For a listening socket the kernel reports its queue's length and limit in these fields.
    bool Full() const {
        const tcp_info info = Info();
        // This is true once the queue length exceeds its limit, the point where further connects
        // are no longer answered.
        return info.tcpi_unacked > info.tcpi_sacked;
    }

private:
    tcp_info Info() const {
        tcp_info info{};
        socklen_t size = sizeof(info);
        ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &size);
        return info;
    }
    // The number of connections waiting in the accept queue.
    std::uint32_t Queued() const { return Info().tcpi_unacked; }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

TEST(RtmpFakeServer, ConnectThatNeverCompletesEndsAtItsLimitOrAFlag) {
    const struct {
        const char* name;
        std::chrono::milliseconds limit;
        bool cancel;
        std::string error;
    } cases[] = {
        {"at the limit", std::chrono::milliseconds(300), false,
         "Error at socket(): " + std::to_string(ETIMEDOUT) + "\n"},
        {"cancelled meanwhile", RtmpClient::kWaitLimit, true, "Cancel by user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullListener listener;
        ASSERT_TRUE(listener.Full());
        vidlark::test::TempDir dir;
        std::atomic<int> stop{0};
        std::atomic<int> cancel{0};
        std::atomic<bool> ended{false};
        Download d;
        std::thread worker([&] {
            RtmpClient client;
            client.SetPortForTests(listener.port());
            client.SetConnectTimeout(c.limit);
            d.result = client.Download("rtmp://127.0.0.1/app|clip", "",
                                       (dir / "clip.flv").u16string(), nullptr, &stop, &cancel);
            d.error = vidlark::U8(client.ErrorText());
            ended = true;
        });
        if (c.cancel) {
            // cancel is raised as soon as the worker starts, whether or not its connect has begun,
            // so the client must notice it before or during the wait.
            cancel = 1;
        }
        // Far below the 30 s of the default limit.
        EXPECT_TRUE(vidlark::test::HttpServer::WaitUntil([&] { return ended.load(); },
                                                         std::chrono::seconds(10)));
        worker.join();
        // The queue is still full afterwards, so the client's connect was never accepted.
        EXPECT_TRUE(listener.Full());
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.error, c.error);
        EXPECT_FALSE(std::filesystem::exists(dir / "clip.flv"));
    }
}

}  // namespace
