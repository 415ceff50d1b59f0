#include "browse/explorer/ExplorerRecords.h"

namespace vidlark::browse {

XQZTREEDATA::~XQZTREEDATA() {
    // Its pane waited for the worker while the windows stood. One still running writes into
    // this node: it is joined before anything here is freed.
    if (worker)
        worker->JoinAtOwnerEnd("a tree node");
}

}  // namespace vidlark::browse
