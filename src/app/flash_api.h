#pragma once
// The calls of the Flash host kit that start-up and shut-down make, gathered so that tests can
// stand in for the media engine.
#include "platform/flashkit/FlashKit.h"

namespace vidlark {

struct FlashApi {
    bool (*attach)() = &FPC_AttachToProcess;
    void (*detach)() = &FPC_DetachFromProcess;
    int (*isInstalled)() = &FPCIsFlashInstalled;
    HFPC (*load)() = &FPC_LoadRegisteredOCX;
    bool (*unload)(HFPC) = &FPC_UnloadCode;
};

}  // namespace vidlark
