#pragma once
// The favorites thumbnail completion: for the whole run, one favorite whose thumbnail has not
// been fetched yet at a time is downloaded, converted, stored in "FavoritesThumb.qzd" and
// announced to the favorites view with WM_THUMBNAIL_READY. Between rows the thread sleeps until
// a favorite is added, a failed row's wait is over or it is stopped. No window code.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tarvo {
class CHttpClientT;
}

namespace vidlark {

class ThumbImage;

// The wait while paused: favorites are being added, and the thread looks again soon after.
inline constexpr std::chrono::milliseconds kFixThumbnailIdle{1000};
// The wait after the database could not be read (busy beyond the timeout, or missing).
inline constexpr std::chrono::milliseconds kFixThumbnailUnreadableIdle{5000};
// A wait that only a new favorite or the stop ends.
inline constexpr std::chrono::milliseconds kFixThumbnailUntilWoken =
    std::chrono::milliseconds::max();
inline constexpr int kFixThumbnailBusyTimeout = 15000;
// A row that failed waits this long before it is taken again, twice as long after each
// further failure, up to the longest wait.
inline constexpr std::chrono::seconds kFixThumbnailFirstRetry{5};
inline constexpr std::chrono::seconds kFixThumbnailLongestRetry{600};

// The rows that failed during this run and when each may be taken again. The thread's own.
// A row id that comes back with another address (a favorite removed, another added) starts
// afresh.
class FixRetryPlan {
public:
    using Clock = std::chrono::steady_clock;
    bool Waiting(std::int64_t row, const std::u16string& url, Clock::time_point now) const;
    void Failed(std::int64_t row, const std::u16string& url, Clock::time_point now);
    void Filled(std::int64_t row) { rows_.erase(row); }
    // Forgets every row but `pending` (the others were filled or removed meanwhile).
    void KeepOnly(const std::vector<std::int64_t>& pending);
    // When the first waiting row may be taken again; none while no row waits.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Retry {
        std::u16string url;
        Clock::duration wait;
        Clock::time_point next;
    };
    std::unordered_map<std::int64_t, Retry> rows_;
};

struct FIXTHREADARG {
    virtual ~FIXTHREADARG() = default;

    // Ends the thread after its current step; a request waiting on the network ends too.
    void RequestStop() {
        stop.store(1);
        abort.store(true);
        Wake();
    }
    // A favorite was added: a waiting thread looks for its thumbnail now.
    void Wake();
    // Waits `duration` (kFixThumbnailUntilWoken: no limit), less once Wake or RequestStop has
    // been called since the last wait.
    void WaitForWork(std::chrono::milliseconds duration);

    // Both views may come after the thread has started; nullptr until then (then nothing is
    // sent and the view loads the stored thumbnail itself).
    std::atomic<QObject*> downloadedView{nullptr};  // kept for the views, not used by the thread
    std::atomic<QObject*> favoritesView{nullptr};   // receives WM_THUMBNAIL_READY
    std::atomic<int> stop{0};
    // Set by the user-interface thread while favorites are added: no download, conversion or
    // store meanwhile.
    std::atomic<int> pause{0};
    std::atomic<bool> abort{false};  // set with stop only
    std::u16string userAgent;
    std::filesystem::path thumbDbPath;  // "FavoritesThumb.qzd"
    // Replaces WaitForWork after a pass without work and while paused (tests).
    std::function<void(std::chrono::milliseconds)> idle;
    // The clock of the retry waits; none: the steady clock.
    std::function<FixRetryPlan::Clock::time_point()> now;
    FixRetryPlan retries;         // the thread's only
    bool pendingIndexed = false;  // the thread's only: the pending-rows index is in the file

private:
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;  // under wakeMutex_
};

enum class FixPass {
    kPaused,       // nothing touched
    kNothingToDo,  // no row to take now
    kUnreadable,   // the database could not be read
    kFilled,       // a row's thumbnail was converted (and stored unless paused or stopped)
    kFailed,       // the row stays empty; it is taken again once its retry wait is over
};

// One pass of the thread with its long-lived client and image (target 240, quality 75).
FixPass FixThumbnailPass(FIXTHREADARG& arg, Tarvo::CHttpClientT& client, ThumbImage& image);

// The thread function: passes until stop is set. After kFilled and kFailed the next pass comes
// at once; after kNothingToDo it waits until woken or until the first failed row's wait is
// over; after kPaused and kUnreadable it waits a fixed time. Rows without an address are never
// taken; a row that failed waits (FixRetryPlan) while the others are taken.
// Returns 0.
int FixThumbnailThreadProc(FIXTHREADARG* arg);

// How long the thread waits after `pass`.
std::chrono::milliseconds FixThumbnailWait(const FIXTHREADARG& arg, FixPass pass);

}  // namespace vidlark
