// The AMF0 reader of the RTMP client: the name, transaction id and info object of command and
// data bodies as servers send them, and bodies that are cut, nested too deep or lie about their
// lengths. Every body lies in a buffer of exactly its size, so a read past it shows under the
// sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "download/rtmp/Amf0.h"
#include "download/rtmp_support.h"

using vidlark::download::Amf0;
using vidlark::download::AmfStatus;
using namespace vidlark::test::rtmp;

namespace {

// The object end marker. The cases that must yield a code close their object with it, because the
// reader credits a code only to an object it has read whole: "an object without its end" finds no
// code.
const std::string kEnd = AmfObjectEnd();

// Takes the code first and passes it on in AmfInfo's own order, level first, so each case names
// code, level and description in the order of StatusCase's fields.
std::string InfoObject(std::string_view code, std::string_view level,
                       std::string_view description) {
    return AmfInfo(level, code, description);
}

// What the reader found; the views point into `bytes`, a buffer of exactly the body's size.
struct Read {
    // Allocated at the body's exact size and left uninitialised until the memcpy. An empty body
    // gets a zero-length allocation, and the reader must then fail without touching it.
    std::unique_ptr<std::uint8_t[]> bytes;
    bool ok = false;
    AmfStatus status;
};

Read ReadExact(const std::string& body) {
    Read r;
    r.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(body.size());
    std::memcpy(r.bytes.get(), body.data(), body.size());
    // The reader takes a 32-bit length. Every body built here is far under 4 GiB, so the cast
    // keeps its size.
    r.ok = Amf0::ReadStatus(r.bytes.get(), static_cast<std::uint32_t>(body.size()), &r.status);
    return r;
}

struct StatusCase {
    const char* name;
    std::string body;
    bool ok;
    std::string commandName;
    double transaction;  // -1: none
    std::string code;
    std::string level;
    std::string description;
};

TEST(RtmpAmf, StatusesAreReadByNameAndInfoObject) {
    // The property object connect's answer carries before its info object. It holds no code, so
    // the reader must read past it and take the code from the object that follows.
    const std::string properties = "\x03" + AmfProperty("fmsVer", AmfString("FMS/3,5")) +
                                   AmfProperty("capabilities", AmfNumber(31)) + kEnd;
    const std::vector<StatusCase> cases = {
        {"connect's answer: properties, then the info object",
         AmfString("_result") + AmfNumber(1) + properties +
             InfoObject("NetConnection.Connect.Success", "status", "Connection succeeded."),
         true, "_result", 1, "NetConnection.Connect.Success", "status", "Connection succeeded."},
        {"createStream's answer", AmfString("_result") + AmfNumber(2) + "\x05" + AmfNumber(1), true,
         "_result", 2, "", "", ""},
        {"onStatus with its null command object",
         AmfString("onStatus") + AmfNumber(0) + "\x05" +
             InfoObject("NetStream.Play.Start", "status", "Started playing clip."),
         true, "onStatus", 0, "NetStream.Play.Start", "status", "Started playing clip."},
        {"a data status without a transaction id",
         AmfString("onPlayStatus") + InfoObject("NetStream.Play.Complete", "status", ""), true,
         "onPlayStatus", -1, "NetStream.Play.Complete", "status", ""},
        {"the info object as an ECMA array",
         AmfString("onStatus") + "\x08" + Be32(99) + AmfProperty("code", AmfString("X.Y")) + kEnd,
         true, "onStatus", -1, "X.Y", "", ""},
        {"the info object as a typed object",
         AmfString("_error") + AmfNumber(1) + "\x05" + "\x10" + AmfProperty("Info", "") +
             AmfProperty("code", AmfString("NetConnection.Connect.Rejected")) +
             AmfProperty("level", AmfString("error")) + kEnd,
         true, "_error", 1, "NetConnection.Connect.Rejected", "error", ""},
        {"a long string name and values of every kind before the code",
         "\x0C" + Be32(8) + "onStatus" + AmfNumber(0) + "\x05" + "\x03" +
             AmfProperty("flag", std::string("\x01\x01", 2)) + AmfProperty("none", "\x06") +
             AmfProperty("date", "\x0B" + std::string(10, '\x01')) +
             AmfProperty("list", "\x0A" + Be32(2) + AmfNumber(1) + AmfString("NetStream.Failed")) +
             AmfProperty("nested", "\x03" + AmfProperty("code", AmfString("Inner.Code")) + kEnd) +
             AmfProperty("xml", "\x0F" + Be32(3) + "<a>") +
             AmfProperty("ref", std::string("\x07\x00\x01", 3)) +
             AmfProperty("code", "\x0C" + Be32(9) + "Outer.Yes") + kEnd,
         true, "onStatus", 0, "Outer.Yes", "", ""},
        {"a code that is no string counts as none",
         AmfString("onStatus") + AmfNumber(0) + "\x03" + AmfProperty("code", AmfNumber(5)) + kEnd,
         true, "onStatus", 0, "", "", ""},
        {"the first object with a code wins",
         AmfString("onStatus") + InfoObject("First", "status", "") + InfoObject("Second", "", ""),
         true, "onStatus", -1, "First", "status", ""},
        {"onMetaData holding status words",
         AmfString("onMetaData") + "\x08" + Be32(1) +
             AmfProperty("title", AmfString("NetStream.Failed")) + kEnd,
         true, "onMetaData", -1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadExact(c.body);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status.name, c.commandName);
        // A body's transaction id is checked only when the case gives one. Without it,
        // `transaction` holds no value the test relies on, and only `hasTransaction` must be
        // false.
        EXPECT_EQ(r.status.hasTransaction, c.transaction >= 0);
        if (c.transaction >= 0) {
            EXPECT_EQ(r.status.transaction, c.transaction);
        }
        EXPECT_EQ(r.status.code, c.code);
        EXPECT_EQ(r.status.level, c.level);
        EXPECT_EQ(r.status.description, c.description);
    }
}

struct MalformedCase {
    const char* name;
    std::string body;
    bool ok;           // whether a name was read
    std::string code;  // what the reader must still find, or "" for nothing
};

// Hostile bodies: lengths that point past the end, markers the reader does not know, nesting
// that would exhaust the stack, counts that would run for ever.
TEST(RtmpAmf, MalformedBodiesAreReadWithinTheirBounds) {
    // Name, transaction 0 and a null command object, all whole. Every malformed case built on this
    // prefix expects `ok`, because `ok` depends on the name alone.
    const std::string name = AmfString("onStatus") + AmfNumber(0) + "\x05";
    const std::string code = AmfProperty("code", AmfString("NetStream.Play.Complete"));
    std::string deep = name;
    // Each step opens an object, starts a property "a" whose value is the next object, and never
    // closes it. A reader that recursed without its depth limit would run out of stack long before
    // the body ended.
    for (int i = 0; i < 200'000; ++i) {
        deep += "\x03" + AmfProperty("a", "");
    }
    std::string deepArrays = name + "\x03" + AmfProperty("a", "");
    for (int i = 0; i < 200'000; ++i) {
        // Strict arrays that each count one value, which is the next array: the same depth,
        // reached through arrays instead of objects.
        deepArrays += "\x0A" + Be32(1);
    }
    // The code sits in the outermost object, followed by kMaxDepth - 1 objects nested under key
    // "n". That makes exactly kMaxDepth levels, so the reader must descend them all and close them
    // before the outer object is whole and its code counts.
    std::string nestedWithin = name + "\x03" + code;
    for (int i = 0; i < Amf0::kMaxDepth - 1; ++i) {
        nestedWithin += AmfProperty("n", "\x03");
    }
    for (int i = 0; i < Amf0::kMaxDepth - 1; ++i) {
        nestedWithin += kEnd;
    }
    nestedWithin += kEnd;
    // `ok` is false only where the name cannot be read. Bytes after a whole info object are
    // ignored, while an unknown marker before the object stops the reading with no code.
    const std::vector<MalformedCase> cases = {
        {"empty", "", false, ""},
        {"a name that is a number", AmfNumber(1) + AmfString("onStatus"), false, ""},
        {"a name longer than the body", std::string("\x02\x00\x09onStat", 9), false, ""},
        {"a long-string name longer than the body", "\x0C" + Be32(0xFFFFFFFF) + "onStatus", false,
         ""},
        {"a name cut inside its length", std::string("\x02\x00", 2), false, ""},
        {"a transaction id cut short", AmfString("_result") + std::string("\x00\x40\x00", 3), true,
         ""},
        {"an object without its end", name + "\x03" + code, true, ""},
        {"an object cut inside the end marker", name + "\x03" + code + std::string("\x00\x00", 2),
         true, ""},
        {"a key longer than the body", name + "\x03" + std::string("\xFF\xFF", 2) + "code", true,
         ""},
        {"a value longer than the body",
         name + "\x03" + AmfProperty("code", std::string("\x02\x01\x00", 3) + "NetStream"), true,
         ""},
        {"a long string longer than the body",
         name + "\x03" + AmfProperty("code", "\x0C" + Be32(0x7FFFFFFF) + "x"), true, ""},
        {"a value cut after its marker", name + "\x03" + AmfProperty("code", "\x02"), true, ""},
        {"a number cut short", name + "\x03" + code + AmfProperty("n", std::string("\x00\x40", 2)),
         true, ""},
        {"a date cut short", name + "\x03" + code + AmfProperty("d", std::string("\x0B\x00", 2)),
         true, ""},
        {"an ECMA array count cut short", name + std::string("\x08\x00\x00", 3), true, ""},
        {"a strict array counting more values than bytes",
         name + "\x03" + AmfProperty("a", "\x0A" + Be32(0xFFFFFFFF)) + code + kEnd, true, ""},
        {"a reserved marker", name + "\x03" + AmfProperty("m", "\x04") + code + kEnd, true, ""},
        {"an AMF3 value", name + "\x03" + AmfProperty("m", "\x11\x01") + code + kEnd, true, ""},
        {"an object end marker as a value", name + "\x03" + AmfProperty("m", "\x09") + code + kEnd,
         true, ""},
        {"objects nested 200,000 deep", deep, true, ""},
        {"arrays nested 200,000 deep", deepArrays, true, ""},
        {"nesting just within the limit", nestedWithin, true, "NetStream.Play.Complete"},
        {"a whole status, then garbage", name + "\x03" + code + kEnd + "\xFF\xFF", true,
         "NetStream.Play.Complete"},
        {"garbage after the name, before the object", name + "\x04" + "\x03" + code + kEnd, true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadExact(c.body);
        EXPECT_EQ(r.ok, c.ok);
        // A hostile body may still hold a name, but a code only where the case names one; a code
        // read from a broken object must never be returned.
        EXPECT_EQ(r.status.code, c.code);
    }
}

// Every cut of a status, at every byte: the name once whole, the code only once the object
// that holds it is whole, and never a read past the cut.
TEST(RtmpAmf, EveryCutOfAStatusSaysNoMoreThanItHolds) {
    // Eleven bytes: the string marker, a two-byte length and "onStatus". Every cut of 11 bytes or
    // more therefore holds the whole name.
    const std::string name = AmfString("onStatus");
    const std::string body =
        name + AmfNumber(0) + "\x05" + InfoObject("NetStream.Play.Complete", "status", "Finished.");
    // Runs from the empty body to the whole one, both included, so every prefix is read once.
    for (std::size_t size = 0; size <= body.size(); ++size) {
        SCOPED_TRACE(size);
        const Read r = ReadExact(body.substr(0, size));
        EXPECT_EQ(r.ok, size >= name.size());
        // The info object ends the body, so only the cut at body.size() holds it whole. A cut even
        // one byte short, inside its end marker, must yield no code.
        EXPECT_EQ(r.status.code, size == body.size() ? "NetStream.Play.Complete" : "");
        std::string_view only;
        // ReadName alone must agree with ReadStatus's `ok` at every cut. It is handed the whole
        // string's bytes with the cut length, so only that length bounds it.
        EXPECT_EQ(Amf0::ReadName(reinterpret_cast<const std::uint8_t*>(body.data()),
                                 static_cast<std::uint32_t>(size), &only),
                  size >= name.size());
    }
}

}  // namespace
