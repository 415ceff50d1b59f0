/*
 * Collects the addresses a SWF movie names into two lists, each in first-seen order without
 * repeats. Flash variables of the movie's URL and its action and ABC strings go to onLoad;
 * button-action strings go to onClick. Strings are resolved against movieUrl.
 */
#include "platform/flashkit/SwfScan.h"

#include <unordered_set>

#include "platform/flashkit/MovieAddress.h"
#include "platform/flashkit/SwfReader.h"

namespace vidlark::flashkit {
namespace {

// Keeps the first place of every address; large movies name thousands of strings.
class UniqueList {
public:
    explicit UniqueList(std::vector<std::string>& out) : out_(out) {}
    // The string is copied into seen_ before being moved into out_, so adding "a", "b", "a" gives
    // ["a", "b"].
    void Add(std::string address) {
        if (seen_.insert(address).second)
            out_.push_back(std::move(address));
    }

private:
    std::vector<std::string>& out_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

MovieAddresses ScanMovie(std::span<const std::uint8_t> swf, std::string_view movieUrl) {
    MovieAddresses result;
    // Each list has its own seen-set, so one address can appear in both onLoad and onClick.
    UniqueList onLoad(result.onLoad), onClick(result.onClick);
    for (auto& address : AddressVariablesOf(movieUrl))
        onLoad.Add(std::move(address));
    const SwfStrings strings = ReadSwfStrings(swf);
    for (const auto& s : strings.strings) {
        if (LooksLikeAddress(s))
            onLoad.Add(ResolveAddress(movieUrl, s));
    }
    for (const auto& s : strings.buttonStrings) {
        if (LooksLikeAddress(s))
            onClick.Add(ResolveAddress(movieUrl, s));
    }
    return result;
}

}  // namespace vidlark::flashkit
