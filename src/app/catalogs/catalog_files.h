#pragma once
// Names of the catalog files and their templates, and providing a file from its template.
#include <filesystem>
#include <string_view>

namespace vidlark::catalogs {

inline constexpr const char* kSiteCatalog = "Kestos.qzd";
inline constexpr const char* kDownloadedCatalog = "Downloaded.qzd";
inline constexpr const char* kFavoritesCatalog = "Favorites.qzd";
inline constexpr const char* kFavoritesThumb = "FavoritesThumb.qzd";
inline constexpr const char* kDownloadedThumb = "DownloadedThumb.qzd";
inline constexpr const char* kThumbnailCache = "Vidlark.cache";
// Templates that are not named like the file made from them.
inline constexpr const char* kCacheTemplate = "Cache.qzd";
inline constexpr const char* kThumbnailTemplate = "Thumbnail.qzd";

inline constexpr int kCatalogBusyTimeout = 60000;
inline constexpr std::u16string_view kSettingsSection = u"Settings";

// Copies `templ` to `target` when `target` does not exist; an existing file is never
// overwritten. True when `target` exists afterwards.
bool ProvideCatalogFile(const std::filesystem::path& target, const std::filesystem::path& templ);

}  // namespace vidlark::catalogs
