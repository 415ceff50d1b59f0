#pragma once
// The program's own start-up steps of the shell: the language file and the splash window.
#include <filesystem>
#include <optional>
#include <utility>

#include "app/ui/SplashScreenEx.h"
#include "app/ui/language_hooks.h"

namespace vidlark::ui {

class ShellStartupHooks : public LanguageStartupHooks {
public:
    // `splashClock`: the clock the splash runs on; none: its own.
    explicit ShellStartupHooks(std::optional<std::filesystem::path> programFolder,
                               CSplashScreenEx::Clock splashClock = {})
        : LanguageStartupHooks(std::move(programFolder)), splashClock_(std::move(splashClock)) {}

    // The splash fades where the window system blends opacity and shows plainly elsewhere;
    // it goes by itself, start-up never touches it again.
    void ShowSplash() override { ShowSplashWindow(WindowOpacitySupported(), splashClock_); }

private:
    CSplashScreenEx::Clock splashClock_;
};

}  // namespace vidlark::ui
