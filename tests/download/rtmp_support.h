#pragma once
// Helpers for the RTMP client tests: the server side of the chunk format, AMF0 bodies, a reader
// for the FLV files the client writes, a progress sink that records, and a scripted fake server.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/ProgressSink.h"

namespace vidlark::test::rtmp {

// The timestamp field's value that says an extended timestamp follows.
constexpr std::uint32_t kExtended = 0xFFFFFF;

// A chunk header of format `fmt` (0 to 3) for chunk stream `csid` (2 to 65599, in a basic header
// of 1, 2 or 3 bytes). A timestamp of kExtended or more goes into an extended timestamp after
// the header; for format 3 that is the repeat of the last one.
std::string ChunkHeader(int fmt, std::uint32_t csid, std::uint32_t timestamp = 0,
                        std::uint32_t length = 0, std::uint8_t type = 0,
                        std::uint32_t messageStreamId = 0);
// A whole message: a type-0 header and the body cut at chunkSize with type-3 headers between,
// which repeat an extended timestamp unless told not to.
std::string Message(std::uint32_t csid, std::uint8_t type, std::uint32_t timestamp,
                    std::uint32_t messageStreamId, std::string_view body,
                    std::uint32_t chunkSize = 128, bool repeatExtended = true);

// Bytes that differ from place to place, so a piece joined at a wrong offset shows; bodies
// of different seeds differ everywhere.
std::string Pattern(std::size_t size, char seed);
// The body of a message sent as one type-0 header and pieces of chunkSize, each further piece
// after a one-byte type-3 header. `pieces` gets their number; `problem` says what is not so.
std::string Dechunk(const std::string& chunks, std::uint32_t chunkSize, std::size_t* pieces,
                    std::string* problem);

std::string AmfString(std::string_view text);
std::string AmfNumber(double value);
// A property of an AMF0 object: its key and its value's bytes.
std::string AmfProperty(std::string_view key, std::string_view value);
// The end of an AMF0 object: an empty key and the end marker.
std::string AmfObjectEnd();
// An info object with a level, a code and a description.
std::string AmfInfo(std::string_view level, std::string_view code, std::string_view description);
// A command or data body: the name, then an object holding "code" with the given text.
std::string StatusBody(std::string_view name, std::string_view code);
// A command body "onStatus", transaction 0, null, and an info object.
std::string OnStatusBody(std::string_view level, std::string_view code,
                         std::string_view description);
// Messages a server sends: connect's _result, createStream's _result, Set Chunk Size.
std::string ConnectSuccess();
std::string CreateStreamResult();
std::string SetChunkSize(std::uint32_t size);
std::string WindowAckSize(std::uint32_t size);
// The Acknowledgement the client sends: chunk stream 2, message stream 0.
std::string Acknowledgement(std::uint32_t sequenceNumber);
std::string Be32(std::uint32_t value);

struct FlvTag {
    std::uint32_t previousTagSize = 0;
    std::uint8_t type = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t streamId = 0;
    std::string data;
};

struct FlvContents {
    std::string header;  // the first 9 bytes
    std::vector<FlvTag> tags;
    std::string problem;  // empty when the file is a clean sequence of tags
};

FlvContents ReadFlv(const std::filesystem::path& path);

// Messages a server sends and the tags they must become.
struct MediaStream {
    std::string bytes;
    std::vector<FlvTag> tags;
    std::vector<std::string> messages;  // the bytes of each message AddMessage added
};
// Adds a message of message stream 1 (see Message) and the tag it must become.
void AddMessage(MediaStream& media, std::uint32_t csid, std::uint8_t type, std::uint32_t time,
                std::string data, std::uint32_t chunkSize, bool repeatExtended = true);
// Video (chunk stream 6) and audio (4) messages in turns, 40 ms apart, cut at `chunkSize`,
// until there are at least `atLeast` bytes; each video message about `videoSize` bytes long.
MediaStream InterleavedMedia(std::size_t atLeast, std::size_t videoSize,
                             std::uint32_t chunkSize = 4096);
// What differs between the tags of `flv` and `expected` (type, time, data); empty when none.
std::string CompareTags(const FlvContents& flv, const std::vector<FlvTag>& expected);

// Records every progress text; runs `onText` (if set) after each one.
class RecordingSink : public download::IProgressSink {
public:
    int SetProgressPos(int percentage) override { return percentage; }
    int SetProgressText(const std::u16string& text) override;
    std::vector<std::u16string> Texts() const;
    std::function<void()> onText;

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> texts_;
};

// One accepted connection of the fake server.
class FakeConnection {
public:
    explicit FakeConnection(int fd) : fd_(fd) {}
    // Reads exactly n bytes (appended to `received` as well); false when the client closed.
    bool Read(std::size_t n, std::string* out = nullptr);
    bool Write(std::string_view bytes);
    // The server's half of a correct handshake; keeps C1 and C2.
    bool Handshake();
    // Ends the server's sending with a clean close (no reset), the client still able to send.
    void CloseWrite();
    // Reads until the client closes its end.
    void ReadUntilClosed();

    std::string received;  // every byte read after the handshake
    std::string c0c1;
    std::string c2;
    std::string s1;

private:
    int fd_;
};

// A message the client sent.
struct ClientMessage {
    std::uint8_t type = 0;
    std::string body;
};

// How a metering server counts and sends.
struct MeteredServer {
    std::uint32_t window = 0;
    std::uint32_t start = 0;  // where the client's byte count stands after the handshake
    // Bytes the server counts before the stream as sent and unacknowledged: 0, or the 3073 of
    // its handshake for a server that counts from the first byte.
    std::uint32_t counted = 0;
    // Each write goes out whole once it fits into the window, never cut at its edge.
    bool wholeMessages = false;
    // The server's chunk size, announced before the answer to connect.
    std::uint32_t chunkSize = 4096;
};

// The server side of a server that meters its output: it sends no more than `window` bytes
// beyond the client's last acknowledgement, reading the client's messages while it waits.
class MeteredConnection {
public:
    MeteredConnection(FakeConnection& connection, std::uint32_t window, std::uint32_t start = 0)
        : connection_(connection) {
        server_.window = window;
        server_.start = start;
    }
    MeteredConnection(FakeConnection& connection, const MeteredServer& server)
        : connection_(connection), server_(server) {}
    // False when the client closed or sent what the server cannot read (see `problem`).
    bool Write(std::string_view bytes);
    // The next message of `type` the client sent; acknowledgements are taken in on the way,
    // other messages passed over.
    bool Next(std::uint8_t type, ClientMessage* message);
    // Reads until the client closes, taking in acknowledgements.
    void ReadUntilClosed();
    std::uint64_t sent() const { return sent_; }

    std::vector<std::uint32_t> acknowledgements;  // sequence numbers in the order received
    std::string problem;                          // the first thing the client did wrong

private:
    bool ReadMessage(ClientMessage* message);

    // Waits until the unacknowledged bytes, as the server counts them, leave room for `size`.
    bool WaitForRoom(std::uint64_t size);

    FakeConnection& connection_;
    MeteredServer server_;
    std::uint32_t clientChunkSize_ = 128;
    std::uint64_t sent_ = 0;   // bytes written after the handshake
    std::uint64_t acked_ = 0;  // of those, the ones the client acknowledged
    std::deque<ClientMessage> pending_;
};

// What a metered play sent and heard.
struct MeteredRecord {
    std::uint64_t sent = 0;
    std::vector<std::uint32_t> acknowledgements;
    std::string problem;
};

// A whole exchange with a metering server: the handshake, the window announced with the
// answers to connect and createStream, then after play the stream begin, `media` (message by
// message when the server sends whole messages), and the play-complete status.
void MeteredPlay(FakeConnection& connection, const MeteredServer& server, const MediaStream& media,
                 MeteredRecord* record);
void MeteredPlay(FakeConnection& connection, std::uint32_t window, std::uint32_t start,
                 const std::string& media, MeteredRecord* record);
// What is wrong with the acknowledgements of a client at `window` whose count starts at
// `start`: each must come once half the window has arrived since the one before (not
// earlier), and after the stream less than half a window may be left unacknowledged. Empty
// when nothing is.
std::string AcknowledgementProblem(const MeteredRecord& record, std::uint32_t window,
                                   std::uint32_t start);

// A server on 127.0.0.1 that runs `script` for the first connection, then closes it. The
// destructor waits for the script.
class FakeRtmpServer {
public:
    using Script = std::function<void(FakeConnection&)>;
    // On a free port, or on `port`, waiting up to `portWait` for another run to give it up;
    // serves `connections` connections one after the other.
    explicit FakeRtmpServer(Script script, std::uint16_t port = 0, int connections = 1,
                            std::chrono::seconds portWait = std::chrono::seconds(120));
    ~FakeRtmpServer();
    FakeRtmpServer(const FakeRtmpServer&) = delete;
    FakeRtmpServer& operator=(const FakeRtmpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits for the script to end and gives the connection's record.
    const FakeConnection& Finish();

private:
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    Script script_;
    FakeConnection connection_{-1};
    std::thread thread_;
};

}  // namespace vidlark::test::rtmp
