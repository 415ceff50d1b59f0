#include "download/transfer/RtmpTransfer.h"

#include "download/rtmp/RtmpClient.h"
#include "download/transfer/TransferRules.h"

namespace vidlark::download {

int TransferRtmp(const std::u16string& playerUrl, std::u16string& errorText,
                 const std::u16string& mediaUrl, const std::u16string& localPath,
                 IProgressSink* sink, const std::atomic<int>* stopFlag,
                 const std::atomic<int>* cancelFlag) {
    const std::string player = Utf8Capped(playerUrl, kRtmpPlayerBytes);
    const std::string media = Utf8Capped(mediaUrl, kRtmpMediaBytes);
    RtmpClient client;
    const int result = client.Download(media, player, localPath, sink, stopFlag, cancelFlag);
    if (result == 0)
        errorText = client.ErrorText();
    return result;
}

}  // namespace vidlark::download
