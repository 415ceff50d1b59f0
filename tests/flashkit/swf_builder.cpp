/*
 * Serialises small SWF movies for the tests, byte by byte. Actions appends action records to its
 * own buffer. SwfBuilder copies such buffers, or raw bodies, into tags appended to tags_. Fws, Cws
 * and Zws take the frame that Body lays out (rectangle, frame rate, frame count, the tags and an
 * end tag) and put one of three headers on it. Every fixed-size number goes out little-endian
 * through U16 and U32, and ABC counts and lengths go out through the variable-length U30.
 */
#include "flashkit/swf_builder.h"

#include <lzma.h>
#include <zlib.h>

#include <stdexcept>

namespace vidlark::test {
namespace {

// Writes the low 16 bits, low byte first; any higher bits of v are dropped.
void U16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Two U16 halves, low half first; a size_t above 32 bits loses its top bits.
void U32(Bytes& out, std::size_t v) {
    U16(out, static_cast<unsigned>(v & 0xFFFF));
    U16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// Seven bits per byte, lowest first, with the top bit set while more bytes follow: 300 gives 0x2C
// plus the flag (0xAC), then 300 >> 7 = 2 gives 0x02. Zero still writes one byte, because the loop
// body runs before the test.
void U30(Bytes& out, std::uint32_t v) {
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v)
            b |= 0x80;
        out.push_back(b);
    } while (v);
}

// The bytes of s followed by a terminating zero byte.
void CStr(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Eight bytes: the signature letter, "WS", the version byte, and the 32-bit length that callers
// pass as the uncompressed body plus these 8 bytes.
Bytes Header(char sig, int version, std::size_t total) {
    Bytes h = {static_cast<std::uint8_t>(sig), 'W', 'S', static_cast<std::uint8_t>(version)};
    U32(h, total);
    return h;
}

}  // namespace

// Each record made here has a length: the code, the 16-bit size of data, then the data. End
// instead writes its bare zero code.
Actions& Actions::Record(std::uint8_t code, const Bytes& data) {
    bytes_.push_back(code);
    U16(bytes_, static_cast<unsigned>(data.size()));
    Append(bytes_, data);
    return *this;
}

// The count of strings comes first, then each string, zero-terminated.
Actions& Actions::ConstantPool(const std::vector<std::string>& strings) {
    Bytes d;
    U16(d, static_cast<unsigned>(strings.size()));
    for (const auto& s : strings)
        CStr(d, s);
    return Record(0x88, d);
}

// Each string is preceded by type byte 0, so one record can push several strings.
Actions& Actions::PushStrings(const std::vector<std::string>& strings) {
    Bytes d;
    for (const auto& s : strings) {
        d.push_back(0);
        CStr(d, s);
    }
    return Record(0x96, d);
}

Actions& Actions::PushMixed(const std::string& s) {
    Bytes d = {7, 1, 2, 3, 4, 5, 1, 8, 0};  // int 0x04030201, boolean true, constant 0
    d.push_back(0);
    CStr(d, s);
    return Record(0x96, d);
}

Actions& Actions::GetUrl(const std::string& url, const std::string& target) {
    Bytes d;
    CStr(d, url);
    CStr(d, target);
    return Record(0x83, d);
}

Actions& Actions::GetUrl2() {
    // A record with a length of 1 and a single zero data byte.
    return Record(0x9A, Bytes{0});
}

// The zero code that closes an action list; it carries no length field.
Actions& Actions::End() {
    bytes_.push_back(0);
    return *this;
}

SwfBuilder& SwfBuilder::Tag(unsigned code, const Bytes& body) {
    // The code sits in the top 10 bits, and 0x3F in the low 6 says a 32-bit length follows: tag 12
    // gives 12 << 6 | 0x3F = 0x033F, written 3F 03.
    U16(tags_, (code << 6) | 0x3F);  // always the long form: it covers every length
    U32(tags_, body.size());
    Append(tags_, body);
    return *this;
}

SwfBuilder& SwfBuilder::DoAction(const Actions& actions) {
    return Tag(12, actions.bytes());
}

// The body starts with a 16-bit id of 5, then the actions.
SwfBuilder& SwfBuilder::DoInitAction(const Actions& actions) {
    Bytes body;
    U16(body, 5);
    Append(body, actions.bytes());
    return Tag(59, body);
}

// Id 7 and a frame count of 1, then the inner builder's tags as they stand, closed by a zero end
// tag; inner is only read.
SwfBuilder& SwfBuilder::Sprite(const SwfBuilder& inner) {
    Bytes body;
    U16(body, 7);
    U16(body, 1);
    Append(body, inner.tags());
    U16(body, 0);
    return Tag(39, body);
}

SwfBuilder& SwfBuilder::Button2(const Actions& onClick) {
    Bytes body;
    U16(body, 9);          // id
    body.push_back(0);     // flags
    U16(body, 2 + 7 + 1);  // action offset: one button record (7 bytes) and its end byte
    body.insert(body.end(), {0x08, 1, 0, 1, 0, 0x00, 0x00});  // flags, char, depth, matrix, cxform
    body.push_back(0);                                        // end of button records
    U16(body, 0);                                             // last condition action
    U16(body, 0x0008);                                        // on release
    Append(body, onClick.bytes());
    return Tag(34, body);
}

SwfBuilder& SwfBuilder::DoAbc(const std::vector<std::string>& strings) {
    Bytes body;
    U32(body, 1);  // lazy initialise
    CStr(body, "frame1");
    U16(body, 16);
    U16(body, 46);
    // Each pool count is one more than the entries written, so 3 announces the integers 300 and 5,
    // 1 announces none, and 2 announces the one double whose eight zero bytes follow. The string
    // count is likewise strings.size() + 1, and each string is a U30 length with no terminator.
    U30(body, 3);  // two integers
    U30(body, 300);
    U30(body, 5);
    U30(body, 1);  // no unsigned integers
    U30(body, 2);  // one double
    for (int i = 0; i < 8; ++i)
        body.push_back(0);
    U30(body, static_cast<std::uint32_t>(strings.size() + 1));
    for (const auto& s : strings) {
        U30(body, static_cast<std::uint32_t>(s.size()));
        body.insert(body.end(), s.begin(), s.end());
    }
    body.insert(body.end(), {1, 0, 0});  // a namespace pool and beyond: not read
    return Tag(82, body);
}

// After the rectangle bytes, U16(24 << 8) stores 24 frames per second as 8.8 fixed point (0x00
// then 0x18), followed by one frame, the tags and a zero end tag.
Bytes SwfBuilder::Body() const {
    Bytes body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};  // 550 x 400 rectangle
    U16(body, 24 << 8);
    U16(body, 1);
    Append(body, tags_);
    U16(body, 0);
    return body;
}

Bytes SwfBuilder::Fws(int version) const {
    const Bytes body = Body();
    // The length counts the 8 header bytes too.
    Bytes out = Header('F', version, body.size() + 8);
    Append(out, body);
    return out;
}

Bytes SwfBuilder::Cws(int version) const {
    const Bytes body = Body();
    // compressBound leaves room for the worst case; compress then sets size to the bytes actually
    // written, and packed is cut to that.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(size);
    if (compress(packed.data(), &size, body.data(), static_cast<uLong>(body.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    packed.resize(size);
    // The header still records the uncompressed length plus 8, not the packed size.
    Bytes out = Header('C', version, body.size() + 8);
    Append(out, packed);
    return out;
}

Bytes SwfBuilder::Zws(int version) const {
    const Bytes body = Body();
    lzma_options_lzma options;
    // Preset 6 fills in every LZMA option the alone encoder needs.
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK)
        throw std::runtime_error("lzma init");
    // Output room is the body plus 1024 bytes; if the stream needs more, lzma_code does not return
    // LZMA_STREAM_END and the method throws.
    Bytes alone(body.size() + 1024);
    s.next_in = body.data();
    s.avail_in = body.size();
    s.next_out = alone.data();
    s.avail_out = alone.size();
    if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END)
        throw std::runtime_error("lzma code");
    // avail_out is the room left unused, so this keeps only the written bytes.
    alone.resize(alone.size() - s.avail_out);
    lzma_end(&s);
    // The .lzma header is 5 property bytes and an 8-byte size; the movie keeps only the first.
    const Bytes props(alone.begin(), alone.begin() + 5);
    // The 13-byte .lzma header is skipped. After its own 8-byte header the movie stores the
    // compressed size as a U32, then the 5 property bytes, then the data.
    const Bytes data(alone.begin() + 13, alone.end());
    Bytes out = Header('Z', version, body.size() + 8);
    U32(out, data.size());
    Append(out, props);
    Append(out, data);
    return out;
}

}  // namespace vidlark::test
