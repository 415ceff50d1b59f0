#pragma once
// The text form of the settings file: `[section]` lines and `name=value` lines. Texts are
// escaped (\\, \n, \r, \t, \xHH) so one value stays on one line; raw bytes are "hex:0a1b..".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::ini {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// `extra` lists further characters written as \xHH (the '=' of a name, the ']' of a section).
std::string Escape(std::string_view text, std::string_view extra = {});
std::string Unescape(std::string_view text);

std::optional<int> ParseInt(std::string_view raw);
std::string EncodeBytes(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> DecodeBytes(std::string_view raw);

// Lines that are not understood are skipped; names and values stay in their raw form.
Sections Parse(std::string_view content);
std::string Format(const Sections& sections);

// Raw value form of a name or a text value as kept in Sections.
std::string EscapeName(std::string_view name);
std::string EscapeSection(std::string_view section);
std::string EscapeValue(std::string_view value);

}  // namespace vidlark::ini
