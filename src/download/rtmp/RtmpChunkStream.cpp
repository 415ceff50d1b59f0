#include "download/rtmp/RtmpChunkStream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "download/rtmp/RtmpClient.h"

namespace vidlark::download {

namespace {

constexpr std::uint32_t kHeaderSizes[4] = {12, 8, 4, 1};

std::uint32_t Read24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

bool ContainsBytes(const std::uint8_t* body, std::uint32_t length, std::string_view pattern) {
    if (length == 0) {
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(body), length);
    return text.find(pattern) != std::string_view::npos;
}

// The AMF0 string "_result" followed by the number 2.0: the answer to createStream.
constexpr char kCreateStreamResult[] = "\x02\x00\x07_result\x00\x40\x00\x00\x00\x00\x00\x00\x00";

int CommandEvent(const std::uint8_t* body, std::uint32_t length) {
    if (ContainsBytes(body, length, "NetConnection.Connect.Success")) {
        return RtmpClient::kConnectSuccess;
    }
    // nginx answers a missing stream with StreamNotFound and keeps the connection open.
    if (ContainsBytes(body, length, "NetStream.Failed") ||
        ContainsBytes(body, length, "NetStream.Play.StreamNotFound") ||
        ContainsBytes(body, length, "NetStream.Play.Failed")) {
        return RtmpClient::kPlayFailed;
    }
    if (ContainsBytes(body, length,
                      std::string_view(kCreateStreamResult, sizeof(kCreateStreamResult) - 1))) {
        return RtmpClient::kCreateStreamResult;
    }
    return RtmpClient::kNoEvent;
}

int MessageEvent(std::uint8_t type, const std::uint8_t* body, std::uint32_t length) {
    switch (type) {
        case 20:
            return CommandEvent(body, length);
        case 1:
            return RtmpClient::kSetChunkSize;
        case 4:
            return RtmpClient::kUserControl;
        case 6:
            return RtmpClient::kPeerBandwidth;
        case 18:
            if (ContainsBytes(body, length, "NetStream.Data.Start")) {
                return RtmpClient::kDataStart;
            }
            if (ContainsBytes(body, length, "NetStream.Play.Complete")) {
                return RtmpClient::kPlayComplete;
            }
            return RtmpClient::kData;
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

RtmpChunkStream::RtmpChunkStream(RtmpClient* owner, std::uint8_t id)
    : chunkStreamId(id), owner_(owner) {}

std::uint32_t RtmpChunkStream::ParseHeader(const std::uint8_t* bytes, std::uint32_t available) {
    if (available == 0) {
        return 0;
    }
    const std::uint8_t type = bytes[0] >> 6;
    const std::uint32_t size = kHeaderSizes[type];
    if (available < size) {
        return 0;
    }
    headerType = type;
    chunkStreamId = bytes[0] & 0x3F;
    if (type <= 2) {
        timestampField = Read24(bytes + 1);
        // A full header in the middle of a message starts a new one; the partial one is dropped
        // rather than mixed with a body of another length.
        received = 0;
    }
    if (type <= 1) {
        messageLength = Read24(bytes + 4);
        messageType = bytes[7];
    }
    if (type == 0) {
        std::memcpy(messageStreamId, bytes + 8, 4);
    }
    if (received == 0) {
        firstHeaderType_ = type;
    }
    return size;
}

void RtmpChunkStream::Append(std::uint32_t count, const std::uint8_t* bytes) {
    if (received == 0 && buffer_.size() < std::max(messageLength, kInitialCapacity)) {
        buffer_.resize(std::max(messageLength, kInitialCapacity));
    }
    // The caller bounds count by Remaining() and messageLength by kMaxMessage, so this copy
    // stays inside the buffer sized above.
    std::memcpy(buffer_.data() + received, bytes, count);
    received += count;
    if (received >= messageLength) {
        body_ = buffer_.data();
        Complete();
    }
}

void RtmpChunkStream::CompleteWhole(const std::uint8_t* body) {
    body_ = body;
    Complete();
}

std::uint32_t RtmpChunkStream::TakeWhole(const std::uint8_t* payload, std::uint32_t available,
                                         std::uint32_t chunkSize) {
    if (received != 0 || (messageType != 8 && messageType != 9) || chunkSize == 0) {
        return 0;
    }
    iovec pieces[kMaxPieces];
    int count = 0;
    std::uint32_t pos = 0;
    std::uint32_t remaining = messageLength;
    const std::uint8_t continuation = static_cast<std::uint8_t>(0xC0 | chunkStreamId);
    while (remaining > 0) {
        if (count > 0) {
            if (pos >= available || payload[pos] != continuation) {
                return 0;
            }
            ++pos;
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
