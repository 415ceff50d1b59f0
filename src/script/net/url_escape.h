#pragma once
// Percent-encoding of byte texts for site scripts, with the fixed size limits of the
// address buffers that scripts have always been given.
#include <cstddef>
#include <string>
#include <string_view>

namespace vidlark::net {

// Escaping stops once the output holds this many bytes; an escape begun before is completed.
inline constexpr std::size_t kEscapeLimit = 2082;
// Unescaping reads escapes that start before this input position, and keeps at most
// kUnEscapeOutputLimit bytes.
inline constexpr std::size_t kUnEscapeInputLimit = 2084;
inline constexpr std::size_t kUnEscapeOutputLimit = 2083;

// Letters, digits, "+" and "-" stay; every other byte becomes "%XX" (upper-case hex).
std::string UrlEscapeBytes(std::string_view bytes);

// "%uXXXX" gives a UTF-16 unit as UTF-8 (a surrogate pair in two escapes as one character,
// a lone surrogate as U+FFFD), "%XX" one byte; a "%" without enough hex digits is copied.
// The result ends at the first zero byte.
std::string UrlUnEscapeBytes(std::string_view text);

}  // namespace vidlark::net
