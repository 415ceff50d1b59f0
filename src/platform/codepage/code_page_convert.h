#pragma once
// Conversions between byte text in a Windows code page and UTF-16, with the contract of the
// Windows calls of the same names (lengths, terminators, failures and the thread's last error).
//
// Results: the number of units (bytes) written, or needed when the output size is 0; 0 on failure,
// with the last error set: ERROR_INVALID_PARAMETER for bad arguments or an unknown code page,
// ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (nothing is written then),
// ERROR_NO_UNICODE_TRANSLATION for invalid input under the *_ERR_INVALID_CHARS flags, and
// ERROR_NOT_ENOUGH_MEMORY.
//
// A length of -1 takes the input up to and including its terminator. Without flags, invalid input
// does not fail: each byte that starts no valid sequence becomes U+FFFD. Characters that the code
// page cannot hold become its default character ('?' in that code page, or the bytes given) and set
// *usedDefaultChar; no best-fit substitution is made. A lone surrogate becomes U+FFFD in the
// Unicode code pages and the default character in the others.
#include <cstdint>

#include "platform/codepage/code_pages.h"

namespace vidlark {

inline constexpr std::uint32_t MB_PRECOMPOSED = 0x1;
inline constexpr std::uint32_t MB_ERR_INVALID_CHARS = 0x8;
inline constexpr std::uint32_t WC_ERR_INVALID_CHARS = 0x80;
inline constexpr std::uint32_t WC_NO_BEST_FIT_CHARS = 0x400;

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen);

// defaultChar and usedDefaultChar must be null for the Unicode code pages.
int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* src,
                        int srcLen, char* dst, int dstLen, const char* defaultChar = nullptr,
                        bool* usedDefaultChar = nullptr);

}  // namespace vidlark
