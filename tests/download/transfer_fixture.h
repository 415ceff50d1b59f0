#pragma once
// A progress sink that records what a queue row would be shown.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "download/ProgressSink.h"
#include "support/test_bytes.h"

namespace vidlark::test {

class RecordingSink : public download::IProgressSink {
public:
    int SetProgressPos(int percentage) override {
        positions.push_back(percentage);
        Called();
        return percentage;
    }
    int SetProgressText(const std::u16string& text) override {
        texts.push_back(text);
        Called();
        return 0;
    }

    std::vector<int> positions;
    std::vector<std::u16string> texts;
    int calls = 0;
    std::function<void(int call)> onCall;  // after the call has been recorded

private:
    void Called() {
        ++calls;
        if (onCall)
            onCall(calls);
    }
};

}  // namespace vidlark::test
