#pragma once
// Addresses as a movie sees them: which texts look like addresses, how a relative one is
// resolved against the movie's address, and the Flash variables of a movie address.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidlark::flashkit {

// True for texts a movie would load: an address with a network scheme ("http://", "rtmp://",
// ...; never "file://"), a scheme-relative "//host/...", or a relative path naming a movie,
// media or data file.
bool LooksLikeAddress(std::string_view text);

// Resolves `reference` against `base` (RFC 3986, section 5.2); the fragment is dropped.
std::string ResolveAddress(std::string_view base, std::string_view reference);

// The name=value pairs of the query of a movie address, values percent-decoded.
std::vector<std::pair<std::string, std::string>> FlashVariablesOf(std::string_view movieUrl);

// The Flash variables of `movieUrl` whose values look like addresses, resolved against it.
std::vector<std::string> AddressVariablesOf(std::string_view movieUrl);

}  // namespace vidlark::flashkit
