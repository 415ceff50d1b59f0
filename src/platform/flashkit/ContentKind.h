#pragma once
// What a loaded resource is, judged by its first bytes.
#include <cstdint>
#include <span>

namespace vidlark::flashkit {

enum class ContentKind { Empty, Movie, Media, Other };

ContentKind SniffContent(std::span<const std::uint8_t> bytes);

}  // namespace vidlark::flashkit
