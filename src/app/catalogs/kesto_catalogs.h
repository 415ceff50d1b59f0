#pragma once
// What the application object keeps of the catalogs, and the start-up and shut-down steps that
// need no window: the data folder, provisioning, upgrade, the site records, the thumbnail cache
// and the user agent. Used from the user-interface thread only.
#include <filesystem>
#include <optional>
#include <string>

#include "app/catalogs/user_agent.h"
#include "common/message_box.h"
#include "common/records/site_info.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark {
class Settings;
}

namespace vidlark::catalogs {

// Where the steps look for things; the program passes the real folders, tests their own.
struct CatalogEnvironment {
    std::optional<std::filesystem::path> appDataFolder;  // the user's application-data folder
    std::optional<std::filesystem::path> programFolder;  // where the templates ship
    std::optional<std::filesystem::path> tempFolder;
    Settings* settings = nullptr;
    IMessageBoxService* messages = nullptr;
};

class KestoCatalogs {
public:
    explicit KestoCatalogs(CatalogEnvironment env);
    virtual ~KestoCatalogs();
    KestoCatalogs(const KestoCatalogs&) = delete;
    KestoCatalogs& operator=(const KestoCatalogs&) = delete;

    // Start-up steps, in their order. False: the step has shown its message, start-up ends.
    bool PrepareDataFolder();
    bool FindProgramFolder();
    bool ProvideSiteCatalogs();
    bool OpenCatalogsAndLoadSites();
    bool ProvideThumbnailCatalogs();
    void PlaceThumbnailCache();  // never ends start-up
    void ReadUserAgent();

    // Shut-down steps, in their order; each skips what start-up never made.
    void CloseCatalogs();
    void ClearCacheIfAsked();
    void FreeSiteMap();

    // 1 on success, 0 after showing the failure.
    int UpgradeCatalog(const std::filesystem::path& templ, const std::filesystem::path& user);

    Settings& settings() const { return *env_.settings; }
    const std::optional<std::filesystem::path>& appDataFolder() const { return env_.appDataFolder; }
    IMessageBoxService& messages() const { return *env_.messages; }
    const std::optional<std::filesystem::path>& tempFolder() const { return env_.tempFolder; }

    std::filesystem::path m_dataFolder;     // with a trailing separator
    std::filesystem::path m_programFolder;  // with a trailing separator
    std::filesystem::path m_siteDbPath;
    std::filesystem::path m_downloadedDbPath;
    std::filesystem::path m_favoritesDbPath;
    std::filesystem::path m_cachePath;  // empty: the program runs without a cache
    std::filesystem::path m_favoritesThumbPath;
    std::filesystem::path m_downloadedThumbPath;
    CppSQDove3DB m_siteDb;
    CppSQDove3DB m_downloadedDb;
    CppSQDove3DB m_favoritesDb;
    std::u16string m_userAgent;
    SiteMap m_sites;

protected:
    void ShowError(std::u16string_view text) const;
    std::filesystem::path Template(const char* name) const { return m_programFolder / name; }

private:
    CatalogEnvironment env_;
};

inline constexpr std::u16string_view kNoAppFolderMessage = u"Can not get application folder.";
inline constexpr std::u16string_view kDatabaseErrorMessage =
    u"Database error, please re-install the program.";
inline constexpr std::u16string_view kNoMemoryMessage = u"Memory not enough.";

}  // namespace vidlark::catalogs
