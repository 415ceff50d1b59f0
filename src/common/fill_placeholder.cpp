/*
 * Copies a translated format, putting `value` in place of the first occurrence of `placeholder`
 * and turning each "%%" into "%". Later occurrences and all other text are copied as written.
 */
#include "common/fill_placeholder.h"

namespace vidlark {

std::u16string FillPlaceholder(std::u16string_view format, std::u16string_view placeholder,
                               std::u16string_view value) {
    std::u16string out;
    out.reserve(format.size() + value.size());
    bool filled = false;
    for (std::size_t at = 0; at < format.size();) {
        const std::u16string_view rest = format.substr(at);
        // "%%" is checked before the placeholder, so with placeholder "%ld" the text "%%ld" yields
        // a literal "%ld" and nothing is filled.
        if (rest.starts_with(u"%%")) {
            out += u'%';
            at += 2;
        } else if (!filled && rest.starts_with(placeholder)) {
            out += value;
            at += placeholder.size();
            filled = true;
        } else {
            out += format[at++];
        }
    }
    return out;
}

}  // namespace vidlark
