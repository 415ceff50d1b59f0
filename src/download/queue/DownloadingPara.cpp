#include "download/queue/DownloadingPara.h"

namespace vidlark::download {

XDOWNLOADINGPARA::~XDOWNLOADINGPARA() {
    // The queue stopped and waited for the worker while the windows stood. One still running
    // reads this entry: it is joined before anything here is freed.
    stop.store(1);
    if (worker)
        worker->JoinAtOwnerEnd("a download queue entry");
}

}  // namespace vidlark::download
