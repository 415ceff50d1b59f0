// Which Qt platform the program asks for, from the environment it starts in; and the switch
// of the benchmarks' time marks.
#include "app/platform_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/startup_timing.h"

namespace vidlark::test {
namespace {

// Each row pairs an environment with the expected result: a Wayland sign (a non-empty
// WAYLAND_DISPLAY, or XDG_SESSION_TYPE exactly "wayland") gives the list unless QT_QPA_PLATFORM
// holds a non-empty value.
TEST(QpaPlatformChoice, AWaylandSessionRunsUnderXWaylandUnlessThePlatformIsChosen) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        // nullopt means no platform is asked for.
        std::optional<std::string> asked;
    };
    // One expected value is shared by every Wayland row, with xcb listed before wayland in Qt's
    // semicolon-separated platform list.
    const std::optional<std::string> xcb = std::string("xcb;wayland");
    const Case cases[] = {
        {"nothing set", {}, std::nullopt},
        {"X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt},
        {"Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, xcb},
        {"Wayland display with XWayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
         xcb},
        {"Wayland session type only", {{"XDG_SESSION_TYPE", "wayland"}}, xcb},
        {"session type is not Wayland", {{"XDG_SESSION_TYPE", "tty"}}, std::nullopt},
        {"session type differs in case", {{"XDG_SESSION_TYPE", "Wayland"}}, std::nullopt},
        {"empty Wayland display", {{"WAYLAND_DISPLAY", ""}}, std::nullopt},
        {"user chose Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt},
        {"user chose offscreen",
         {{"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "offscreen"}},
         std::nullopt},
        {"empty choice is no choice",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", ""}},
         xcb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QpaPlatformToAsk reads variables only through this callback. It answers from the case's
        // map and returns nullptr for an absent name, so unset and empty stay distinct, as the
        // empty-display and empty-choice rows need.
        const auto asked = QpaPlatformToAsk([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(StartupTimingMarks, OffUnlessAskedFor) {
    using timing::Mode;
    // nullptr, "" and "0" all leave the marks off, while "1" and "yes" turn them on. Each of the
    // three close words selects its own marks-and-close mode.
    const std::pair<const char*, Mode> cases[] = {
        {nullptr, Mode::kOff},
        {"", Mode::kOff},
        {"0", Mode::kOff},
        {"1", Mode::kMarks},
        {"yes", Mode::kMarks},
        {"close", Mode::kMarksAndClose},
        {"close-loaded", Mode::kMarksAndCloseLoaded},
        {"close-played", Mode::kMarksAndClosePlayed},
    };
    for (const auto& [value, mode] : cases) {
        // A null pointer cannot be streamed into the trace, so the unset row gets a label.
        SCOPED_TRACE(value ? value : "<unset>");
        EXPECT_EQ(timing::ModeOf(value), mode);
    }
}

}  // namespace
}  // namespace vidlark::test
