#include "browse/explorer/ExplorerRecords.h"

namespace vidlark::browse {

XQZTREEDATA::~XQZTREEDATA() {
    if (worker) {
        worker->WaitPumping();
    }
}

}  // namespace vidlark::browse
