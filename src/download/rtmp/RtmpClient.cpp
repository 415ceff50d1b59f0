/*
 * Downloads one RTMP stream into an FLV file over a non-blocking IPv4 socket. Download guards
 * DownloadStream, which splits the address, lets Connect make the TCP connection and handshake,
 * and then runs RunStream: it sends connect and loops recv into a receive window that ParseChunks
 * cuts into chunks for the chunk streams. Each finished message comes back through OnMessage,
 * which answers control messages, sends createStream and play as the server's results arrive, and
 * writes audio, video, data and aggregate messages as FLV tags through file_. Each failure is
 * recorded as a translated error text by Fail or a variant, the loops stop once Failed() or done_
 * holds, and EndStream turns the outcome into 1 or 0. The ForTests methods run the same parsing on
 * fed bytes while Send collects the output.
 */
#include "download/rtmp/RtmpClient.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "common/utf.h"
#include "download/rtmp/Amf0.h"

namespace vidlark::download {

// Pieces that TakeWhole finds are handed unchanged to FlvFile::Write, which refuses more than its
// own kMaxPieces.
static_assert(RtmpChunkStream::kMaxPieces <= FlvFile::kMaxPieces);

namespace {

// These texts are only marked for extraction here. Translate turns them into the user's language
// where they are used, and Substitute fills in their "%ld" and "%s".
constexpr const char* kUnknownProtocol = QT_TRANSLATE_NOOP("RtmpClient", "Unkown protocal");
constexpr const char* kSocketError = QT_TRANSLATE_NOOP("RtmpClient", "Error at socket(): %ld\n");
constexpr const char* kHandshakeMismatch =
    QT_TRANSLATE_NOOP("RtmpClient", "Handshake data doesn't match!\n");
constexpr const char* kHandshakeRequestError =
    QT_TRANSLATE_NOOP("RtmpClient", "Handshake request error.\n");
constexpr const char* kCannotCreate = QT_TRANSLATE_NOOP("RtmpClient", "Can not create file:[%s]");
constexpr const char* kCannotWrite = QT_TRANSLATE_NOOP("RtmpClient", "Can not write file:[%s]");
constexpr const char* kPlayFailedText = QT_TRANSLATE_NOOP("RtmpClient", "Failed to play stream.");
constexpr const char* kCancel = QT_TRANSLATE_NOOP("RtmpClient", "Cancel by user");
constexpr const char* kProgress = QT_TRANSLATE_NOOP("RtmpClient", "RTMP Stream: %ld Kb");
constexpr const char* kBadAddress = QT_TRANSLATE_NOOP(
    "RtmpClient", "The RTMP address has no \"/\" after the host or no \"|\" before the play path.");
constexpr const char* kAddressTooLong =
    QT_TRANSLATE_NOOP("RtmpClient", "The RTMP address is too long.");
constexpr const char* kPlayerTooLong =
    QT_TRANSLATE_NOOP("RtmpClient", "The player address is too long.");
constexpr const char* kClosedByServer =
    QT_TRANSLATE_NOOP("RtmpClient", "The server closed the connection.");
constexpr const char* kBadChunkSize =
    QT_TRANSLATE_NOOP("RtmpClient", "The server sent an invalid chunk size.");
constexpr const char* kTooMuchHeld = QT_TRANSLATE_NOOP(
    "RtmpClient", "The server sent more unfinished messages than the client can hold.");
constexpr const char* kTooManyChunkStreams =
    QT_TRANSLATE_NOOP("RtmpClient", "The server used too many chunk streams.");
constexpr const char* kBadAggregate =
    QT_TRANSLATE_NOOP("RtmpClient", "The server sent a malformed aggregate message.");
constexpr const char* kMemoryNotEnough = QT_TRANSLATE_NOOP("RtmpClient", "Memory not enough.");
constexpr const char* kNoMedia =
    QT_TRANSLATE_NOOP("RtmpClient", "The stream ended without any media.");
constexpr const char* kServerErrorFull =
    QT_TRANSLATE_NOOP("RtmpClient", "The server reported an error: %s (%s)");
constexpr const char* kServerErrorCode =
    QT_TRANSLATE_NOOP("RtmpClient", "The server reported an error: %s");
constexpr const char* kServerErrorBare =
    QT_TRANSLATE_NOOP("RtmpClient", "The server reported an error.");

// DownloadStream refuses longer address parts and player addresses. That also keeps each of them
// below the 65536 bytes that the 16-bit length of an AMF0 string can state.
constexpr std::size_t kHostMax = 511;
constexpr std::size_t kConnectionAddressMax = 511;
constexpr std::size_t kPlayPathMax = 3071;
constexpr std::size_t kPlayerMax = 2047;
// Size of C1, S1 and S2 in the handshake; C0 and S0 are one byte each.
constexpr std::size_t kHandshakeSize = 1536;
// How often a wait for the server looks at the stop and cancel flags.
constexpr int kFlagLookMs = 50;

constexpr std::uint8_t kFlvHeader[9] = {0x46, 0x4C, 0x56, 0x01, 0x05, 0x00, 0x00, 0x00, 0x09};

constexpr std::uint8_t kCreateStream[37] = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x14, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x0C, 'c',  'r',  'e',  'a',  't',  'e',  'S',  't',  'r',  'e',  'a',
    'm',  0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};

std::u16string Translate(const char* source) {
    return QCoreApplication::translate("RtmpClient", source).toStdU16String();
}

// Puts the values in place of the first `token`s ("%ld" or "%s") of a translated text, one
// after the other; a value is never searched for a token. The language file is outside input,
// so its texts never become printf formats.
std::u16string Substitute(std::u16string text, std::u16string_view token,
                          std::initializer_list<std::u16string_view> values) {
    // Worked example: the text "%s (%s)" with the values "a%s" and "b" has its first token
    // replaced by "a%s". The search then resumes at 3, past the inserted value, so the result is
    // "a%s (b)".
    std::size_t from = 0;
    for (const std::u16string_view value : values) {
        const std::size_t pos = text.find(token, from);
        if (pos == std::u16string::npos) {
            break;
        }
        text.replace(pos, token.size(), value);
        from = pos + value.size();
    }
    return text;
}

void Put24(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    Put24(p + 1, v);
}

std::uint32_t Read24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

std::uint32_t Read32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | Read24(p + 1);
}

// The time of the FLV tag whose 11-byte head is at `tag`: the lower 24 bits, then the upper 8.
std::uint32_t TagTime(const std::uint8_t* tag) {
    return Read24(tag + 4) | (std::uint32_t{tag[7]} << 24);
}

void PutTagTime(std::uint8_t* tag, std::uint32_t time) {
    Put24(tag + 4, time & 0xFFFFFF);
    tag[7] = static_cast<std::uint8_t>(time >> 24);
}

void AppendBytes(std::vector<std::uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// An AMF0 object key or a string value's bytes: 16-bit length, then the text.
void AppendLengthPrefixed(std::vector<std::uint8_t>& out, std::string_view text) {
    // The higher byte goes first. A text of 65536 bytes or more would wrap this length.
    out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(text.size()));
    AppendBytes(out, text);
}

void AppendString(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(0x02);
    AppendLengthPrefixed(out, text);
}

// An AMF0 number is the marker 0x00 followed by the IEEE 754 double's eight bytes, most
// significant first. bit_cast and the shifts give that order on any host.
void AppendNumber(std::vector<std::uint8_t>& out, double value) {
    out.push_back(0x00);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

// A basic header of type `fmt` for any chunk stream id: one byte up to 63, two up to 319, else
// three.
void AppendBasicHeader(std::vector<std::uint8_t>& out, std::uint8_t fmt, std::uint32_t id) {
    // The header type takes the top two bits, and the low six bits either hold the id or mark a
    // longer form. Example: id 300 gives two bytes, the second 236; id 400 gives type|1, then 80
    // and 1, which is 336 little-endian.
    const auto type = static_cast<std::uint8_t>(fmt << 6);
    if (id < 64) {
        out.push_back(static_cast<std::uint8_t>(type | id));
    } else if (id < 320) {
        out.push_back(type);
        out.push_back(static_cast<std::uint8_t>(id - 64));
    } else {
        out.push_back(type | 1);
        out.push_back(static_cast<std::uint8_t>(id - 64));
        out.push_back(static_cast<std::uint8_t>((id - 64) >> 8));
    }
}

// A message with a type-0 header, its body cut at the chunk size with a type-3 header before
// every further piece. The message stream id is given as its four bytes on the wire.
std::vector<std::uint8_t> Chunk(std::uint32_t chunkStreamId, std::uint32_t timestamp,
                                std::uint8_t type, const std::uint8_t (&messageStreamId)[4],
                                const std::uint8_t* body, std::size_t length,
                                std::uint32_t chunkSize) {
    std::vector<std::uint8_t> out;
    // The 14 covers the largest basic header plus the 11 fields, and each further piece adds at
    // most 3 header bytes. chunkSize must not be zero, because it divides here and steps the loop.
    out.reserve(14 + length + 3 * (length / chunkSize + 1));
    AppendBasicHeader(out, 0, chunkStreamId);
    const std::size_t fields = out.size();
    out.resize(fields + 11);
    // Only a 24-bit timestamp is written and never an extended one; the shown callers pass 0, 1
    // and 7846.
    Put24(&out[fields], timestamp);
    Put24(&out[fields + 3], static_cast<std::uint32_t>(length));
    out[fields + 6] = type;
    std::memcpy(&out[fields + 7], messageStreamId, 4);
    // An empty body yields the type-0 header alone.
    for (std::size_t offset = 0; offset < length; offset += chunkSize) {
        if (offset > 0) {
            AppendBasicHeader(out, 3, chunkStreamId);
        }
        const std::size_t piece = std::min<std::size_t>(chunkSize, length - offset);
        out.insert(out.end(), body + offset, body + offset + piece);
    }
    return out;
}

std::vector<std::uint8_t> Chunk(std::uint32_t chunkStreamId, std::uint32_t timestamp,
                                std::uint8_t type, std::uint32_t messageStreamIdLe,
                                const std::vector<std::uint8_t>& body, std::uint32_t chunkSize) {
    // Example: 1 becomes 01 00 00 00, the little-endian order in which a type-0 header carries the
    // message stream id.
    std::uint8_t messageStreamId[4];
    for (int i = 0; i < 4; ++i) {
        messageStreamId[i] = static_cast<std::uint8_t>(messageStreamIdLe >> (8 * i));
    }
    return Chunk(chunkStreamId, timestamp, type, messageStreamId, body.data(), body.size(),
                 chunkSize);
}

// At most `limit` bytes of a text the server sent, cut at a character's start, with control
// characters made spaces: it goes into an error text shown in the queue.
std::u16string ServerText(std::string_view text, std::size_t limit = 200) {
    if (text.size() > limit) {
        std::size_t cut = limit;
        // text[cut] exists because the size exceeds limit. The loop steps back over UTF-8
        // continuation bytes: with a three-byte character at bytes 199 to 201 and a limit of 200,
        // cut ends at 199, so the character is dropped whole.
        while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut);
    }
    std::string clean(text);
    for (char& c : clean) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Tabs and line breaks become spaces too, so the text stays on one line.
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return U16(clean);
}

}  // namespace

// Chunk streams 0 to 63 are created up front so that FindStream can index them by id. Higher ids
// are created on demand in highChunkStreams_.
RtmpClient::RtmpClient() : receiveBuffer_(std::make_unique<std::uint8_t[]>(kReceiveWindow)) {
    chunkStreams_.reserve(64);
    for (std::uint8_t id = 0; id < 64; ++id) {
        chunkStreams_.push_back(std::make_unique<RtmpChunkStream>(this, id));
    }
}

RtmpClient::~RtmpClient() {
    CloseSocket();
}

int RtmpClient::Download(const std::string& mediaUtf8, const std::string& playerUtf8,
                         const std::u16string& localPath, IProgressSink* sink,
                         const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag) {
    // The worker thread must never end with an exception: it becomes the error text.
    try {
        return DownloadStream(mediaUtf8, playerUtf8, localPath, sink, stopFlag, cancelFlag);
    } catch (const std::bad_alloc&) {
        Fail(kMemoryNotEnough);
    } catch (const std::exception& e) {
        errorText_ = U16(e.what());
    }
    // The socket and the file are closed here because an exception skipped their normal closing.
    // The result of file_.Close is not looked at, so the recorded text stays.
    CloseSocket();
    file_.Close();
    return 0;
}

int RtmpClient::DownloadStream(const std::string& mediaUtf8, const std::string& playerUtf8,
                               const std::u16string& localPath, IProgressSink* sink,
                               const std::atomic<int>* stopFlag,
                               const std::atomic<int>* cancelFlag) {
    // Cleared first so that an error from an earlier download on this object is not reported
    // again.
    errorText_.clear();
    // compare checks the first seven bytes only, so an address shorter than seven bytes also fails
    // here.
    if (mediaUtf8.compare(0, 7, "rtmp://") != 0) {
        Fail(kUnknownProtocol);
        return 0;
    }
    sink_ = sink;
    stopFlag_ = stopFlag;
    cancelFlag_ = cancelFlag;
    progressFormat_ = Translate(kProgress);

    // The host ends at the first "/" from the ninth byte on, so it is never empty.
    const std::size_t slash = mediaUtf8.size() > 8 ? mediaUtf8.find('/', 8) : std::string::npos;
    const std::size_t bar =
        slash == std::string::npos ? std::string::npos : mediaUtf8.find('|', slash + 1);
    if (bar == std::string::npos) {
        Fail(kBadAddress);
        return 0;
    }
    const std::string host = mediaUtf8.substr(7, slash - 7);
    const std::string connectionAddress = mediaUtf8.substr(0, bar);
    const std::string playPath = mediaUtf8.substr(bar + 1);
    if (host.size() > kHostMax || connectionAddress.size() > kConnectionAddressMax ||
        playPath.size() > kPlayPathMax) {
        Fail(kAddressTooLong);
        return 0;
    }
    if (playerUtf8.size() > kPlayerMax) {
        Fail(kPlayerTooLong);
        return 0;
    }
    if (!Connect(host)) {
        return 0;
    }
    // Only the socket is closed here; RunStream has already closed the file in EndStream.
    const int result = RunStream(playerUtf8, connectionAddress, playPath, localPath);
    CloseSocket();
    return result;
}

bool RtmpClient::Connect(const std::string& host) {
    // The socket is non-blocking from its creation, so connect returns EINPROGRESS instead of
    // blocking.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) {
        FailSocket(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    // Commands are small and each waits for the server's answer: never hold one back.
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    // Only a dotted IPv4 address is accepted; a name is never looked up.
    if (host.find('\0') != std::string::npos ||
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        FailSocket(EADDRNOTAVAIL);
        CloseSocket();
        return false;
    }
    // Non-blocking, so that every wait for the server can look at the flags.
    int error = 0;
    // EINTR is handled like EINPROGRESS: the connection attempt goes on, and its outcome is read
    // from SO_ERROR once the socket turns writable.
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            // connectTimeout_ bounds the wait, and the stop and cancel flags are checked while it
            // lasts.
            if (!WaitReady(POLLOUT, ETIMEDOUT, connectTimeout_)) {
                CloseSocket();
                return false;
            }
            // SO_ERROR is 0 when the connection succeeded; otherwise it holds the reason, which is
            // reported below.
            socklen_t size = sizeof(error);
            if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = errno;
            }
        }
    }
    if (error != 0) {
        FailSocket(error);
        CloseSocket();
        return false;
    }

    // C0 asks for RTMP version 3. The bytes of C1 count 0 to 255 over and over, so the server's
    // echo of them in S2 can be checked.
    std::vector<std::uint8_t> c0c1(1 + kHandshakeSize);
    c0c1[0] = 0x03;
    for (std::size_t i = 0; i < kHandshakeSize; ++i) {
        c0c1[1 + i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> s0s1(1 + kHandshakeSize);
    std::vector<std::uint8_t> s2(kHandshakeSize);
    if (!Send(c0c1.data(), c0c1.size()) || !ReceiveExactly(s0s1.data(), s0s1.size()) ||
        !ReceiveExactly(s2.data(), s2.size())) {
        CloseSocket();
        return false;
    }
    // S2 must echo C1, but only the 400 bytes from offset 9 are compared.
    if (std::memcmp(s2.data() + 9, c0c1.data() + 1 + 9, 400) != 0) {
        Fail(kHandshakeMismatch);
        CloseSocket();
        return false;
    }
    // C2 is S1 sent back without the S0 version byte.
    if (!Send(s0s1.data() + 1, kHandshakeSize)) {
        Fail(kHandshakeRequestError);
        CloseSocket();
        return false;
    }
    return true;
}

int RtmpClient::RunStream(const std::string& player, const std::string& connectionAddress,
                          const std::string& playPath, const std::u16string& localPath) {
    // connect is sent before BeginStream resets the state. The server's answers are read only in
    // the loop below, after that reset.
    const std::vector<std::uint8_t> connect = BuildConnect(player, connectionAddress);
    playPath_ = playPath;
    if (!Send(connect.data(), connect.size())) {
        return 0;
    }
    BeginStream(localPath);
    while (!Failed() && !done_) {
        // Received bytes are added after the kept_ bytes, which are an incomplete chunk header
        // left over from the previous read.
        const ssize_t n = ::recv(socket_, receiveBuffer_.get() + kept_, kReceiveWindow - kept_, 0);
        if (n < 0) {
            if (errno == EINTR ||
                ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(POLLIN, EAGAIN))) {
                continue;
            }
            // Keeps the cancel or timeout text that WaitReady recorded instead of replacing it
            // with errno.
            if (Failed()) {
                break;
            }
            FailSocket(errno);
            break;
        }
        // An orderly close by the server counts as a failure even after media was written, so
        // EndStream then returns 0.
        if (n == 0) {
            Fail(kClosedByServer);
            break;
        }
        Received(static_cast<std::uint32_t>(n));
    }
    return EndStream();
}

void RtmpClient::BeginStream(const std::u16string& localPath) {
    localPath_ = localPath;
    done_ = false;
    fileOpen_ = false;
    previousTagSize_ = 0;
    errorText_.clear();
    kept_ = 0;
    partial_ = nullptr;
    partialLeft_ = 0;
    lastProgressKb_ = -1;
    began_ = false;
    window_ = 0;
    bytesIn_ = byteCountStart_;
    unacknowledged_ = 0;
}

int RtmpClient::EndStream() {
    if (fileOpen_) {
        // A failed close is reported only when nothing failed earlier, so the first cause stays.
        if (!file_.Close() && !Failed()) {
            FailWithPath(kCannotWrite);
        }
    } else if (!Failed()) {
        // Reported as a failure: a finished stream without a file must never count as done.
        Fail(kNoMedia);
    }
    // 1 only for a stream whose file was opened, written and closed without any recorded error.
    return Failed() ? 0 : 1;
}

void RtmpClient::Received(std::uint32_t count) {
    kept_ += count;
    bytesIn_ += count;
    unacknowledged_ += count;
    // Parsing comes first; the acknowledgement counts every received byte, parsed or not. Example:
    // with a window of 2,500,000, an acknowledgement goes out after each 1,250,000 bytes and
    // carries the running total bytesIn_.
    ConsumeKept();
    // A server that meters its output sends no more than its window beyond the last
    // acknowledgement, and may stop short of it rather than cut a message: acknowledging at
    // half the window keeps it sending. One holding the whole count covers everything before.
    if (window_ > 0 && 2 * unacknowledged_ >= window_ && !Failed()) {
        unacknowledged_ = 0;
        SendControl(3, bytesIn_);
    }
}

void RtmpClient::ConsumeKept() {
    const std::uint32_t consumed = ParseChunks(receiveBuffer_.get(), kept_);
    // After a failure or the stream's end, the leftover bytes are simply left where they are,
    // since nothing parses them afterwards.
    if (Failed() || done_) {
        return;
    }
    // Moves the unparsed tail to the front for the next recv. Payload bytes are always handed on
    // through partial_, so the tail is at most an incomplete chunk header.
    std::memmove(receiveBuffer_.get(), receiveBuffer_.get() + consumed, kept_ - consumed);
    kept_ -= consumed;
}

RtmpChunkStream* RtmpClient::FindStream(std::uint32_t id) const {
    if (id < chunkStreams_.size()) {
        return chunkStreams_[id].get();
    }
    // Linear search over at most kMaxHighChunkStreams streams.
    for (const auto& stream : highChunkStreams_) {
        if (stream->chunkStreamId == id) {
            return stream.get();
        }
    }
    return nullptr;
}

RtmpChunkStream* RtmpClient::StreamOf(std::uint32_t id) {
    if (RtmpChunkStream* found = FindStream(id)) {
        return found;
    }
    // Caps how many high ids a server can open. Each one holds its own header fields and buffer.
    if (highChunkStreams_.size() == kMaxHighChunkStreams) {
        return nullptr;
    }
    highChunkStreams_.push_back(std::make_unique<RtmpChunkStream>(this, id));
    return highChunkStreams_.back().get();
}

// Keeps the summed buffer capacity of all chunk streams within kMaxHeldBytes. When a request would
// pass that limit, the buffers of the other streams with no message in flight are freed and the
// sum is checked again. The asking stream keeps its buffer, because Append copies the message so
// far out of it.
bool RtmpClient::HoldMore(const RtmpChunkStream& asking, std::uint32_t more) {
    const auto held = [this] {
        std::uint64_t total = 0;
        for (const auto* streams : {&chunkStreams_, &highChunkStreams_}) {
            for (const auto& stream : *streams) {
                total += stream->Capacity();
            }
        }
        return total;
    };
    if (held() + more <= kMaxHeldBytes) {
        return true;
    }
    for (const auto* streams : {&chunkStreams_, &highChunkStreams_}) {
        for (const auto& stream : *streams) {
            // Only a stream with nothing received gives up its buffer; its next Append allocates a
            // new one.
            if (stream.get() != &asking && stream->received == 0) {
                stream->ReleaseBuffer();
            }
        }
    }
    return held() + more <= kMaxHeldBytes;
}

std::uint32_t RtmpClient::ParseChunks(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t pos = 0;
    while (pos < count && !Failed() && !done_) {
        if (partial_ != nullptr) {
            // The rest of a chunk whose payload did not all come with its header.
            RtmpChunkStream& stream = *partial_;
            // Example: with partialLeft_ at 4096 and 1000 bytes at hand, 1000 are appended and
            // 3096 wait for the next read.
            const std::uint32_t piece = std::min(partialLeft_, count - pos);
            partialLeft_ -= piece;
            if (partialLeft_ == 0) {
                partial_ = nullptr;
            }
            pos += piece;
            // pos has already moved past the piece, so bytes + pos - piece is where the piece
            // starts. A refused Append ends the loop through the recorded failure.
            if (!stream.Append(piece, bytes + pos - piece)) {
                Fail(kTooMuchHeld);
            }
            continue;
        }
        std::uint32_t id = 0;
        // An incomplete basic header stops parsing. The returned pos leaves those bytes for
        // ConsumeKept to keep.
        if (RtmpChunkStream::ReadBasicHeader(bytes + pos, count - pos, &id) == 0) {
            break;
        }
        RtmpChunkStream* const found = StreamOf(id);
        if (found == nullptr) {
            Fail(kTooManyChunkStreams);
            break;
        }
        RtmpChunkStream& stream = *found;
        // ParseHeader takes nothing over from an incomplete header, so the same bytes can be
        // parsed again once more of them have arrived.
        const std::uint32_t header = stream.ParseHeader(bytes + pos, count - pos);
        if (header == 0) {
            break;
        }
        // A chunk carries at most chunkSize_ bytes of the message's rest. Example: a 10000-byte
        // message at a chunk size of 4096 comes in chunks of 4096, 4096 and 1808 payload bytes.
        const std::uint32_t payload = std::min(stream.Remaining(), chunkSize_);
        const std::uint32_t available = count - pos - header;
        const std::uint8_t* data = bytes + pos + header;
        pos += header;
        // pos now stands after the header, and the payload comes through partial_ in later passes
        // or later reads.
        if (payload > available) {
            partial_ = &stream;
            partialLeft_ = payload;
            continue;
        }
        // Audio and video whose chunks all lie here go to the file without being joined first.
        if (payload < stream.messageLength) {
            const std::uint32_t taken = stream.TakeWhole(data, available, chunkSize_);
            if (taken > 0) {
                pos += taken;
                continue;
            }
        }
        pos += payload;
        // A message that came in a single chunk is handed on where it lies in the receive buffer.
        // That is possible because OnMessage returns before ConsumeKept moves the buffer.
        if (stream.received == 0 && payload == stream.messageLength) {
            stream.CompleteWhole(data);
        } else if (!stream.Append(payload, data)) {
            Fail(kTooMuchHeld);
        }
    }
    return pos;
}

void RtmpClient::OnMessage(RtmpChunkStream& stream, int event) {
    // body is null only for audio and video taken whole as pieces. Every case below that reads
    // body handles other message types.
    const std::uint8_t* body = stream.Body();
    const std::uint32_t length = stream.messageLength;
    switch (event) {
        case kConnectSuccess:
            // The server's answer to connect is followed by createStream.
            Send(kCreateStream, sizeof(kCreateStream));
            break;
        case kCreateStreamResult:
            SendPlay();
            break;
        case kDataStart:
            // A second start must not empty the file written so far.
            if (!fileOpen_) {
                OpenFile();
            }
            break;
        case kPlayComplete:
            done_ = true;
            break;
        case kPlayStart:
            began_ = true;
            break;
        case kPlayStop:
            // Live streams and some servers end with a stop instead of a completion.
            if (began_) {
                done_ = true;
            }
            break;
        case kData:
        case kAudio:
        case kVideo:
            began_ = true;
            // Servers that never announce the data start get their file with the first tag.
            if (length > 2 && (fileOpen_ || OpenFile())) {
                // The FLV tag types are the same numbers as the RTMP message types of the data,
                // audio and video messages.
                WriteTag(event == kData ? 18 : event == kAudio ? 8 : 9, stream);
            }
            // The flags are tested after every media message, because data that keeps arriving
            // leaves the receive loop no waits in which to test them.
            CancelTest();
            break;
        case kAggregate:
            began_ = true;
            if (length > 0 && (fileOpen_ || OpenFile())) {
                WriteAggregate(stream);
            }
            CancelTest();
            break;
        case kUserControl:
            // The first two bytes are the event type: 6 is a ping request and 7 is a ping
            // response.
            if (length >= 6 && body[0] == 0 && body[1] == 6) {
                // A ping request is answered with a ping response of the same time.
                const std::uint8_t pong[6] = {0, 7, body[2], body[3], body[4], body[5]};
                AnswerControl(stream, 4, pong, sizeof(pong));
            } else if (length < 32) {
                AnswerControl(stream, 4, body, length);
            }
            // Stream Begin (0) and Stream EOF (1).
            if (length >= 2 && body[0] == 0 && body[1] == 0) {
                began_ = true;
            } else if (length >= 2 && body[0] == 0 && body[1] == 1 && began_) {
                done_ = true;
            }
            break;
        case kPeerBandwidth:
            if (length < 16) {
                // The answer is a Window Acknowledgement Size message (type 5) that carries the
                // peer bandwidth body as it came.
                AnswerControl(stream, 5, body, length);
            }
            break;
        case kWindowAckSize:
            // A later size replaces the earlier one; a shorter body is no size at all.
            if (length >= 4) {
                // While window_ is 0, as BeginStream leaves it, Received sends no
                // acknowledgements.
                window_ = Read32(body);
            }
            break;
        case kSetChunkSize:
            // The top bit is reserved; zero would never move the stream on.
            if (length < 4 || Read32(body) == 0 || Read32(body) > 0x7FFFFFFF) {
                Fail(kBadChunkSize);
            } else {
                chunkSize_ = Read32(body);
            }
            break;
        case kAbort:
            if (length >= 4) {
                // FindStream rather than StreamOf, so an Abort for an unused id creates no stream.
                if (RtmpChunkStream* aborted = FindStream(Read32(body))) {
                    aborted->Abort();
                }
            }
            break;
        case kPlayFailed:
            Fail(kPlayFailedText);
            break;
        case kServerError:
            FailWithStatus(body, length);
            break;
        default:
            break;
    }
}

std::vector<std::uint8_t> RtmpClient::BuildConnect(std::string_view playerUtf8,
                                                   std::string_view connectionAddress) const {
    std::vector<std::uint8_t> body;
    body.reserve(223 + playerUtf8.size() + connectionAddress.size());
    // The connect command with transaction 1, followed by its command object.
    AppendString(body, "connect");
    AppendNumber(body, 1.0);
    body.push_back(0x03);
    AppendLengthPrefixed(body, "app");
    AppendString(body, "DidovaZirod");
    AppendLengthPrefixed(body, "flashVer");
    AppendString(body, "WIN 9,0,124,0");
    AppendLengthPrefixed(body, "swfUrl");
    AppendString(body, playerUtf8);
    AppendLengthPrefixed(body, "tcUrl");
    AppendString(body, connectionAddress);
    AppendLengthPrefixed(body, "fpad");
    // An AMF0 boolean false.
    body.push_back(0x01);
    body.push_back(0x00);
    AppendLengthPrefixed(body, "capabilities");
    AppendNumber(body, 15.0);
    AppendLengthPrefixed(body, "audioCodecs");
    AppendNumber(body, 1639.0);
    AppendLengthPrefixed(body, "videoCodecs");
    AppendNumber(body, 252.0);
    AppendLengthPrefixed(body, "videoFunction");
    AppendNumber(body, 1.0);
    AppendLengthPrefixed(body, "pageUrl");
    // The pageUrl value is AMF0 undefined.
    body.push_back(0x06);
    AppendLengthPrefixed(body, "objectEncoding");
    AppendNumber(body, 0.0);
    // An empty key followed by 0x09 closes the object.
    body.push_back(0x00);
    body.push_back(0x00);
    body.push_back(0x09);
    // Sent on chunk stream 3 as message type 20, an AMF0 command, on message stream 0 and cut at
    // chunkSize_.
    return Chunk(3, 1, 20, 0, body, chunkSize_);
}

std::vector<std::uint8_t> RtmpClient::BuildPlay(std::string_view playPath) const {
    std::vector<std::uint8_t> body;
    body.reserve(20 + playPath.size());
    AppendString(body, "play");
    // Transaction 3 and a null command object come before the play path.
    AppendNumber(body, 3.0);
    body.push_back(0x05);
    AppendString(body, playPath);
    // Sent on chunk stream 8 and message stream 1 as an AMF0 command.
    return Chunk(8, 7846, 20, 1, body, chunkSize_);
}

void RtmpClient::SendPlay() {
    // The server reads our chunks at the size we announced, so a changed size is announced
    // before the play command goes out in pieces of it.
    if (chunkSize_ != announcedChunkSize_) {
        if (!SendControl(1, chunkSize_)) {
            // Send has already recorded the failure, so play is not sent at all.
            return;
        }
        announcedChunkSize_ = chunkSize_;
    }
    const std::vector<std::uint8_t> play = BuildPlay(playPath_);
    Send(play.data(), play.size());
}

bool RtmpClient::SendControl(std::uint8_t type, std::uint32_t value) {
    std::uint8_t body[4];
    Put32(body, value);
    constexpr std::uint8_t kStreamZero[4] = {};
    const std::vector<std::uint8_t> message =
        Chunk(2, 0, type, kStreamZero, body, sizeof(body), announcedChunkSize_);
    return Send(message.data(), message.size());
}

void RtmpClient::AnswerControl(const RtmpChunkStream& stream, std::uint8_t type,
                               const std::uint8_t* body, std::uint32_t length) {
    // The server reads these at the chunk size the client announced, like any other message.
    const std::vector<std::uint8_t> answer = Chunk(
        stream.chunkStreamId, 0, type, stream.messageStreamId, body, length, announcedChunkSize_);
    Send(answer.data(), answer.size());
}

bool RtmpClient::OpenFile() {
    // Create empties an existing file, which is why OnMessage opens the file only once.
    if (!file_.Create(U8(localPath_))) {
        FailWithPath(kCannotCreate);
        return false;
    }
    fileOpen_ = true;
    began_ = true;
    // A failed header write is recorded, yet the file stays open and true is returned; the
    // recorded failure then stops parsing.
    if (!file_.Write(kFlvHeader, sizeof(kFlvHeader), nullptr, 0)) {
        FailWithPath(kCannotWrite);
    }
    return true;
}

void RtmpClient::WriteTag(std::uint8_t tagType, const RtmpChunkStream& stream) {
    const std::uint32_t length = stream.messageLength;
    // Four bytes give the previous tag's size (the back pointer) and the other eleven the tag
    // head: type, data size, time with its upper byte, and stream id.
    std::uint8_t head[15];
    Put32(head, previousTagSize_);
    head[4] = tagType;
    Put24(head + 5, length);
    // head + 4 is where the tag head starts, so the time lands in bytes 8 to 11.
    PutTagTime(head + 4, stream.time);
    Put24(head + 12, stream.MessageStreamIdValue() & 0xFFFFFF);
    const bool written =
        stream.Pieces() != nullptr
            ? file_.Write(head, sizeof(head), stream.Pieces(), stream.PieceCount(), length)
            : file_.Write(head, sizeof(head), stream.Body(), length);
    // Example: a 1000-byte video body makes the next tag's back pointer 1011.
    previousTagSize_ = length + 11;
    if (!written) {
        FailWithPath(kCannotWrite);
    }
    ShowProgress();
}

void RtmpClient::WriteAggregate(const RtmpChunkStream& stream) {
    const std::uint8_t* body = stream.Body();
    const std::uint64_t length = stream.messageLength;
    // The shortest usable aggregate is one tag head.
    if (length < 11) {
        Fail(kBadAggregate);
        return;
    }
    // Each tag is an 11-byte head, its data and a 4-byte back pointer; the last back pointer
    // is left out of the file. The loop's reads stay inside: end + 15 < length.
    std::uint64_t lastSize = Read24(body + 1);
    std::uint64_t end = lastSize + 11;
    // Worked example: tags with 100 and 50 data bytes make a length of 115 + 65 = 180. The walk
    // gives end = 111, then 111 + 65 = 176, and stops because 191 is not below 180. 176 bytes are
    // written, and previousTagSize_ becomes 61.
    while (end + 15 < length) {
        lastSize = Read24(body + end + 5);
        end += lastSize + 15;
    }
    if (end > length) {
        Fail(kBadAggregate);
        return;
    }
    // The tags' own times may be on another base: each is placed at the aggregate's time plus
    // its distance from the first tag. Servers mostly give the first tag the aggregate's time,
    // and then the bytes go out as they came.
    std::vector<std::uint8_t> rebased;
    // Unsigned arithmetic wraps, so a shift also works backwards. Example: an aggregate time of
    // 5000 with tag times 1000 and 1040 gives a shift of 4000, and the tags get 5000 and 5040.
    const std::uint32_t shift = stream.time - TagTime(body);
    if (shift != 0) {
        rebased.assign(body, body + end);
        // Steps from tag head to tag head exactly as the walk above did, so the loop ends at end +
        // 4.
        for (std::uint64_t tag = 0; tag < end; tag += Read24(&rebased[tag + 1]) + 15) {
            PutTagTime(&rebased[tag], TagTime(&rebased[tag]) + shift);
        }
        body = rebased.data();
    }
    std::uint8_t head[4];
    Put32(head, previousTagSize_);
    // The 4-byte back pointer of the previous tag is followed by the tags up to end, without the
    // aggregate's last back pointer.
    const bool written = file_.Write(head, sizeof(head), body, static_cast<std::size_t>(end));
    // The last tag's data size plus its 11-byte head.
    previousTagSize_ = static_cast<std::uint32_t>(lastSize + 11);
    if (!written) {
        FailWithPath(kCannotWrite);
    }
    ShowProgress();
}

void RtmpClient::ShowProgress() {
    // Size includes buffered bytes, so the count moves before the data reaches the disk.
    const long kb = static_cast<long>(file_.Size() / 1024);
    // The row's text only changes with the kilobyte count; the same text is not sent again.
    if (sink_ == nullptr || kb == lastProgressKb_) {
        return;
    }
    lastProgressKb_ = kb;
    sink_->SetProgressText(Substitute(progressFormat_, u"%ld", {U16(std::to_string(kb))}));
}

void RtmpClient::CancelTest() {
    if ((stopFlag_ != nullptr && stopFlag_->load() != 0) ||
        (cancelFlag_ != nullptr && cancelFlag_->load() != 0)) {
        Fail(kCancel);
    }
}

bool RtmpClient::WaitReady(short events, int timeoutError, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The flags are tested before each poll, and a poll lasts at most kFlagLookMs, so a stop
        // or cancel is noticed within that time.
        CancelTest();
        if (Failed()) {
            return false;
        }
        pollfd waiting{socket_, events, 0};
        const int ready = ::poll(&waiting, 1, kFlagLookMs);
        if (ready > 0) {
            return true;  // an error or hang-up shows in the call that follows
        }
        if (ready < 0 && errno != EINTR) {
            FailSocket(errno);
            return false;
        }
        // The deadline is checked only after a poll ended without readiness, so a wait can run up
        // to kFlagLookMs past it.
        if (std::chrono::steady_clock::now() >= deadline) {
            FailSocket(timeoutError);
            return false;
        }
    }
}

bool RtmpClient::Send(const std::uint8_t* bytes, std::size_t count) {
    // In offline runs, output is collected in sent_ and no socket is used.
    if (offline_) {
        sent_.insert(sent_.end(), bytes, bytes + count);
        return true;
    }
    while (count > 0) {
        // MSG_NOSIGNAL makes a broken connection return EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(socket_, bytes, count, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR ||
                ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(POLLOUT, EAGAIN))) {
                continue;
            }
            // An earlier text, such as a cancel recorded by WaitReady, is kept.
            if (!Failed()) {
                FailSocket(errno);
            }
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RtmpClient::ReceiveExactly(std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::recv(socket_, bytes, count, 0);
        if (n < 0) {
            if (errno == EINTR ||
                ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(POLLIN, EAGAIN))) {
                continue;
            }
            if (!Failed()) {
                FailSocket(errno);
            }
            return false;
        }
        // The server closed the connection before the expected bytes came.
        if (n == 0) {
            Fail(kClosedByServer);
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void RtmpClient::CloseSocket() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void RtmpClient::BeginOfflineForTests(const std::u16string& localPath, const std::string& playPath,
                                      IProgressSink* sink, const std::atomic<int>* stopFlag,
                                      const std::atomic<int>* cancelFlag) {
    // offline_ makes Send collect its bytes in sent_, so no socket is needed.
    offline_ = true;
    sink_ = sink;
    stopFlag_ = stopFlag;
    cancelFlag_ = cancelFlag;
    playPath_ = playPath;
    progressFormat_ = Translate(kProgress);
    BeginStream(localPath);
}

void RtmpClient::FeedForTests(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && !Failed() && !done_) {
        // Copies at most the free space of the receive window, just as recv would fill it.
        // Received then consumes the parsed bytes and frees that space again.
        const std::size_t n = std::min<std::size_t>(count, kReceiveWindow - kept_);
        std::memcpy(receiveBuffer_.get() + kept_, bytes, n);
        bytes += n;
        count -= n;
        Received(static_cast<std::uint32_t>(n));
    }
}

int RtmpClient::EndOfflineForTests() {
    return EndStream();
}

void RtmpClient::Fail(const char* source) {
    // Replaces any text recorded before.
    errorText_ = Translate(source);
}

void RtmpClient::FailWithPath(const char* source) {
    errorText_ = Substitute(Translate(source), u"%s", {localPath_});
}

void RtmpClient::FailWithStatus(const std::uint8_t* body, std::uint32_t length) {
    AmfStatus status;
    Amf0::ReadStatus(body, length, &status);
    // Both the code and the description are shown when a description exists, the code alone when
    // only it exists, and otherwise the bare text. ServerText bounds both values.
    if (!status.description.empty()) {
        errorText_ = Substitute(Translate(kServerErrorFull), u"%s",
                                {ServerText(status.code), ServerText(status.description)});
    } else if (!status.code.empty()) {
        errorText_ = Substitute(Translate(kServerErrorCode), u"%s", {ServerText(status.code)});
    } else {
        Fail(kServerErrorBare);
    }
}

void RtmpClient::FailSocket(int error) {
    // The error number is shown in decimal in place of "%ld".
    errorText_ = Substitute(Translate(kSocketError), u"%ld", {U16(std::to_string(error))});
}

}  // namespace vidlark::download
