#include "browse/child/FixThumbnail.h"

#include <algorithm>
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

bool FixRetryPlan::Waiting(std::int64_t row, const std::u16string& url,
                           Clock::time_point now) const {
    const auto it = rows_.find(row);
    return it != rows_.end() && it->second.url == url && now < it->second.next;
}

void FixRetryPlan::Failed(std::int64_t row, const std::u16string& url, Clock::time_point now) {
    const auto it = rows_.find(row);
    Clock::duration wait = kFixThumbnailFirstRetry;
    if (it != rows_.end() && it->second.url == url)
        wait = std::min<Clock::duration>(it->second.wait * 2, kFixThumbnailLongestRetry);
    rows_[row] = Retry{url, wait, now + wait};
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
