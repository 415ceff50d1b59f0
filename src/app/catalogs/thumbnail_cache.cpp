#include "app/catalogs/thumbnail_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/catalogs/catalog_files.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace vidlark::catalogs {
namespace {

// A trim that frees less than this (4 MB of the default page size) keeps its pages.
constexpr int kTrimVacuumMinPages = 1024;

// The default folder is shared by every user of the machine: a cache someone else put there
// (or a link of theirs to one of our own catalogs) is not ours to read, fill or trim.
bool IsOwnCacheFile(const std::filesystem::path& cache) {
    struct stat link {};
    struct stat file {};
    const uid_t me = ::geteuid();
    return ::lstat(cache.c_str(), &link) == 0 && link.st_uid == me &&
           ::stat(cache.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == me;
}

// Pages freed by a trim are used again by the rows the cache takes next, so a small trim keeps
// them; once they are most of the file (a cache that grew far beyond its rows), the file is
// rebuilt without them. The rows kept are few, so that costs little.
// A rebuild that fails (no room for its copy) leaves the file as it was.
void GiveSpaceBack(CppSQDove3DB& db) {
    try {
        const int free = db.execScalar("pragma freelist_count");
        const int pages = db.execScalar("pragma page_count");
        if (free >= kTrimVacuumMinPages && free * 2 >= pages)
            db.execDML("vacuum");
    } catch (const CppSQDove3Exception&) {
    }
}

}  // namespace

std::filesystem::path PlaceThumbnailCache(const std::optional<std::filesystem::path>& tempFolder,
                                          const Settings& settings,
                                          const std::filesystem::path& templ) {
    if (!tempFolder)
        return {};
    const std::filesystem::path folder =
        settings.GetString(kSettingsSection, u"Thumbnail Cache Folder", tempFolder->u16string());
    std::filesystem::path cache = folder / kThumbnailCache;
    if (!ProvideCatalogFile(cache, templ) || !IsOwnCacheFile(cache))
        return {};
    // What the user looked at is nobody else's business, wherever the folder is.
    std::error_code ec;
    std::filesystem::permissions(
        cache, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    return cache;
}

bool TrimThumbnailCache(const std::filesystem::path& cache, long long keep) {
    try {
        CppSQDove3DB db;
        db.open(cache);
        db.setBusyTimeout(kCatalogBusyTimeout);
        const long long rows = db.execQuery("select count(*) from t_thumbnail").getInt64Field(0);
        if (rows > keep) {
            const long long oldestKept =
                db.execQuery("select rowid from t_thumbnail order by rowid limit 1 offset " +
                             std::to_string(rows - keep))
                    .getInt64Field(0);
            db.execDML("delete from t_thumbnail where rowid<" + std::to_string(oldestKept));
            GiveSpaceBack(db);
        }
        lookups::AddIndex(db, lookups::kThumbnailUrlIndex);
        return true;
    } catch (const CppSQDove3Exception&) {
        return false;
    }
}

}  // namespace vidlark::catalogs
