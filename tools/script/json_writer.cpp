/*
 * Turns UTF-16 text into quoted, escaped UTF-8 JSON strings, and builds a JSON object by appending
 * key/value pairs to one body string, with braces added by str. AddRaw copies its value in
 * unchanged, so nested arrays or objects come from their own writers.
 */
#include "script/json_writer.h"

#include <cstdio>

#include "common/utf.h"

namespace vidlark::tools {

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void JsonObject::Key(std::string_view key) {
    // The comma goes before every key but the first, so an object with no members prints as {}.
    if (!body_.empty()) {
        body_ += ',';
    }
    body_ += JsonString(Utf8ToUtf16(key)) + ":";
}

JsonObject& JsonObject::Add(std::string_view key, std::u16string_view text) {
    Key(key);
    body_ += JsonString(text);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t number) {
    Key(key);
    body_ += std::to_string(number);
    return *this;
}

// The json text goes in as given and must already be valid JSON.
JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
}

}  // namespace vidlark::tools
