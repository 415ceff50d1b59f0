#pragma once
// The Flash host kit: kit handles with their resource handlers and sound switch, and the
// process-wide attach/detach. A handle's Flash windows are widgets (FlashWindow.h); this
// part needs no window system.
#include <cstdint>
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
};

// Asked for every external resource a movie of the handle loads. `stream` points to a slot that
// holds the stream given to the handler; a handler may write into it or put a stream of its own
// in the slot. S_OK or MK_S_ASYNCHRONOUS: supplied; any failure code: ask the next handler.
using PLOAD_EXTERNAL_RESOURCE_HANDLERW = HRESULT (*)(const char16_t* url, IFlashStream** stream,
                                                     HFPC handle, std::intptr_t userValue);

bool FPC_AttachToProcess();
void FPC_DetachFromProcess();

// Non-zero when the media engine behind Flash windows can be created.
int FPCIsFlashInstalled();

HFPC FPC_LoadRegisteredOCX();
bool FPC_UnloadCode(HFPC handle);

void FPC_EnableSound(HFPC handle, bool enable);
bool FPC_IsSoundEnabled(HFPC handle);

std::uint32_t FPC_AddOnLoadExternalResourceHandlerW(HFPC handle,
                                                    PLOAD_EXTERNAL_RESOURCE_HANDLERW handler,
                                                    std::intptr_t userValue);
void FPC_RemoveOnLoadExternalResourceHandler(HFPC handle, std::uint32_t cookie);
