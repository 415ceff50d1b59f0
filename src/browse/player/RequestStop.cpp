/*
 * Next trips the older request's flag before handing out a fresh one.
 */
#include "browse/player/RequestStop.h"

#include "browse/player/WorkerAnswer.h"

namespace vidlark::player {

std::function<bool()> RequestStop::Next() {
    StopCurrent();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    current_ = stop;
    // The check shares ownership of the flag, so it outlives this RequestStop.
    return [stop] { return stop->load() || DetachedRequestsAborted(); };
}

void RequestStop::StopCurrent() {
    if (current_)
        current_->store(true);
    current_.reset();
}

}  // namespace vidlark::player
