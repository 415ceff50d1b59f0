#pragma once
// One chunk stream of an incoming RTMP connection: the last header's fields and the message being
// put together from its chunks.
#include <cstdint>
#include <sys/uio.h>
#include <vector>

namespace vidlark::download {

class RtmpClient;

class RtmpChunkStream {
public:
    static constexpr std::uint32_t kInitialCapacity = 8192;
    static constexpr std::uint32_t kMaxMessage = 131072;

    RtmpChunkStream(RtmpClient* owner, std::uint8_t id);

    // Length of the chunk header at `bytes` (12, 8, 4 or 1) after taking its fields over, or 0
    // when fewer bytes are available. A type 0, 1 or 2 header begins a new message.
    std::uint32_t ParseHeader(const std::uint8_t* bytes, std::uint32_t available);
    // Bytes of the current message still to come.
    std::uint32_t Remaining() const { return messageLength - received; }
    // Adds a payload that the caller has bounded by Remaining(); completes the message when full.
    void Append(std::uint32_t count, const std::uint8_t* bytes);
    // Completes a message that arrived whole in one chunk, without copying it.
    void CompleteWhole(const std::uint8_t* body);
    // Completes an audio or video message whose pieces all lie in payload[0, available), each
    // after a one-byte type-3 header of this chunk stream, without copying it. `payload` is the
    // first piece of the chunk just parsed. Returns the bytes the pieces and their headers
    // cover, or 0 (nothing done) when the message is not all there that way.
    std::uint32_t TakeWhole(const std::uint8_t* payload, std::uint32_t available,
                            std::uint32_t chunkSize);

    static constexpr int kMaxPieces = 32;

    // The message being handed to the owner (valid during RtmpClient::OnMessage only): one
    // body, or for a message taken whole from the received bytes, its pieces.
    const std::uint8_t* Body() const { return body_; }
    const iovec* Pieces() const { return pieces_; }
    int PieceCount() const { return pieceCount_; }
    std::uint32_t MessageStreamIdValue() const;

    std::uint8_t headerType = 0;
    std::uint8_t chunkStreamId = 0;
    std::uint32_t timestampField = 0;
    std::uint32_t time = 0;
    std::uint32_t messageLength = 0;
    std::uint8_t messageType = 0;
    std::uint8_t messageStreamId[4] = {};
    std::uint32_t received = 0;

private:
    void Complete();

    RtmpClient* owner_;
    std::vector<std::uint8_t> buffer_;  // allocated with the first message that needs it
    const std::uint8_t* body_ = nullptr;
    const iovec* pieces_ = nullptr;
    int pieceCount_ = 0;
    std::uint8_t firstHeaderType_ = 0;  // header type of the current message's first chunk
};

}  // namespace vidlark::download
