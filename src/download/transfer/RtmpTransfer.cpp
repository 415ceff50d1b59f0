/*
 * Runs one RTMP transfer through an RtmpClient and, only when it returns 0, takes the client's
 * error text.
 */
#include "download/transfer/RtmpTransfer.h"

#include "download/rtmp/RtmpClient.h"

namespace vidlark::download {

int TransferRtmp(const std::string& playerUtf8, std::u16string& errorText,
                 const std::string& mediaUtf8, const std::u16string& localPath, IProgressSink* sink,
                 const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag) {
    RtmpClient client;
    const int result =
        client.Download(mediaUtf8, playerUtf8, localPath, sink, stopFlag, cancelFlag);
    // On success `errorText` keeps whatever the caller gave it.
    if (result == 0)
        errorText = client.ErrorText();
    return result;
}

}  // namespace vidlark::download
