#pragma once
// File size, times, attributes, copying and deleting, times in seconds, byte trimming,
// native libraries and sleeping: the file-level services of the iox module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/iox/path_text.h"

namespace vidlark::iox {

// A 32-bit half of a size or file time as scripts see it: its bits read as signed.
std::int32_t SignedLow(std::uint64_t value);
std::int32_t SignedHigh(std::uint64_t value);
// A half given by a script: truncated toward zero to 64 bits, of which the low 32 count,
// so the signed and the unsigned form of a half both work.
std::uint32_t HalfFromNumber(double number);
inline std::uint64_t JoinHalves(std::uint32_t low, std::uint32_t high) {
    return (std::uint64_t{high} << 32) | low;
}

// Size and last-write time of the first match of a path (wildcards allowed).
std::optional<std::uint64_t> GetFileSize(TextView path);
std::optional<std::uint64_t> GetWriteTime(TextView path);
// Sets the last-write time of an existing, writable file; the other times stay.
bool SetWriteTime(TextView path, std::uint64_t fileTime);
void MakeWritable(TextView path);

// The access test: 0 existence, 2 write, 4 read, 6 both; 0 when it passes, -1 when not.
int AccessModeOf(std::optional<TextView> mode);
int Access(TextView path, int mode);

// Copies a regular file over any existing target that may be written; never onto itself.
bool CopyFile(TextView source, TextView target);
// Deletes a file, read-only or not. Directories are not files.
bool DeleteFile(TextView path);

// The file time (local calendar, even seconds) as seconds since 1970, low 32 bits;
// nothing before the year 1900 or for a time the calendar cannot hold.
std::optional<std::int32_t> FileTimeToTime_t(std::uint64_t fileTime);
// A leading decimal number of a text, as a file time; nothing when there is none.
std::optional<std::uint64_t> ParseFileTime(TextView text);

// Drops leading and trailing spaces, tabs, CR and LF; the text ends at its first zero byte.
std::string TrimStr(std::string_view bytes);

// Sleeps the calling thread; negative or invalid counts do not wait.
void SleepMilliseconds(double milliseconds);

// Native libraries. Only handles that LoadLibrary gave out are ever freed.
void* LoadLibrary(TextView path);
bool FreeLibrary(void* handle);

}  // namespace vidlark::iox
