#pragma once
// The favorites thumbnail completion: for the whole run, one favorite whose thumbnail has not
// been fetched yet at a time is downloaded, converted, stored in "FavoritesThumb.qzd" and
// announced to the favorites view with WM_THUMBNAIL_READY. No window code.
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

namespace Tarvo {
class CHttpClientT;
}

namespace vidlark {

class ThumbImage;

inline constexpr std::chrono::milliseconds kFixThumbnailIdle{1000};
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
    }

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
    // The wait after a pass without work and while paused; ends early once stop is set.
    std::function<void(std::chrono::milliseconds)> idle;
    // The clock of the retry waits; none: the steady clock.
    std::function<FixRetryPlan::Clock::time_point()> now;
    FixRetryPlan retries;  // the thread's only
};

enum class FixPass {
    kPaused,       // nothing touched
    kNothingToDo,  // no row to take now (or the database could not be read)
    kFilled,       // a row's thumbnail was converted (and stored unless paused or stopped)
    kFailed,       // the row stays empty; it is taken again once its retry wait is over
};

// One pass of the thread with its long-lived client and image (target 240, quality 75).
FixPass FixThumbnailPass(FIXTHREADARG& arg, Tarvo::CHttpClientT& client, ThumbImage& image);

// The thread function: passes until stop is set; idles after kPaused and kNothingToDo only.
// Rows without an address are never taken; a row that failed waits (FixRetryPlan) while the
// others are taken.
// Returns 0.
int FixThumbnailThreadProc(FIXTHREADARG* arg);

// Waits `duration`, or less once `stop` is set.
void IdleUnlessStopped(const std::atomic<int>& stop, std::chrono::milliseconds duration);

}  // namespace vidlark
