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
    if (state_->ended.load(std::memory_order_acquire))
        return state_->ok.load(std::memory_order_acquire);
    return !FindLibraryFile(state_->fileName).empty();
}

void MpvLibrary::WhenLoaded(std::function<void(bool)> done) {
    {
        std::lock_guard lock(state_->listenersMutex);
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

namespace {

std::atomic<MpvLibrary*>& EngineSlot() {
    // Never destroyed: an engine's threads may use the library until the process ends.
    static std::atomic<MpvLibrary*> engine{new MpvLibrary(kLibraryName)};
    return engine;
}

const MpvLibrary::Functions& Loaded() {
    return *Engine().functions();
}

}  // namespace

MpvLibrary& Engine() {
    return *EngineSlot().load(std::memory_order_acquire);
}

void SetEngineFileForTesting(std::string fileName) {
    // The engine before stays reachable (engines made from it may still run), but its
    // loader ends here.
    static std::mutex mutex;
    static auto* retired = new std::vector<MpvLibrary*>;
    std::lock_guard lock(mutex);
    retired->push_back(EngineSlot().exchange(new MpvLibrary(std::move(fileName))));
    retired->back()->EndLoading();
}

mpv_handle* mpv_create() {
    return Engine().Load() ? Loaded().mpv_create() : nullptr;
}
int mpv_initialize(mpv_handle* ctx) {
    return Loaded().mpv_initialize(ctx);
}
void mpv_destroy(mpv_handle* ctx) {
    Loaded().mpv_destroy(ctx);
}
void mpv_terminate_destroy(mpv_handle* ctx) {
    Loaded().mpv_terminate_destroy(ctx);
}
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    return Loaded().mpv_set_option_string(ctx, name, data);
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    return Loaded().mpv_set_property(ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    return Loaded().mpv_set_property_string(ctx, name, data);
}
char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
    return Loaded().mpv_get_property_string(ctx, name);
}
int mpv_observe_property(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format) {
    return Loaded().mpv_observe_property(ctx, reply, name, format);
}
int mpv_command(mpv_handle* ctx, const char** args) {
    return Loaded().mpv_command(ctx, args);
}
int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    return Loaded().mpv_command_ret(ctx, args, result);
}
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    return Loaded().mpv_wait_event(ctx, timeout);
}
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    Loaded().mpv_set_wakeup_callback(ctx, cb, d);
}
void mpv_free(void* data) {
    Loaded().mpv_free(data);
}
void mpv_free_node_contents(mpv_node* node) {
    Loaded().mpv_free_node_contents(node);
}

}  // namespace vidlark::mpvlib
