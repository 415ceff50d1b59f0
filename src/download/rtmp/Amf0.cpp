/*
 * Reads AMF0-encoded message bodies. Reader is a bounded cursor, SkipValue walks one value of any
 * supported kind with a nesting limit, and ReadProperties walks an object's key/value pairs,
 * handing string-valued ones to a callback. ReadName takes just the leading string, while
 * ReadStatus also takes an optional transaction number and then the first whole object that has a
 * "code" string. Every text it returns is a view into the caller's body, so the body must outlive
 * those views.
 */
#include "download/rtmp/Amf0.h"

#include <bit>

namespace vidlark::download {

namespace {

// Markers 0x04 and 0x0E have no name here, so SkipValue rejects them through its default case.
enum Marker : std::uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kUnsupported = 0x0D,
    kXmlDocument = 0x0F,
    kTypedObject = 0x10,
};

// A cursor over the body that never moves past its end: a read that does not fit fails and
// leaves the cursor where it was.
class Reader {
public:
    Reader(const std::uint8_t* body, std::uint32_t length) : pos_(body), end_(body + length) {}

    bool AtEnd() const { return pos_ == end_; }
    // The difference never exceeds the uint32 length given to the constructor, so the cast loses
    // nothing.
    std::uint32_t Left() const { return static_cast<std::uint32_t>(end_ - pos_); }

    bool Skip(std::uint32_t count) {
        if (count > Left()) {
            return false;
        }
        pos_ += count;
        return true;
    }
    bool Byte(std::uint8_t* value) {
        if (Left() < 1) {
            return false;
        }
        *value = *pos_++;
        return true;
    }
    bool Peek(std::uint8_t* value) const {
        if (Left() < 1) {
            return false;
        }
        *value = *pos_;
        return true;
    }
    // Big-endian: the bytes 01 02 with size 2 yield 0x0102 = 258; sizes up to 8 fit the 64-bit
    // result.
    bool Be(int size, std::uint64_t* value) {
        if (Left() < static_cast<std::uint32_t>(size)) {
            return false;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v = (v << 8) | pos_[i];
        }
        pos_ += size;
        *value = v;
        return true;
    }
    // Text of `size` bytes.
    bool Text(std::uint64_t size, std::string_view* text) {
        // The size is compared as 64 bits, so a 32-bit length larger than the remaining bytes
        // simply fails.
        if (size > Left()) {
            return false;
        }
        *text = std::string_view(reinterpret_cast<const char*>(pos_), size);
        pos_ += size;
        return true;
    }
    // The text of a string with a 16-bit length (`lengthSize` 2) or a 32-bit one (4).
    bool Sized(int lengthSize, std::string_view* text) {
        // Be may already have taken the length when Text fails; with length 00 05 followed by only
        // 3 bytes, the cursor goes back to the length.
        const std::uint8_t* const start = pos_;
        std::uint64_t size = 0;
        if (!Be(lengthSize, &size) || !Text(size, text)) {
            pos_ = start;
            return false;
        }
        return true;
    }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
};

bool SkipValue(Reader& in, int depth);

// Properties up to the end marker (00 00 09); a key of another length is read as a key.
// `onString` sees every property whose value is a string.
template <typename OnString>
bool ReadProperties(Reader& in, int depth, OnString onString) {
    // The depth grows with each nested object or array, so deeply nested input fails before it can
    // exhaust the stack.
    if (depth > Amf0::kMaxDepth) {
        return false;
    }
    for (;;) {
        std::string_view key;
        // The key comes first; only an empty key followed by 0x09 ends the object, while an empty
        // key before any other marker is an ordinary property.
        if (!in.Sized(2, &key)) {
            return false;
        }
        std::uint8_t marker = 0;
        // Peeked rather than taken, so SkipValue can read the same marker itself.
        if (!in.Peek(&marker)) {
            return false;
        }
        if (key.empty() && marker == kObjectEnd) {
            return in.Skip(1);
        }
        if (marker == kString || marker == kLongString) {
            std::string_view value;
            if (!in.Skip(1) || !in.Sized(marker == kString ? 2 : 4, &value)) {
                return false;
            }
            onString(key, value);
        } else if (!SkipValue(in, depth)) {
            return false;
        }
    }
}

bool SkipProperties(Reader& in, int depth) {
    return ReadProperties(in, depth, [](std::string_view, std::string_view) {});
}

bool SkipValue(Reader& in, int depth) {
    std::uint8_t marker = 0;
    if (!in.Byte(&marker)) {
        return false;
    }
    std::string_view text;
    std::uint64_t count = 0;
    switch (marker) {
        case kNumber:
            return in.Skip(8);
        case kBoolean:
            return in.Skip(1);
        case kString:
            return in.Sized(2, &text);
        case kLongString:
        case kXmlDocument:
            return in.Sized(4, &text);
        case kNull:
        case kUndefined:
        case kUnsupported:
            return true;
        case kReference:
            return in.Skip(2);
        case kDate:
            return in.Skip(10);
        case kObject:
            return SkipProperties(in, depth + 1);
        case kTypedObject:
            return in.Sized(2, &text) && SkipProperties(in, depth + 1);
        case kEcmaArray:
            // The stated count is not to be trusted; the end marker ends the array.
            return in.Skip(4) && SkipProperties(in, depth + 1);
        case kStrictArray:
            // A strict array does not pass through ReadProperties, so it checks the depth limit
            // itself.
            if (!in.Be(4, &count) || depth + 1 > Amf0::kMaxDepth) {
                return false;
            }
            // Every value takes at least a byte: a count beyond the body fails at once.
            if (count > in.Left()) {
                return false;
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!SkipValue(in, depth + 1)) {
                    return false;
                }
            }
            return true;
        default:
            // An end marker out of place, the reserved markers and AMF3 values.
            return false;
    }
}

// Only a string or a long string is a name; any other marker fails, with the cursor left after
// that marker byte.
bool ReadNameFrom(Reader& in, std::string_view* name) {
    std::uint8_t marker = 0;
    if (!in.Byte(&marker)) {
        return false;
    }
    if (marker == kString) {
        return in.Sized(2, name);
    }
    return marker == kLongString && in.Sized(4, name);
}

}  // namespace

bool Amf0::ReadName(const std::uint8_t* body, std::uint32_t length, std::string_view* name) {
    Reader in(body, length);
    return ReadNameFrom(in, name);
}

bool Amf0::ReadStatus(const std::uint8_t* body, std::uint32_t length, AmfStatus* status) {
    *status = AmfStatus{};
    Reader in(body, length);
    if (!ReadNameFrom(in, &status->name)) {
        return false;
    }
    std::uint8_t marker = 0;
    std::uint64_t bits = 0;
    // The transaction is optional: it is read only when a number follows the name, and a number
    // cut short still returns true, with hasTransaction left false.
    if (in.Peek(&marker) && marker == kNumber && in.Skip(1)) {
        if (!in.Be(8, &bits)) {
            return true;
        }
        status->hasTransaction = true;
        status->transaction = std::bit_cast<double>(bits);
    }
    // Values before the status object are skipped; one that cannot be skipped ends the scan with
    // true, keeping only the name and transaction.
    while (!in.AtEnd()) {
        if (!in.Peek(&marker)) {
            return true;
        }
        if (marker != kObject && marker != kEcmaArray && marker != kTypedObject) {
            if (!SkipValue(in, 0)) {
                return true;
            }
            continue;
        }
        std::string_view className;
        // A typed object's class name and an ECMA array's count are passed over before its
        // properties.
        if (!in.Skip(1) || (marker == kTypedObject && !in.Sized(2, &className)) ||
            (marker == kEcmaArray && !in.Skip(4))) {
            return true;
        }
        std::string_view code, level, description;
        bool hasCode = false;
        // The first "code" wins even when it is empty, thanks to hasCode; "level" and
        // "description" keep their first non-empty value.
        const bool whole = ReadProperties(in, 1, [&](std::string_view key, std::string_view value) {
            if (key == "code" && !hasCode) {
                code = value;
                hasCode = true;
            } else if (key == "level" && level.empty()) {
                level = value;
            } else if (key == "description" && description.empty()) {
                description = value;
            }
        });
        // Only a whole object counts: a cut one says nothing.
        if (!whole) {
            return true;
        }
        // An object with no "code" is ignored and the scan moves on to the next value.
        if (hasCode) {
            status->code = code;
            status->level = level;
            status->description = description;
            return true;
        }
    }
    return true;
}

}  // namespace vidlark::download
