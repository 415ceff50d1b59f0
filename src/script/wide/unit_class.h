#pragma once
// Character classes and case mapping of code units for the pattern matcher and upper/lower.
//
// Units below 128 are classified exactly as the byte-string library does (C ctype), so ASCII
// texts behave identically. Other UTF-16 units use the Unicode classes of the C.UTF-8 locale
// (independent of the process locale); surrogate halves belong to no class and map to
// themselves; a case mapping that leaves the BMP keeps the unit unchanged.
#include <cstdint>

namespace vidlark::lua::unit {

bool IsAlpha(uint32_t c);
bool IsCntrl(uint32_t c);
bool IsDigit(uint32_t c);
bool IsLower(uint32_t c);
bool IsPunct(uint32_t c);
bool IsSpace(uint32_t c);
bool IsUpper(uint32_t c);
bool IsAlnum(uint32_t c);
bool IsXDigit(uint32_t c);
uint32_t ToLower(uint32_t c);
uint32_t ToUpper(uint32_t c);

}  // namespace vidlark::lua::unit
