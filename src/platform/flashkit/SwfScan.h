#pragma once
// The addresses a SWF movie loaded from `movieUrl` names, in the order a player would ask for
// them: its Flash variables first, then the addresses of its action and ABC string pools,
// each resolved against `movieUrl` and named once.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::flashkit {

struct MovieAddresses {
    std::vector<std::string> onLoad;   // asked for as the movie loads
    std::vector<std::string> onClick;  // asked for when the movie is clicked (button actions)
};

MovieAddresses ScanMovie(std::span<const std::uint8_t> swf, std::string_view movieUrl);

}  // namespace vidlark::flashkit
