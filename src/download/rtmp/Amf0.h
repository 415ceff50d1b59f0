#pragma once
// Reads what the client needs from the AMF0 body of a command or data message: its name, its
// transaction id and the "code", "level" and "description" of its info object. The body comes
// from the server: every read is bounded by the body, nesting by kMaxDepth.
#include <cstdint>
#include <string_view>

namespace vidlark::download {

struct AmfStatus {
    std::string_view name;
    bool hasTransaction = false;
    double transaction = 0;
    // The first complete object among the values after the name that holds a "code" string;
    // all three stay empty when there is none.
    std::string_view code;
    std::string_view level;
    std::string_view description;
};

class Amf0 {
public:
    // Objects and arrays nested deeper than this make the body malformed.
    static constexpr int kMaxDepth = 32;

    // Only the name: false when the body does not begin with a whole string.
    static bool ReadName(const std::uint8_t* body, std::uint32_t length, std::string_view* name);
    // The name, the transaction id (a number right after the name) and the info object. False
    // when the body does not begin with a whole string; values after a malformed one are not
    // looked at, what was read before it stays.
    static bool ReadStatus(const std::uint8_t* body, std::uint32_t length, AmfStatus* status);
};

}  // namespace vidlark::download
