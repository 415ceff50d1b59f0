#pragma once
// Guessing the character set of a byte string.
#include <cstddef>
#include <string_view>

namespace vidlark {

// Runs the detector once over all `count` bytes. When it names a character set, `*name` is set
// to one of these static spellings (valid for the life of the program):
//   "UTF-8" "UTF-16BE" "UTF-16LE" "UTF-32BE" "UTF-32LE" "X-ISO-10646-UCS-4-3412"
//   "X-ISO-10646-UCS-4-2143" "ISO-2022-JP" "ISO-2022-CN" "ISO-2022-KR" "HZ-GB-2312" "Shift_JIS"
//   "EUC-JP" "gb18030" "EUC-KR" "Big5" "x-euc-tw" "windows-1251" "KOI8-R" "ISO-8859-5"
//   "x-mac-cyrillic" "IBM866" "IBM855" "ISO-8859-7" "windows-1253" "windows-1252"
// Every 8-bit Latin character set (ISO-8859-2, windows-1250, ...) is reported as "windows-1252".
// Otherwise (7-bit text, no bytes, or a character set of another script outside this list, such
// as Hebrew, Arabic or Thai) `*name` is left as the caller set it. Always returns 1.
int DetectCharset(const char* bytes, std::size_t count, const char** name);

// The same for a view: the spelling, or nullptr when nothing is reported.
const char* DetectCharset(std::string_view bytes);

}  // namespace vidlark
