// Writes seeds for fuzz_engine_wire into the folder argv[1]: frame bodies of each event and node
// kind the program reads, made by the encoder the host uses, so they follow its format.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mpv/EngineWire.h"

namespace {

namespace wire = vidlark::mpvlib::wire;

// Every seed is encoded as a reply of this kind, cast to the char the Writer takes.
constexpr char kAnswer = static_cast<char>(wire::Reply::kAnswer);

mpv_event Event(mpv_event_id id, void* data) {
    // The fields are event id, error, reply userdata and data; the error is always 0 and the
    // userdata always 5.
    return mpv_event{id, 0, 5, data};
}

mpv_node Int(std::int64_t v) {
    mpv_node n{};
    n.format = MPV_FORMAT_INT64;
    n.u.int64 = v;
    return n;
}

mpv_node Text(char* text) {
    mpv_node n{};
    n.format = MPV_FORMAT_STRING;
    n.u.string = text;
    return n;
}

mpv_node List(mpv_format format, mpv_node_list& list) {
    mpv_node n{};
    n.format = format;
    n.u.list = &list;
    return n;
}

std::string NodeBody(const mpv_node& node) {
    wire::Writer w(kAnswer);
    // A failed node still yields a seed; only this warning marks it.
    if (!w.Node(node))
        std::fprintf(stderr, "a seed node was too deep\n");
    // Drops the first four bytes of the frame, so only the body is written, as with every seed
    // here.
    return w.Frame().substr(4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> seeds;
    auto event = [&](const char* name, const mpv_event& e) {
        seeds.emplace_back(name, wire::EncodeEvent(e).substr(4));
    };

    mpv_event_start_file start{3};
    event("event-start", Event(MPV_EVENT_START_FILE, &start));
    // An error ending is used so the error code field carries a real value too.
    mpv_event_end_file end{MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, 3, 4, 1};
    event("event-end", Event(MPV_EVENT_END_FILE, &end));
    // The empty middle argument covers a zero-length string inside a message.
    const char* args[] = {"key-binding", "", "seek"};
    mpv_event_client_message message{3, args};
    event("event-message", Event(MPV_EVENT_CLIENT_MESSAGE, &message));
    int flag = 1;
    double position = 12.5;
    const char* title = "a title";
    mpv_event_property flagChange{"pause", MPV_FORMAT_FLAG, &flag};
    event("event-flag", Event(MPV_EVENT_PROPERTY_CHANGE, &flagChange));
    mpv_event_property doubleChange{"time-pos", MPV_FORMAT_DOUBLE, &position};
    event("event-double", Event(MPV_EVENT_PROPERTY_CHANGE, &doubleChange));
    mpv_event_property textChange{"media-title", MPV_FORMAT_STRING, &title};
    event("event-string", Event(MPV_EVENT_PROPERTY_CHANGE, &textChange));
    // A property with no format and null data covers the case where no value follows the name.
    mpv_event_property noneChange{"duration", MPV_FORMAT_NONE, nullptr};
    event("event-none", Event(MPV_EVENT_PROPERTY_CHANGE, &noneChange));
    event("event-shutdown", Event(MPV_EVENT_SHUTDOWN, nullptr));

    // A map of every format, and arrays nested as deep as a message may.
    char key0[] = "id", key1[] = "title", key2[] = "flag", key3[] = "double", key4[] = "bytes",
         key5[] = "list";
    char text[] = "text";
    char bytes[] = {'\0', '\1', '\xff', 'b'};
    mpv_byte_array array{bytes, sizeof bytes};
    // Entries 2 to 5 start empty because their union members can only be set after construction.
    mpv_node values[6] = {Int(-1), Text(text), {}, {}, {}, {}};
    values[2].format = MPV_FORMAT_FLAG;
    values[2].u.flag = 1;
    values[3].format = MPV_FORMAT_DOUBLE;
    values[3].u.double_ = 0.5;
    values[4].format = MPV_FORMAT_BYTE_ARRAY;
    values[4].u.ba = &array;
    // Without keys this is an array over the first two values, the int and the text, shared with
    // the map.
    mpv_node_list inner{2, values, nullptr};
    values[5] = List(MPV_FORMAT_NODE_ARRAY, inner);
    char* keys[6] = {key0, key1, key2, key3, key4, key5};
    mpv_node_list map{6, values, keys};
    seeds.emplace_back("node-map", NodeBody(List(MPV_FORMAT_NODE_MAP, map)));
    // Both vectors are sized before any address is taken, so the pointers stored below stay valid.
    std::vector<mpv_node> chain(wire::kMaxNodeDepth + 1);
    std::vector<mpv_node_list> lists(wire::kMaxNodeDepth);
    chain.back() = Int(7);
    // Each list holds one node, the next link, so chain[0] has kMaxNodeDepth arrays above the
    // final int.
    for (int i = wire::kMaxNodeDepth - 1; i >= 0; --i) {
        lists[i] = mpv_node_list{1, &chain[i + 1], nullptr};
        chain[i] = List(MPV_FORMAT_NODE_ARRAY, lists[i]);
    }
    // This sits exactly at the depth limit; one more level would print the warning above.
    seeds.emplace_back("node-deepest", NodeBody(chain[0]));

    // The null pointer ends the list, and the empty string covers a zero-length entry.
    const char* strings[] = {"loadfile", "/tmp/clip.flv", "", nullptr};
    seeds.emplace_back("strings", wire::Writer(kAnswer).Strings(strings).Frame().substr(4));

    for (const auto& [name, body] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out << body;
        // Checked after writing, so both a failed open and a failed write stop the run, leaving
        // earlier seeds in place.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
