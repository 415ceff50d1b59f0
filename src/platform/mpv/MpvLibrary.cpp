/*
 * Loads one shared library at most once and binds every function the program calls, then reports
 * the outcome to waiters and listeners. Load funnels through call_once into LoadNow, so whichever
 * thread gets there first does the dlopen while any other caller of Load blocks until it returns;
 * StartLoading merely runs Load on a thread, and EndLoading joins that thread. LoadNow stores ok
 * before ended, so any reader that sees ended also sees the final ok.
 */
#include "platform/mpv/MpvLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mpv/LibrarySearch.h"

namespace vidlark::mpvlib {

struct MpvLibrary::State {
    std::string fileName;
    std::once_flag once;
    std::mutex threadMutex;  // guards loader
    std::thread loader;
    Functions functions;
    std::atomic<bool> ok{false};
    std::atomic<bool> ended{false};
    std::mutex listenersMutex;  // guards listeners, and ended's change with them
    std::vector<std::function<void(bool)>> listeners;
};

MpvLibrary::MpvLibrary(std::string fileName) : state_(new State) {
    state_->fileName = std::move(fileName);
}

MpvLibrary::~MpvLibrary() {
    EndLoading();
    delete state_;
}

bool MpvLibrary::EndLoading() {
    std::lock_guard lock(state_->threadMutex);
    if (!state_->loader.joinable())
        return false;
    // Read before joining: false here means LoadNow had already finished, so the join only reaps
    // the thread.
    const bool underWay = !state_->ended.load(std::memory_order_acquire);
    state_->loader.join();
    return underWay;
}

void MpvLibrary::StartLoading() {
    std::lock_guard lock(state_->threadMutex);
    if (state_->loader.joinable())
        return;
    try {
        state_->loader = std::thread([this] { Load(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first caller of Load() loads instead.
    }
}

bool MpvLibrary::Load() {
    std::call_once(state_->once, [this] { LoadNow(); });
    return state_->ok.load(std::memory_order_acquire);
}

bool MpvLibrary::Available() const {
    // After the load ok is final. Before it, only the file search answers, so true here can still
    // end in a failed load when a function is missing.
    if (state_->ended.load(std::memory_order_acquire))
        return state_->ok.load(std::memory_order_acquire);
    return !FindLibraryFile(state_->fileName).empty();
}

void MpvLibrary::WhenLoaded(std::function<void(bool)> done) {
    {
        std::lock_guard lock(state_->listenersMutex);
        // Relaxed is enough because the mutex orders this against LoadNow's store and swap: a
        // listener is either queued before the swap and called there, or sees ended and is called
        // below, never lost.
        if (!state_->ended.load(std::memory_order_relaxed)) {
            state_->listeners.push_back(std::move(done));
            return;
        }
    }
    done(state_->ok.load(std::memory_order_acquire));
}

void MpvLibrary::LoadNow() {
    // Lazily bound, as the loader binds a linked library: binding every function of its
    // ~230 libraries at once made the start-up measurably slower.
    void* handle = ::dlopen(state_->fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle) {
        Functions& f = state_->functions;
        bool all = true;
#define VIDLARK_MPV_RESOLVE(name)                                        \
    f.name = reinterpret_cast<decltype(f.name)>(::dlsym(handle, #name)); \
    all = all && f.name != nullptr;
        VIDLARK_MPV_FUNCTIONS(VIDLARK_MPV_RESOLVE)
#undef VIDLARK_MPV_RESOLVE
        if (all) {
            state_->ok.store(true, std::memory_order_release);
        } else {
            // On a partial binding the fields are cleared too, so ok stays false and no stale
            // pointer survives.
            f = Functions{};
            ::dlclose(handle);
        }
    }
    std::vector<std::function<void(bool)>> listeners;
    {
        std::lock_guard lock(state_->listenersMutex);
        state_->ended.store(true, std::memory_order_release);
        listeners.swap(state_->listeners);
    }
    // Relaxed, as this thread stored ok itself.
    const bool ok = state_->ok.load(std::memory_order_relaxed);
    for (auto& done : listeners) {
        try {
            done(ok);
        } catch (...) {
            // A listener that fails must not leave the load unfinished for every waiter.
        }
    }
}

const MpvLibrary::Functions* MpvLibrary::functions() const {
    return state_->ok.load(std::memory_order_acquire) ? &state_->functions : nullptr;
}

}  // namespace vidlark::mpvlib
