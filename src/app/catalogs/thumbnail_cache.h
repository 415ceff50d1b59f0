#pragma once
// The thumbnail cache: where it lives and how large it may grow.
#include <filesystem>
#include <optional>

namespace vidlark {
class Settings;
}

namespace vidlark::catalogs {

inline constexpr long long kThumbnailCacheRows = 8000;

// The cache file in the folder "Thumbnail Cache Folder" (default: `tempFolder`), made from
// `templ` when missing. Empty when there is no temp folder or no file could be made: the
// program then runs without a cache.
std::filesystem::path PlaceThumbnailCache(const std::optional<std::filesystem::path>& tempFolder,
                                          const Settings& settings,
                                          const std::filesystem::path& templ);

// Keeps the newest `keep` rows, gives the file's space back after a trim that freed most of it,
// and adds the index of the lookups by address. A database error leaves the cache as it is: an
// untrimmed cache only costs space. False when that happened.
bool TrimThumbnailCache(const std::filesystem::path& cache, long long keep = kThumbnailCacheRows);

}  // namespace vidlark::catalogs
