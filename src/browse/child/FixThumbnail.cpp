/*
 * Implements the wake signal, the retry plan for failed rows and the loop that alternates passes
 * with waits. Each turn runs FixThumbnailPass, converts its result into a wait with
 * FixThumbnailWait and sleeps in WaitForWork or in the idle hook; Wake and RequestStop end such a
 * sleep early through woken_. The retry plan and its clock are used by both the pass and the wait,
 * so the earliest due failed row decides how long an otherwise idle thread sleeps.
 */
#include "browse/child/FixThumbnail.h"

#include <algorithm>

#include "browse/child/FixThumbnailPass.h"
#include "platform/http/HttpClient.h"

namespace vidlark {

void FIXTHREADARG::Wake() {
    {
        // Set under the mutex before notifying, so a Wake that comes before the thread starts
        // waiting is not lost: the predicate sees woken_ at once.
        const std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

void FIXTHREADARG::WaitForWork(std::chrono::milliseconds duration) {
    std::unique_lock lock(wakeMutex_);
    const auto woken = [this] { return woken_; };
    if (duration == kFixThumbnailUntilWoken)
        wakeUp_.wait(lock, woken);
    else
        wakeUp_.wait_for(lock, duration, woken);
    // Cleared after every wait, woken or timed out, so one Wake shortens one wait only.
    woken_ = false;
}

bool FixRetryPlan::Waiting(std::int64_t row, const std::u16string& url,
                           Clock::time_point now) const {
    const auto it = rows_.find(row);
    return it != rows_.end() && it->second.url == url && now < it->second.next;
}

// Example: the first failure waits 5 s; repeated failures with the same address wait 10, 20, 40 s
// and so on, up to 600 s. Another address for the row starts again at 5 s.
void FixRetryPlan::Failed(std::int64_t row, const std::u16string& url, Clock::time_point now) {
    const auto it = rows_.find(row);
    Clock::duration wait = kFixThumbnailFirstRetry;
    if (it != rows_.end() && it->second.url == url)
        wait = std::min<Clock::duration>(it->second.wait * 2, kFixThumbnailLongestRetry);
    rows_[row] = Retry{url, wait, now + wait};
}

void FixRetryPlan::KeepOnly(const std::vector<std::int64_t>& pending) {
    std::erase_if(rows_, [&pending](const auto& row) {
        return std::find(pending.begin(), pending.end(), row.first) == pending.end();
    });
}

std::optional<FixRetryPlan::Clock::time_point> FixRetryPlan::NextDue() const {
    std::optional<Clock::time_point> first;
    for (const auto& [row, retry] : rows_)
        if (!first || retry.next < *first)
            first = retry.next;
    return first;
}

std::chrono::milliseconds FixThumbnailWait(const FIXTHREADARG& arg, FixPass pass) {
    using std::chrono::milliseconds;
    switch (pass) {
        case FixPass::kPaused:
            return kFixThumbnailIdle;
        case FixPass::kUnreadable:
            return kFixThumbnailUnreadableIdle;
        case FixPass::kNothingToDo:
            break;
        case FixPass::kFilled:
        case FixPass::kFailed:
            return milliseconds(0);
    }
    const auto due = arg.retries.NextDue();
    if (!due)
        return kFixThumbnailUntilWoken;
    // Rounded up, so the pass after the wait finds the row's wait over.
    const auto left = *due - detail::RetryClockNow(arg);
    return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(left));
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
        const std::chrono::milliseconds wait =
            FixThumbnailWait(*arg, FixThumbnailPass(*arg, client, image));
        // A zero wait runs the next pass at once, and a stop set during the pass skips the sleep.
        if (wait.count() == 0 || arg->stop.load() != 0)
            continue;
        if (arg->idle)
            arg->idle(wait);
        else
            arg->WaitForWork(wait);
    }
    // Freed once, after the last pass, because the image is reused across all passes.
    image.Free();
    return 0;
}

}  // namespace vidlark
