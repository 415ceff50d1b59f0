#pragma once
// The browsing part of the main window: the explorer pane docked at the left, the tabbed child
// view in the client area, and what the explorer and the Videos view take from the
// application object (catalog, agent, site records, settings, message boxes).
#include <memory>

#include "browse/child/BrowseHosting.h"
#include "browse/list/ListSettings.h"
#include "browse/videos/VideoPorts.h"

class QMainWindow;
class CChildView;
class CThumbView;

namespace vidlark {
class Settings;
namespace catalogs {
class KestoCatalogs;
}
}  // namespace vidlark

class BrowsingShell final : public VideosExplorerHost, private vidlark::videos::ISiteLookup {
public:
    BrowsingShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame);
    ~BrowsingShell() override;

    CChildView* childView() const { return child_; }
    CThumbView* thumbView() const { return view_; }
    CExplorerPane* explorerPane() const { return pane_; }

    // IExplorerHost
    CppSQDove3DB* SiteCatalog() override;
    std::u16string UserAgent() override;
    bool AdultAllowed() override;
    bool TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                        bool& initialise) override;
    std::filesystem::path ProgramDir() override;
    void ShowMessage(std::u16string_view text) override;
    void ShowScriptError(std::string_view message) override;
    bool OrganizeTree(CExplorerPane* pane) override;

private:
    std::optional<vidlark::videos::SiteFacts> Site(std::uint32_t key) const override;

    vidlark::catalogs::KestoCatalogs& app_;
    vidlark::ListSettingsStoreOf<vidlark::Settings> store_;
    CThumbView* view_ = nullptr;
    CChildView* child_ = nullptr;
    CExplorerPane* pane_ = nullptr;
};
