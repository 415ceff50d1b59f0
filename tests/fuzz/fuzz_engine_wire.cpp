// The engine host's messages as the program reads them: the bytes are a frame body (its first
// byte the kind) read as an event, as an engine node and as a list of strings. What reads whole
// writes again as it was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/mpv/EngineWire.h"

namespace {

namespace wire = vidlark::mpvlib::wire;
using vidlark::fuzz::Check;

// Drops a written frame's first four bytes, so that what a writer produces can be compared with
// the body the fuzzer fed to a reader.
std::string Body(const std::string& frame) {
    return frame.substr(4);
}

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Strings cross as C strings in events: one with a NUL writes back shorter.
bool CarriesNul(const wire::EventStore& s) {
    switch (s.event.event_id) {
        case MPV_EVENT_CLIENT_MESSAGE:
            for (const std::string& arg : s.args) {
                if (HasNul(arg))
                    return true;
            }
            return false;
        case MPV_EVENT_PROPERTY_CHANGE:
            return HasNul(s.name) || ((s.property.format == MPV_FORMAT_STRING ||
                                       s.property.format == MPV_FORMAT_OSD_STRING) &&
                                      HasNul(s.text));
        default:
            return false;
    }
}

// The event is read, written and compared, then read and written a second time, so that both a
// faithful rewrite and a stable encoding are checked.
void ReadEvent(std::string_view body) {
    wire::Reader r(body);
    wire::EventStore store;
    if (!wire::DecodeEvent(r, store))
        return;
    const std::string written = Body(wire::EncodeEvent(store.event));
    // The first byte, the kind, is left out of the comparison, and events whose strings hold a NUL
    // are not compared at all.
    if (!CarriesNul(store))
        Check(written.substr(1) == body.substr(1), "an event writes back as it was read");
    wire::Reader again(written);
    wire::EventStore second;
    Check(wire::DecodeEvent(again, second), "a written event reads");
    Check(Body(wire::EncodeEvent(second.event)) == written, "a written event reads the same");
}

void ReadNode(std::string_view body) {
    wire::Reader r(body);
    mpv_node node = r.Node();
    // A read that fails must leave the node empty (`MPV_FORMAT_NONE`), so the unconditional
    // `FreeNode` below has nothing partial to free.
    Check(r.ok() || node.format == MPV_FORMAT_NONE, "a failed read gives no node");
    // Only a node that took up the whole body is written back; with bytes left over, the rewrite
    // could not match the input.
    if (r.AtEnd()) {
        wire::Writer w(r.kind());
        Check(w.Node(node), "a node read is shallow enough to write");
        const std::string written = Body(w.Frame());
        // The check allows the rewrite to be shorter than the input but never longer, and the
        // second round below must then match exactly.
        Check(written.size() <= body.size(), "a node writes back no longer than it was read");
        wire::Reader again(written);
        mpv_node second = again.Node();
        Check(again.AtEnd(), "a written node reads");
        wire::Writer w2(r.kind());
        Check(w2.Node(second) && Body(w2.Frame()) == written, "a written node reads the same");
        wire::FreeNode(second);
    }
    // Both nodes are freed, the second inside the branch; `FreeNode` must also reset the format,
    // which the next check requires.
    wire::FreeNode(node);
    Check(node.format == MPV_FORMAT_NONE, "a freed node is none");
}

void ReadStrings(std::string_view body) {
    wire::Reader r(body);
    const std::vector<std::string> strings = r.Strings();
    Check(r.ok() || strings.empty(), "a failed read gives no strings");
    if (!r.AtEnd())
        return;
    // Rebuilds the body as an `int32` count followed by each string; it must equal the input only
    // when the read ended exactly at its end.
    wire::Writer w(r.kind());
    w.I32(static_cast<std::int32_t>(strings.size()));
    for (const std::string& s : strings)
        w.Str(s);
    Check(Body(w.Frame()) == body, "strings write back as they were read");
}

}  // namespace

// Every input goes through all three readers, each starting from the body's first byte with its
// own `Reader`.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ReadEvent(body);
    ReadNode(body);
    ReadStrings(body);
    return 0;
}
