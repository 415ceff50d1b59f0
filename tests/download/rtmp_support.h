#pragma once
// Helpers for the RTMP client tests: the server side of the chunk format, AMF0 bodies, a reader
// for the FLV files the client writes, a progress sink that records, and a scripted fake server.
#include <atomic>
#include <cstdint>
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
// A command or data body: the name, then an object holding "code" with the given text.
std::string StatusBody(std::string_view name, std::string_view code);
// Messages a server sends: connect's _result, createStream's _result, Set Chunk Size.
std::string ConnectSuccess();
std::string CreateStreamResult();
std::string SetChunkSize(std::uint32_t size);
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

// A server on 127.0.0.1 with a free port that runs `script` for the first connection, then
// closes it. The destructor waits for the script.
class FakeRtmpServer {
public:
    using Script = std::function<void(FakeConnection&)>;
    explicit FakeRtmpServer(Script script);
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
