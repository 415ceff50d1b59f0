#pragma once
// Windows code-page numbers and the iconv character sets that stand for them here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vidlark {

inline constexpr std::uint32_t CP_ACP = 0;
inline constexpr std::uint32_t CP_OEMCP = 1;
inline constexpr std::uint32_t CP_MACCP = 2;
inline constexpr std::uint32_t CP_THREAD_ACP = 3;
inline constexpr std::uint32_t CP_UTF7 = 65000;
inline constexpr std::uint32_t CP_UTF8 = 65001;

// The character set of the calling thread's locale (LC_CTYPE): the system ANSI code page.
// Under the plain "C" locale this is ASCII.
std::string AnsiCharset();

// The iconv name for a code page, or nothing when the code page is unknown. CP_ACP, CP_OEMCP and
// CP_THREAD_ACP are the locale's character set.
std::optional<std::string> CodePageCharset(std::uint32_t codePage);

// True for the code pages that encode all of Unicode (UTF-7, UTF-8): they have no default
// character, and a lone surrogate becomes U+FFFD.
bool IsUnicodeCodePage(std::uint32_t codePage);

// Every fixed entry of the table, in ascending order (for tests and diagnostics).
struct CodePageEntry {
    std::uint32_t codePage;
    const char* charset;
};
std::span<const CodePageEntry> CodePageTable();

}  // namespace vidlark
