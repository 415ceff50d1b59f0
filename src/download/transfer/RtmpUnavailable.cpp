// Used when the program is built without its RTMP client.
#include <QCoreApplication>

#include "download/transfer/RtmpTransfer.h"

namespace vidlark::download {

int TransferRtmp(const std::string&, std::u16string& errorText, const std::string&,
                 const std::u16string&, IProgressSink*, const std::atomic<int>*,
                 const std::atomic<int>*) {
    errorText = QCoreApplication::translate("CFormDownloading",
                                            "RTMP transfers are not available in this build.")
                    .toStdU16String();
    return 0;
}

}  // namespace vidlark::download
