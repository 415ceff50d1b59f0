#pragma once
// Reading thumbnails that a thumbnail database keeps by row id ("t_thumbnail"), for lists
// that draw them as their rows come into view.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vidlark {

// The compact blobs of the thumbnail rows `ids`, in their order; an empty blob where a row is
// missing, has none, or the database cannot be read (no exception leaves). The database is
// opened for this read only, so its writers are never held up between reads.
std::vector<std::vector<std::uint8_t>> ReadStoredThumbnails(const std::filesystem::path& path,
                                                            int busyTimeoutMs,
                                                            const std::vector<std::int32_t>& ids);

}  // namespace vidlark
