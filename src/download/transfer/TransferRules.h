#pragma once
// The small computations of a transfer, kept apart so their edge values can be checked alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vidlark::download {

// byte count * 100 / expected length, exact for any 64-bit values and never above 100 (a body
// longer than its announced length shows 100). `length` must be above 0.
int TransferPercentage(std::uint64_t bytes, std::uint64_t length);

// The value of a "Content-Length" header by its leading decimal number (blanks and a sign
// first): 0 when there are no digits; beyond 64 bits it stays at the largest value.
std::int64_t LeadingDecimal(std::u16string_view text);

// `text` cut to at most `maxUnits` UTF-16 units without splitting a surrogate pair.
std::u16string Utf16Capped(std::u16string_view text, std::size_t maxUnits);

// The system's message for an errno value, as a file error shows it (at most 255 characters).
std::u16string FileErrorText(int error);

}  // namespace vidlark::download
