#pragma once
// The messages between the program and its engine host (vidlark-engine): a frame is a 4-byte
// length and that many bytes, the first of which names the message; numbers are in the
// machine's own byte order (both ends run on it). Strings
// are a length and their bytes; engine nodes keep their format and nest at most kMaxNodeDepth.
// Reading never goes past the frame: a short or malformed message reads as a failure.
#include <mpv/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::mpvlib::wire {

// Larger frames end the connection: no message of ours comes near it.
inline constexpr std::uint32_t kMaxFrame = 16u << 20;
inline constexpr int kMaxNodeDepth = 32;
// The descriptor the host reads and writes.
inline constexpr int kHostSocket = 3;

// Program to host.
enum class Request : char {
    kSetOption = 'O',   // name, value -> int
    kInitialize = 'I',  // -> int
    kObserve = 'B',     // u64 id, name, i32 format -> int
    kCommand = 'C',     // strings -> int
    kCommandRet = 'R',  // strings -> int, node
    kSetString = 'P',   // name, value -> int
    kSetNode = 'N',     // name, node -> int
    kGetString = 'G',   // name -> u8 present, string
};
// The host ends at the end of its socket: the program's close never waits on a write.

// Host to program.
enum class Reply : char {
    kHello = 'H',   // i32 pid: the host runs
    kLoaded = 'L',  // u8 ok: the library loaded and an engine was made
    kAnswer = 'A',  // the answer to the last request
    kEvent = 'E',   // i32 id, i32 error, u64 reply id, then the event's data
};

class Writer {
public:
    explicit Writer(char kind);
    Writer& U8(std::uint8_t v) { return Put(v); }
    Writer& I32(std::int32_t v) { return Put(v); }
    Writer& I64(std::int64_t v) { return Put(v); }
    Writer& U64(std::uint64_t v) { return Put(v); }
    Writer& F64(double v) { return Put(v); }
    Writer& Str(std::string_view v);
    // Strings until the first null pointer, after their count.
    Writer& Strings(const char* const* args);
    // False when the node nests deeper than kMaxNodeDepth (nothing is then written of it).
    bool Node(const mpv_node& node);
    // The whole frame, its length in front.
    const std::string& Frame();

private:
    template <typename T>
    Writer& Put(T v) {
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    bool NodeAt(const mpv_node& node, int depth);
    std::string bytes_;
};

class Reader {
public:
    // `body` is a frame without its length; its first byte is the kind.
    explicit Reader(std::string_view body);
    char kind() const { return kind_; }
    bool ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == body_.size(); }
    std::uint8_t U8() { return Get<std::uint8_t>(); }
    std::int32_t I32() { return Get<std::int32_t>(); }
    std::int64_t I64() { return Get<std::int64_t>(); }
    std::uint64_t U64() { return Get<std::uint64_t>(); }
    double F64() { return Get<double>(); }
    std::string Str();
    std::vector<std::string> Strings();
    // A node allocated with new, to be freed by FreeNode; a NONE node on failure.
    mpv_node Node();

private:
    // Zero, and the reader failed, when the frame has too few bytes left.
    template <typename T>
    T Get() {
        T v;
        Take(&v, sizeof v);
        return v;
    }
    bool Take(void* out, std::size_t n);
    void NodeAt(mpv_node& node, int depth);
    std::string_view body_;
    std::size_t pos_ = 0;
    char kind_ = 0;
    bool ok_ = true;
};

// Frees what Reader::Node allocated (not libmpv's nodes).
void FreeNode(mpv_node& node);

// Reads one frame body into `body` from a blocking stream descriptor: false on its end, an
// error or a frame longer than kMaxFrame.
bool ReadFrame(int fd, std::string& body);
// Writes all of `frame`: false when the other side is gone. Never raises SIGPIPE.
bool WriteAll(int fd, std::string_view frame);

}  // namespace vidlark::mpvlib::wire

namespace vidlark::mpvlib::wire {

// An engine event and what its data points to, as the program reads it: valid until the next
// Decode into the same store.
struct EventStore {
    mpv_event event{};
    mpv_event_start_file start{};
    mpv_event_end_file end{};
    mpv_event_client_message message{};
    std::vector<std::string> args;
    std::vector<const char*> argv;
    mpv_event_property property{};
    std::string name;
    int flag = 0;
    std::int64_t int64 = 0;
    double number = 0;
    std::string text;
    char* textPointer = nullptr;
};

// The bytes of an event frame's body before its data: kind, id, error and reply id.
inline constexpr std::size_t kEventHeader = 1 + 4 + 4 + 8;

// The frame of an event as the host sends it. Data the program never asks for (log lines,
// hooks, replies of asynchronous calls) is left out: such events arrive without data.
std::string EncodeEvent(const mpv_event& event);
// Reads the rest of an event frame (the kind already taken); false when it is malformed.
bool DecodeEvent(Reader& reader, EventStore& store);

}  // namespace vidlark::mpvlib::wire
