/*
 * Each exported function hands a pair of C library functions, a plain ctype one and its
 * locale-taking wide form, to one of two templates: Classify for the predicates and MapCase for
 * the case mappings. Both send units below 0x80 to the ctype function and all other units, after
 * the range checks, to the wide function with a single locale that is made lazily and shared by
 * every call.
 */
#include "script/wide/unit_class.h"

#include <cctype>
#include <clocale>
#include <cwctype>

namespace vidlark::lua::unit {

namespace {

// A fixed Unicode locale for units beyond ASCII; null when the system lacks it, in which case
// those units belong to no class.
locale_t UnicodeLocale() {
    // The lambda runs once, on the first call from any classifier or mapper. Its locale, or the
    // null result when newlocale fails, is kept for the whole process and the lookup is never
    // retried.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

bool IsSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

template <typename Ascii, typename Wide>
bool Classify(uint32_t c, Ascii ascii, Wide wide) {
    if (c < 0x80) {
        return ascii(static_cast<int>(c)) != 0;
    }
    const locale_t loc = UnicodeLocale();
    if (loc == static_cast<locale_t>(0) || IsSurrogate(c) || c > 0xFFFF) {
        return false;
    }
    return wide(static_cast<wint_t>(c), loc) != 0;
}

}  // namespace

bool IsAlpha(uint32_t c) {
    return Classify(c, ::isalpha, ::iswalpha_l);
}
bool IsCntrl(uint32_t c) {
    return Classify(c, ::iscntrl, ::iswcntrl_l);
}
bool IsDigit(uint32_t c) {
    return Classify(c, ::isdigit, ::iswdigit_l);
}
bool IsLower(uint32_t c) {
    return Classify(c, ::islower, ::iswlower_l);
}
bool IsPunct(uint32_t c) {
    return Classify(c, ::ispunct, ::iswpunct_l);
}
bool IsSpace(uint32_t c) {
    return Classify(c, ::isspace, ::iswspace_l);
}
bool IsUpper(uint32_t c) {
    return Classify(c, ::isupper, ::iswupper_l);
}
bool IsAlnum(uint32_t c) {
    return Classify(c, ::isalnum, ::iswalnum_l);
}
bool IsXDigit(uint32_t c) {
    return Classify(c, ::isxdigit, ::iswxdigit_l);
}

namespace {
template <typename Ascii, typename Wide>
uint32_t MapCase(uint32_t c, Ascii ascii, Wide wide) {
    if (c < 0x80) {
        return static_cast<uint32_t>(ascii(static_cast<int>(c)));
    }
    const locale_t loc = UnicodeLocale();
    if (loc == static_cast<locale_t>(0) || IsSurrogate(c) || c > 0xFFFF) {
        return c;
    }
    const auto mapped = static_cast<uint32_t>(wide(static_cast<wint_t>(c), loc));
    return (mapped > 0xFFFF || IsSurrogate(mapped)) ? c : mapped;
}
}  // namespace

uint32_t ToLower(uint32_t c) {
    return MapCase(c, ::tolower, ::towlower_l);
}
uint32_t ToUpper(uint32_t c) {
    return MapCase(c, ::toupper, ::towupper_l);
}

}  // namespace vidlark::lua::unit
