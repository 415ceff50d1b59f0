#pragma once
// Runs a movie the way a Flash player would load it: asks for the movie, then for every
// address the movie names (depth first: a SWF that arrives is run in turn, a few levels deep),
// each through the handler chain of the kit handle; what no handler supplies is loaded with
// the resource loader. Media that arrives is handed to the media callback.
//
// Threads: loading runs on the runner's own thread (Start) or on the caller's (Run). Handlers
// and the media callback always run through `post`, which must run the function on the UI
// thread; without it they run on the loading thread. Stop may be called from anywhere,
// including from inside a handler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/flashkit/FlashKit.h"

namespace vidlark::flashkit {

struct MediaItem {
    std::u16string address;
    std::vector<std::uint8_t> content;  // empty when streamed
    std::optional<MediaStream> stream;  // set: played from there, not from `content`
};

struct MovieRunnerOptions {
    // Queues a function to run on the UI thread (it may also run it at once when called there).
    std::function<void(std::function<void()>)> post;
    // Loads what no handler supplies; empty: the handle's loader.
    ResourceLoader loader;
    std::function<void(const MediaItem&)> onMedia;
    int maxDepth = 3;       // levels of movies below the first that are run
    int maxRequests = 200;  // requests of one run, clicks included
};

class MovieRunner {
public:
    MovieRunner(HFPC handle, MovieRunnerOptions options);
    ~MovieRunner();  // stops and waits for the runner's thread
    MovieRunner(const MovieRunner&) = delete;
    MovieRunner& operator=(const MovieRunner&) = delete;

    void Start(std::u16string movieUrl);  // on the runner's thread
    void Run(std::u16string movieUrl);    // on the calling thread, until done or stopped

    // Asks for the addresses of the button actions of the movies run so far, each once per
    // run; on the runner's thread when the run was started, else on the calling one.
    void Click();

    void Stop();
    void Wait();
    bool Stopped() const;

    // Stops the runner and hands its thread to the kit's reaper, which joins it in the
    // background: the caller never waits for a load to give up. The runner must not call
    // into anything that goes with its owner: its post function has to check that itself.
    static void Reap(std::unique_ptr<MovieRunner> runner);

private:
    struct State;
    void Launch();
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool threaded_ = false;
};

// Waits for the threads of every runner given to Reap so far; detaching the kit calls it.
void JoinReapedRunners();

}  // namespace vidlark::flashkit
