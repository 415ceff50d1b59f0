#include "flashkit/kit_fixture.h"

#include <cstdlib>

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

bool MakeTinyFlv(const std::filesystem::path& path) {
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=duration=0.5:size=64x48:rate=10 -f lavfi -i "
        "sine=duration=0.5 -c:v flv1 -c:a libmp3lame -ar 22050 '" +
        path.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace vidlark::test
