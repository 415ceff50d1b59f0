/*
 * Builds and checks RTMP wire data for client tests: chunk headers and whole chunked messages,
 * AMF0 values and control messages, plus parsing of FLV files and comparison with the tags a
 * stream should yield. FakeRtmpServer listens on loopback and runs a script on each accepted
 * FakeConnection in its own thread, keeping the first connection for Finish. FakeConnection does
 * the server side of the simple handshake and exact-length reads and writes, and records every
 * byte it receives. MeteredConnection wraps a FakeConnection: it parses the client's messages and
 * holds back server bytes until the client's acknowledgements leave room in the window.
 * MeteredPlay drives a whole connect, createStream and play session through it.
 */
#include "download/rtmp_support.h"

#include "support/test_bytes.h"

#include <arpa/inet.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace vidlark::test::rtmp {

namespace {

// Writes the low 24 bits big-endian and drops the higher bits; for example, 0x01020304 gives 02 03
// 04.
void Append24(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Reads three bytes big-endian; each byte is cast to uint8_t first, so a negative char does not
// sign-extend.
std::uint32_t Get24(const std::string& s, std::size_t pos) {
    return (std::uint32_t{static_cast<std::uint8_t>(s[pos])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[pos + 1])} << 8) |
           static_cast<std::uint8_t>(s[pos + 2]);
}

}  // namespace

// The basic header comes first. Chunk stream ids below 64 fit in one byte; 64 to 319 take a zero
// marker and then id-64; higher ids take marker 1 and id-64 little-endian, so 400 gives
// (fmt<<6)|1, 0x50, 0x01. Then fmt decides the message header: 11 bytes for 0, 7 for 1, 3 for 2
// and none for 3.
std::string ChunkHeader(int fmt, std::uint32_t csid, std::uint32_t timestamp, std::uint32_t length,
                        std::uint8_t type, std::uint32_t messageStreamId) {
    std::string out;
    if (csid < 64) {
        out.push_back(static_cast<char>((fmt << 6) | csid));
    } else if (csid < 320) {
        out.push_back(static_cast<char>(fmt << 6));
        out.push_back(static_cast<char>(csid - 64));
    } else {
        out.push_back(static_cast<char>((fmt << 6) | 1));
        out.push_back(static_cast<char>(csid - 64));
        out.push_back(static_cast<char>((csid - 64) >> 8));
    }
    // From kExtended up, the 24-bit field holds kExtended and the full value goes in a 4-byte
    // field after the header, even for fmt 3, which has no 24-bit field.
    const bool extended = timestamp >= kExtended;
    if (fmt <= 2) {
        Append24(out, extended ? kExtended : timestamp);
    }
    if (fmt <= 1) {
        Append24(out, length);
        out.push_back(static_cast<char>(type));
    }
    // The message stream id is the one little-endian field of the header.
    if (fmt == 0) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>(messageStreamId >> (8 * i)));
        }
    }
    if (extended) {
        out += Be32(timestamp);
    }
    return out;
}

std::string Message(std::uint32_t csid, std::uint8_t type, std::uint32_t timestamp,
                    std::uint32_t messageStreamId, std::string_view body, std::uint32_t chunkSize,
                    bool repeatExtended) {
    // The first chunk carries the whole message's length, and later chunks get type-3 headers. A
    // 300-byte body at chunk size 128 gives pieces of 128, 128 and 44 with two type-3 headers; an
    // empty body yields the header alone.
    std::string out = ChunkHeader(0, csid, timestamp, static_cast<std::uint32_t>(body.size()), type,
                                  messageStreamId);
    // With repeatExtended and an extended timestamp, each continuation header repeats the 4-byte
    // timestamp; otherwise continuations get timestamp 0.
    const std::uint32_t repeated = repeatExtended && timestamp >= kExtended ? timestamp : 0;
    for (std::size_t offset = 0; offset < body.size(); offset += chunkSize) {
        if (offset > 0) {
            out += ChunkHeader(3, csid, repeated);
        }
        out += body.substr(offset, chunkSize);
    }
    return out;
}

// Shifts each byte of the shared pattern by seed, so audio ('a') and video ('v') bodies of the
// same size differ.
std::string Pattern(std::size_t size, char seed) {
    std::string out = vidlark::test::Pattern(size);
    for (char& c : out) {
        c = static_cast<char>(c + seed);
    }
    return out;
}

// Reverses Message for one message whose 12-byte type-0 header has a one-byte basic header. pieces
// counts the chunks, and problem stays empty only when the bytes hold exactly one message.
std::string Dechunk(const std::string& chunks, std::uint32_t chunkSize, std::size_t* pieces,
                    std::string* problem) {
    *pieces = 0;
    problem->clear();
    if (chunks.size() < 12) {
        *problem = "no type-0 header";
        return {};
    }
    // Continuation headers must be type 3 on the same chunk stream id as the first byte.
    const char continuation = static_cast<char>(0xC0 | (chunks[0] & 0x3F));
    const std::size_t length = Get24(chunks, 4);
    std::string body;
    std::size_t pos = 12;
    // The first piece follows the type-0 header directly; each later piece must be preceded by a
    // continuation byte.
    while (body.size() < length && pos < chunks.size()) {
        if (*pieces > 0 && chunks[pos++] != continuation) {
            *problem = "no type-3 header at " + std::to_string(pos - 1);
            return body;
        }
        // The last piece may be short: length 5000 at chunk size 4096 reads 4096, then 904.
        const std::size_t piece = std::min<std::size_t>(chunkSize, length - body.size());
        body += chunks.substr(pos, piece);
        pos += piece;
        ++*pieces;
    }
    // Reports a short body, or bytes left over after the message.
    if (body.size() != length || pos != chunks.size()) {
        *problem = "body of " + std::to_string(body.size()) + " bytes, " +
                   std::to_string(chunks.size() - std::min(pos, chunks.size())) + " bytes after it";
    }
    return body;
}

// AMF0 string: marker 2, then a 16-bit big-endian length, so texts over 65535 bytes do not fit.
std::string AmfString(std::string_view text) {
    std::string out(1, '\x02');
    out.push_back(static_cast<char>(text.size() >> 8));
    out.push_back(static_cast<char>(text.size()));
    out += text;
    return out;
}

// AMF0 number: marker 0, then the bits of the IEEE double, top byte first; for example, 1.0 gives
// 00 3F F0 00 00 00 00 00 00.
std::string AmfNumber(double value) {
    std::string out(1, '\x00');
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(bits >> shift));
    }
    return out;
}

// An object property: the key is a bare 16-bit length and its bytes, with no type marker, followed
// by the value already encoded.
std::string AmfProperty(std::string_view key, std::string_view value) {
    std::string out(1, static_cast<char>(key.size() >> 8));
    out.push_back(static_cast<char>(key.size()));
    out += key;
    out += value;
    return out;
}

// An empty key followed by the object-end marker 9.
std::string AmfObjectEnd() {
    return std::string("\x00\x00\x09", 3);
}

// Object marker 3 with level, code and description strings, closed by AmfObjectEnd.
std::string AmfInfo(std::string_view level, std::string_view code, std::string_view description) {
    return '\x03' + AmfProperty("level", AmfString(level)) + AmfProperty("code", AmfString(code)) +
           AmfProperty("description", AmfString(description)) + AmfObjectEnd();
}

std::string OnStatusBody(std::string_view level, std::string_view code,
                         std::string_view description) {
    // The command name, transaction id 0, null (marker 5), then the info object.
    return AmfString("onStatus") + AmfNumber(0) + '\x05' + AmfInfo(level, code, description);
}

// An object whose only property is code; the literal 00 04 is the length of the key "code".
std::string StatusObject(std::string_view code) {
    return '\x03' + std::string("\x00\x04", 2) + "code" + AmfString(code) +
           std::string("\x00\x00\x09", 3);
}

std::string StatusBody(std::string_view name, std::string_view code) {
    return AmfString(name) + AmfNumber(0) + '\x05' + StatusObject(code);
}

// A connect reply on chunk stream 3, message stream 0: _result, transaction id 1, null, then a
// status object.
std::string ConnectSuccess() {
    return Message(3, 20, 0, 0,
                   AmfString("_result") + AmfNumber(1) + '\x05' +
                       StatusObject("NetConnection.Connect.Success"));
}

std::string CreateStreamResult() {
    // A createStream reply with transaction id 2 and stream id 1, the message stream that
    // MeteredPlay and AddMessage use for media.
    return Message(3, 20, 0, 0, AmfString("_result") + AmfNumber(2) + '\x05' + AmfNumber(1));
}

std::string Be32(std::uint32_t value) {
    std::string out(1, static_cast<char>(value >> 24));
    Append24(out, value);
    return out;
}

// Protocol control messages go on chunk stream 2, message stream 0: type 1 sets the chunk size,
// type 5 the window acknowledgement size, and type 3 acknowledges bytes received.
std::string SetChunkSize(std::uint32_t size) {
    return Message(2, 1, 0, 0, Be32(size));
}

std::string WindowAckSize(std::uint32_t size) {
    return Message(2, 5, 0, 0, Be32(size));
}

std::string Acknowledgement(std::uint32_t sequenceNumber) {
    return Message(2, 3, 0, 0, Be32(sequenceNumber));
}

// Parses the 9-byte header, then each tag preceded by its 4-byte previous tag size, 15 bytes of
// head in all; the header bytes are kept but not checked.
FlvContents ReadFlv(const std::filesystem::path& path) {
    FlvContents flv;
    const std::string bytes = FileBytes(path);
    if (bytes.size() < 9) {
        flv.problem = "shorter than the FLV header";
        return flv;
    }
    flv.header = bytes.substr(0, 9);
    std::size_t pos = 9;
    while (pos < bytes.size()) {
        // A remainder under 15 bytes, even a lone 4-byte size after the last tag, counts as a cut
        // head.
        if (bytes.size() - pos < 15) {
            flv.problem = "cut tag head at " + std::to_string(pos);
            return flv;
        }
        FlvTag tag;
        tag.previousTagSize = (Get24(bytes, pos) << 8) | static_cast<std::uint8_t>(bytes[pos + 3]);
        tag.type = static_cast<std::uint8_t>(bytes[pos + 4]);
        const std::uint32_t size = Get24(bytes, pos + 5);
        // The fourth timestamp byte holds bits 24 to 31, above the 24-bit value.
        tag.timestamp = Get24(bytes, pos + 8) |
                        (std::uint32_t{static_cast<std::uint8_t>(bytes[pos + 11])} << 24);
        // The stream id is read as 24 bits.
        tag.streamId = Get24(bytes, pos + 12);
        // The subtraction cannot underflow, since at least 15 bytes remain here.
        if (bytes.size() - pos - 15 < size) {
            flv.problem = "cut tag data at " + std::to_string(pos);
            return flv;
        }
        tag.data = bytes.substr(pos + 15, size);
        // The previous tag size must be 0 before the first tag and 11 plus the last tag's data
        // size after it; for example, 511 after a 500-byte tag.
        const std::uint32_t expectedPrevious =
            flv.tags.empty() ? 0 : static_cast<std::uint32_t>(flv.tags.back().data.size() + 11);
        if (tag.previousTagSize != expectedPrevious) {
            flv.problem = "previous tag size " + std::to_string(tag.previousTagSize) +
                          " instead of " + std::to_string(expectedPrevious);
            return flv;
        }
        pos += 15 + size;
        flv.tags.push_back(std::move(tag));
    }
    return flv;
}

// Keeps three views of one message in step: its chunked bytes, their running concatenation, and
// the FLV tag the client should write from it, on message stream 1.
void AddMessage(MediaStream& media, std::uint32_t csid, std::uint8_t type, std::uint32_t time,
                std::string data, std::uint32_t chunkSize, bool repeatExtended) {
    media.messages.push_back(Message(csid, type, time, 1, data, chunkSize, repeatExtended));
    media.bytes += media.messages.back();
    FlvTag tag;
    tag.type = type;
    tag.timestamp = time;
    tag.data = std::move(data);
    media.tags.push_back(std::move(tag));
}

MediaStream InterleavedMedia(std::size_t atLeast, std::size_t videoSize, std::uint32_t chunkSize) {
    MediaStream media;
    // Each round adds a video message on chunk stream 6 and an audio one on chunk stream 4, both
    // with timestamp 40*i. Sizes grow by one each round, so no two tags match. Rounds go on until
    // the bytes reach atLeast, so an atLeast of 0 gives no messages.
    for (std::uint32_t i = 0; media.bytes.size() < atLeast; ++i) {
        AddMessage(media, 6, 9, 40 * i, Pattern(videoSize + i, 'v'), chunkSize);
        AddMessage(media, 4, 8, 40 * i, Pattern(500 + i, 'a'), chunkSize);
    }
    return media;
}

// Only type, timestamp and data are compared, since ReadFlv has already checked the previous tag
// sizes; an empty string means a match.
std::string CompareTags(const FlvContents& flv, const std::vector<FlvTag>& expected) {
    if (!flv.problem.empty()) {
        return flv.problem;
    }
    if (flv.tags.size() != expected.size()) {
        return std::to_string(flv.tags.size()) + " tags instead of " +
               std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FlvTag& got = flv.tags[i];
        if (got.type != expected[i].type || got.timestamp != expected[i].timestamp ||
            got.data != expected[i].data) {
            return "tag " + std::to_string(i) + " differs";
        }
    }
    return "";
}

// The lock guards texts_ against reads from the test thread; onText runs after the lock is
// released, so the callback may call Texts.
int RecordingSink::SetProgressText(const std::u16string& text) {
    {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    if (onText) {
        onText();
    }
    // Returns 0 for every text.
    return 0;
}

// Returns a copy taken under the lock.
std::vector<std::u16string> RecordingSink::Texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

// Blocks until exactly n bytes have arrived and retries on EINTR. End of stream, a timeout or an
// error returns false, and the partial bytes are not added to received.
bool FakeConnection::Read(std::size_t n, std::string* out) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd_, bytes.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    // Every successful read is recorded in received, whether or not out is given.
    received += bytes;
    if (out != nullptr) {
        *out = std::move(bytes);
    }
    return true;
}

bool FakeConnection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE that would
        // end the test process.
        const ssize_t w = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        // A short send leaves the rest for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

bool FakeConnection::Handshake() {
    // C0 and C1: one version byte followed by 1536 bytes.
    if (!Read(1537, &c0c1)) {
        return false;
    }
    // S1 starts with eight zero bytes, the time and zero fields; the rest is a fixed pattern.
    s1.assign(1536, '\0');
    for (std::size_t i = 8; i < s1.size(); ++i) {
        s1[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    // S2 echoes C1, as a server of the simple handshake does.
    if (!Write(std::string(1, '\x03') + s1 + c0c1.substr(1)) || !Read(1536, &c2)) {
        return false;
    }
    // The handshake bytes are dropped, so afterwards received holds only chunk stream data.
    received.clear();
    return true;
}

// Half-closes the socket: the client sees end of stream, while its later bytes can still be read.
void FakeConnection::CloseWrite() {
    ::shutdown(fd_, SHUT_WR);
}

// Gathers everything up to end of stream, an error or a receive timeout.
void FakeConnection::ReadUntilClosed() {
    char buffer[4096];
    for (;;) {
        const ssize_t r = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return;
        }
        received.append(buffer, static_cast<std::size_t>(r));
    }
}

bool MeteredConnection::ReadMessage(ClientMessage* message) {
    std::string head;
    // Once a problem is set, every later read fails, so the first problem found is the one
    // reported.
    if (!problem.empty() || !connection_.Read(1, &head)) {
        return false;
    }
    // The client begins each message with a type-0 header of a one-byte chunk stream id and
    // sends its messages whole, one after the other.
    const auto first = static_cast<std::uint8_t>(head[0]);
    // The format bits must be 0, and ids 0 and 1 would introduce a longer basic header.
    if ((first >> 6) != 0 || (first & 0x3F) < 2) {
        problem = "a message begins with the basic header " + std::to_string(first);
        return false;
    }
    // The rest of the type-0 header: timestamp at bytes 0 to 2, length at 3 to 5, type at 6, and
    // message stream id at 7 to 10.
    if (!connection_.Read(11, &head)) {
        return false;
    }
    const std::uint32_t length = Get24(head, 3);
    message->type = static_cast<std::uint8_t>(head[6]);
    message->body.clear();
    std::string piece;
    while (message->body.size() < length) {
        // Every piece after the first must be preceded by a type-3 header of the same chunk
        // stream.
        if (!message->body.empty()) {
            if (!connection_.Read(1, &piece)) {
                return false;
            }
            if (piece[0] != static_cast<char>(0xC0 | (first & 0x3F))) {
                problem = "no type-3 header between the pieces of a message";
                return false;
            }
        }
        // Pieces follow the client's chunk size, which changes only through its own Set Chunk Size
        // messages.
        const std::size_t size =
            std::min<std::size_t>(clientChunkSize_, length - message->body.size());
        if (!connection_.Read(size, &piece)) {
            return false;
        }
        message->body += piece;
    }
    // A Set Chunk Size from the client applies to the messages it sends after it.
    if (message->type == 1 && length == 4) {
        clientChunkSize_ =
            (Get24(message->body, 0) << 8) | static_cast<std::uint8_t>(message->body[3]);
    }
    if (message->type == 3) {
        // Bytes 7 to 10 of head are the message stream id, which must be 0.
        if (length != 4 || (first & 0x3F) != 2 || head.substr(7, 4) != std::string(4, '\0')) {
            problem = "an acknowledgement outside chunk stream 2 and message stream 0";
            return false;
        }
        const std::uint32_t sequence =
            (Get24(message->body, 0) << 8) | static_cast<std::uint8_t>(message->body[3]);
        acknowledgements.push_back(sequence);
        // What it acknowledges, counted as the server counts: never beyond what was sent, and
        // always more than before.
        const std::uint32_t behind = static_cast<std::uint32_t>(server_.start + sent_) - sequence;
        if (behind > sent_ || sent_ - behind <= acked_) {
            problem = "acknowledgement " + std::to_string(sequence) + " after " +
                      std::to_string(sent_) + " bytes sent from " + std::to_string(server_.start);
            return false;
        }
        // acked_ counts the bytes acknowledged since this connection began sending, not the raw
        // sequence number.
        acked_ = sent_ - behind;
    }
    return true;
}

// Reads client messages until counted, plus unacknowledged bytes, plus size fit in the window. For
// example, window 1000 with counted 0, sent 900 and acked 0 leaves room for 100. Other messages
// wait in pending_ for Next; if no acknowledgement comes, the read fails at close or timeout.
bool MeteredConnection::WaitForRoom(std::uint64_t size) {
    while (server_.counted + sent_ - acked_ + size > server_.window) {
        ClientMessage message;
        if (!ReadMessage(&message)) {
            return false;
        }
        if (message.type != 3) {
            pending_.push_back(std::move(message));
        }
    }
    return true;
}

bool MeteredConnection::Write(std::string_view bytes) {
    // Whole-message mode never splits a write, so a write larger than the window less counted
    // could never be sent.
    if (server_.wholeMessages) {
        if (server_.counted + bytes.size() > server_.window) {
            problem = "a message of " + std::to_string(bytes.size()) + " bytes never fits";
            return false;
        }
        if (!WaitForRoom(bytes.size()) || !connection_.Write(bytes)) {
            return false;
        }
        sent_ += bytes.size();
        return true;
    }
    while (!bytes.empty()) {
        if (!WaitForRoom(1)) {
            return false;
        }
        // Without whole messages, each write fills just the room left, 100 bytes in the
        // WaitForRoom example.
        const std::size_t size = std::min<std::uint64_t>(
            bytes.size(), acked_ + server_.window - sent_ - server_.counted);
        if (!connection_.Write(bytes.substr(0, size))) {
            return false;
        }
        sent_ += size;
        bytes.remove_prefix(size);
    }
    return true;
}

// Returns the next message of the given type, queued ones first; messages of other types, queued
// or new, are discarded on the way.
bool MeteredConnection::Next(std::uint8_t type, ClientMessage* message) {
    for (;;) {
        while (!pending_.empty()) {
            *message = std::move(pending_.front());
            pending_.pop_front();
            if (message->type == type) {
                return true;
            }
        }
        if (!ReadMessage(message)) {
            return false;
        }
        if (message->type == type) {
            return true;
        }
    }
}

// Reads until the client closes or sends something invalid, which also picks up its final
// acknowledgements.
void MeteredConnection::ReadUntilClosed() {
    ClientMessage message;
    while (ReadMessage(&message)) {
    }
}

void MeteredPlay(FakeConnection& connection, const MeteredServer& server, const MediaStream& media,
                 MeteredRecord* record) {
    MeteredConnection metered(connection, server);
    ClientMessage command;
    // In whole-message mode each message is written as a unit; otherwise the concatenated bytes
    // may be split anywhere the window allows.
    const auto writeMedia = [&] {
        if (!server.wholeMessages) {
            return metered.Write(media.bytes);
        }
        for (const std::string& message : media.messages) {
            if (!metered.Write(message)) {
                return false;
            }
        }
        return true;
    };
    // The play session runs in this order: handshake, wait for connect, Window Acknowledgement
    // Size, Set Peer Bandwidth with limit type 2, Set Chunk Size, and the connect result. Then:
    // wait for createStream, its result, wait for play, Stream Begin (user control type 4, event
    // 0, stream 1), and onStatus Play.Start on chunk stream 5. Last come the media and
    // onPlayStatus as data message type 18. Each wait takes the next type-20 message, and every
    // byte counts against the window.
    const bool played =
        connection.Handshake() && metered.Next(20, &command) &&
        metered.Write(WindowAckSize(server.window)) &&
        metered.Write(Message(2, 6, 0, 0, Be32(server.window) + '\x02')) &&
        metered.Write(SetChunkSize(server.chunkSize)) &&
        metered.Write(Message(3, 20, 0, 0,
                              AmfString("_result") + AmfNumber(1) + '\x05' +
                                  StatusObject("NetConnection.Connect.Success"),
                              server.chunkSize)) &&
        metered.Next(20, &command) &&
        metered.Write(Message(3, 20, 0, 0,
                              AmfString("_result") + AmfNumber(2) + '\x05' + AmfNumber(1),
                              server.chunkSize)) &&
        metered.Next(20, &command) &&
        metered.Write(
            Message(2, 4, 0, 0, std::string("\x00\x00\x00\x00\x00\x01", 6), server.chunkSize)) &&
        metered.Write(Message(5, 20, 0, 1, StatusBody("onStatus", "NetStream.Play.Start"),
                              server.chunkSize)) &&
        writeMedia() &&
        metered.Write(Message(5, 18, 0, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete"),
                              server.chunkSize));
    // Trailing acknowledgements are read only after a complete play.
    if (played) {
        metered.ReadUntilClosed();
    }
    // The record is filled even when the session broke off, with the first problem found.
    record->sent = metered.sent();
    record->acknowledgements = metered.acknowledgements;
    record->problem = metered.problem;
}

// Shortcut for raw media bytes: only window and start are set, and the other server fields keep
// their defaults.
void MeteredPlay(FakeConnection& connection, std::uint32_t window, std::uint32_t start,
                 const std::string& media, MeteredRecord* record) {
    MediaStream stream;
    stream.bytes = media;
    MeteredServer server;
    server.window = window;
    server.start = start;
    MeteredPlay(connection, server, stream, record);
}

// Checks acknowledgement spacing against the window: each must come at least half a window after
// the previous one, and less than half a window may stay unacknowledged at the end. For example,
// window 2,500,000 from start 0 rejects a first acknowledgement at 1,000,000, since twice that is
// below the window.
std::string AcknowledgementProblem(const MeteredRecord& record, std::uint32_t window,
                                   std::uint32_t start) {
    std::uint32_t previous = start;
    for (const std::uint32_t sequence : record.acknowledgements) {
        // The 32-bit cast keeps the distance right when sequence numbers wrap.
        const std::uint64_t since = static_cast<std::uint32_t>(sequence - previous);
        if (2 * since < window) {
            return "acknowledgement " + std::to_string(sequence) + " only " +
                   std::to_string(since) + " bytes after " + std::to_string(previous);
        }
        previous = sequence;
    }
    const std::uint64_t left = static_cast<std::uint32_t>(start + record.sent - previous);
    if (2 * left >= window) {
        return std::to_string(left) + " bytes left unacknowledged after the last acknowledgement " +
               std::to_string(previous) + " of " + std::to_string(record.acknowledgements.size());
    }
    return "";
}

FakeRtmpServer::FakeRtmpServer(Script script, std::uint16_t port, int connections,
                               std::chrono::seconds portWait)
    : script_(std::move(script)) {
    // SOCK_CLOEXEC keeps the socket out of spawned processes.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // A fixed port may still have connections of an earlier run waiting to time out.
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof(address);
    const auto bound = [&] {
        return ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) == 0;
    };
    // Only a busy fixed port is retried, every 200 ms until portWait runs out; port 0 lets the
    // kernel pick one, which getsockname reads back.
    const auto deadline = std::chrono::steady_clock::now() + portWait;
    bool listening = listenFd_ >= 0 && bound();
    while (listenFd_ >= 0 && !listening && port != 0 && errno == EADDRINUSE &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        listening = bound();
    }
    // Any failure closes the socket and throws with the errno text, so no thread is started.
    if (!listening || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const std::string error = std::strerror(errno);
        if (listenFd_ >= 0) {
            ::close(listenFd_);
        }
        throw std::runtime_error("fake server: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 ": " + error);
    }
    port_ = ntohs(address.sin_port);
    // Serves connections one after another, in the order accepted. Each waits at most 60 seconds
    // for a client, and a timeout or an accept error ends the thread early.
    thread_ = std::thread([this, connections] {
        for (int served = 0; served < connections; ++served) {
            pollfd waiting{listenFd_, POLLIN, 0};
            if (::poll(&waiting, 1, 60000) != 1) {
                return;
            }
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            // A client that stops reading must not hang the test forever.
            const timeval timeout{60, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            FakeConnection connection(fd);
            try {
                // A throwing script ends only its own connection; the socket is closed either way.
                script_(connection);
            } catch (...) {
            }
            ::close(fd);
            // Only the first connection is kept, with the bytes it received, for Finish.
            if (served == 0) {
                connection_ = std::move(connection);
            }
        }
    });
}

FakeRtmpServer::~FakeRtmpServer() {
    // Shutting the listening socket down wakes a thread still waiting in poll, so join does not
    // wait for the 60-second timeout.
    if (thread_.joinable()) {
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
    }
    ::close(listenFd_);
}

// Waits until every connection has been served or the wait for one has timed out, then returns the
// first; call it before reading that connection's data.
const FakeConnection& FakeRtmpServer::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return connection_;
}

}  // namespace vidlark::test::rtmp
