/*
 * Produces the text a script sees when the HTTP kit fails. For an error number it is the system's
 * message, clipped to 511 units, or a fixed line naming the number when the system has no text. An
 * error without a number gives the kit's own message.
 */
#include "script/net/net_error_text.h"

#include <cstdio>

#include "common/utf.h"

namespace vidlark::net {

namespace {
constexpr std::size_t kMaxTextUnits = 511;
constexpr std::uint32_t kMessageNotFound = 317;  // the system's "no text for this number"
}  // namespace

std::u16string SystemErrorText(std::uint32_t code) {
    std::u16string text = Tarvo::HttpErrorText(code);
    if (text.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Error Code is %u, FormatMessage Error Code is %u",
                      static_cast<unsigned>(code), static_cast<unsigned>(kMessageNotFound));
        return Utf8ToUtf16(buf);
    }
    if (text.size() > kMaxTextUnits)
        text.resize(kMaxTextUnits);
    return text;
}

std::u16string KitErrorText(const Tarvo::httpclientexceptionW& error) {
    return error.GetErrorCode() != 0 ? SystemErrorText(error.GetErrorCode())
                                     : error.GetErrorMessage();
}

}  // namespace vidlark::net
