#pragma once
// A minimal JSON writer for the runner's output: objects, arrays, strings and integers.
#include <cstdint>
#include <string>
#include <string_view>

namespace vidlark::tools {

std::string JsonString(std::u16string_view text);

class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::u16string_view text);
    JsonObject& Add(std::string_view key, std::int64_t number);
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string str() const { return "{" + body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_;
};

}  // namespace vidlark::tools
