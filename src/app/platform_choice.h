#pragma once
// Which Qt platform the program asks for. Embedding the media engine by window id, raising
// another instance's window and placing popups need X11, so in a Wayland session the program
// runs under XWayland unless the user chose a platform.
#include <functional>
#include <optional>
#include <string>

namespace vidlark {

// Reads an environment value; null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// The value to put into QT_QPA_PLATFORM before the application object is made, or none to
// leave Qt's own choice. A Wayland session is one with WAYLAND_DISPLAY set or
// XDG_SESSION_TYPE "wayland"; a QT_QPA_PLATFORM that is set (not empty) is never overridden.
// Should the session have no XWayland, Qt falls back to the Wayland platform.
std::optional<std::string> QpaPlatformToAsk(const EnvLookup& env);

// Puts that choice into the process's environment; call before QApplication exists.
void ChooseQpaPlatform();

}  // namespace vidlark
