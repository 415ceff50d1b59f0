/*
 * Keeps kit handles in a process-wide registry that owns each through a shared_ptr keyed by its
 * raw address. Every call looks the handle up with Find, and the copy it gets keeps the handle
 * alive even if it is unloaded meanwhile. Attaching must come before any handle is loaded. Each
 * handle guards its handler list and loader with its own mutex. AskResourceHandlers calls handlers
 * in the order added, and the first success supplies the resource.
 */
#include "platform/flashkit/FlashKit.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/flashkit/HttpResourceLoader.h"
#include "platform/flashkit/MovieRunner.h"
#include "platform/mpv/EngineHost.h"

struct FlashKitHandle {
    struct Entry {
        std::uint32_t cookie;
        PLOAD_EXTERNAL_RESOURCE_HANDLERW handler;
        std::intptr_t userValue;
    };
    std::atomic<bool> sound{true};
    std::mutex mu;  // guards the members below
    std::vector<Entry> handlers;
    vidlark::flashkit::ResourceLoader loader;

    // Takes mu itself, so a caller must not hold it; std::mutex is not recursive.
    bool HasCookie(std::uint32_t cookie) {
        std::lock_guard lock(mu);
        return std::any_of(handlers.begin(), handlers.end(),
                           [&](const Entry& e) { return e.cookie == cookie; });
    }
};

namespace {

struct Registry {
    std::mutex mu;
    bool attached = false;
    // The map's shared_ptr owns each handle; erasing it frees the handle only when no copy from
    // Find or RetainHandle remains.
    std::unordered_map<FlashKitHandle*, std::shared_ptr<FlashKitHandle>> handles;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::shared_ptr<FlashKitHandle> Find(HFPC handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    auto it = r.handles.find(handle);
    return it == r.handles.end() ? nullptr : it->second;
}

// A handler's stream that never ends must not exhaust memory.
constexpr std::size_t kMaxResourceBytes = 512u << 20;

// Stops at the first zero read or once the cap is reached, so the result can pass the cap by less
// than one 64 KiB buffer. The min guards against a stream that reports more than it was asked for.
std::vector<std::uint8_t> ReadAll(IFlashStream& stream) {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[64 * 1024];
    while (out.size() < kMaxResourceBytes) {
        const std::size_t n = stream.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.insert(out.end(), buffer, buffer + std::min(n, sizeof buffer));
    }
    return out;
}

}  // namespace

void FlashMemoryStream::Write(const void* data, std::size_t size) {
    if (size == 0)
        return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

std::size_t FlashMemoryStream::Read(void* buffer, std::size_t size) {
    // n never exceeds the bytes left, so readPos_ stays within bytes_ and the subtraction cannot
    // wrap; at the end n is 0.
    const std::size_t n = std::min(size, bytes_.size() - readPos_);
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + readPos_, n);
    readPos_ += n;
    return n;
}

bool FPC_AttachToProcess() {
    std::setlocale(LC_NUMERIC, "C");
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    r.attached = true;
    return true;
}

void FPC_DetachFromProcess() {
    // Runners of windows that are gone may still be giving up a load; none outlives the kit.
    vidlark::flashkit::JoinReapedRunners();
    // The engine host kept ready is let go: it ends by itself, loading or not.
    vidlark::mpvlib::Engine().EndLoading();
    // Clearing drops only the registry's references; with attached false, later loads return null.
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    r.handles.clear();
    r.attached = false;
}

int FPCIsFlashInstalled() {
    // Only looked for: the engine's library loads after the main window shows.
    return vidlark::mpvlib::Engine().Available() ? 1 : 0;
}

HFPC FPC_LoadRegisteredOCX() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    // Checked under the same lock as the insertion, so no handle is added once detach has
    // finished.
    if (!r.attached)
        return nullptr;
    auto handle = std::make_shared<FlashKitHandle>();
    // What no handler supplies, the component loads itself.
    handle->loader = vidlark::flashkit::HttpResourceLoader();
    r.handles.emplace(handle.get(), handle);
    return handle.get();
}

bool FPC_UnloadCode(HFPC handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    // False for an unknown or already unloaded handle.
    return r.handles.erase(handle) > 0;
}

void FPC_EnableSound(HFPC handle, bool enable) {
    if (auto h = Find(handle))
        h->sound = enable;
}

bool FPC_IsSoundEnabled(HFPC handle) {
    auto h = Find(handle);
    return h && h->sound;
}

std::uint32_t FPC_AddOnLoadExternalResourceHandlerW(HFPC handle,
                                                    PLOAD_EXTERNAL_RESOURCE_HANDLERW handler,
                                                    std::intptr_t userValue) {
    auto h = Find(handle);
    if (!h || !handler)
        return 0;
    // Cookies are unique in the process, so one handle's cookie never removes another's handler.
    static std::atomic<std::uint32_t> nextCookie{1};
    std::uint32_t cookie = nextCookie++;
    // After wrap-around the counter yields 0 once; it is skipped, keeping 0 for "not added".
    if (cookie == 0)
        cookie = nextCookie++;
    std::lock_guard lock(h->mu);
    h->handlers.push_back({cookie, handler, userValue});
    return cookie;
}

void FPC_RemoveOnLoadExternalResourceHandler(HFPC handle, std::uint32_t cookie) {
    auto h = Find(handle);
    if (!h)
        return;
    std::lock_guard lock(h->mu);
    std::erase_if(h->handlers, [&](const FlashKitHandle::Entry& e) { return e.cookie == cookie; });
}

namespace vidlark::flashkit {

ResourceAnswer AskResourceHandlers(HFPC handle, std::u16string_view url) {
    auto h = Find(handle);
    if (!h)
        return {};
    // The list is copied and the lock released before any handler runs, so a handler may add or
    // remove handlers, which lock mu, without deadlock.
    std::vector<FlashKitHandle::Entry> round;
    {
        std::lock_guard lock(h->mu);
        round = h->handlers;
    }
    const std::u16string address(url);
    for (const auto& entry : round) {
        if (!h->HasCookie(entry.cookie))
            continue;  // removed during this round
        FlashMemoryStream given;
        IFlashStream* slot = &given;
        const HRESULT hr = entry.handler(address.c_str(), &slot, handle, entry.userValue);
        // A stream the handler put in the slot is owned here and deleted on every path, failure
        // included.
        std::unique_ptr<IFlashStream> placed(slot != &given ? slot : nullptr);
        // A negative result is a failure code; the next handler is asked.
        if (hr < 0)
            continue;
        ResourceAnswer answer;
        answer.supplied = true;
        if (placed) {
            answer.content = ReadAll(*placed);
        } else if (slot == &given) {
            answer.content = given.bytes();
        }
        return answer;
    }
    return {};
}

void SetResourceLoader(HFPC handle, ResourceLoader loader) {
    if (auto h = Find(handle)) {
        std::lock_guard lock(h->mu);
        h->loader = std::move(loader);
    }
}

ResourceLoader GetResourceLoader(HFPC handle) {
    auto h = Find(handle);
    if (!h)
        return {};
    std::lock_guard lock(h->mu);
    // Returned as a copy, so the runner calls it without holding mu.
    return h->loader;
}

namespace {
// The user agent is shared by every handle, so it lives outside them under its own mutex.
std::mutex g_agentMutex;
std::u16string g_agent;
}  // namespace

void SetUserAgent(std::u16string agent) {
    std::lock_guard lock(g_agentMutex);
    g_agent = std::move(agent);
}

std::u16string UserAgent() {
    std::lock_guard lock(g_agentMutex);
    return g_agent;
}

// The shared_ptr<FlashKitHandle> converts to shared_ptr<void> and shares the same ownership.
std::shared_ptr<void> RetainHandle(HFPC handle) {
    return Find(handle);
}

}  // namespace vidlark::flashkit
