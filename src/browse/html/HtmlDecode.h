#pragma once
// Decoding of the few HTML character references that site pages put into video titles,
// authors and descriptions. A pure function; safe on any thread.
#include <string>
#include <string_view>

namespace vidlark {

// Reads `input` up to its first NUL. The result is never longer than what was read.
// A reference that decodes to code 0 ends the text there, as a NUL-terminated text would.
std::u16string DecodeHtmlReferences(std::u16string_view input);

}  // namespace vidlark
