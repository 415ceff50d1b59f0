/*
 * Answers the catalog explorer's questions from the application object. TakeSiteScriptOf and
 * ShowScriptErrorOf are free functions that SearchShell calls too, so both views hand out scripts
 * and report script errors the same way.
 */
#include "app/catalogs/CatalogExplorerHost.h"

#include <algorithm>

#include "app/catalogs/kesto_catalogs.h"
#include "platform/codepage/text_convert.h"
#include "platform/settings/Settings.h"

namespace vidlark::catalogs {

CppSQDove3DB* CatalogExplorerHost::SiteCatalog() {
    // A closed database gives null rather than an unusable handle.
    return app_.m_siteDb.isOpen() ? &app_.m_siteDb : nullptr;
}

std::u16string CatalogExplorerHost::UserAgent() {
    return app_.m_userAgent;
}

bool CatalogExplorerHost::AdultAllowed() {
    // The default of 1 keeps adult sites off unless the setting is explicitly 0.
    return app_.settings().GetInt(u"Settings", u"Family", 1) == 0;
}

bool CatalogExplorerHost::TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                                         bool& initialise) {
    return TakeSiteScriptOf(app_, siteId, script, initialise);
}

bool TakeSiteScriptOf(KestoCatalogs& app, std::uint32_t siteId, std::vector<std::uint8_t>& script,
                      bool& initialise) {
    // Clearing first means a missing site leaves the script empty and initialise false.
    script.clear();
    initialise = false;
    auto it = app.m_sites.find(siteId);
    if (it == app.m_sites.end() || !it->second) {
        return false;
    }
    SSITEINFO& site = *it->second;
    // Copies no more than the buffer holds and nothing for a negative length: scriptLength 500
    // with 300 bytes stored gives 300, and -1 gives 0.
    const std::size_t length =
        std::min(site.script.size(), static_cast<std::size_t>(std::max(site.scriptLength, 0)));
    script.assign(site.script.begin(), site.script.begin() + static_cast<std::ptrdiff_t>(length));
    // Workers of other listings may take it at the same time; only one gets it.
    initialise = site.initPending.exchange(0) == 1;
    return true;
}

std::filesystem::path CatalogExplorerHost::ProgramDir() {
    return app_.m_programFolder;
}

void CatalogExplorerHost::ShowMessage(std::u16string_view text) {
    ShowAppMessage(app_.messages(), text);
}

void CatalogExplorerHost::ShowScriptError(std::string_view message) {
    ShowScriptErrorOf(app_, message);
}

void ShowScriptErrorOf(KestoCatalogs& app, std::string_view message) {
    // The script's bytes are decoded as the locale's character set and shown with an empty caption
    // and only OK.
    app.messages().Show(AnsiToWideString(message), u"", MB_OK);
}

}  // namespace vidlark::catalogs
