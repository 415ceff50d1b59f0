#include "download/queue/DownloadingPara.h"

namespace vidlark::download {

XDOWNLOADINGPARA::~XDOWNLOADINGPARA() {
    // A wait nested in this one (pumping runs any handler) must not free the thread under it.
    while (worker) {
        const auto previous = worker;
        stop.store(1);
        previous->WaitPumping();
        if (worker == previous)
            worker.reset();
    }
}

}  // namespace vidlark::download
