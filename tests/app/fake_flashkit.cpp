// Stands in for the Flash host kit library where that library is not part of the tree. Tests
// steer start-up through their own FlashApi; these only satisfy the linker.
#include "platform/flashkit/FlashKit.h"

struct FlashKitHandle {
    bool sound = true;
};

bool FPC_AttachToProcess() {
    return true;
}
void FPC_DetachFromProcess() {}
int FPCIsFlashInstalled() {
    return 1;
}
HFPC FPC_LoadRegisteredOCX() {
    return new FlashKitHandle;
}
bool FPC_UnloadCode(HFPC handle) {
    delete handle;
    return true;
}
void FPC_EnableSound(HFPC handle, bool enable) {
    handle->sound = enable;
}
bool FPC_IsSoundEnabled(HFPC handle) {
    return handle->sound;
}
std::uint32_t FPC_AddOnLoadExternalResourceHandlerW(HFPC, PLOAD_EXTERNAL_RESOURCE_HANDLERW,
                                                    std::intptr_t) {
    return 1;
}
void FPC_RemoveOnLoadExternalResourceHandler(HFPC, std::uint32_t) {}
