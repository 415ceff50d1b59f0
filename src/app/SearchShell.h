#pragma once
// The "Meta Search" tab in the main window, with what it takes from the application object:
// the sites chosen for searching from the site catalog, their scripts and once-per-run flags,
// the agent, the settings and the message boxes.
#include <QString>
#include <string>

#include "app/catalogs/CatalogExplorerHost.h"
#include "browse/list/ListSettings.h"
#include "browse/search/SearchView.h"
#include "platform/settings/Settings.h"

class QMainWindow;

namespace vidlark {
namespace catalogs {
class KestoCatalogs;
}
}  // namespace vidlark

class SearchShell final : private vidlark::search::ISearchHost,
                          private vidlark::videos::ISiteLookup,
                          private vidlark::videos::IViewPrompts {
public:
    SearchShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame);
    ~SearchShell() override;

    // The view; its parent (the child window's tabs) deletes it.
    CSearchView* view() const { return view_; }

private:
    std::optional<std::vector<std::int32_t>> SearchSites(
        std::vector<std::int32_t>& partial) override;
    bool TakeSiteScript(std::int32_t siteId, std::u16string& name,
                        std::vector<std::uint8_t>& script, bool& initialize) override;
    std::u16string UserAgent() override;
    void* MainWindow() override { return &frame_; }
    std::optional<vidlark::videos::SiteFacts> Site(std::uint32_t key) const override;
    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;

    vidlark::catalogs::KestoCatalogs& app_;
    QMainWindow& frame_;
    vidlark::ListSettingsStoreOf<vidlark::Settings> store_;
    CSearchView* view_ = nullptr;
};
