#include "browse/child/FixThumbnail.h"

#include <thread>

#include "browse/child/FixThumbnailPass.h"
#include "platform/http/HttpClient.h"

namespace vidlark {

void IdleUnlessStopped(const std::atomic<int>& stop, std::chrono::milliseconds duration) {
    constexpr std::chrono::milliseconds kSlice{20};
    const auto end = std::chrono::steady_clock::now() + duration;
    while (stop.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kSlice);
}

FixPass FixThumbnailPass(FIXTHREADARG& arg, Tarvo::CHttpClientT& client, ThumbImage& image) {
    return FixThumbnailPassWith<Tarvo::httpclientexceptionW>(arg, client, image);
}

int FixThumbnailThreadProc(FIXTHREADARG* arg) {
    Tarvo::CHttpClientT client;
    client.SetInternet(arg->userAgent, Tarvo::kAccessPreconfig);
    client.SetAbortFlag(&arg->abort);
    ThumbImage image;
    image.targetSize = kThumbnailTargetSize;
    image.quality = kThumbnailQuality;
    while (arg->stop.load() == 0) {
        const FixPass pass = FixThumbnailPass(*arg, client, image);
        if (pass == FixPass::kPaused || pass == FixPass::kNothingToDo) {
            if (arg->idle)
                arg->idle(kFixThumbnailIdle);
            else
                IdleUnlessStopped(arg->stop, kFixThumbnailIdle);
        }
    }
    image.Free();
    return 0;
}

}  // namespace vidlark
