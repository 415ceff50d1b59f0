/*
 * Builds and reads the messages that travel between the program and an engine host over a socket.
 * Each frame is a 4-byte length in host byte order, then a one-byte kind, then fixed-width numbers
 * and length-prefixed strings. Writer appends fields in call order, and Frame() fills in the
 * length last. Reader walks a body in the same order. A failed read clears ok_, so a caller can
 * read every field and check once at the end. Nodes that Reader builds are allocated with new and
 * are released with FreeNode. Decoded events point into an EventStore, which must outlive them.
 */
#include "platform/mpv/EngineWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vidlark::mpvlib::wire {

// Four zero bytes hold the place of the length that Frame() writes. The kind becomes the first
// body byte, which is where Reader takes kind_ from.
Writer::Writer(char kind) {
    bytes_.assign(4, '\0');
    bytes_.push_back(kind);
}

// A string is its length as an I32 followed by its raw bytes, with no terminator, so embedded NULs
// survive the trip.
Writer& Writer::Str(std::string_view v) {
    I32(static_cast<std::int32_t>(v.size()));
    bytes_.append(v);
    return *this;
}

// `args` is a null-terminated array, and a null `args` counts as zero strings. For example,
// {"loadfile", "a.mkv", nullptr} writes a count of 2 and then two strings.
Writer& Writer::Strings(const char* const* args) {
    std::int32_t n = 0;
    while (args && args[n])
        ++n;
    I32(n);
    for (std::int32_t i = 0; i < n; ++i)
        Str(args[i]);
    return *this;
}

// If encoding fails because the tree is too deep, the bytes already appended are cut back to
// `mark`. The frame is then exactly as it was before the call.
bool Writer::Node(const mpv_node& node) {
    const std::size_t mark = bytes_.size();
    if (NodeAt(node, 0))
        return true;
    bytes_.resize(mark);
    return false;
}

// The root is at depth 0, and a node nested deeper than kMaxNodeDepth fails the whole write. Each
// node is its format as an I32 followed by that format's payload.
bool Writer::NodeAt(const mpv_node& node, int depth) {
    if (depth > kMaxNodeDepth)
        return false;
    I32(node.format);
    switch (node.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            // A null string is sent as an empty one.
            Str(node.u.string ? node.u.string : "");
            return true;
        case MPV_FORMAT_FLAG:
            I32(node.u.flag);
            return true;
        case MPV_FORMAT_INT64:
            I64(node.u.int64);
            return true;
        case MPV_FORMAT_DOUBLE:
            F64(node.u.double_);
            return true;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            const mpv_node_list* list = node.u.list;
            // A null list is sent as zero entries. In a map, each value is preceded by its key.
            const int n = list ? list->num : 0;
            I32(n);
            for (int i = 0; i < n; ++i) {
                if (node.format == MPV_FORMAT_NODE_MAP)
                    Str(list->keys && list->keys[i] ? list->keys[i] : "");
                if (!NodeAt(list->values[i], depth + 1))
                    return false;
            }
            return true;
        }
        case MPV_FORMAT_BYTE_ARRAY: {
            const mpv_byte_array* data = node.u.ba;
            Str(data ? std::string_view(static_cast<const char*>(data->data), data->size)
                     : std::string_view());
            return true;
        }
        default:
            // Nothing else crosses: it arrives as no value.
            bytes_.resize(bytes_.size() - sizeof(std::int32_t));
            I32(MPV_FORMAT_NONE);
            return true;
    }
}

// The length counts everything after the prefix: the kind plus the fields. For example,
// Writer('e') followed by one I32 holds 9 bytes, so the length is 5. The returned reference lives
// only as long as the Writer.
const std::string& Writer::Frame() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - 4);
    std::memcpy(bytes_.data(), &length, sizeof length);
    return bytes_;
}

// An empty body has no kind byte, so the reader starts out failed.
Reader::Reader(std::string_view body) : body_(body) {
    if (body_.empty()) {
        ok_ = false;
        return;
    }
    kind_ = body_[0];
    pos_ = 1;
}

// pos_ never passes body_.size(), so the subtraction cannot wrap. On a short read the output is
// zeroed, which means a failed field reads as 0.
bool Reader::Take(void* out, std::size_t n) {
    if (!ok_ || body_.size() - pos_ < n) {
        ok_ = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, body_.data() + pos_, n);
    pos_ += n;
    return true;
}

std::string Reader::Str() {
    const std::int32_t n = I32();
    // A negative length, or one longer than the bytes left, fails the read and yields an empty
    // string.
    if (!ok_ || n < 0 || static_cast<std::size_t>(n) > body_.size() - pos_) {
        ok_ = false;
        return {};
    }
    std::string v(body_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return v;
}

std::vector<std::string> Reader::Strings() {
    const std::int32_t n = I32();
    std::vector<std::string> v;
    // Each string takes at least its length: a count beyond that is a lie.
    if (!ok_ || n < 0 || static_cast<std::size_t>(n) > (body_.size() - pos_) / 4) {
        ok_ = false;
        return v;
    }
    // The check above caps the count at a quarter of the remaining bytes. For example, with 12
    // bytes left the count can be at most 3, which keeps a bad count from reserving a huge vector.
    v.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n && ok_; ++i)
        v.push_back(Str());
    // On failure no partial list is returned.
    if (!ok_)
        v.clear();
    return v;
}

namespace {

// Makes a NUL-terminated copy with new[], which is later released by the delete[] in FreeNode.
char* CopyText(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// The caller owns the result and must pass it to FreeNode. On a malformed body, everything built
// so far is freed first, so the caller gets MPV_FORMAT_NONE with nothing to free.
mpv_node Reader::Node() {
    mpv_node node{};
    node.format = MPV_FORMAT_NONE;
    NodeAt(node, 0);
    if (!ok_) {
        FreeNode(node);
        node.format = MPV_FORMAT_NONE;
    }
    return node;
}

// node.format stays MPV_FORMAT_NONE until the node's payload exists. That way FreeNode never
// touches a pointer that was never set, even on a tree that was only partly read.
void Reader::NodeAt(mpv_node& node, int depth) {
    node.format = MPV_FORMAT_NONE;
    if (depth > kMaxNodeDepth) {
        ok_ = false;
        return;
    }
    const std::int32_t format = I32();
    if (!ok_)
        return;
    switch (format) {
        case MPV_FORMAT_NONE:
            return;
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING: {
            const std::string text = Str();
            if (!ok_)
                return;
            node.format = static_cast<mpv_format>(format);
            node.u.string = CopyText(text);
            return;
        }
        case MPV_FORMAT_FLAG:
            node.u.flag = I32();
            break;
        case MPV_FORMAT_INT64:
            node.u.int64 = I64();
            break;
        case MPV_FORMAT_DOUBLE:
            node.u.double_ = F64();
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            const std::int32_t n = I32();
            // Every value takes at least its format.
            if (!ok_ || n < 0 || static_cast<std::size_t>(n) > (body_.size() - pos_) / 4) {
                ok_ = false;
                return;
            }
            // The value-initialised arrays start every entry as MPV_FORMAT_NONE and every key as
            // null.
            auto* list = new mpv_node_list{};
            list->values = new mpv_node[static_cast<std::size_t>(n)]{};
            if (format == MPV_FORMAT_NODE_MAP)
                list->keys = new char* [static_cast<std::size_t>(n)] {};
            node.format = static_cast<mpv_format>(format);
            node.u.list = list;
            for (std::int32_t i = 0; i < n && ok_; ++i) {
                if (list->keys) {
                    const std::string key = Str();
                    if (!ok_)
                        break;
                    list->keys[i] = CopyText(key);
                }
                NodeAt(list->values[i], depth + 1);
                // num grows only after an entry has been reached, so FreeNode frees exactly those
                // entries. If a key read fails, the loop breaks before num counts that entry, and
                // no key was allocated for it.
                list->num = i + 1;
            }
            return;
        }
        case MPV_FORMAT_BYTE_ARRAY: {
            const std::string data = Str();
            if (!ok_)
                return;
            auto* array = new mpv_byte_array{};
            array->size = data.size();
            // The bytes are allocated with new[] to match the delete[] in FreeNode.
            array->data = new char[data.size() + 1];
            std::memcpy(array->data, data.data(), data.size());
            node.format = MPV_FORMAT_BYTE_ARRAY;
            node.u.ba = array;
            return;
        }
        // A format this code does not carry fails the whole read.
        default:
            ok_ = false;
            return;
    }
    // A scalar takes its format only if its value was read in full.
    if (ok_)
        node.format = static_cast<mpv_format>(format);
}

// Releases what Reader::NodeAt allocated, walking lists entry by entry up to num. The node is
// reset to MPV_FORMAT_NONE afterwards, so freeing it a second time does nothing.
void FreeNode(mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            delete[] node.u.string;
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            mpv_node_list* list = node.u.list;
            for (int i = 0; i < list->num; ++i) {
                FreeNode(list->values[i]);
                if (list->keys)
                    delete[] list->keys[i];
            }
            delete[] list->values;
            delete[] list->keys;
            delete list;
            break;
        }
        case MPV_FORMAT_BYTE_ARRAY:
            delete[] static_cast<char*>(node.u.ba->data);
            delete node.u.ba;
            break;
        default:
            break;
    }
    node = mpv_node{};
    node.format = MPV_FORMAT_NONE;
}

namespace {

// Loops over partial reads and retries on EINTR. End of stream (0) or any other error fails the
// read.
bool ReadExactly(int fd, char* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, out, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// The body it fills starts with the kind byte and is what Reader takes. A zero length, or one
// above kMaxFrame, is rejected before resizing, so a bad prefix cannot force a large allocation.
bool ReadFrame(int fd, std::string& body) {
    std::uint32_t length = 0;
    if (!ReadExactly(fd, reinterpret_cast<char*>(&length), sizeof length))
        return false;
    if (length == 0 || length > kMaxFrame)
        return false;
    body.resize(length);
    return ReadExactly(fd, body.data(), length);
}

bool WriteAll(int fd, std::string_view frame) {
    while (!frame.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE. A
        // host that has gone away therefore shows up as false.
        const ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        frame.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace vidlark::mpvlib::wire

namespace vidlark::mpvlib::wire {

// The layout is id, error, reply_userdata, then per-event fields. Events not handled in the switch
// carry only those three fields.
std::string EncodeEvent(const mpv_event& event) {
    Writer w(static_cast<char>(Reply::kEvent));
    w.I32(event.event_id).I32(event.error).U64(event.reply_userdata);
    switch (event.event_id) {
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(event.data);
            w.I64(start ? start->playlist_entry_id : 0);
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            // A zero-filled struct is used when data is null, so that case sends all zeros.
            const mpv_event_end_file none{};
            if (!end)
                end = &none;
            w.I32(end->reason).I32(end->error).I64(end->playlist_entry_id);
            w.I64(end->playlist_insert_id).I32(end->playlist_insert_num_entries);
            break;
        }
        case MPV_EVENT_CLIENT_MESSAGE: {
            const auto* message = static_cast<const mpv_event_client_message*>(event.data);
            const int n = message ? message->num_args : 0;
            w.I32(n);
            for (int i = 0; i < n; ++i)
                w.Str(message->args[i] ? message->args[i] : "");
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            w.Str(property && property->name ? property->name : "");
            // A property without data, or in a format not listed below such as MPV_FORMAT_NODE, is
            // sent as MPV_FORMAT_NONE with no value.
            const mpv_format format =
                property && property->data ? property->format : MPV_FORMAT_NONE;
            switch (format) {
                case MPV_FORMAT_FLAG:
                    w.I32(format).I32(*static_cast<const int*>(property->data));
                    break;
                case MPV_FORMAT_INT64:
                    w.I32(format).I64(*static_cast<const std::int64_t*>(property->data));
                    break;
                case MPV_FORMAT_DOUBLE:
                    w.I32(format).F64(*static_cast<const double*>(property->data));
                    break;
                case MPV_FORMAT_STRING:
                case MPV_FORMAT_OSD_STRING: {
                    const char* text = *static_cast<char* const*>(property->data);
                    w.I32(format).Str(text ? text : "");
                    break;
                }
                default:
                    w.I32(MPV_FORMAT_NONE);
                    break;
            }
            break;
        }
        default:
            break;
    }
    return w.Frame();
}

namespace {

// A number read becomes an engine enum only when it is one of its values: any other is no
// value of the type at all.
bool Within(std::int32_t v, std::int32_t first, std::int32_t last) {
    return v >= first && v <= last;
}

}  // namespace

// Reads the fields in the order EncodeEvent wrote them. Every data pointer in s.event points into
// `s`, so the event is valid only while `s` lives and until the next decode into it.
bool DecodeEvent(Reader& r, EventStore& s) {
    s.event = mpv_event{};
    const std::int32_t id = r.I32();
    if (!Within(id, MPV_EVENT_NONE, MPV_EVENT_HOOK))
        return false;
    s.event.event_id = static_cast<mpv_event_id>(id);
    s.event.error = r.I32();
    s.event.reply_userdata = r.U64();
    switch (s.event.event_id) {
        case MPV_EVENT_START_FILE:
            s.start.playlist_entry_id = r.I64();
            s.event.data = &s.start;
            break;
        case MPV_EVENT_END_FILE: {
            const std::int32_t reason = r.I32();
            if (!Within(reason, MPV_END_FILE_REASON_EOF, MPV_END_FILE_REASON_REDIRECT))
                return false;
            s.end.reason = static_cast<mpv_end_file_reason>(reason);
            s.end.error = r.I32();
            s.end.playlist_entry_id = r.I64();
            s.end.playlist_insert_id = r.I64();
            s.end.playlist_insert_num_entries = r.I32();
            s.event.data = &s.end;
            break;
        }
        case MPV_EVENT_CLIENT_MESSAGE: {
            s.args = r.Strings();
            s.argv.clear();
            for (const std::string& arg : s.args)
                s.argv.push_back(arg.c_str());
            s.message.num_args = static_cast<int>(s.argv.size());
            s.message.args = s.argv.data();
            s.event.data = &s.message;
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            s.name = r.Str();
            s.property = mpv_event_property{};
            s.property.name = s.name.c_str();
            const std::int32_t format = r.I32();
            // The range check alone is not enough: in-range formats that have no case below, such
            // as nodes, are rejected by the default branch.
            if (!Within(format, MPV_FORMAT_NONE, MPV_FORMAT_BYTE_ARRAY))
                return false;
            s.property.format = static_cast<mpv_format>(format);
            switch (s.property.format) {
                case MPV_FORMAT_NONE:
                    break;
                case MPV_FORMAT_FLAG:
                    s.flag = r.I32();
                    s.property.data = &s.flag;
                    break;
                case MPV_FORMAT_INT64:
                    s.int64 = r.I64();
                    s.property.data = &s.int64;
                    break;
                case MPV_FORMAT_DOUBLE:
                    s.number = r.F64();
                    s.property.data = &s.number;
                    break;
                case MPV_FORMAT_STRING:
                case MPV_FORMAT_OSD_STRING:
                    s.text = r.Str();
                    // property.data points at textPointer, which points into s.text. This gives
                    // the char** that a string-format property expects.
                    s.textPointer = s.text.data();
                    s.property.data = &s.textPointer;
                    break;
                default:
                    return false;
            }
            s.event.data = &s.property;
            break;
        }
        default:
            break;
    }
    // The result comes from r.AtEnd() once every field has been read.
    return r.AtEnd();
}

}  // namespace vidlark::mpvlib::wire
