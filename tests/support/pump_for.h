#pragma once
// Lets the user-interface thread work until a condition holds (for tests that link vl_msg).
#include <chrono>
#include <functional>
#include <thread>

#include "platform/msg/WindowMessage.h"

namespace vidlark::test {

// Pumps the UI thread's messages until `done` holds; false after `seconds`.
inline bool PumpFor(const std::function<bool()>& done, int seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        msg::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vidlark::test
