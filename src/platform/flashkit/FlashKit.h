#pragma once
// The Flash host kit: kit handles with their resource handlers and sound switch, and the
// process-wide attach/detach. A handle's Flash windows are widgets (FlashWindow.h); this
// part needs no window system.
//
// Threads: handlers are added, removed and called on the UI thread. The sound switch and the
// resource loader may be read from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT MK_S_ASYNCHRONOUS = 0x401E8;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

struct FlashKitHandle;
using HFPC = FlashKitHandle*;

// A byte stream that a resource handler writes a resource's content into.
class IFlashStream {
public:
    virtual ~IFlashStream() = default;
    virtual void Write(const void* data, std::size_t size) = 0;
    // Reads up to `size` bytes from the current position; 0 at the end. A stream that a
    // handler puts in the slot is read through this; the default has nothing to read.
    virtual std::size_t Read(void* buffer, std::size_t size) {
        (void)buffer;
        (void)size;
        return 0;
    }
};

// An in-memory stream; the kit gives one to every handler, and handlers may put one of their
// own (made with new) in the slot.
class FlashMemoryStream : public IFlashStream {
public:
    FlashMemoryStream() = default;
    explicit FlashMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void Write(const void* data, std::size_t size) override;
    std::size_t Read(void* buffer, std::size_t size) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t readPos_ = 0;
};

// Asked for every external resource a movie of the handle loads. `stream` points to a slot that
// holds the stream given to the handler; a handler may write into it or put a stream of its own
// in the slot. S_OK, MK_S_ASYNCHRONOUS (any success code): supplied; any failure code: ask the
// next handler.
// A stream put in the slot passes to the kit, which reads it and deletes it, whatever the answer.
// Called on the UI thread.
using PLOAD_EXTERNAL_RESOURCE_HANDLERW = HRESULT (*)(const char16_t* url, IFlashStream** stream,
                                                     HFPC handle, std::intptr_t userValue);

// Attach sets LC_NUMERIC to "C", which the media engine needs. Detach releases the handles
// that are still loaded.
bool FPC_AttachToProcess();
void FPC_DetachFromProcess();

// Non-zero when the media engine behind Flash windows is there: its library's file is where
// the loader looks (or, once loaded, the load succeeded). Nothing is loaded here.
int FPCIsFlashInstalled();

// Null when the kit is not attached. A new handle has the kit's own resource loader.
HFPC FPC_LoadRegisteredOCX();
bool FPC_UnloadCode(HFPC handle);

void FPC_EnableSound(HFPC handle, bool enable);
bool FPC_IsSoundEnabled(HFPC handle);

// Handlers are asked in the order they were added. The cookie is never 0 (0: not added).
std::uint32_t FPC_AddOnLoadExternalResourceHandlerW(HFPC handle,
                                                    PLOAD_EXTERNAL_RESOURCE_HANDLERW handler,
                                                    std::intptr_t userValue);
void FPC_RemoveOnLoadExternalResourceHandler(HFPC handle, std::uint32_t cookie);

namespace vidlark::flashkit {

// A resource handler that hands each address to `Owner::OnLoadExternalResource` of the object
// registered as its user value (an address of none becomes an empty text).
template <class Owner>
HRESULT ForwardResourceToOwner(const char16_t* url, IFlashStream** /*stream*/, HFPC /*handle*/,
                               std::intptr_t userValue) {
    return reinterpret_cast<Owner*>(userValue)->OnLoadExternalResource(url ? std::u16string(url)
                                                                           : std::u16string());
}

// What the handlers of a handle answered for one resource.
struct ResourceAnswer {
    bool supplied = false;              // a handler answered S_OK or MK_S_ASYNCHRONOUS
    std::vector<std::uint8_t> content;  // what the movie gets when supplied (may be empty)
};

// Asks the handlers of `handle` in order, on the calling thread (the UI thread). A handler
// removed by an earlier one during this round is not asked; one added during it is asked from
// the next resource on. An unknown handle supplies nothing.
ResourceAnswer AskResourceHandlers(HFPC handle, std::u16string_view url);

// Media that the media engine plays from the network rather than from loaded bytes.
struct MediaStream {
    std::u16string url;  // where it is, after redirects
    std::string cookie;  // the Cookie header its request carried (empty: none)
};

// What a loader got for one address.
struct LoadedResource {
    LoadedResource() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a loader may answer with the bytes alone
    LoadedResource(std::vector<std::uint8_t> bytes) : content(std::move(bytes)) {}
    // The resource, or only its first bytes when it is streamed (or of a kind movies do not use).
    std::vector<std::uint8_t> content;
    std::optional<MediaStream> stream;
};

// How a movie runner loads what no handler supplies: the content, or nothing on failure. It
// runs on the runner's thread and should give up soon once `stop` is set.
using ResourceLoader = std::function<std::optional<LoadedResource>(const std::u16string& url,
                                                                   const std::atomic<bool>& stop)>;

// The loader the runners of a handle use. Every handle starts with the kit's own loader
// (HttpResourceLoader.h); none: what no handler supplies stays unloaded.
void SetResourceLoader(HFPC handle, ResourceLoader loader);
ResourceLoader GetResourceLoader(HFPC handle);

// The user agent of the kit's own requests and of media played from an address, for every
// handle; the program sets it at start-up. Any thread.
void SetUserAgent(std::u16string agent);
std::u16string UserAgent();

// Keeps the memory of a handle from being reused while the owner of the result holds it, so a
// stale HFPC is never mistaken for a newer handle. Null for an unknown handle.
std::shared_ptr<void> RetainHandle(HFPC handle);

}  // namespace vidlark::flashkit
