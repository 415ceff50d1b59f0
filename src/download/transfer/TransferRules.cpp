/*
 * Computes progress percentages, parses leading decimals and cuts error messages to a UTF-16 cap
 * that keeps surrogate pairs whole.
 */
#include "download/transfer/TransferRules.h"

#include <system_error>

#include "common/utf.h"

namespace vidlark::download {

namespace {
constexpr std::size_t kFileErrorChars = 255;
}

int TransferPercentage(std::uint64_t bytes, std::uint64_t length) {
    if (length == 0)
        return 0;
    // The 128-bit product never overflows; 150 bytes of a 100-byte length gives 150, clamped to
    // 100.
    const unsigned __int128 percent = static_cast<unsigned __int128>(bytes) * 100 / length;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

std::int64_t LeadingDecimal(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    const bool negative = at < text.size() && text[at] == u'-';
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at] - u'0';
        // Checked before multiplying: when value*10+digit would pass INT64_MAX, the value stays at
        // INT64_MAX and later digits are ignored.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::u16string Utf16Capped(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits)
        return std::u16string(text);
    std::size_t end = maxUnits;
    // A trailing high surrogate would lose its pair, so it goes too: cap 3 on "ab" plus a pair
    // keeps "ab".
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return std::u16string(text.substr(0, end));
}

std::u16string FileErrorText(int error) {
    return Utf16Capped(U16(std::generic_category().message(error)), kFileErrorChars);
}

}  // namespace vidlark::download
