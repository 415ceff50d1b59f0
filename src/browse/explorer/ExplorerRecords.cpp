#include "browse/explorer/ExplorerRecords.h"

namespace vidlark::browse {

XQZTREEDATA::~XQZTREEDATA() {
    // Its pane waited for the worker while the windows stood.
    msg::ExpectEnded(worker.get(), "a tree node");
}

}  // namespace vidlark::browse
