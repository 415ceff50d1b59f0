#pragma once
// One chunk stream of an incoming RTMP connection: the last header's fields and the message being
// put together from its chunks.
#include <cstdint>
#include <memory>
#include <sys/uio.h>

namespace vidlark::download {

class RtmpClient;

class RtmpChunkStream {
public:
    static constexpr std::uint32_t kInitialCapacity = 8192;

    RtmpChunkStream(RtmpClient* owner, std::uint32_t id);

    // Reads the basic header at `bytes`: its length (1, 2 or 3) with the chunk stream id in `id`
    // (2 to 63 in one byte, 64 to 65599 in two or three), or 0 when fewer bytes are available.
    static std::uint32_t ReadBasicHeader(const std::uint8_t* bytes, std::uint32_t available,
                                         std::uint32_t* id);
    // Length of the chunk header at `bytes` (basic header, message header and an extended
    // timestamp) after taking its fields over, or 0 (nothing taken over) when fewer bytes are
    // available. A type 0, 1 or 2 header begins a new message.
    std::uint32_t ParseHeader(const std::uint8_t* bytes, std::uint32_t available);
    // Bytes of the current message still to come.
    std::uint32_t Remaining() const { return messageLength - received; }
    // Adds a payload that the caller has bounded by Remaining(), growing the buffer as needed;
    // completes the message when full. False (nothing added) when the owner refuses the memory.
    bool Append(std::uint32_t count, const std::uint8_t* bytes);
    // Completes a message that arrived whole in one chunk, without copying it.
    void CompleteWhole(const std::uint8_t* body);
    // Completes an audio or video message whose pieces all lie in payload[0, available), each
    // after a type-3 header of this chunk stream, without copying it. `payload` is the first
    // piece of the chunk just parsed. Returns the bytes the pieces and their headers cover, or 0
    // (nothing done) when the message is not all there that way.
    std::uint32_t TakeWhole(const std::uint8_t* payload, std::uint32_t available,
                            std::uint32_t chunkSize);
    // Bytes held for joining messages, and giving them back while no message is in flight.
    std::uint32_t Capacity() const { return capacity_; }
    void ReleaseBuffer();
    // Drops the message being put together (an Abort from the server); the header fields stay
    // for the next message, as if this one had completed.
    void Abort();

    static constexpr int kMaxPieces = 32;

    // The message being handed to the owner (valid during RtmpClient::OnMessage only): one
    // body, or for a message taken whole from the received bytes, its pieces.
    const std::uint8_t* Body() const { return body_; }
    const iovec* Pieces() const { return pieces_; }
    int PieceCount() const { return pieceCount_; }
    std::uint32_t MessageStreamIdValue() const;

    std::uint8_t headerType = 0;
    std::uint32_t chunkStreamId = 0;
    // The timestamp or delta of the last type 0, 1 or 2 header, its extended field when the
    // 24-bit field held 0xFFFFFF.
    std::uint32_t timestampField = 0;
    std::uint32_t time = 0;
    std::uint32_t messageLength = 0;
    std::uint8_t messageType = 0;
    std::uint8_t messageStreamId[4] = {};
    std::uint32_t received = 0;

private:
    void Complete();

    RtmpClient* owner_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // allocated with the first message that needs it
    std::uint32_t capacity_ = 0;
    const std::uint8_t* body_ = nullptr;
    const iovec* pieces_ = nullptr;
    int pieceCount_ = 0;
    std::uint8_t firstHeaderType_ = 0;  // header type of the current message's first chunk
    bool extended_ = false;             // the last type 0, 1 or 2 header had an extended timestamp
};

}  // namespace vidlark::download
