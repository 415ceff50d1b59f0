/*
 * Decides, from environment values read through an injectable lookup, whether to ask Qt for xcb
 * first; ChooseQpaPlatform applies that answer using getenv and setenv.
 */
#include "app/platform_choice.h"

#include <cstdlib>
#include <cstring>

namespace vidlark {

namespace {
// A null pointer and an empty string both count as unset.
bool IsSet(const char* value) {
    return value && *value;
}
}  // namespace

std::optional<std::string> QpaPlatformToAsk(const EnvLookup& env) {
    if (IsSet(env("QT_QPA_PLATFORM")))
        return std::nullopt;
    const char* session = env("XDG_SESSION_TYPE");
    const bool wayland =
        IsSet(env("WAYLAND_DISPLAY")) || (session && std::strcmp(session, "wayland") == 0);
    if (!wayland)
        return std::nullopt;
    // Qt tries the listed platforms in order, xcb first.
    return std::string("xcb;wayland");
}

void ChooseQpaPlatform() {
    if (const auto platform = QpaPlatformToAsk([](const char* name) { return std::getenv(name); }))
        ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
}

}  // namespace vidlark
