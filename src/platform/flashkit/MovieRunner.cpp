#include "platform/flashkit/MovieRunner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "common/utf.h"
#include "platform/flashkit/ContentKind.h"
#include "platform/flashkit/SwfScan.h"

namespace vidlark::flashkit {
namespace {

// Joins the threads of runners whose owners have gone, one after the other, on a thread of
// its own that lives while there is something to join.
class Reaper {
public:
    ~Reaper() { JoinAll(); }

    void Add(std::thread thread) {
        std::lock_guard lock(mu_);
        pending_.push_back(std::move(thread));
        if (!worker_.joinable())
            worker_ = std::thread([this] { Loop(); });
        cv_.notify_all();
    }

    void JoinAll() {
        std::thread worker;
        {
            std::lock_guard lock(mu_);
            quitting_ = true;
            worker = std::move(worker_);
        }
        cv_.notify_all();
        if (worker.joinable())
            worker.join();
        std::lock_guard lock(mu_);
        quitting_ = false;
    }

private:
    // Ends only when told to and nothing is left, so JoinAll has every thread joined.
    void Loop() {
        for (;;) {
            std::thread next;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return !pending_.empty() || quitting_; });
                if (pending_.empty())
                    return;
                next = std::move(pending_.front());
                pending_.pop_front();
            }
            next.join();
        }
    }

    std::mutex mu_;  // guards the members below
    std::condition_variable cv_;
    std::deque<std::thread> pending_;
    std::thread worker_;
    bool quitting_ = false;
};

Reaper& TheReaper() {
    static Reaper reaper;
    return reaper;
}

}  // namespace

struct MovieRunner::State {
    struct Job {
        std::u16string url;
        int depth;
    };

    HFPC handle;
    std::shared_ptr<void> keepHandle;
    MovieRunnerOptions options;
    std::atomic<bool> stop{false};

    std::mutex mu;  // guards the members below
    std::condition_variable cv;
    std::deque<Job> queue;
    std::unordered_set<std::u16string> seen;
    std::vector<Job> clicks;
    int requests = 0;
    bool busy = false;

    // Runs `f` through the post function and waits until it ran. False when the run was
    // stopped first; `f` may then still run later, so it must own what it touches.
    static bool OnUi(const std::shared_ptr<State>& self, std::function<void()> f) {
        if (self->stop)
            return false;
        if (!self->options.post) {
            f();
            return true;
        }
        auto done = std::make_shared<bool>(false);
        self->options.post([self, done, f = std::move(f)] {
            if (!self->stop)
                f();
            {
                std::lock_guard lock(self->mu);
                *done = true;
            }
            self->cv.notify_all();
        });
        std::unique_lock lock(self->mu);
        self->cv.wait(lock, [&] { return *done || self->stop; });
        return !self->stop;
    }

    // Takes jobs until none is left. Busy ends under the same lock that found the queue
    // empty, so a job queued after that check always finds the runner idle and starts it.
    static void Process(const std::shared_ptr<State>& self) {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(self->mu);
                if (self->stop || self->queue.empty() ||
                    self->requests >= self->options.maxRequests) {
                    self->busy = false;
                    return;
                }
                job = std::move(self->queue.front());
                self->queue.pop_front();
                ++self->requests;
            }
            Step(self, job);
        }
    }

    static void Step(const std::shared_ptr<State>& self, const Job& job) {
        auto answer = std::make_shared<ResourceAnswer>();
        const HFPC handle = self->handle;
        if (!OnUi(self, [answer, handle, url = job.url] {
                *answer = AskResourceHandlers(handle, url);
            })) {
            return;
        }
        if (answer->supplied) {
            Consume(self, job, std::move(answer->content));
            return;
        }
        auto loaded =
            self->options.loader ? self->options.loader(job.url, self->stop) : std::nullopt;
        if (self->stop || !loaded)
            return;
        if (loaded->stream) {
            Play(self, MediaItem{job.url, {}, std::move(loaded->stream)});
        } else {
            Consume(self, job, std::move(loaded->content));
        }
    }

    static void Play(const std::shared_ptr<State>& self, MediaItem item) {
        if (!self->options.onMedia)
            return;
        auto shared = std::make_shared<MediaItem>(std::move(item));
        OnUi(self, [self, shared] { self->options.onMedia(*shared); });
    }

    static void Consume(const std::shared_ptr<State>& self, const Job& job,
                        std::vector<std::uint8_t> content) {
        switch (SniffContent(content)) {
            case ContentKind::Movie: {
                if (job.depth > self->options.maxDepth)
                    return;
                const MovieAddresses found = ScanMovie(content, Utf16ToUtf8(job.url));
                std::lock_guard lock(self->mu);
                std::vector<Job> next;
                for (const auto& a : found.onLoad) {
                    std::u16string url = Utf8ToUtf16(a);
                    if (self->seen.insert(url).second)
                        next.push_back({url, job.depth + 1});
                }
                self->queue.insert(self->queue.begin(), next.begin(), next.end());
                for (const auto& a : found.onClick) {
                    self->clicks.push_back({Utf8ToUtf16(a), job.depth + 1});
                }
                return;
            }
            case ContentKind::Media:
                Play(self, MediaItem{job.url, std::move(content), std::nullopt});
                return;
            default:
                return;
        }
    }
};

MovieRunner::MovieRunner(HFPC handle, MovieRunnerOptions options)
    : state_(std::make_shared<State>()) {
    state_->handle = handle;
    state_->keepHandle = RetainHandle(handle);
    if (!options.loader)
        options.loader = GetResourceLoader(handle);
    state_->options = std::move(options);
}

MovieRunner::~MovieRunner() {
    Stop();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // destroyed from its own thread: the state outlives us
        } else {
            thread_.join();
        }
    }
}

void MovieRunner::Start(std::u16string movieUrl) {
    threaded_ = true;
    {
        std::lock_guard lock(state_->mu);
        state_->seen.insert(movieUrl);
        state_->queue.push_back({std::move(movieUrl), 0});
    }
    Launch();
}

void MovieRunner::Run(std::u16string movieUrl) {
    threaded_ = false;
    {
        std::lock_guard lock(state_->mu);
        state_->seen.insert(movieUrl);
        state_->queue.push_back({std::move(movieUrl), 0});
        state_->busy = true;
    }
    State::Process(state_);
}

void MovieRunner::Click() {
    bool runHere = false;
    {
        std::lock_guard lock(state_->mu);
        for (auto& job : state_->clicks) {
            if (state_->seen.insert(job.url).second)
                state_->queue.push_back(std::move(job));
        }
        state_->clicks.clear();
        // A click from inside a handler of a running round only queues; that round asks.
        if (!threaded_ && !state_->busy)
            runHere = state_->busy = true;
    }
    if (threaded_) {
        Launch();
    } else if (runHere) {
        State::Process(state_);
    }
}

void MovieRunner::Launch() {
    {
        std::lock_guard lock(state_->mu);
        if (state_->busy)
            return;  // the running thread takes the new jobs
        state_->busy = true;
    }
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread([state = state_] { State::Process(state); });
}

void MovieRunner::Stop() {
    state_->stop = true;
    { std::lock_guard lock(state_->mu); }
    state_->cv.notify_all();
}

void MovieRunner::Wait() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool MovieRunner::Stopped() const {
    return state_->stop;
}

void MovieRunner::Reap(std::unique_ptr<MovieRunner> runner) {
    if (!runner)
        return;
    runner->Stop();
    // Its thread holds the state it uses; from its own thread the destructor detaches it.
    if (runner->thread_.joinable() && runner->thread_.get_id() != std::this_thread::get_id())
        TheReaper().Add(std::move(runner->thread_));
}

void JoinReapedRunners() {
    TheReaper().JoinAll();
}

}  // namespace vidlark::flashkit
