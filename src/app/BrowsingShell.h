#pragma once
// The browsing part of the main window: the explorer pane docked at the left, the tabbed child
// view in the client area, and what the explorer and the Videos view take from the
// application object (catalog, agent, site records, settings, message boxes, notices).
#include "browse/child/BrowseHosting.h"
#include "app/catalogs/CatalogExplorerHost.h"
#include "browse/list/ListSettings.h"
#include "browse/videos/VideoPorts.h"
#include "platform/settings/Settings.h"

class QDockWidget;
class QMainWindow;
class QWidget;
class CChildView;

// What the views take from a site record of the application's map; nullopt for no such site.
std::optional<vidlark::videos::SiteFacts> LookUpSite(const vidlark::catalogs::KestoCatalogs& app,
                                                     std::uint32_t key);
// The silenceable notice after a view handed videos over, owned by `view`.
void ShowViewNotice(vidlark::catalogs::KestoCatalogs& app, QWidget* view,
                    std::u16string_view settingName, std::u16string_view text);

class BrowsingShell final : public VideosViewHost<vidlark::catalogs::CatalogExplorerHost>,
                            private vidlark::videos::ISiteLookup,
                            private vidlark::videos::IViewPrompts {
public:
    BrowsingShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame);
    ~BrowsingShell() override;

    CChildView* childView() const { return child_; }
    CThumbView* thumbView() const { return view_; }
    CExplorerPane* explorerPane() const { return pane_; }
    QDockWidget* dock() const { return dock_; }
    // The site records as the views look them up.
    const vidlark::videos::ISiteLookup& sites() const { return *this; }

    bool OrganizeTree(CExplorerPane* pane) override;

private:
    std::optional<vidlark::videos::SiteFacts> Site(std::uint32_t key) const override;
    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;

    vidlark::catalogs::KestoCatalogs& app_;
    vidlark::ListSettingsStoreOf<vidlark::Settings> store_;
    CThumbView* view_ = nullptr;
    CChildView* child_ = nullptr;
    QDockWidget* dock_ = nullptr;
    CExplorerPane* pane_ = nullptr;
};
