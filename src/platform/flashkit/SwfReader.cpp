/*
 * Turns SWF bytes into the plain strings their code and buttons carry. SwfUncompressed rebuilds an
 * uncompressed movie from an 'F', zlib 'C' or LZMA 'Z' file, keeping the 8-byte header with its
 * first byte set to 'F' and capping the body at kMaxMovieBytes. ReadSwfStrings skips the movie
 * header and hands the tags to StringCollector, which walks them, sprites included, through Cursor
 * views that each cover one tag or record. Strings land in strings (frame and ABC code), in
 * buttonStrings (button actions) or in metadata (the top-level Metadata tag).
 */
#include "platform/flashkit/SwfReader.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace vidlark::flashkit {
namespace {

// Nesting limit for sprites inside sprites; deeper sprites are skipped unread.
constexpr int kMaxSpriteDepth = 8;

enum TagCode : unsigned {
    kEnd = 0,
    kDefineButton = 7,
    kDoAction = 12,
    kDefineButton2 = 34,
    kDefineSprite = 39,
    kDoInitAction = 59,
    kMetadata = 77,
    kDoAbc1 = 72,
    kDoAbc = 82,
};

// A bounds-checked little-endian reader over a byte range; a failed read leaves `ok` false.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return data_.size() - pos_; }
    bool atEnd() const { return !ok_ || pos_ >= data_.size(); }

    std::uint32_t U8() { return Need(1) ? data_[pos_++] : 0; }
    std::uint32_t U16() {
        if (!Need(2))
            return 0;
        const std::uint32_t v = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        return lo | (U16() << 16);
    }
    // ABC variable-length integer (up to 5 bytes).
    std::uint32_t U30() {
        // Takes seven bits per byte, low group first, while the top bit is set: bytes 0x81 0x01
        // give 1 + (1 << 7) = 129. A read past the end adds zero bits and fails the cursor.
        std::uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint32_t b = U8();
            v |= (b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return v;
    }
    void Skip(std::size_t n) {
        if (Need(n))
            pos_ += n;
    }
    // Fails the cursor when no zero byte is left, so a string cut off by the end of its tag is
    // dropped by Add.
    std::string CString() {
        const auto begin = data_.begin() + static_cast<std::ptrdiff_t>(pos_);
        const auto zero = std::find(begin, data_.end(), 0);
        if (zero == data_.end()) {
            ok_ = false;
            return {};
        }
        std::string s(begin, zero);
        pos_ += s.size() + 1;
        return s;
    }
    std::string Bytes(std::size_t n) {
        if (!Need(n))
            return {};
        std::string s(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return s;
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        if (!Need(n))
            return {};
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const std::uint8_t> Rest() { return Take(left()); }

private:
    // Once a read fails the cursor stays failed: every later read returns 0 or empty and moves
    // nothing, so callers can check ok() once after a run of reads.
    bool Need(std::size_t n) {
        if (ok_ && n <= left())
            return true;
        ok_ = false;
        return false;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Decompresses until `limit` bytes are out or inflate stops returning Z_OK (end, damage or no
// progress). The check comes before each 64 KiB chunk, so up to one chunk too much may be
// produced; it is cut off at the end. Damaged data yields what was decoded before the damage.
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> in, std::size_t limit) {
    std::vector<std::uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
    std::uint8_t buffer[64 * 1024];
    while (out.size() < limit) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (rc != Z_OK)
            break;  // end of stream, damage, or no more input
    }
    inflateEnd(&z);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

// A "ZWS" body: 4 bytes compressed length, 5 bytes LZMA properties, then raw LZMA data.
std::vector<std::uint8_t> UnLzma(std::span<const std::uint8_t> in, std::size_t limit) {
    std::vector<std::uint8_t> out;
    if (in.size() < 9)
        return out;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, in.data() + 4, 5) != LZMA_OK)
        return out;
    // The output never exceeds `limit`, so neither need the dictionary: a hostile header
    // must not make us reserve gigabytes.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Example: a header asking for a 1 GiB dictionary with an 8 MiB limit gets 8 MiB; a value
    // below LZMA_DICT_SIZE_MIN is raised to it.
    options->dict_size = static_cast<std::uint32_t>(std::clamp<std::size_t>(
        options->dict_size, LZMA_DICT_SIZE_MIN, std::max<std::size_t>(limit, LZMA_DICT_SIZE_MIN)));
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&s, filters);
    free(filters[0].options);
    if (init != LZMA_OK)
        return out;
    s.next_in = in.data() + 9;
    s.avail_in = in.size() - 9;
    std::uint8_t buffer[64 * 1024];
    while (out.size() < limit) {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
        if (rc != LZMA_OK)
            break;
        if (s.avail_in == 0 && s.avail_out != 0)
            break;  // input used up without an end marker
    }
    lzma_end(&s);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

class StringCollector {
public:
    explicit StringCollector(SwfStrings& result) : result_(result) {}

    // Each tag header is a 16-bit word with the code in the upper 10 bits and the length in the
    // lower 6; a length of 0x3F means a 32-bit length follows. Example: 0x0302 is code 12
    // (DoAction) with 2 bytes. The body gets its own cursor, so a damaged tag cannot make the walk
    // read past it, and the End tag stops this list, whether top level or a sprite's.
    void Tags(Cursor c, int depth) {
        while (!c.atEnd()) {
            const std::uint32_t header = c.U16();
            const unsigned code = header >> 6;
            std::size_t length = header & 0x3F;
            if (length == 0x3F)
                length = c.U32();
            if (!c.ok())
                return;
            length = std::min(length, c.left());  // a truncated last tag: read what is there
            Cursor body(c.Take(length));
            if (code == kEnd)
                return;
            Tag(code, body, depth);
        }
    }

private:
    // DoInitAction starts with a sprite id and DoAbc with flags and a name, which are skipped,
    // while code 72 carries the abcFile alone. Metadata is kept only from the top level, so a
    // sprite's cannot replace it.
    void Tag(unsigned code, Cursor body, int depth) {
        switch (code) {
            case kDoAction:
                Actions(body, result_.strings);
                break;
            case kDoInitAction:
                body.Skip(2);  // sprite id
                Actions(body, result_.strings);
                break;
            case kDefineSprite:
                if (depth < kMaxSpriteDepth) {
                    body.Skip(4);  // id, frame count
                    Tags(body, depth + 1);
                }
                break;
            case kDefineButton:
                Button1(body);
                break;
            case kDefineButton2:
                Button2(body);
                break;
            case kDoAbc:
                body.Skip(4);  // flags
                body.CString();
                Abc(body);
                break;
            case kDoAbc1:
                Abc(body);
                break;
            case kMetadata:
                if (depth == 0)
                    result_.metadata = body.CString();
                break;
            default:
                break;
        }
    }

    // Action records until the data ends. Function bodies follow their definition inline, so
    // a linear walk sees every action.
    void Actions(Cursor c, std::vector<std::string>& out) {
        // Codes below 0x80 are one byte. From 0x80 up, a 16-bit length and that many payload bytes
        // follow, read through their own cursor so a misread payload cannot shift the walk. Only
        // ConstantPool, Push and GetURL yield strings.
        while (!c.atEnd()) {
            const std::uint32_t code = c.U8();
            if (code < 0x80)
                continue;  // no payload (0 ends a list, but more may follow)
            const std::size_t length = c.U16();
            if (!c.ok())
                return;
            Cursor data(c.Take(std::min(length, c.left())));
            switch (code) {
                case 0x88:  // ConstantPool
                    for (std::uint32_t n = data.U16(); n > 0 && data.ok(); --n) {
                        Add(out, data.CString(), data);
                    }
                    break;
                case 0x96:  // Push
                    Push(data, out);
                    break;
                case 0x83:  // GetURL: address, then target
                    Add(out, data.CString(), data);
                    Add(out, data.CString(), data);
                    break;
                default:
                    break;
            }
        }
    }

    // Each value is a type byte and then the value. kSizes holds the fixed byte size for each type
    // code, and type 0 is a zero-ended string, which is collected. An unknown type ends the walk,
    // since its size is not known.
    void Push(Cursor& data, std::vector<std::string>& out) {
        static constexpr std::size_t kSizes[] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
        while (!data.atEnd()) {
            const std::uint32_t type = data.U8();
            if (type == 0) {
                Add(out, data.CString(), data);
            } else if (type < std::size(kSizes)) {
                data.Skip(kSizes[type]);
            } else {
                return;  // unknown type: the rest cannot be read
            }
        }
    }

    // The loop condition reads each record's flags byte, and a zero byte ends the records. The
    // actions then run to the end of the tag.
    void Button1(Cursor c) {
        c.Skip(2);  // id
        while (!c.atEnd() && c.U8() != 0) {
            SkipButtonRecord(c, false);
        }
        Actions(c, result_.buttonStrings);
    }

    // The action offset counts from the offset field itself, so after reading it the cursor skips
    // offset - 2 bytes of button records; an offset of 0 means no actions. Each condition record
    // starts with its size, counted from the record's start, and size 0 marks the last record,
    // whose actions run to the tag's end. Example: size 10 leaves 10 - 4 = 6 action bytes.
    void Button2(Cursor c) {
        c.Skip(3);  // id, flags
        const std::size_t start = c.pos();
        const std::uint32_t offset = c.U16();
        if (!c.ok() || offset == 0)
            return;
        c.Skip(start + offset - c.pos());
        while (!c.atEnd()) {
            const std::size_t recordStart = c.pos();
            const std::uint32_t size = c.U16();
            c.Skip(2);  // conditions
            const std::size_t used = c.pos() - recordStart;
            const std::size_t actionBytes = size == 0 ? c.left() : (size > used ? size - used : 0);
            Actions(Cursor(c.Take(std::min(actionBytes, c.left()))), result_.buttonStrings);
            if (size == 0)
                return;
        }
    }

    // Character id, depth, matrix (and a colour transform in DefineButton2); the flags byte
    // was read by the caller.
    static void SkipButtonRecord(Cursor& c, bool withColorTransform) {
        c.Skip(4);
        SkipMatrix(c);
        if (withColorTransform)
            c.Skip(1);
    }

    // Reads an optional scale group (flag, 5-bit width, two fields), an optional rotate group
    // alike, then the translate group, whose width and two fields are always present. Bits are
    // read high bit first, and the last partly used byte is consumed whole, so the next read
    // starts on a byte boundary. Example: no scale, no rotate and width 0 take 7 bits, one byte.
    static void SkipMatrix(Cursor& c) {
        // MATRIX is bit-packed: read its fields' widths bit by bit.
        std::uint32_t bitPos = 0;
        std::uint32_t current = 0;
        auto bits = [&](int n) {
            std::uint32_t v = 0;
            for (int i = 0; i < n; ++i) {
                if (bitPos % 8 == 0)
                    current = c.U8();
                v = (v << 1) | ((current >> (7 - bitPos % 8)) & 1);
                ++bitPos;
            }
            return v;
        };
        if (bits(1))
            bits(static_cast<int>(bits(5)) * 2);
        if (bits(1))
            bits(static_cast<int>(bits(5)) * 2);
        bits(static_cast<int>(bits(5)) * 2);
    }

    // The constant pool of an abcFile: integers, unsigned integers, doubles, then strings.
    void Abc(Cursor c) {
        // Each pool count n stands for n - 1 entries, entry 0 being implied, hence the n > 1
        // loops. The integers and unsigned integers are both variable-length and are read and
        // dropped.
        c.Skip(4);  // minor, major version
        for (int kind = 0; kind < 2; ++kind) {
            for (std::uint32_t n = c.U30(); n > 1 && c.ok(); --n)
                c.U30();
        }
        const std::uint32_t doubles = c.U30();
        if (doubles > 1)
            c.Skip(std::min<std::size_t>((doubles - 1) * std::size_t{8}, c.left() + 1));
        for (std::uint32_t n = c.U30(); n > 1 && c.ok(); --n) {
            const std::uint32_t len = c.U30();
            Add(result_.strings, c.Bytes(len), c);
        }
    }

    static void Add(std::vector<std::string>& out, std::string s, const Cursor& c) {
        if (c.ok() && !s.empty())
            out.push_back(std::move(s));
    }

    SwfStrings& result_;
};

}  // namespace

// Needs the signature 'F', 'C' or 'Z' followed by "WS", and at least the 8 header bytes.
bool LooksLikeSwf(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') &&
           bytes[1] == 'W' && bytes[2] == 'S';
}

std::vector<std::uint8_t> SwfUncompressed(std::span<const std::uint8_t> bytes) {
    if (!LooksLikeSwf(bytes))
        return {};
    // The declared length covers the whole file, header included, so the body limit is that minus
    // 8: a declared 1000 gives 992, capped at kMaxMovieBytes. An 'F' body ignores it and is copied
    // up to kMaxMovieBytes.
    const std::size_t declared =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::size_t>(bytes[7]) << 24);
    const std::size_t limit = std::min(declared > 8 ? declared - 8 : 0, kMaxMovieBytes);
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 8);
    out[0] = 'F';
    const auto body = bytes.subspan(8);
    std::vector<std::uint8_t> plain;
    switch (bytes[0]) {
        case 'F':
            plain.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(body.size(), kMaxMovieBytes)));
            break;
        case 'C':
            plain = Inflate(body, limit);
            break;
        default:
            plain = UnLzma(body, limit);
            break;
    }
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
}

std::string SwfMetadata(std::span<const std::uint8_t> bytes) {
    return ReadSwfStrings(bytes).metadata;
}

SwfStrings ReadSwfStrings(std::span<const std::uint8_t> bytes) {
    SwfStrings result;
    if (!LooksLikeSwf(bytes))
        return result;
    // Recognised, compression and version come from the header even when the body turns out
    // unreadable.
    result.recognised = true;
    result.compression = static_cast<char>(bytes[0]);
    result.version = bytes[3];
    const std::vector<std::uint8_t> movie = SwfUncompressed(bytes);
    Cursor c(std::span<const std::uint8_t>(movie).subspan(8));
    // The frame rectangle: 5 bits of field width, then four fields of that width.
    const std::uint32_t first = c.U8();
    // The top 5 bits of the first byte give the field width. Width 15 makes 5 + 60 = 65 bits,
    // which is 9 bytes; the first was already read, so 8 are skipped.
    const std::size_t rectBits = 5 + 4 * (first >> 3);
    c.Skip((rectBits + 7) / 8 - 1);
    c.Skip(4);  // frame rate, frame count
    if (!c.ok())
        return result;
    StringCollector(result).Tags(c, 0);
    return result;
}

}  // namespace vidlark::flashkit
