#include "app/BrowsingShell.h"

#include <QMainWindow>

#include "app/catalogs/kesto_catalogs.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/ThumbView.h"
#include "common/utf.h"
#include "platform/settings/Settings.h"

BrowsingShell::BrowsingShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame)
    : app_(app), store_(app.settings()) {
    view_ = new CThumbView(store_, *this);
    view_->list().SetThumbnailSource(app_.m_userAgent, app_.m_cachePath);
    child_ = new CChildView(view_);
    SetVideosView(view_);
    pane_ = new CExplorerPane(*this, &frame);
    HostBrowsing(frame, pane_, child_);
    pane_->OnInitialUpdate();
}

BrowsingShell::~BrowsingShell() {
    // The windows go first: the pane waits for its workers and the view for its thumbnail
    // thread while this host still stands.
    SetVideosView(nullptr);
    delete pane_;
    delete child_;
}

CppSQDove3DB* BrowsingShell::SiteCatalog() {
    return app_.m_siteDb.isOpen() ? &app_.m_siteDb : nullptr;
}

std::u16string BrowsingShell::UserAgent() {
    return app_.m_userAgent;
}

bool BrowsingShell::AdultAllowed() {
    return app_.settings().GetInt(u"Settings", u"Family", 1) == 0;
}

bool BrowsingShell::TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                                   bool& initialise) {
    const auto it = app_.m_sites.find(siteId);
    if (it == app_.m_sites.end())
        return false;
    const SSITEINFO& site = *it->second;
    script.assign(site.script.begin(), site.script.end());
    initialise = it->second->initPending.exchange(0) != 0;
    return true;
}

std::filesystem::path BrowsingShell::ProgramDir() {
    return app_.m_programFolder;
}

void BrowsingShell::ShowMessage(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}

void BrowsingShell::ShowScriptError(std::string_view message) {
    vidlark::ShowAppMessage(app_.messages(), vidlark::Utf8ToUtf16(message));
}

bool BrowsingShell::OrganizeTree(CExplorerPane*) {
    return false;  // the organize dialog comes with its own window
}

std::optional<vidlark::videos::SiteFacts> BrowsingShell::Site(std::uint32_t key) const {
    const auto it = app_.m_sites.find(key);
    if (it == app_.m_sites.end())
        return std::nullopt;
    const SSITEINFO& s = *it->second;
    return vidlark::videos::SiteFacts{s.name,    s.categories, s.sort,
                                      &s.script, s.flvFirst,   s.relate};
}
