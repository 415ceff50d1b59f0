#pragma once
// The text a script gets for a failure of the HTTP kit.
#include <cstdint>
#include <string>

#include "platform/http/HttpError.h"

namespace vidlark::net {

// The system's text for an error number (at most 511 units), or "Error Code is N,
// FormatMessage Error Code is 317" when there is no text for it.
std::u16string SystemErrorText(std::uint32_t code);

// The system's text when the error carries a number, else the kit's own message.
std::u16string KitErrorText(const Tarvo::httpclientexceptionW& error);

}  // namespace vidlark::net
