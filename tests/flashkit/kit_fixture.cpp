#include "flashkit/kit_fixture.h"

#include "common/utf.h"

namespace vidlark::test {

HRESULT TestHandler::Thunk(const char16_t* url, IFlashStream** slot, HFPC handle,
                           std::intptr_t user) {
    auto* self = reinterpret_cast<TestHandler*>(user);
    const std::u16string address(url);
    if (self->log)
        self->log->calls.push_back(self->name + ":" + Utf16ToUtf8(address));
    return self->act ? self->act(address, slot, handle) : E_FAIL;
}

}  // namespace vidlark::test
