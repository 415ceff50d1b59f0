/*
 * Records each message box the code under test would show and answers every Show with the single
 * value given at construction, IDOK by default. A mutex guards the record, so boxes raised from
 * several threads are all kept, and tests read them back afterwards through boxes() or texts().
 */
#pragma once
// A message-box service that records every box instead of showing it.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/message_box.h"

namespace vidlark::test {

class RecordingMessageBox : public IMessageBoxService {
public:
    struct Box {
        std::u16string text;
        std::u16string caption;
        unsigned type = 0;
    };

    explicit RecordingMessageBox(int answer = IDOK) : answer_(answer) {}

    int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({std::u16string(text), std::u16string(caption), type});
        return answer_;
    }

    // Returns a copy taken under the lock, so callers may keep it while more boxes arrive.
    std::vector<Box> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        for (const auto& b : boxes())
            out.push_back(b.text);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    int answer_;
};

}  // namespace vidlark::test
