#pragma once
// The application's share of what the explorer pane needs, taken from the catalogs of the
// application object: the site catalog, the agent, the site records, the "Family" setting and
// the message boxes. The main frame derives from it and adds the videos view's share.
#include "browse/explorer/ExplorerHost.h"

namespace vidlark::catalogs {

class KestoCatalogs;

// Copies a site's script; `initialise` takes the site's once-per-run Initalize flag, which
// listings and searches share. False for no such site.
bool TakeSiteScriptOf(KestoCatalogs& app, std::uint32_t siteId, std::vector<std::uint8_t>& script,
                      bool& initialise);
// The plain script error box: the script's text as bytes, no caption, only OK.
void ShowScriptErrorOf(KestoCatalogs& app, std::string_view message);

class CatalogExplorerHost : public browse::IExplorerHost {
public:
    explicit CatalogExplorerHost(KestoCatalogs& app) : app_(app) {}

    CppSQDove3DB* SiteCatalog() override;
    std::u16string UserAgent() override;
    bool AdultAllowed() override;
    bool TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                        bool& initialise) override;
    std::filesystem::path ProgramDir() override;
    void ShowMessage(std::u16string_view text) override;
    void ShowScriptError(std::string_view message) override;

private:
    KestoCatalogs& app_;
};

}  // namespace vidlark::catalogs
