#pragma once
// The stop of the latest script request of one kind (a video's player address, its details).
// A request that a newer one replaces is wanted by nobody: its script, even one that never
// returns, is stopped. Each request has a flag of its own, so the stop of an older request
// never reaches a newer one.
#include <atomic>
#include <functional>
#include <memory>

namespace vidlark::player {

class RequestStop {
public:
    RequestStop() = default;
    ~RequestStop() { StopCurrent(); }
    RequestStop(const RequestStop&) = delete;
    RequestStop& operator=(const RequestStop&) = delete;

    // Stops the request before, if any, and gives the abort check of the next one: true once
    // that request is replaced or stopped, or the program ends (DetachedRequestsAborted).
    std::function<bool()> Next();
    // Stops the current request, if any.
    void StopCurrent();

private:
    std::shared_ptr<std::atomic<bool>> current_;
};

}  // namespace vidlark::player
