#include "download/rtmp/RtmpChunkStream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "download/rtmp/Amf0.h"
#include "download/rtmp/RtmpClient.h"

namespace vidlark::download {

namespace {

// Message header sizes after the basic header, by header type.
constexpr std::uint32_t kMessageHeaderSizes[4] = {11, 7, 3, 0};
constexpr std::uint32_t kExtendedTimestamp = 0xFFFFFF;

std::uint32_t Read24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

std::uint32_t Read32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | Read24(p + 1);
}

bool IsStatusName(std::string_view name) {
    return name == "onStatus" || name == "onPlayStatus";
}

// What a status (onStatus or onPlayStatus) says, by its code and level; kNoEvent for one the
// client does not act on.
int StatusEvent(const AmfStatus& status) {
    const std::string_view code = status.code;
    // nginx answers a missing stream with StreamNotFound and keeps the connection open.
    if (code == "NetStream.Failed" || code == "NetStream.Play.StreamNotFound" ||
        code == "NetStream.Play.Failed") {
        return RtmpClient::kPlayFailed;
    }
    if (status.level == "error") {
        return RtmpClient::kServerError;
    }
    if (code == "NetStream.Play.Complete") {
        return RtmpClient::kPlayComplete;
    }
    if (code == "NetStream.Play.Stop") {
        return RtmpClient::kPlayStop;
    }
    if (code == "NetStream.Data.Start") {
        return RtmpClient::kDataStart;
    }
    if (code == "NetStream.Play.Start") {
        return RtmpClient::kPlayStart;
    }
    return RtmpClient::kNoEvent;
}

// A command is known by its name, then by its transaction id or its info object's code.
int CommandEvent(const std::uint8_t* body, std::uint32_t length) {
    AmfStatus status;
    if (!Amf0::ReadStatus(body, length, &status)) {
        return RtmpClient::kNoEvent;
    }
    if (status.name == "_result") {
        if (status.code == "NetConnection.Connect.Success") {
            return RtmpClient::kConnectSuccess;
        }
        // The answer to createStream, the client's command of transaction 2.
        if (status.hasTransaction && status.transaction == 2.0) {
            return RtmpClient::kCreateStreamResult;
        }
        return RtmpClient::kNoEvent;
    }
    if (status.name == "_error") {
        return RtmpClient::kServerError;
    }
    return IsStatusName(status.name) ? StatusEvent(status) : RtmpClient::kNoEvent;
}

// Data messages are media for the file, whatever they hold, unless they are a status the
// client acts on.
int DataEvent(const std::uint8_t* body, std::uint32_t length) {
    std::string_view name;
    if (!Amf0::ReadName(body, length, &name) || !IsStatusName(name)) {
        return RtmpClient::kData;
    }
    AmfStatus status;
    Amf0::ReadStatus(body, length, &status);
    const int event = StatusEvent(status);
    return event == RtmpClient::kNoEvent || event == RtmpClient::kPlayStart ? RtmpClient::kData
                                                                            : event;
}

int MessageEvent(std::uint8_t type, const std::uint8_t* body, std::uint32_t length) {
    switch (type) {
        case 20:
            return CommandEvent(body, length);
        case 1:
            return RtmpClient::kSetChunkSize;
        case 2:
            return RtmpClient::kAbort;
        case 4:
            return RtmpClient::kUserControl;
        case 5:
            return RtmpClient::kWindowAckSize;
        case 6:
            return RtmpClient::kPeerBandwidth;
        case 18:
            return DataEvent(body, length);
        case 8:
            return RtmpClient::kAudio;
        case 9:
            return RtmpClient::kVideo;
        case 22:
            return RtmpClient::kAggregate;
        default:
            return RtmpClient::kNoEvent;
    }
}

}  // namespace

RtmpChunkStream::RtmpChunkStream(RtmpClient* owner, std::uint32_t id)
    : chunkStreamId(id), owner_(owner) {}

std::uint32_t RtmpChunkStream::ReadBasicHeader(const std::uint8_t* bytes, std::uint32_t available,
                                               std::uint32_t* id) {
    if (available == 0) {
        return 0;
    }
    const std::uint32_t low = bytes[0] & 0x3F;
    if (low >= 2) {
        *id = low;
        return 1;
    }
    // 0: one more byte, id 64 + it; 1: two more, little-endian.
    const std::uint32_t size = low == 0 ? 2 : 3;
    if (available < size) {
        return 0;
    }
    *id = 64 + bytes[1] + (size == 3 ? std::uint32_t{bytes[2]} << 8 : 0);
    return size;
}

std::uint32_t RtmpChunkStream::ParseHeader(const std::uint8_t* bytes, std::uint32_t available) {
    std::uint32_t id = 0;
    const std::uint32_t basic = ReadBasicHeader(bytes, available, &id);
    if (basic == 0) {
        return 0;
    }
    const std::uint8_t type = bytes[0] >> 6;
    std::uint32_t size = basic + kMessageHeaderSizes[type];
    if (available < size) {
        return 0;
    }
    const std::uint8_t* fields = bytes + basic;
    if (type <= 2) {
        const bool extended = Read24(fields) == kExtendedTimestamp;
        if (extended && available < size + 4) {
            return 0;
        }
        timestampField = extended ? Read32(bytes + size) : Read24(fields);
        extended_ = extended;
        size += extended ? 4 : 0;
        // A full header in the middle of a message starts a new one; the partial one is dropped
        // rather than mixed with a body of another length.
        received = 0;
    } else if (extended_) {
        // Servers differ on whether type-3 chunks repeat the extended timestamp: four bytes
        // equal to it are taken as the repeat.
        if (available < size + 4) {
            return 0;
        }
        if (Read32(bytes + size) == timestampField) {
            size += 4;
        }
    }
    headerType = type;
    chunkStreamId = id;
    if (type <= 1) {
        messageLength = Read24(fields + 3);
        messageType = fields[6];
    }
    if (type == 0) {
        std::memcpy(messageStreamId, fields + 7, 4);
    }
    if (received == 0) {
        firstHeaderType_ = type;
    }
    return size;
}

bool RtmpChunkStream::Append(std::uint32_t count, const std::uint8_t* bytes) {
    const std::uint32_t needed = received + count;
    if (needed > capacity_) {
        // Grows with what arrives, never beyond what this message needs: a stated length alone
        // allocates nothing.
        const std::uint32_t limit = std::max(messageLength, kInitialCapacity);
        const std::uint32_t doubled = capacity_ > limit / 2 ? limit : 2 * capacity_;
        const std::uint32_t grown =
            std::max(needed, std::min(limit, std::max(kInitialCapacity, doubled)));
        if (!owner_->HoldMore(*this, grown - capacity_)) {
            return false;
        }
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
        if (received > 0) {
            std::memcpy(larger.get(), buffer_.get(), received);
        }
        buffer_ = std::move(larger);
        capacity_ = grown;
    }
    std::memcpy(buffer_.get() + received, bytes, count);
    received = needed;
    if (received >= messageLength) {
        body_ = buffer_.get();
        Complete();
    }
    return true;
}

void RtmpChunkStream::ReleaseBuffer() {
    buffer_.reset();
    capacity_ = 0;
}

void RtmpChunkStream::Abort() {
    if (received == 0) {
        return;
    }
    received = 0;
    time = firstHeaderType_ == 0 ? timestampField : time + timestampField;
}

void RtmpChunkStream::CompleteWhole(const std::uint8_t* body) {
    body_ = body;
    Complete();
}

std::uint32_t RtmpChunkStream::TakeWhole(const std::uint8_t* payload, std::uint32_t available,
                                         std::uint32_t chunkSize) {
    // Pieces after an extended timestamp may carry it again: those are joined by Append.
    if (received != 0 || (messageType != 8 && messageType != 9) || chunkSize == 0 || extended_) {
        return 0;
    }
    iovec pieces[kMaxPieces];
    int count = 0;
    std::uint32_t pos = 0;
    std::uint32_t remaining = messageLength;
    std::uint8_t continuation[3];
    std::uint32_t continuationSize = 1;
    if (chunkStreamId < 64) {
        continuation[0] = static_cast<std::uint8_t>(0xC0 | chunkStreamId);
    } else {
        const std::uint32_t above = chunkStreamId - 64;
        continuationSize = above < 256 ? 2 : 3;
        continuation[0] = continuationSize == 2 ? 0xC0 : 0xC1;
        continuation[1] = static_cast<std::uint8_t>(above);
        continuation[2] = static_cast<std::uint8_t>(above >> 8);
    }
    while (remaining > 0) {
        if (count > 0) {
            if (continuationSize > available - pos ||
                std::memcmp(payload + pos, continuation, continuationSize) != 0) {
                return 0;
            }
            pos += continuationSize;
        }
        const std::uint32_t piece = std::min(remaining, chunkSize);
        if (count == kMaxPieces || piece > available - pos) {
            return 0;
        }
        pieces[count++] = {const_cast<std::uint8_t*>(payload + pos), piece};
        pos += piece;
        remaining -= piece;
    }
    if (count > 1) {
        headerType = 3;
    }
    pieces_ = pieces;
    pieceCount_ = count;
    Complete();
    pieces_ = nullptr;
    pieceCount_ = 0;
    return pos;
}

std::uint32_t RtmpChunkStream::MessageStreamIdValue() const {
    return std::uint32_t{messageStreamId[0]} | (std::uint32_t{messageStreamId[1]} << 8) |
           (std::uint32_t{messageStreamId[2]} << 16) | (std::uint32_t{messageStreamId[3]} << 24);
}

void RtmpChunkStream::Complete() {
    received = 0;
    time = firstHeaderType_ == 0 ? timestampField : time + timestampField;
    owner_->OnMessage(*this, MessageEvent(messageType, body_, messageLength));
    body_ = nullptr;
}

}  // namespace vidlark::download
