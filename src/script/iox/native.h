#pragma once
// How a script's UTF-16 path reaches the file system, and the attribute and time
// conventions that the module shows scripts.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "script/iox/path_text.h"

namespace vidlark::iox {

// The path the file system sees: "\" becomes "/", the text becomes UTF-8.
std::string NativePath(TextView path);
Text FromNative(std::string_view native);

inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;

// File times: 100 ns intervals since 1601-01-01 UTC.
std::uint64_t ToFileTime(const struct timespec& ts);
struct timespec FromFileTime(std::uint64_t fileTime);

// Read-only means nobody may write it: no write bit at all, or no write access for us.
// (Checked on the bits too, since a privileged user passes every access test.)
bool IsReadOnly(const std::string& native, const struct stat& st);
std::uint32_t AttributesOf(const std::string& native, std::string_view name, const struct stat& st);

// Clears the read-only state of a file the way setting "archive" or "normal" does.
bool ClearReadOnly(const std::string& native);

}  // namespace vidlark::iox
