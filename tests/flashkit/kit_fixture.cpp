/*
 * Bridges the kit's C-style resource-handler callback to a TestHandler, logging each call, and
 * builds FLV test media by running ffmpeg through the shell.
 */
#include "flashkit/kit_fixture.h"

#include <cstdlib>

#include "common/utf.h"

namespace vidlark::test {

HRESULT TestHandler::Thunk(const char16_t* url, IFlashStream** slot, HFPC handle,
                           std::intptr_t user) {
    // The user value is the TestHandler pointer that AddTo registered, so the handler must outlive
    // its registration.
    auto* self = reinterpret_cast<TestHandler*>(user);
    const std::u16string address(url);
    if (self->log)
        self->log->calls.push_back(self->name + ":" + Utf16ToUtf8(address));
    // With no act set, the handler only logs and declines with E_FAIL.
    return self->act ? self->act(address, slot, handle) : E_FAIL;
}

bool MakeFlv(const std::filesystem::path& path, double seconds) {
    const std::string length = std::to_string(seconds);
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=duration=" + length +
                            ":size=64x48:rate=10 -f lavfi -i sine=duration=" + length +
                            " -c:v flv1 -c:a libmp3lame -ar 22050 '" + path.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

bool MakeTinyFlv(const std::filesystem::path& path) {
    return MakeFlv(path, 0.5);
}

}  // namespace vidlark::test
