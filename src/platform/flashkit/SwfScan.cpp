#include "platform/flashkit/SwfScan.h"

#include <algorithm>

#include "platform/flashkit/MovieAddress.h"
#include "platform/flashkit/SwfReader.h"

namespace vidlark::flashkit {
namespace {

void AddUnique(std::vector<std::string>& out, std::string address) {
    if (std::find(out.begin(), out.end(), address) == out.end())
        out.push_back(std::move(address));
}

}  // namespace

MovieAddresses ScanMovie(std::span<const std::uint8_t> swf, std::string_view movieUrl) {
    MovieAddresses result;
    for (auto& address : AddressVariablesOf(movieUrl))
        AddUnique(result.onLoad, std::move(address));
    const SwfStrings strings = ReadSwfStrings(swf);
    for (const auto& s : strings.strings) {
        if (LooksLikeAddress(s))
            AddUnique(result.onLoad, ResolveAddress(movieUrl, s));
    }
    for (const auto& s : strings.buttonStrings) {
        if (LooksLikeAddress(s))
            AddUnique(result.onClick, ResolveAddress(movieUrl, s));
    }
    return result;
}

}  // namespace vidlark::flashkit
