#pragma once
// The catalogs' lookups by address and the indexes that serve them. Files made by earlier
// versions have no index: each is added when its catalog is opened, and a file that stays
// without one (read-only, busy) still answers, only by a scan.
#include <string_view>

#include "platform/db/CppSQDove3.h"

namespace vidlark::lookups {

// A video of Downloaded.qzd or Favorites.qzd by its page address.
inline constexpr std::string_view kItemByUrl = "select rowid from t_item where url=?";
inline constexpr std::string_view kItemUrlIndex =
    "create index if not exists i_item_url on t_item(url)";

// A thumbnail of the cache by its address.
inline constexpr std::string_view kThumbnailByUrl = "select thumbnail from t_thumbnail where url=?";
inline constexpr std::string_view kThumbnailUrlIndex =
    "create index if not exists i_thumbnail_url on t_thumbnail(url)";

// The favorites' thumbnails not fetched yet, oldest first; the index holds only those, so a
// look costs the rows still to fetch, not the favorites.
inline constexpr std::string_view kPendingThumbnails =
    "select rowid,url from t_thumbnail where thumbnail isnull and length(trim(url))>0 "
    "order by rowid";
inline constexpr std::string_view kPendingThumbnailIndex =
    "create index if not exists i_thumbnail_pending on t_thumbnail(thumbnail) "
    "where thumbnail isnull";

// Runs one of the index statements above; false when the file could not take it.
inline bool AddIndex(CppSQDove3DB& db, std::string_view createIndex) {
    try {
        db.execDML(createIndex);
        return true;
    } catch (const CppSQDove3Exception&) {
        return false;
    }
}

}  // namespace vidlark::lookups
