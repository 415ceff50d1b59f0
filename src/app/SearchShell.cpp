/*
 * Builds the meta search view and answers its questions from the application object. Sites come
 * from the site catalog on each call. Scripts come from the in-memory site table through
 * TakeSiteScriptOf. Script errors and messages use the application's boxes.
 */
#include "app/SearchShell.h"

#include <QMainWindow>

#include "app/BrowsingShell.h"
#include "app/catalogs/kesto_catalogs.h"
#include "platform/ui/open_url.h"
#include "platform/settings/Settings.h"

namespace {
// Only the three sites of the catalog's first rows take part in a meta search.
constexpr std::string_view kSearchSitesQuery =
    "select rowid from t_site where search=1 and rowid < 4 order by sorder;";
}  // namespace

SearchShell::SearchShell(vidlark::catalogs::KestoCatalogs& app, QMainWindow& frame)
    : app_(app), frame_(frame), store_(app.settings()) {
    // The view's scripts get the program folder and report errors through the same box as the
    // catalog explorer's scripts.
    vidlark::script::HostContext context;
    context.programDir = app_.m_programFolder;
    vidlark::catalogs::KestoCatalogs* owner = &app_;
    context.reportError = [owner](std::string_view message) {
        vidlark::catalogs::ShowScriptErrorOf(*owner, message);
    };
    // store_ is declared before view_, so the settings store already exists when the view is given
    // it.
    view_ = new CSearchView(store_, *this, *this, std::move(context));
    view_->list().SetThumbnailSource(app_.m_userAgent, app_.m_cachePath);
    view_->logic().SetPrompts(this);
    view_->SetUrlOpener(
        [](const QString& url) { return vidlark::ui::OpenAddress(url.toStdU16String(), u".htm"); });
}

// view_ is not deleted here; its parent owns it.
SearchShell::~SearchShell() = default;

std::optional<std::vector<std::int32_t>> SearchShell::SearchSites(
    std::vector<std::int32_t>& partial) {
    try {
        // Each matching row id is appended to the caller's vector, after anything it already
        // holds.
        for (CppSQDove3Query q = app_.m_siteDb.execQuery(kSearchSitesQuery); !q.eof(); q.nextRow())
            partial.push_back(static_cast<std::int32_t>(q.getInt64Field(0, 0)));
    } catch (const std::exception&) {
        // A failed query gives no list, though rows read before the failure stay in `partial`.
        return std::nullopt;
    }
    return partial;
}

bool SearchShell::TakeSiteScript(std::int32_t siteId, std::u16string& name,
                                 std::vector<std::uint8_t>& script, bool& initialize) {
    const auto it = app_.m_sites.find(static_cast<std::uint32_t>(siteId));
    // An unknown or empty site returns false before TakeSiteScriptOf runs, so `name`, `script` and
    // `initialize` keep their old values.
    if (it == app_.m_sites.end() || !it->second)
        return false;
    name = it->second->name;
    // Shared with the listings: Initalize runs once per site and run, whoever asks first.
    return vidlark::catalogs::TakeSiteScriptOf(app_, static_cast<std::uint32_t>(siteId), script,
                                               initialize);
}

std::u16string SearchShell::UserAgent() {
    return app_.m_userAgent;
}

std::optional<vidlark::videos::SiteFacts> SearchShell::Site(std::uint32_t key) const {
    return LookUpSite(app_, key);
}

void SearchShell::MessageBox(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}

void SearchShell::Notice(std::u16string_view settingName, std::u16string_view text) {
    ShowViewNotice(app_, view_, settingName, text);
}
