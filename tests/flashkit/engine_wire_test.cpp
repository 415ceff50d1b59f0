// The messages between the program and its engine host: what one side writes the other reads
// back the same, and a cut, damaged or hostile message reads as a failure without a read past
// its bytes (each is read from a heap copy of exactly its size, so a sanitizer sees an overrun).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mpv/EngineWire.h"

namespace vidlark::test {
namespace {

namespace wire = mpvlib::wire;

// The first byte of every body, which a Reader reports through kind(): kEvent opens each event
// EncodeEvent makes, and kAnswer opens the replies these tests write by hand.
constexpr char kEvent = static_cast<char>(wire::Reply::kEvent);
constexpr char kAnswer = static_cast<char>(wire::Reply::kAnswer);
// A value the engine's format type holds but names no format.
constexpr auto kUnknownFormat = static_cast<mpv_format>(15);

// `bytes` on the heap with nothing after them.
class Exact {
public:
    // Allocates exactly bytes.size() chars, with no terminator or slack, so a reader that steps
    // even one byte past the message touches memory outside the allocation. An empty input gives a
    // zero-length array and an empty view.
    explicit Exact(std::string_view bytes) : data_(new char[bytes.size()]), size_(bytes.size()) {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    // The view points into data_, so it is valid only while this Exact lives. Every caller keeps
    // the Exact alive for as long as its Reader reads.
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

// Drops the four-byte length prefix of a frame and keeps the body, kind byte included. For
// example, a 21-byte frame gives a 17-byte body. A frame shorter than four bytes makes substr
// throw std::out_of_range.
std::string Body(const std::string& frame) {
    return frame.substr(4);
}

// Reads the prefix in host byte order through memcpy, so the string's alignment does not matter.
// The frame must hold at least four bytes.
std::uint32_t LengthOf(const std::string& frame) {
    std::uint32_t length = 0;
    std::memcpy(&length, frame.data(), sizeof length);
    return length;
}

// Encodes `event` and decodes it into `store` as the program does.
void EncodeDecode(const mpv_event& event, wire::EventStore& store) {
    const std::string frame = wire::EncodeEvent(event);
    // The prefix counts only the body, never itself: a 21-byte frame carries 17. The ASSERTs in
    // this helper end only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test too.
    ASSERT_EQ(LengthOf(frame), frame.size() - 4);
    const Exact body(Body(frame));
    wire::Reader r(body.view());
    ASSERT_EQ(r.kind(), kEvent);
    // DecodeEvent fills `store` rather than returning an event, so the pointers in store.event
    // stay valid only as long as the store does and until the next decode into it.
    ASSERT_TRUE(wire::DecodeEvent(r, store));
    EXPECT_EQ(store.event.event_id, event.event_id);
    EXPECT_EQ(store.event.error, event.error);
    EXPECT_EQ(store.event.reply_userdata, event.reply_userdata);
}

// Arguments are placed in the field order of mpv_event: id, error, reply_userdata, then data. The
// error and reply default to zero.
mpv_event Event(mpv_event_id id, void* data, int error = 0, std::uint64_t reply = 0) {
    return mpv_event{id, error, reply, data};
}

TEST(EngineWireEvents, StartAndEndOfFileKeepEveryField) {
    wire::EventStore store;
    // The extremes check that all 64 bits of the playlist id cross, sign included. One store
    // serves every round, so each decode must overwrite what the last one left.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{7}, INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(id);
        mpv_event_start_file start{id};
        ASSERT_NO_FATAL_FAILURE(
            EncodeDecode(Event(MPV_EVENT_START_FILE, &start, -3, UINT64_MAX), store));
        // After decoding, data points at the store's own member and never at the sender's struct,
        // so the program may drop the engine's event once it has been sent.
        ASSERT_EQ(store.event.data, &store.start);
        EXPECT_EQ(store.start.playlist_entry_id, id);
    }

    // The fields are, in order: reason, error, playlist_entry_id, playlist_insert_id and
    // playlist_insert_num_entries. Each row mixes small values with extremes of the int and int64
    // ranges.
    const std::vector<mpv_event_end_file> ends = {
        {MPV_END_FILE_REASON_EOF, 0, 1, 0, 0},
        {MPV_END_FILE_REASON_STOP, 0, 2, 3, 4},
        {MPV_END_FILE_REASON_QUIT, 0, INT64_MAX, INT64_MIN, INT_MAX},
        {MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, -1, 9, INT_MIN},
        {MPV_END_FILE_REASON_REDIRECT, 0, 5, 6, 7},
    };
    for (const mpv_event_end_file& end : ends) {
        SCOPED_TRACE(end.reason);
        // Event takes a non-const void*, and `end` is const, so a mutable copy is passed.
        mpv_event_end_file copy = end;
        ASSERT_NO_FATAL_FAILURE(EncodeDecode(Event(MPV_EVENT_END_FILE, &copy, 0, 11), store));
        ASSERT_EQ(store.event.data, &store.end);
        EXPECT_EQ(store.end.reason, end.reason);
        EXPECT_EQ(store.end.error, end.error);
        EXPECT_EQ(store.end.playlist_entry_id, end.playlist_entry_id);
        EXPECT_EQ(store.end.playlist_insert_id, end.playlist_insert_id);
        EXPECT_EQ(store.end.playlist_insert_num_entries, end.playlist_insert_num_entries);
    }

    // Without its data the event still carries them, as zeros.
    ASSERT_NO_FATAL_FAILURE(EncodeDecode(Event(MPV_EVENT_END_FILE, nullptr), store));
    // A null payload is still decoded into the store's own struct, with every field zero, so
    // readers of the event never need to check data for null.
    ASSERT_EQ(store.event.data, &store.end);
    EXPECT_EQ(store.end.playlist_entry_id, 0);
    ASSERT_NO_FATAL_FAILURE(EncodeDecode(Event(MPV_EVENT_START_FILE, nullptr), store));
    EXPECT_EQ(store.start.playlist_entry_id, 0);
}

TEST(EngineWireEvents, ClientMessagesKeepEveryArgument) {
    // A 100000-byte argument, bytes that are not valid UTF-8, 300 arguments, an empty list and
    // empty strings test the length and count fields at their edges.
    const std::string large(100000, 'x');
    const std::vector<std::vector<const char*>> messages = {
        {},
        {""},
        {"key-binding", "", "seek", "-5"},
        {large.c_str(), "\xff\xfe"},
        std::vector<const char*>(300, "many"),
    };
    wire::EventStore store;
    for (const auto& args : messages) {
        SCOPED_TRACE(args.size());
        // args.data() on the const vector yields const char* const*, while
        // mpv_event_client_message holds const char**; hence the cast. For the empty list data()
        // may be null, and num_args is then 0.
        mpv_event_client_message message{static_cast<int>(args.size()),
                                         const_cast<const char**>(args.data())};
        ASSERT_NO_FATAL_FAILURE(EncodeDecode(Event(MPV_EVENT_CLIENT_MESSAGE, &message), store));
        ASSERT_EQ(store.event.data, &store.message);
        ASSERT_EQ(store.message.num_args, static_cast<int>(args.size()));
        for (std::size_t i = 0; i < args.size(); ++i)
            EXPECT_STREQ(store.message.args[i], args[i]) << i;
    }

    // Bytes the host passes on keep their NULs.
    const std::string binary("a\0b\0", 4);
    // The frame is built field by field, exactly as EncodeEvent lays it out: the event id, error
    // and reply userdata, then the argument count, then each string behind its own length. Because
    // each string carries its length, the NULs in it are kept and do not end it.
    const std::string frame = wire::Writer(kEvent)
                                  .I32(MPV_EVENT_CLIENT_MESSAGE)
                                  .I32(0)
                                  .U64(0)
                                  .I32(3)
                                  .Str(binary)
                                  .Str("")
                                  .Str(std::string(1, '\0'))
                                  .Frame();
    const Exact body(Body(frame));
    wire::Reader r(body.view());
    ASSERT_TRUE(wire::DecodeEvent(r, store));
    // The decoded bytes live in store.args as std::string. message.args points into those strings,
    // so a C-string view of "a\0b\0" stops at its first NUL, while store.args keeps all four
    // bytes.
    ASSERT_EQ(store.args.size(), 3u);
    EXPECT_EQ(store.args[0], binary);
    EXPECT_EQ(store.args[1], "");
    EXPECT_EQ(store.args[2], std::string(1, '\0'));
    ASSERT_EQ(store.message.num_args, 3);
    EXPECT_EQ(store.message.args[0], store.args[0].c_str());
}

TEST(EngineWireEvents, PropertyChangesKeepTheirFormatAndValue) {
    int on = 1;
    int off = 0;
    std::int64_t low = INT64_MIN;
    std::int64_t high = INT64_MAX;
    double fraction = -2.5;
    double huge = 1e300;
    char text[] = "some text";
    char empty[] = "";
    char time[] = "00:01:02";
    char* textPointer = text;
    char* emptyPointer = empty;
    char* timePointer = time;
    char* nullPointer = nullptr;
    mpv_node node{};
    node.format = MPV_FORMAT_INT64;
    struct Case {
        const char* name;
        mpv_format format;
        void* data;
        mpv_format arrives;  // the format the program reads
    };
    // `arrives` is the format the program reads. Flag, int64, double, string and OSD string keep
    // their format. A value with no data, a node, or a number that names no format all arrive as
    // NONE with no data.
    const std::vector<Case> cases = {
        {"pause", MPV_FORMAT_FLAG, &on, MPV_FORMAT_FLAG},
        {"mute", MPV_FORMAT_FLAG, &off, MPV_FORMAT_FLAG},
        {"low", MPV_FORMAT_INT64, &low, MPV_FORMAT_INT64},
        {"high", MPV_FORMAT_INT64, &high, MPV_FORMAT_INT64},
        {"time-pos", MPV_FORMAT_DOUBLE, &fraction, MPV_FORMAT_DOUBLE},
        {"duration", MPV_FORMAT_DOUBLE, &huge, MPV_FORMAT_DOUBLE},
        {"media-title", MPV_FORMAT_STRING, &textPointer, MPV_FORMAT_STRING},
        {"", MPV_FORMAT_STRING, &emptyPointer, MPV_FORMAT_STRING},
        {"null text", MPV_FORMAT_STRING, &nullPointer, MPV_FORMAT_STRING},
        {"playback-time", MPV_FORMAT_OSD_STRING, &timePointer, MPV_FORMAT_OSD_STRING},
        {"unavailable", MPV_FORMAT_DOUBLE, nullptr, MPV_FORMAT_NONE},
        {"none", MPV_FORMAT_NONE, nullptr, MPV_FORMAT_NONE},
        {"a node", MPV_FORMAT_NODE, &node, MPV_FORMAT_NONE},
        {"unknown", kUnknownFormat, &on, MPV_FORMAT_NONE},
    };
    // One store for all, as the program keeps one: nothing of a value read before stays.
    wire::EventStore store;
    // Strings are sent through a char** in data, as the engine gives them. A null string pointer
    // arrives as an empty string, not as null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mpv_event_property property{c.name, c.format, c.data};
        ASSERT_NO_FATAL_FAILURE(
            EncodeDecode(Event(MPV_EVENT_PROPERTY_CHANGE, &property, 0, 42), store));
        ASSERT_EQ(store.event.data, &store.property);
        EXPECT_STREQ(store.property.name, c.name);
        ASSERT_EQ(store.property.format, c.arrives);
        const void* got = store.property.data;
        // NONE always comes with null data, so a reader can tell a missing value by its format
        // alone.
        if (c.arrives == MPV_FORMAT_NONE) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        switch (c.arrives) {
            case MPV_FORMAT_FLAG:
                EXPECT_EQ(*static_cast<const int*>(got), *static_cast<int*>(c.data));
                break;
            case MPV_FORMAT_INT64:
                EXPECT_EQ(*static_cast<const std::int64_t*>(got),
                          *static_cast<std::int64_t*>(c.data));
                break;
            case MPV_FORMAT_DOUBLE:
                EXPECT_EQ(*static_cast<const double*>(got), *static_cast<double*>(c.data));
                break;
            // Both string formats arrive as a char* behind the data pointer, so the value is
            // reached by dereferencing once, the same way the sender's value is reached.
            default: {
                const char* sent = *static_cast<char**>(c.data);
                EXPECT_STREQ(*static_cast<char* const*>(got), sent ? sent : "");
                break;
            }
        }
    }

    // A name that is missing arrives empty.
    mpv_event_property unnamed{nullptr, MPV_FORMAT_FLAG, &on};
    // A null property name is sent as an empty string, so store.property.name is never null.
    ASSERT_NO_FATAL_FAILURE(EncodeDecode(Event(MPV_EVENT_PROPERTY_CHANGE, &unnamed), store));
    EXPECT_STREQ(store.property.name, "");
}

TEST(EngineWireEvents, EventsOfNoInterestArriveWithoutData) {
    char line[] = "a log line";
    // These payloads are real and non-null, to show that the encoder drops them and does not send
    // them for the reader to ignore.
    mpv_event_log_message log{"cplayer", "info", line, MPV_LOG_LEVEL_INFO};
    int reply = 0;
    const std::vector<std::pair<mpv_event_id, void*>> events = {
        {MPV_EVENT_SHUTDOWN, nullptr},
        {MPV_EVENT_FILE_LOADED, nullptr},
        {MPV_EVENT_PLAYBACK_RESTART, nullptr},
        {MPV_EVENT_LOG_MESSAGE, &log},
        {MPV_EVENT_COMMAND_REPLY, &reply},
        {MPV_EVENT_HOOK, &reply},
        {MPV_EVENT_SEEK, &reply},
        {MPV_EVENT_QUEUE_OVERFLOW, &reply},
    };
    wire::EventStore store;
    for (const auto& [id, data] : events) {
        SCOPED_TRACE(id);
        const mpv_event event = Event(id, data, -2, 77);
        // The body stops after the header: kind, id, error and reply. Decoding then leaves data
        // null even though the same store held payloads in earlier rounds.
        EXPECT_EQ(Body(wire::EncodeEvent(event)).size(), wire::kEventHeader);
        ASSERT_NO_FATAL_FAILURE(EncodeDecode(event, store));
        EXPECT_EQ(store.event.data, nullptr);
    }
}

// Engine nodes as a caller of the engine makes them; the storage lives as long as this.
class Nodes {
public:
    // texts_ is a deque, and emplace_back on a deque never moves the elements already in it, so
    // the char* handed out here stays valid for the life of this Nodes.
    mpv_node Text(const std::string& text, mpv_format format = MPV_FORMAT_STRING) {
        mpv_node n = Of(format);
        n.u.string = texts_.emplace_back(text).data();
        return n;
    }
    mpv_node Flag(int v) {
        mpv_node n = Of(MPV_FORMAT_FLAG);
        n.u.flag = v;
        return n;
    }
    mpv_node Int(std::int64_t v) {
        mpv_node n = Of(MPV_FORMAT_INT64);
        n.u.int64 = v;
        return n;
    }
    mpv_node Double(double v) {
        mpv_node n = Of(MPV_FORMAT_DOUBLE);
        n.u.double_ = v;
        return n;
    }
    // The bytes are kept in texts_ and the mpv_byte_array in arrays_. Both are deques, so n.u.ba
    // and its data pointer stay fixed as more nodes are made.
    mpv_node Bytes(const std::string& bytes) {
        std::string& kept = texts_.emplace_back(bytes);
        mpv_node n = Of(MPV_FORMAT_BYTE_ARRAY);
        n.u.ba = &arrays_.emplace_back(mpv_byte_array{kept.data(), kept.size()});
        return n;
    }
    // The items vector and its mpv_node_list each get a stable slot, and the list points at the
    // vector's buffer. The keys pointer is null, which marks a plain array.
    mpv_node Array(std::vector<mpv_node> items) {
        mpv_node n = Of(MPV_FORMAT_NODE_ARRAY);
        std::vector<mpv_node>& values = values_.emplace_back(std::move(items));
        n.u.list = &lists_.emplace_back(
            mpv_node_list{static_cast<int>(values.size()), values.data(), nullptr});
        return n;
    }
    mpv_node Map(std::vector<std::pair<std::string, mpv_node>> entries) {
        // Starts as an empty Array so that a vector and a list are set up, then fills that same
        // vector through values_.back().
        mpv_node n = Array({});
        std::vector<mpv_node>& values = values_.back();
        std::vector<char*>& keys = keys_.emplace_back();
        for (auto& [key, value] : entries) {
            keys.push_back(texts_.emplace_back(key).data());
            values.push_back(value);
        }
        n.format = MPV_FORMAT_NODE_MAP;
        // Pushing into `values` may reallocate its buffer, so the count, values and keys are
        // pointed at the final buffers only after every entry is in. The list is changed through
        // the pointer, and the copy held in lists_ is what changes.
        n.u.list->num = static_cast<int>(values.size());
        n.u.list->values = values.data();
        n.u.list->keys = keys.data();
        return n;
    }
    // `depth` arrays around an integer.
    mpv_node Nested(int depth, std::int64_t leaf) {
        mpv_node n = Int(leaf);
        for (int i = 0; i < depth; ++i)
            n = Array({n});
        return n;
    }
    // Zero-initialised, so the union holds no stray pointer. It serves the formats that carry no
    // payload, and formats the wire does not send.
    static mpv_node Of(mpv_format format) {
        mpv_node n{};
        n.format = format;
        return n;
    }

private:
    // Holds node strings, byte-array contents and map keys alike. The deques below keep every
    // address stable while nodes are added.
    std::deque<std::string> texts_;
    std::deque<mpv_byte_array> arrays_;
    std::deque<std::vector<mpv_node>> values_;
    std::deque<std::vector<char*>> keys_;
    std::deque<mpv_node_list> lists_;
};

// Compares what was read with what was written; formats that do not cross arrive as NONE.
void ExpectSameNode(const mpv_node& sent, const mpv_node& got, const std::string& path) {
    SCOPED_TRACE(path);
    // First decides whether the format crosses. Every format that crosses must come back
    // unchanged, and the rest must come back as NONE and are compared no further.
    switch (sent.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
        case MPV_FORMAT_FLAG:
        case MPV_FORMAT_INT64:
        case MPV_FORMAT_DOUBLE:
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP:
        case MPV_FORMAT_BYTE_ARRAY:
            // An ASSERT here ends only this call, so a wrong format at one place in a tree does
            // not stop the comparison of its siblings.
            ASSERT_EQ(got.format, sent.format);
            break;
        default:
            EXPECT_EQ(got.format, MPV_FORMAT_NONE);
            return;
    }
    switch (sent.format) {
        case MPV_FORMAT_FLAG:
            EXPECT_EQ(got.u.flag, sent.u.flag);
            break;
        case MPV_FORMAT_INT64:
            EXPECT_EQ(got.u.int64, sent.u.int64);
            break;
        case MPV_FORMAT_DOUBLE:
            EXPECT_EQ(got.u.double_, sent.u.double_);
            break;
        case MPV_FORMAT_BYTE_ARRAY:
            ASSERT_EQ(got.u.ba->size, sent.u.ba->size);
            EXPECT_EQ(std::memcmp(got.u.ba->data, sent.u.ba->data, sent.u.ba->size), 0);
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            ASSERT_EQ(got.u.list->num, sent.u.list->num);
            // Keys are present exactly when the node is a map, so an array never arrives with keys
            // and a map never arrives without them.
            ASSERT_EQ(got.u.list->keys != nullptr, sent.format == MPV_FORMAT_NODE_MAP);
            for (int i = 0; i < sent.u.list->num; ++i) {
                std::string at = path + "/" + std::to_string(i);
                if (sent.u.list->keys) {
                    EXPECT_STREQ(got.u.list->keys[i], sent.u.list->keys[i]);
                    // The trace path names each step, so a mismatch deep in a tree reads like
                    // "/15/3:key3".
                    at += ":" + std::string(sent.u.list->keys[i]);
                }
                ExpectSameNode(sent.u.list->values[i], got.u.list->values[i], at);
            }
            break;
        }
        default:
            // Covers STRING and OSD_STRING, which are compared as C strings.
            EXPECT_STREQ(got.u.string, sent.u.string);
            break;
    }
}

// The body of a message of `node`, as the program sends one (a name before it).
std::string NodeBody(const mpv_node& node) {
    // The body is the kAnswer kind byte followed by the node. Node returns false when the tree is
    // too deep to write.
    wire::Writer w(kAnswer);
    EXPECT_TRUE(w.Node(node));
    return Body(w.Frame());
}

void ExpectNodeRoundTrip(const mpv_node& node) {
    const Exact body(NodeBody(node));
    wire::Reader r(body.view());
    // The node is read from an exact-size copy. AtEnd then shows that the reader used every byte,
    // neither stopping short nor reading on.
    mpv_node got = r.Node();
    EXPECT_TRUE(r.AtEnd());
    ExpectSameNode(node, got, "");
    // `got` owns memory the reader allocated, while `node` is owned by the Nodes that built it.
    // FreeNode releases `got` and leaves it as NONE, so a second free has nothing to release.
    wire::FreeNode(got);
    EXPECT_EQ(got.format, MPV_FORMAT_NONE);
}

// One node of each format, alone and all nested in one tree.
std::vector<mpv_node> EveryNode(Nodes& n) {
    // The length is given, so the embedded NULs are kept: the first 10 bytes of the literal are
    // used.
    const std::string bytes("\0\x01\xff\0 bytes\0", 10);
    std::vector<mpv_node> nodes = {
        Nodes::Of(MPV_FORMAT_NONE),
        n.Text("a string"),
        n.Text(""),
        n.Text("00:00:05", MPV_FORMAT_OSD_STRING),
        n.Flag(1),
        n.Flag(0),
        n.Int(INT64_MIN),
        n.Int(INT64_MAX),
        n.Double(-0.125),
        n.Double(std::numeric_limits<double>::infinity()),
        n.Bytes(bytes),
        n.Bytes(""),
        n.Array({}),
        n.Map({}),
        Nodes::Of(MPV_FORMAT_NODE),
        Nodes::Of(kUnknownFormat),
    };
    std::vector<std::pair<std::string, mpv_node>> entries;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        entries.emplace_back(i % 3 ? "key" + std::to_string(i) : "", nodes[i]);
    const mpv_node map = n.Map(entries);
    // The tree nests the map, an array of all sixteen nodes, and a map around the map.
    // n.Array(nodes) copies the list before push_back changes it.
    nodes.push_back(n.Array({map, n.Array(nodes), n.Map({{"inner", map}})}));
    nodes.push_back(map);
    return nodes;
}

TEST(EngineWireNodes, EveryFormatReadsBackTheSame) {
    Nodes n;
    for (const mpv_node& node : EveryNode(n)) {
        SCOPED_TRACE(node.format);
        ExpectNodeRoundTrip(node);
    }
}

TEST(EngineWireNodes, AMegabyteOfNodesReadsBackTheSame) {
    Nodes n;
    std::vector<std::pair<std::string, mpv_node>> tracks;
    // 20000 maps of three entries each, with their keys, make a large node count beside one big
    // byte array.
    for (int i = 0; i < 20000; ++i) {
        tracks.emplace_back("track" + std::to_string(i),
                            n.Map({{"id", n.Int(i)},
                                   {"title", n.Text("title " + std::to_string(i))},
                                   {"default", n.Flag(i % 2)}}));
    }
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131);
    const mpv_node node = n.Array({n.Map(tracks), n.Bytes(bytes)});
    // Checks that the message really is above 2 MiB, so the round trip covers large lengths and
    // counts.
    ASSERT_GT(NodeBody(node).size(), std::size_t{2} << 20);
    ExpectNodeRoundTrip(node);
}

TEST(EngineWireNodes, NestingBeyondTheLimitIsNotWritten) {
    Nodes n;
    // Exactly kMaxNodeDepth arrays still cross whole. The cases below go one level past that,
    // either directly or beneath an array or map.
    ExpectNodeRoundTrip(n.Nested(wire::kMaxNodeDepth, 5));

    // The too deep part comes after values already written: none of the node stays.
    const std::vector<mpv_node> tooDeep = {
        n.Nested(wire::kMaxNodeDepth + 1, 5),
        n.Array({n.Int(1), n.Text("x"), n.Nested(wire::kMaxNodeDepth, 5)}),
        n.Map({{"a", n.Int(1)}, {"b", n.Nested(wire::kMaxNodeDepth, 5)}}),
        n.Nested(1000, 5),
    };
    for (const mpv_node& node : tooDeep) {
        // A name is written first so that the test can see whether a rejected node leaves any of
        // its bytes behind.
        wire::Writer w(static_cast<char>(wire::Request::kSetNode));
        w.Str("name");
        // Frame can be called and writing can go on afterwards, so this snapshot can be compared
        // with the frame once Node has failed.
        const std::string before = w.Frame();
        EXPECT_FALSE(w.Node(node));
        // A failed Node takes back what it had written of the tree, including the leading ints and
        // strings in the array and map cases.
        EXPECT_EQ(w.Frame(), before);
        // What was written before still reads, and nothing after it.
        const Exact body(Body(w.I32(9).Frame()));
        wire::Reader r(body.view());
        EXPECT_EQ(r.Str(), "name");
        EXPECT_EQ(r.I32(), 9);
        EXPECT_TRUE(r.AtEnd());
    }
}

// `depth` arrays of one value around an integer, written by hand.
std::string NestedBody(int depth) {
    // Each level is a NODE_ARRAY format and a count of 1, and the leaf is INT64 5. Nothing limits
    // the depth here, unlike Writer::Node.
    wire::Writer w(kAnswer);
    for (int i = 0; i < depth; ++i)
        w.I32(MPV_FORMAT_NODE_ARRAY).I32(1);
    w.I32(MPV_FORMAT_INT64).I64(5);
    return Body(w.Frame());
}

TEST(EngineWireNodes, NestingBeyondTheLimitIsNotRead) {
    struct Case {
        int depth;
        bool reads;
    };
    // A hundred thousand levels would take the reader's stack without the limit.
    for (const Case c : {Case{wire::kMaxNodeDepth, true}, Case{wire::kMaxNodeDepth + 1, false},
                         Case{100000, false}}) {
        SCOPED_TRACE(c.depth);
        const Exact body(NestedBody(c.depth));
        wire::Reader r(body.view());
        mpv_node node = r.Node();
        // On a failed read the reader is not at its end and the node is NONE, so nothing partly
        // built is returned.
        EXPECT_EQ(r.AtEnd(), c.reads);
        EXPECT_EQ(node.format, c.reads ? MPV_FORMAT_NODE_ARRAY : MPV_FORMAT_NONE);
        if (c.reads) {
            const mpv_node* inner = &node;
            for (int i = 0; i < c.depth; ++i) {
                ASSERT_EQ(inner->format, MPV_FORMAT_NODE_ARRAY);
                ASSERT_EQ(inner->u.list->num, 1);
                inner = &inner->u.list->values[0];
            }
            ASSERT_EQ(inner->format, MPV_FORMAT_INT64);
            EXPECT_EQ(inner->u.int64, 5);
        }
        // FreeNode is called on both outcomes; on a failed read the node is NONE.
        wire::FreeNode(node);
    }
}

enum class As { kEvent, kNode, kStrings };

// Reads `body` from an exact heap copy as the program reads that message: true when it reads
// whole. A failed read leaves nothing behind.
bool ReadsWhole(std::string_view body, As as) {
    const Exact copy(body);
    wire::Reader r(copy.view());
    switch (as) {
        case As::kEvent: {
            wire::EventStore store;
            // The event case returns DecodeEvent's result directly, so the trailing-bytes cases
            // below rely on DecodeEvent rejecting leftover bytes itself.
            return wire::DecodeEvent(r, store);
        }
        case As::kNode: {
            mpv_node node = r.Node();
            if (!r.ok()) {
                EXPECT_EQ(node.format, MPV_FORMAT_NONE);
            }
            wire::FreeNode(node);
            return r.AtEnd();
        }
        case As::kStrings: {
            const std::vector<std::string> strings = r.Strings();
            if (!r.ok()) {
                EXPECT_TRUE(strings.empty());
            }
            return r.AtEnd();
        }
    }
    // Reached only for a value of As outside the three listed.
    return false;
}

// `what` labels the trace, `body` is a message without its length prefix, and `as` picks the read
// that ReadsWhole uses.
struct Message {
    std::string what;
    std::string body;
    As as;
};

// A valid message of every kind the program reads.
std::vector<Message> ValidMessages(Nodes& n) {
    std::vector<Message> messages;
    // The locals are encoded at once and only the bytes are kept, so the messages do not point at
    // these stack values.
    mpv_event_start_file start{3};
    messages.push_back(
        {"start", Body(wire::EncodeEvent(Event(MPV_EVENT_START_FILE, &start))), As::kEvent});
    mpv_event_end_file end{MPV_END_FILE_REASON_ERROR, -13, 1, 2, 3};
    messages.push_back(
        {"end", Body(wire::EncodeEvent(Event(MPV_EVENT_END_FILE, &end))), As::kEvent});
    // The array ends in a null pointer. The event takes its count from num_args, 3, so only the
    // three strings are sent, and the same array also feeds Strings.
    const char* args[] = {"one", "", "three", nullptr};
    mpv_event_client_message message{3, args};
    messages.push_back({"message",
                        Body(wire::EncodeEvent(Event(MPV_EVENT_CLIENT_MESSAGE, &message))),
                        As::kEvent});
    int flag = 1;
    std::int64_t number = -9;
    double position = 12.5;
    const char* text = "text";
    const std::vector<std::pair<mpv_format, void*>> properties = {
        {MPV_FORMAT_FLAG, &flag},   {MPV_FORMAT_INT64, &number},    {MPV_FORMAT_DOUBLE, &position},
        {MPV_FORMAT_STRING, &text}, {MPV_FORMAT_OSD_STRING, &text}, {MPV_FORMAT_NONE, nullptr},
    };
    for (const auto& [format, data] : properties) {
        mpv_event_property property{"name", format, data};
        messages.push_back({"property " + std::to_string(format),
                            Body(wire::EncodeEvent(Event(MPV_EVENT_PROPERTY_CHANGE, &property))),
                            As::kEvent});
    }
    messages.push_back(
        {"shutdown", Body(wire::EncodeEvent(Event(MPV_EVENT_SHUTDOWN, nullptr))), As::kEvent});
    // Every node from EveryNode is included, among them the formats that go out as NONE, so cuts
    // of those are tried as well.
    for (const mpv_node& node : EveryNode(n))
        messages.push_back({"node " + std::to_string(node.format), NodeBody(node), As::kNode});
    messages.push_back(
        {"strings", Body(wire::Writer(kAnswer).Strings(args).Frame()), As::kStrings});
    // A list holding only a null pointer gives the shortest strings message.
    const char* none[] = {nullptr};
    messages.push_back(
        {"no strings", Body(wire::Writer(kAnswer).Strings(none).Frame()), As::kStrings});
    return messages;
}

TEST(EngineWireHostile, EveryCutOfAValidMessageFails) {
    Nodes n;
    for (const Message& m : ValidMessages(n)) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(ReadsWhole(m.body, m.as));
        // Each cut from 0 up to size−1 bytes is tried. A body of 17 bytes, for example, gives 17
        // prefixes, and every one of them must fail.
        for (std::size_t cut = 0; cut < m.body.size(); ++cut)
            EXPECT_FALSE(ReadsWhole(std::string_view(m.body).substr(0, cut), m.as)) << cut;
    }
}

// The kind byte, the id, error 0 and reply 1: 17 bytes from an I32, an I32 and a U64. Cutting it
// at 9 bytes leaves the kind, the id and the error.
std::string EventHead(std::int32_t id) {
    return Body(wire::Writer(kEvent).I32(id).I32(0).U64(1).Frame());
}

// Host-order bytes, laid out like Writer::I32, so hand-made pieces can be joined to written ones.
std::string Int32(std::int32_t v) {
    return {reinterpret_cast<const char*>(&v), sizeof v};
}

TEST(EngineWireHostile, MalformedMessagesFail) {
    const std::string property = EventHead(MPV_EVENT_PROPERTY_CHANGE);
    const std::string message = EventHead(MPV_EVENT_CLIENT_MESSAGE);
    // `name` is a one-byte string with its length. `value` is an INT64 node of eight 0x01 bytes.
    // `array` and `map` stop just before their count.
    const std::string name = Int32(1) + "n";
    const std::string node(1, kAnswer);
    const std::string array = node + Int32(MPV_FORMAT_NODE_ARRAY);
    const std::string map = node + Int32(MPV_FORMAT_NODE_MAP);
    const std::string strings(1, kAnswer);
    const std::string value = Int32(MPV_FORMAT_INT64) + std::string(8, '\x01');
    // The end-reason cases put 24 zero bytes after the reason, enough for the error, both ids and
    // the count, so only the reason makes them fail. Lengths near INT32_MAX and INT32_MIN must be
    // refused before any memory is sized by them.
    const std::vector<Message> cases = {
        {"empty", "", As::kEvent},
        {"short header", EventHead(MPV_EVENT_SHUTDOWN).substr(0, 9), As::kEvent},
        // Numbers no engine type holds read as no event, not as a value of that type.
        {"event -1", EventHead(-1), As::kEvent},
        {"event past the last", EventHead(MPV_EVENT_HOOK + 1), As::kEvent},
        {"event 999", EventHead(999), As::kEvent},
        {"end reason 99", EventHead(MPV_EVENT_END_FILE) + Int32(99) + std::string(24, '\0'),
         As::kEvent},
        {"end reason -1", EventHead(MPV_EVENT_END_FILE) + Int32(-1) + std::string(24, '\0'),
         As::kEvent},
        {"name length -1", property + Int32(-1) + "n" + Int32(0), As::kEvent},
        {"name length INT32_MIN", property + Int32(INT32_MIN) + Int32(0), As::kEvent},
        {"name longer than the bytes", property + Int32(6) + "name" + Int32(0), As::kEvent},
        {"name length INT32_MAX", property + Int32(INT32_MAX) + "name", As::kEvent},
        {"property format 99", property + name + Int32(99) + Int32(1), As::kEvent},
        {"property format -1", property + name + Int32(-1), As::kEvent},
        {"property as a node", property + name + Int32(MPV_FORMAT_NODE) + value, As::kEvent},
        {"property as a map", property + name + Int32(MPV_FORMAT_NODE_MAP) + Int32(0), As::kEvent},
        {"flag cut", property + name + Int32(MPV_FORMAT_FLAG) + "\x01", As::kEvent},
        {"arguments -1", message + Int32(-1), As::kEvent},
        {"arguments INT32_MAX", message + Int32(INT32_MAX) + Int32(0), As::kEvent},
        {"more arguments than sent", message + Int32(3) + Int32(0) + Int32(0), As::kEvent},
        {"argument too long", message + Int32(1) + Int32(5) + "abcd", As::kEvent},
        {"trailing after start",
         Body(wire::Writer(kEvent).I32(MPV_EVENT_START_FILE).I32(0).U64(0).I64(1).U8(0).Frame()),
         As::kEvent},
        {"trailing after shutdown", EventHead(MPV_EVENT_SHUTDOWN) + "x", As::kEvent},
        {"trailing after seek", EventHead(MPV_EVENT_SEEK) + "xyz", As::kEvent},
        {"node format 99", node + Int32(99) + Int32(0), As::kNode},
        {"node format -1", node + Int32(-1), As::kNode},
        {"node format NODE", node + Int32(MPV_FORMAT_NODE) + value, As::kNode},
        {"node in array of format 10", array + Int32(2) + value + Int32(10), As::kNode},
        {"array count -1", array + Int32(-1), As::kNode},
        {"array count INT32_MAX", array + Int32(INT32_MAX) + value, As::kNode},
        {"array count beyond the bytes", array + Int32(3) + value + Int32(0), As::kNode},
        {"map key too long", map + Int32(1) + Int32(2) + "k", As::kNode},
        {"map key length -1", map + Int32(1) + Int32(-1) + value, As::kNode},
        {"map value missing", map + Int32(2) + name + value + name, As::kNode},
        {"string length -2", node + Int32(MPV_FORMAT_STRING) + Int32(-2) + "ab", As::kNode},
        {"bytes longer than sent",
         node + Int32(MPV_FORMAT_BYTE_ARRAY) + Int32(100) + std::string(99, 'b'), As::kNode},
        {"bytes length INT32_MIN", node + Int32(MPV_FORMAT_BYTE_ARRAY) + Int32(INT32_MIN),
         As::kNode},
        {"double cut", node + Int32(MPV_FORMAT_DOUBLE) + std::string(7, '\0'), As::kNode},
        {"trailing after node", node + value + "x", As::kNode},
        {"trailing inside array", array + Int32(1) + value + value, As::kNode},
        {"strings count -1", strings + Int32(-1), As::kStrings},
        {"strings count INT32_MAX", strings + Int32(INT32_MAX) + Int32(0), As::kStrings},
        {"fewer strings than counted", strings + Int32(2) + name, As::kStrings},
        {"string length beyond", strings + Int32(1) + Int32(9) + "12345678", As::kStrings},
        {"trailing after strings", strings + Int32(1) + name + std::string(1, '\0'), As::kStrings},
    };
    for (const Message& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must fail whatever part is wrong, from a bad count to one trailing byte.
        EXPECT_FALSE(ReadsWhole(c.body, c.as));
    }
}

TEST(EngineWireHostile, HostileFilesAreNoMessages) {
    const std::filesystem::path folder =
        std::filesystem::path(VIDLARK_SOURCE_DIR) / "tests" / "fixtures" / "hostile";
    int files = 0;
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // A file must not be empty, or it would test nothing.
        ASSERT_FALSE(bytes.empty());
        for (const As as : {As::kEvent, As::kNode, As::kStrings})
            EXPECT_FALSE(ReadsWhole(bytes, as));
        // Taken for the data of an event of each kind the program reads: what reads whole
        // (any eight bytes are a playlist entry) is what the host would have sent.
        for (const mpv_event_id id : {MPV_EVENT_START_FILE, MPV_EVENT_END_FILE,
                                      MPV_EVENT_CLIENT_MESSAGE, MPV_EVENT_PROPERTY_CHANGE}) {
            const std::string body = EventHead(id) + bytes;
            const Exact copy(body);
            wire::Reader r(copy.view());
            wire::EventStore store;
            if (wire::DecodeEvent(r, store)) {
                // The store's event points at the store's own data, so re-encoding it must give
                // back the exact body. A decode that succeeds therefore loses nothing and adds
                // nothing.
                EXPECT_EQ(Body(wire::EncodeEvent(store.event)), body) << id;
                ++decoded;
            }
        }
        ++files;
    }
    EXPECT_GE(files, 7);
    // `decoded` counts successes over four kinds per file. With 7 files, at most 6 of the 28 reads
    // may succeed.
    EXPECT_LT(decoded, files);
}

// A connected pair of stream sockets, closed at the end.
class SocketPair {
public:
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        fd_[0] = fds[0];
        fd_[1] = fds[1];
    }
    ~SocketPair() {
        Close(0);
        Close(1);
    }
    int reader() const { return fd_[0]; }
    int writer() const { return fd_[1]; }
    // Marks the end -1 after closing it, so a second Close or the destructor does not close the
    // descriptor again.
    void Close(int i) {
        if (fd_[i] >= 0)
            ::close(fd_[i]);
        fd_[i] = -1;
    }

private:
    int fd_[2] = {-1, -1};
};

std::string ClientMessageFrame(const std::string& arg) {
    const char* args[] = {arg.c_str(), "second"};
    mpv_event_client_message message{2, args};
    // A complete frame, length prefix included, with two arguments and reply userdata 8.
    return wire::EncodeEvent(Event(MPV_EVENT_CLIENT_MESSAGE, &message, 0, 8));
}

TEST(EngineWireSocket, AFrameWrittenInPiecesReadsWhole) {
    SocketPair pair;
    const std::string first = ClientMessageFrame("written a byte at a time");
    const std::string second = ClientMessageFrame(std::string(70000, 'w'));
    // The writer runs on its own thread, so a large write cannot wait forever for a reader that
    // has not started yet.
    std::thread writer([&] {
        // One byte per call, so ReadFrame must join many short reads into one frame, its length
        // prefix included.
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_TRUE(wire::WriteAll(pair.writer(), std::string_view(first).substr(i, 1)));
        EXPECT_TRUE(wire::WriteAll(pair.writer(), second));
    });
    std::string body;
    // `body` is used again for the second frame, so each ReadFrame must replace what it held, not
    // append to it.
    EXPECT_TRUE(wire::ReadFrame(pair.reader(), body));
    EXPECT_EQ(body, Body(first));
    EXPECT_TRUE(wire::ReadFrame(pair.reader(), body));
    EXPECT_EQ(body, Body(second));
    writer.join();
}

std::string Frame(std::uint32_t length, std::size_t bodyBytes) {
    // The prefix is in host order, followed by `bodyBytes` of 'b'. The two may disagree on
    // purpose.
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(bodyBytes, 'b');
    return frame;
}

TEST(EngineWireSocket, LengthsOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        std::uint32_t length;
        std::size_t sent;  // body bytes that follow the length
        bool reads;
    };
    // Each is followed by as many bytes as it names (where that can be), so only the length
    // decides.
    const std::vector<Case> cases = {
        {"zero", 0, 0, false},
        {"one", 1, 1, true},
        {"the largest", wire::kMaxFrame, wire::kMaxFrame, true},
        {"one past the largest", wire::kMaxFrame + 1, wire::kMaxFrame + 1, false},
        {"four gigabytes", UINT32_MAX, 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SocketPair pair;
        const std::string frame = Frame(c.length, c.sent);
        // A second frame after it: a zero length must not read as a frame of nothing.
        const std::string next = Frame(2, 2);
        // The writer may block once the reader stops reading. Closing the reader's end makes that
        // write fail rather than hang, and the thread can then be joined.
        std::thread writer([&] {
            // Fails once the reader stops reading and closes its end.
            if (wire::WriteAll(pair.writer(), frame))
                (void)wire::WriteAll(pair.writer(), next);
            // Closing the writer ends the stream, so a reader that keeps reading sees the end
            // instead of waiting.
            pair.Close(1);
        });
        std::string body;
        EXPECT_EQ(wire::ReadFrame(pair.reader(), body), c.reads);
        if (c.reads) {
            EXPECT_EQ(body, frame.substr(4));
        }
        pair.Close(0);
        writer.join();
    }
}

TEST(EngineWireSocket, AnEndWithinAFrameIsAFailure) {
    const std::string frame = ClientMessageFrame("cut short");
    // The cuts fall before the length ends, right after it, one byte into the body, halfway, and
    // one byte short. In every case the stream ends mid-frame.
    for (const std::size_t sent : {std::size_t{0}, std::size_t{2}, std::size_t{4}, std::size_t{5},
                                   frame.size() / 2, frame.size() - 1}) {
        SCOPED_TRACE(sent);
        SocketPair pair;
        // The writer is closed before ReadFrame is called, so the reader meets the end of the
        // stream where the frame should go on.
        ASSERT_TRUE(wire::WriteAll(pair.writer(), std::string_view(frame).substr(0, sent)));
        pair.Close(1);
        std::string body;
        EXPECT_FALSE(wire::ReadFrame(pair.reader(), body));
    }
}

TEST(EngineWireSocket, WritingToAClosedPeerFailsWithoutASignal) {
    // The process's own handling: a broken pipe would end it.
    struct sigaction previous {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    // SIGPIPE is set to its default, which ends the process. The test therefore passes only if
    // WriteAll fails without raising the signal. The previous setting is put back at the end.
    ASSERT_EQ(::sigaction(SIGPIPE, &deflt, &previous), 0);
    for (const std::size_t size : {std::size_t{1}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        SocketPair pair;
        // The reading end is closed before anything is written: a single byte and 1 MiB must both
        // fail.
        pair.Close(0);
        EXPECT_FALSE(wire::WriteAll(pair.writer(), std::string(size, 'x')));
    }
    // The peer goes away while a megabyte is on its way.
    SocketPair pair;
    std::thread reader([&] {
        char some[100];
        // Reading some bytes first shows that the write has begun before the peer goes away.
        EXPECT_GT(::read(pair.reader(), some, sizeof some), 0);
        pair.Close(0);
    });
    // 4 MiB cannot all be written before the reader closes, so WriteAll must report failure
    // partway through.
    EXPECT_FALSE(wire::WriteAll(pair.writer(), std::string(std::size_t{4} << 20, 'y')));
    reader.join();
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(EngineWireSocket, AMegabyteFrameCrossesWhole) {
    Nodes n;
    std::string bytes(std::size_t{1} << 20, '\0');
    // The period is 251, so the pattern does not line up with 256: byte 251 is 0 and byte 256 is
    // 5.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    const mpv_node node = n.Map({{"data", n.Bytes(bytes)}, {"after", n.Int(3)}});
    wire::Writer w(kAnswer);
    // A leading int ahead of the node, so the reader must take a field before the node and then
    // the node itself.
    w.I32(0);
    ASSERT_TRUE(w.Node(node));
    const std::string frame = w.Frame();
    SocketPair pair;
    std::thread writer([&] { EXPECT_TRUE(wire::WriteAll(pair.writer(), frame)); });
    std::string body;
    ASSERT_TRUE(wire::ReadFrame(pair.reader(), body));
    writer.join();
    EXPECT_EQ(body.size(), frame.size() - 4);
    // Read straight from the received string: ReadFrame gave exactly the body, kind byte first.
    wire::Reader r(body);
    EXPECT_EQ(r.kind(), kAnswer);
    EXPECT_EQ(r.I32(), 0);
    mpv_node got = r.Node();
    EXPECT_TRUE(r.AtEnd());
    ExpectSameNode(node, got, "");
    wire::FreeNode(got);
}

}  // namespace
}  // namespace vidlark::test
