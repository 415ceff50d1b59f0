#pragma once
// The two movies the program puts into a Flash window from memory: "EMBEDDEDMOVIE" plays the
// file named by its variable "video"; "QZ" is the idle view with the product's name. They
// are small SWF movies that carry their name in their Metadata tag.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::flashkit {

inline constexpr std::string_view kEmbeddedMovie = "EMBEDDEDMOVIE";
inline constexpr std::string_view kIdleMovie = "QZ";

// The bytes of a built-in movie; empty for another name.
std::vector<std::uint8_t> BuiltInMovie(std::string_view name);

// The name of the built-in movie these bytes are, or empty.
std::string BuiltInMovieName(std::span<const std::uint8_t> bytes);

}  // namespace vidlark::flashkit
