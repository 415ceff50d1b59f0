#include "app/BrowsingShell.h"

#include <QDockWidget>
#include <QMainWindow>

#include "app/catalogs/kesto_catalogs.h"
#include "platform/ui/DlgNotice.h"
#include "platform/ui/open_url.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/DlgOrgTree.h"
#include "browse/explorer/ExplorerPane.h"
#include "platform/settings/Settings.h"

BrowsingShell::BrowsingShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame)
    : VideosViewHost(app), app_(app), store_(app.settings()) {
    view_ = new CThumbView(store_, *this);
    view_->list().SetThumbnailSource(app_.m_userAgent, app_.m_cachePath);
    view_->logic().SetPrompts(this);
    view_->SetUrlOpener(
        [](const QString& url) { return vidlark::ui::OpenAddress(url.toStdU16String(), u".htm"); });
    child_ = new CChildView(view_);
    // The completion thread runs with the child window; the favorites view announces itself
    // when it takes its tab.
    child_->StartThumbnailCompletion(app_.m_favoritesThumbPath, app_.m_userAgent);
    view_->logic().SetFavoritesPauseFlag(child_->FavoritesPauseFlag());
    SetVideosView(view_);
    dock_ = HostBrowsing(frame, *this, child_, [this](CExplorerPane* pane) { pane_ = pane; });
}

BrowsingShell::~BrowsingShell() {
    // The windows go first, while this host, which they call on their way out, still stands.
    // Their workers were stopped and waited for before (CMainFrame::StopWorkers).
    SetVideosView(nullptr);
    delete dock_;
    delete child_;
}

bool BrowsingShell::OrganizeTree(CExplorerPane* pane) {
    CppSQDove3DB* db = SiteCatalog();
    if (!db) {
        return false;
    }
    CDlgOrgTree dlg(
        *db, &app_.settings(), [this](std::u16string_view text) { ShowMessage(text); }, pane);
    return dlg.DoModal() == QDialog::Accepted && dlg.Changed();
}

std::optional<vidlark::videos::SiteFacts> LookUpSite(const vidlark::catalogs::KestoCatalogs& app,
                                                     std::uint32_t key) {
    const auto it = app.m_sites.find(key);
    if (it == app.m_sites.end() || !it->second)
        return std::nullopt;
    const SSITEINFO& s = *it->second;
    return vidlark::videos::SiteFacts{s.name,    s.categories, s.sort,
                                      &s.script, s.flvFirst,   s.relate};
}

void ShowViewNotice(vidlark::catalogs::KestoCatalogs& app, QWidget* view,
                    std::u16string_view settingName, std::u16string_view text) {
    // No text of its own: the notice shows its translated "Don't notify me again.".
    vidlark::ui::CDlgNotice notice(settingName, view, {}, 0, &app.settings());
    notice.SetContent(text);
    notice.DoModal();
}

std::optional<vidlark::videos::SiteFacts> BrowsingShell::Site(std::uint32_t key) const {
    return LookUpSite(app_, key);
}

void BrowsingShell::MessageBox(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}

void BrowsingShell::Notice(std::u16string_view settingName, std::u16string_view text) {
    ShowViewNotice(app_, view_, settingName, text);
}
