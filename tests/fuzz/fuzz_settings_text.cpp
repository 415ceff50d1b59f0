// The settings file as a user may have edited it. Whatever the reader takes, the writer puts
// back so that the next read finds the same sections and values; and a text value read and
// written again stays the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/settings/ini_text.h"

using vidlark::fuzz::Check;
namespace ini = vidlark::ini;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    ini::Sections read = ini::Parse(content);
    // A section without values is not written, so it is no part of what the file holds.
    std::erase_if(read, [](const auto& s) { return s.second.empty(); });

    const std::string written = ini::Format(read);
    Check(ini::Parse(written) == read, "a rewritten file reads as the same sections and values");
    Check(ini::Format(ini::Parse(written)) == written, "a rewritten file is written the same");

    for (const auto& [section, values] : read) {
        for (const auto& [name, raw] : values) {
            ini::ParseInt(raw);
            ini::DecodeBytes(raw);
            const std::string text = ini::Unescape(raw);
            const ini::Sections again = ini::Parse("[s]\nv=" + ini::EscapeValue(text) + "\n");
            Check(ini::Unescape(again.at("s").at("v")) == text,
                  "a text value written back reads as the same text");
        }
    }
    return 0;
}
