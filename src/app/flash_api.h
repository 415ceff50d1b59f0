#pragma once
// The calls of the Flash host kit that start-up and shut-down make, gathered so that tests can
// stand in for the media engine.
#include <functional>

#include "platform/flashkit/FlashKit.h"

namespace vidlark {

// Loads the media engine's library on a thread of its own; `done` gets whether it loaded, on
// that thread (at once when a load has already ended).
void StartEngineLoad(std::function<void(bool)> done);

struct FlashApi {
    bool (*attach)() = &FPC_AttachToProcess;
    void (*detach)() = &FPC_DetachFromProcess;
    int (*isInstalled)() = &FPCIsFlashInstalled;
    HFPC (*load)() = &FPC_LoadRegisteredOCX;
    bool (*unload)(HFPC) = &FPC_UnloadCode;
    void (*startEngineLoad)(std::function<void(bool)> done) = &StartEngineLoad;
};

}  // namespace vidlark
