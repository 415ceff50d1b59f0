/*
 * Runs the start-up and shut-down steps of the application's catalogs, and each step reads its
 * folders, settings and message boxes from the environment given at construction. Start-up fills
 * the paths in order. The data folder and program folder come first, because every catalog path
 * and template path is built from them. The site catalogs are then provided or upgraded, opened
 * and read into the site map, and after that come the thumbnail catalogs, the cache and the agent.
 * A step that returns false has already shown its message.
 */
#include "app/catalogs/kesto_catalogs.h"

#include <system_error>

#include "app/catalogs/catalog_files.h"
#include "app/catalogs/site_catalog_upgrade.h"
#include "app/catalogs/site_records.h"
#include "app/catalogs/thumbnail_cache.h"
#include "platform/db/CatalogLookups.h"
#include "platform/paths/Paths.h"
#include "platform/settings/Settings.h"

namespace vidlark::catalogs {

namespace fs = std::filesystem;

KestoCatalogs::KestoCatalogs(CatalogEnvironment env) : env_(std::move(env)) {}

KestoCatalogs::~KestoCatalogs() = default;

// Needs a non-null message service in the environment; every failing step reports through here.
void KestoCatalogs::ShowError(std::u16string_view text) const {
    ShowAppMessage(*env_.messages, text);
}

// A missing application-data folder ends start-up here, before any catalog path exists.
bool KestoCatalogs::PrepareDataFolder() {
    if (!env_.appDataFolder) {
        ShowError(kNoAppFolderMessage);
        return false;
    }
    m_dataFolder = paths::DataFolderUnder(*env_.appDataFolder);
    // A folder that cannot be made shows up as a missing catalog right after. Folders made
    // here are private to the user, as the base directory rules ask (0700).
    std::error_code ec;
    fs::path folder;
    // Walks the parent of the data folder one level at a time; with "a/b/c/" it tries "a", then
    // "a/b", then "a/b/c". create_directory is true only for a level it made, so folders that
    // already existed keep their permissions.
    for (const fs::path& part : m_dataFolder.parent_path()) {
        folder /= part;
        if (fs::create_directory(folder, ec))
            fs::permissions(folder, fs::perms::owner_all, ec);
    }
    return true;
}

bool KestoCatalogs::FindProgramFolder() {
    // An empty folder counts as missing, since templates could not be found relative to it.
    if (!env_.programFolder || env_.programFolder->empty()) {
        ShowError(kNoAppFolderMessage);
        return false;
    }
    // The trailing separator lets Template() append a file name directly.
    m_programFolder = paths::WithTrailingSeparator(*env_.programFolder);
    return true;
}

bool KestoCatalogs::ProvideSiteCatalogs() {
    m_downloadedDbPath = m_dataFolder / kDownloadedCatalog;
    m_favoritesDbPath = m_dataFolder / kFavoritesCatalog;
    m_siteDbPath = m_dataFolder / kSiteCatalog;
    if (!ProvideCatalogFile(m_downloadedDbPath, Template(kDownloadedCatalog)) ||
        !ProvideCatalogFile(m_favoritesDbPath, Template(kFavoritesCatalog))) {
        ShowError(kDatabaseErrorMessage);
        return false;
    }
    std::error_code ec;
    // An existing site catalog is upgraded from the template rather than replaced, so the user's
    // accounts survive; a failed upgrade has already shown its own message.
    if (fs::exists(m_siteDbPath, ec)) {
        if (!UpgradeCatalog(Template(kSiteCatalog), m_siteDbPath))
            return false;
    } else {
        ProvideCatalogFile(m_siteDbPath, Template(kSiteCatalog));
    }
    // Also covers a copy that failed in the branch above, which reports nothing itself.
    if (!fs::exists(m_siteDbPath, ec)) {
        ShowError(kDatabaseErrorMessage);
        return false;
    }
    return true;
}

bool KestoCatalogs::OpenCatalogsAndLoadSites() {
    try {
        // Each pair holds pointers, so the copy made by the structured binding still opens the
        // members themselves.
        for (auto [db, path] : {std::pair{&m_downloadedDb, &m_downloadedDbPath},
                                {&m_favoritesDb, &m_favoritesDbPath},
                                {&m_siteDb, &m_siteDbPath}}) {
            db->open(*path);
            db->setBusyTimeout(kCatalogBusyTimeout);
        }
        // The queue and the favorites look their videos up by address.
        for (CppSQDove3DB* db : {&m_downloadedDb, &m_favoritesDb})
            lookups::AddIndex(*db, lookups::kItemUrlIndex);
        // Any database exception from the opens, the indexes or the load ends up in the catch
        // below as a database error.
        if (LoadSites(m_siteDb, m_sites) == SiteLoadResult::OutOfMemory) {
            ShowError(kNoMemoryMessage);
            return false;
        }
    } catch (const CppSQDove3Exception&) {
        ShowError(kDatabaseErrorMessage);
        return false;
    }
    return true;
}

bool KestoCatalogs::ProvideThumbnailCatalogs() {
    m_favoritesThumbPath = m_dataFolder / kFavoritesThumb;
    m_downloadedThumbPath = m_dataFolder / kDownloadedThumb;
    // Both thumbnail catalogs come from templates named unlike them; see kCacheTemplate and
    // kThumbnailTemplate.
    if (!ProvideCatalogFile(m_favoritesThumbPath, Template(kCacheTemplate)) ||
        !ProvideCatalogFile(m_downloadedThumbPath, Template(kThumbnailTemplate))) {
        ShowError(kDatabaseErrorMessage);
        return false;
    }
    return true;
}

void KestoCatalogs::PlaceThumbnailCache() {
    m_cachePath =
        catalogs::PlaceThumbnailCache(env_.tempFolder, *env_.settings, Template(kCacheTemplate));
    // The trim's result is ignored: an untrimmed cache does not stop start-up.
    if (!m_cachePath.empty())
        TrimThumbnailCache(m_cachePath);
}

void KestoCatalogs::ReadUserAgent() {
    m_userAgent = catalogs::ReadUserAgent(*env_.settings);
}

int KestoCatalogs::UpgradeCatalog(const fs::path& templ, const fs::path& user) {
    return UpgradeSiteCatalog(templ, user, *env_.messages);
}

// Closes each connection whether or not start-up opened it.
void KestoCatalogs::CloseCatalogs() {
    m_siteDb.close();
    m_downloadedDb.close();
    m_favoritesDb.close();
}

void KestoCatalogs::ClearCacheIfAsked() {
    // The setting defaults to 0, which keeps the cache; any other value removes it.
    if (m_cachePath.empty() ||
        env_.settings->GetInt(kSettingsSection, u"Clear Cache On Exit", 0) == 0) {
        return;
    }
    std::error_code ec;
    fs::remove(m_cachePath, ec);  // a cache in use elsewhere is simply kept
}

void KestoCatalogs::FreeSiteMap() {
    m_sites.clear();
}

}  // namespace vidlark::catalogs
