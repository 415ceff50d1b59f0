#pragma once
// Filling a translated text's placeholder without printf.
#include <string>
#include <string_view>

namespace vidlark {

// printf-style placeholders filled without printf: the first `placeholder` ("%ld", "%s") takes
// `value`, "%%" becomes "%", and anything else stays as written, so a language file cannot
// make the format read arguments that are not there.
std::u16string FillPlaceholder(std::u16string_view format, std::u16string_view placeholder,
                               std::u16string_view value);

}  // namespace vidlark
