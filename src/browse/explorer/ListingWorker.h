#pragma once
// The listing worker: asks the site script for a part of a listing page and stores what it
// returns in the listing's node.
#include <filesystem>
#include <memory>

#include "browse/explorer/ExplorerRecords.h"
#include "script/host/script_operations.h"

namespace vidlark::browse {

enum ListingExit : int {
    kListingDone = 0,         // normal end, also after a script error
    kListingConfigError = 1,  // a cInfos entry was not a table; nothing posted
    kListingNoNode = 2,       // the tree item has no node any more; nothing posted
};

// Runs on the worker's own thread and takes over `arg`. `context` gives the program folder
// and the error box; its mainWnd is taken from the request.
int GetVideoInfoThreadProc(std::unique_ptr<THREADARG> arg, script::HostContext context);

}  // namespace vidlark::browse
