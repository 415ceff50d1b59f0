#pragma once
// Reading a script window's definition file into text.
#include <filesystem>
#include <optional>
#include <string>

namespace vidlark::script::dialogs {

// Larger files are refused rather than read whole into memory.
inline constexpr std::uintmax_t kMaxDefinitionFileBytes = 16u * 1024 * 1024;

// The file's text: UTF-16LE after an FF FE mark, otherwise bytes in the system ANSI code page,
// each up to its first zero. Nothing when the file cannot be read, is too large, or its text is
// shorter than L / 2 - 20 characters for a file of L bytes (a zero early in the file).
std::optional<std::u16string> ReadDefinitionFile(const std::filesystem::path& path);

// The decoding step of ReadDefinitionFile on bytes already read.
std::optional<std::u16string> DecodeDefinitionBytes(std::string_view bytes);

}  // namespace vidlark::script::dialogs
