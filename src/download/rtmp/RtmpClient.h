#pragma once
// A minimal RTMP client that plays one stream from a server on port 1935 and writes it into an
// FLV file. It runs on a download worker thread; it reports progress through the row's sink and
// watches the entry's stop and cancel flags.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "download/ProgressSink.h"
#include "download/rtmp/FlvFile.h"
#include "download/rtmp/RtmpChunkStream.h"

namespace vidlark::download {

class RtmpClient {
public:
    // What a complete message means to the client.
    enum Event : int {
        kNoEvent = 0,
        kConnectSuccess = 1,
        kCreateStreamResult = 2,
        kPlayStart = 3,
        kDataStart = 4,
        kPlayComplete = 5,
        kPlayStop = 6,
        kData = 11,
        kAudio = 12,
        kVideo = 13,
        kAggregate = 14,
        kUserControl = 20,
        kPeerBandwidth = 21,
        kSetChunkSize = 22,
        kWindowAckSize = 23,
        kAbort = 24,
        kPlayFailed = 30,
        kServerError = 31,
    };

    static constexpr std::uint16_t kPort = 1935;
    // Receives take up to kReceiveWindow bytes at once; a chunk's payload goes into its message
    // as it arrives, so chunks of any size pass through.
    static constexpr std::uint32_t kReceiveWindow = 65536;
    static constexpr std::uint32_t kDefaultChunkSize = 128;
    // Most bytes all chunk streams together may hold for joining messages: two messages of the
    // largest length the protocol can state, and some.
    static constexpr std::uint32_t kMaxHeldBytes = 40u << 20;
    // Chunk streams from 64 on that one connection may use; a server needs a handful.
    static constexpr std::size_t kMaxHighChunkStreams = 64;
    // A wait for the server that sees nothing for this long fails as timed out.
    static constexpr std::chrono::milliseconds kWaitLimit{30000};

    RtmpClient();
    ~RtmpClient();
    RtmpClient(const RtmpClient&) = delete;
    RtmpClient& operator=(const RtmpClient&) = delete;

    // Plays "rtmp://host/connection-address|play-path" into the file at localPath. Returns 1 when
    // the stream was received completely and written, else 0 with the reason in ErrorText().
    // The sink and the flags may be null.
    int Download(const std::string& mediaUtf8, const std::string& playerUtf8,
                 const std::u16string& localPath, IProgressSink* sink,
                 const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag);
    const std::u16string& ErrorText() const { return errorText_; }

    // Parses whole chunks from `bytes` and returns how many bytes it consumed; stops early when
    // the stream has ended or failed.
    std::uint32_t ParseChunks(const std::uint8_t* bytes, std::uint32_t count);
    // Acts on a complete message of `stream`.
    void OnMessage(RtmpChunkStream& stream, int event);
    // Whether `asking` may hold `more` bytes for joining a message; gives back the buffers of
    // chunk streams without a message in flight when the total would pass kMaxHeldBytes.
    bool HoldMore(const RtmpChunkStream& asking, std::uint32_t more);
    // The connect and play commands, chunked at the current chunk size.
    std::vector<std::uint8_t> BuildConnect(std::string_view playerUtf8,
                                           std::string_view connectionAddress) const;
    std::vector<std::uint8_t> BuildPlay(std::string_view playPath) const;

    std::uint32_t ChunkSize() const { return chunkSize_; }
    bool Done() const { return done_; }
    bool Failed() const { return !errorText_.empty(); }

    // Test seams; the program never calls them.
    // Connects to this port instead of 1935, so fake servers need no fixed port.
    void SetPortForTests(std::uint16_t port) { port_ = port; }
    // How long a connect may take before it fails as timed out (kWaitLimit).
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // Starts the count of received bytes at `start` instead of 0, so a short stream can carry
    // it past 2^32.
    void SetByteCountForTests(std::uint32_t start) { byteCountStart_ = start; }
    // Starts a stream without a socket: bytes come from FeedForTests, sends are recorded.
    void BeginOfflineForTests(const std::u16string& localPath, const std::string& playPath,
                              IProgressSink* sink, const std::atomic<int>* stopFlag,
                              const std::atomic<int>* cancelFlag);
    // Hands bytes over as receives of at most the free space of the receive buffer would.
    void FeedForTests(const std::uint8_t* bytes, std::size_t count);
    // Ends the offline stream as RunStream ends one; returns its result.
    int EndOfflineForTests();
    const std::vector<std::uint8_t>& SentForTests() const { return sent_; }

private:
    int DownloadStream(const std::string& mediaUtf8, const std::string& playerUtf8,
                       const std::u16string& localPath, IProgressSink* sink,
                       const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag);
    bool Connect(const std::string& host);
    int RunStream(const std::string& player, const std::string& connectionAddress,
                  const std::string& playPath, const std::u16string& localPath);
    void BeginStream(const std::u16string& localPath);
    int EndStream();
    // Takes `count` bytes just received behind the kept ones: counts them, parses and
    // acknowledges them when the server's window is full.
    void Received(std::uint32_t count);
    // Parses the kept bytes and keeps what was not consumed (at most a chunk header).
    void ConsumeKept();
    // The chunk stream of `id`, made on first use; null when a server uses too many.
    RtmpChunkStream* StreamOf(std::uint32_t id);
    // The chunk stream of `id` if the server used it; null otherwise.
    RtmpChunkStream* FindStream(std::uint32_t id) const;
    bool Send(const std::uint8_t* bytes, std::size_t count);
    bool ReceiveExactly(std::uint8_t* bytes, std::size_t count);
    // Waits until the socket is ready for `events`, looking at the flags meanwhile; false with
    // the error text set on a flag, an error or `timeout` without readiness (`timeoutError`).
    bool WaitReady(short events, int timeoutError, std::chrono::milliseconds timeout = kWaitLimit);
    void CloseSocket();

    bool OpenFile();
    void WriteTag(std::uint8_t tagType, const RtmpChunkStream& stream);
    void WriteAggregate(const RtmpChunkStream& stream);
    void ShowProgress();
    void CancelTest();
    void AnswerControl(const RtmpChunkStream& stream, std::uint8_t type, const std::uint8_t* body,
                       std::uint32_t length);
    void SendPlay();
    // A protocol control message holding one 32-bit value, on chunk stream 2 and message
    // stream 0.
    bool SendControl(std::uint8_t type, std::uint32_t value);

    void Fail(const char* source);
    void FailWithPath(const char* source);
    void FailSocket(int error);
    // An error status or _error answer: the server's code and description, as far as given.
    void FailWithStatus(const std::uint8_t* body, std::uint32_t length);

    int socket_ = -1;
    std::uint16_t port_ = kPort;
    bool offline_ = false;
    std::unique_ptr<std::uint8_t[]> receiveBuffer_;
    std::uint32_t kept_ = 0;
    std::u16string errorText_;
    std::uint32_t chunkSize_ = kDefaultChunkSize;
    std::uint32_t announcedChunkSize_ = kDefaultChunkSize;
    // The server's Window Acknowledgement Size (0: none announced), the bytes received after
    // the handshake modulo 2^32, and those since the last acknowledgement.
    std::uint32_t window_ = 0;
    std::uint32_t bytesIn_ = 0;
    std::uint64_t unacknowledged_ = 0;
    std::uint32_t byteCountStart_ = 0;
    std::string playPath_;
    std::chrono::milliseconds connectTimeout_ = kWaitLimit;
    std::vector<std::unique_ptr<RtmpChunkStream>> chunkStreams_;  // ids 0 to 63
    std::vector<std::unique_ptr<RtmpChunkStream>> highChunkStreams_;
    // The chunk stream whose current chunk's payload has partialLeft_ bytes still to come.
    RtmpChunkStream* partial_ = nullptr;
    std::uint32_t partialLeft_ = 0;
    bool fileOpen_ = false;
    bool done_ = false;
    // The stream began (Stream Begin, NetStream.Play.Start or media): a stop or Stream EOF
    // from then on ends it.
    bool began_ = false;
    std::uint32_t previousTagSize_ = 0;
    FlvFile file_;
    std::u16string localPath_;
    IProgressSink* sink_ = nullptr;
    const std::atomic<int>* stopFlag_ = nullptr;
    const std::atomic<int>* cancelFlag_ = nullptr;
    std::u16string progressFormat_;
    long lastProgressKb_ = -1;
    std::vector<std::uint8_t> sent_;
};

}  // namespace vidlark::download
