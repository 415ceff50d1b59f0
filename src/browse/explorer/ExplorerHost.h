#pragma once
// What the explorer pane needs from the rest of the program: the application object's
// catalog, agent and site records, the settings, the message boxes and the videos view.
// The main frame implements it; tests give their own.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "browse/explorer/ExplorerRecords.h"

class CppSQDove3DB;
class CExplorerPane;

namespace vidlark::browse {

class IExplorerHost {
public:
    virtual ~IExplorerHost() = default;

    // The application's site catalog connection (UI thread only); null when there is none.
    virtual CppSQDove3DB* SiteCatalog() = 0;
    virtual std::u16string UserAgent() = 0;
    // True when the setting "Family" (section "Settings", default 1) is 0.
    virtual bool AdultAllowed() = 0;
    // A copy of the site's script and its initialise-pending flag, which the site loses.
    // False for an unknown site.
    virtual bool TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                                bool& initialise) = 0;
    // The program folder (its "modules" folder serves `require`).
    virtual std::filesystem::path ProgramDir() = 0;

    // The program's own message box; UI thread.
    virtual void ShowMessage(std::u16string_view text) = 0;
    // A script's error text in a plain box; called on the worker's thread.
    virtual void ShowScriptError(std::string_view message) = 0;

    // The videos view: open `item` afresh (Retrieve, F5), its current listing, and clearing it.
    virtual void ReloadListing(CExplorerPane* pane, HTREEITEM item) = 0;
    virtual HTREEITEM CurrentListing() = 0;
    virtual void SetCurrentListing(HTREEITEM item) = 0;
    virtual void ClearListing() = 0;
    // The organize dialog; true when it ended with OK and changed the catalog.
    virtual bool OrganizeTree(CExplorerPane* pane) = 0;
};

}  // namespace vidlark::browse
