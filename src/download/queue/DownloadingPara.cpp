#include "download/queue/DownloadingPara.h"

namespace vidlark::download {

XDOWNLOADINGPARA::~XDOWNLOADINGPARA() {
    // The queue stopped and waited for the worker while the windows stood.
    stop.store(1);
    msg::ExpectEnded(worker.get(), "a download queue entry");
}

}  // namespace vidlark::download
