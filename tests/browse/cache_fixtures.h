#pragma once
// An empty thumbnail cache file for the tests, and a look at it from its own connection.
#include <filesystem>

#include "support/temp_dir.h"

namespace vidlark::test {

// "Vidlark.cache" in `dir` with an empty t_thumbnail (url, thumbnail).
std::filesystem::path MakeThumbnailCache(const TempDir& dir);

// Rows of t_thumbnail as a separate connection sees them.
int CachedRows(const std::filesystem::path& path);

}  // namespace vidlark::test
