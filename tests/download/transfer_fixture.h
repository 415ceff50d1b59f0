#pragma once
// Shared pieces of the transfer tests: a sink that records what a queue row would be shown,
// body patterns and file reading.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download/ProgressSink.h"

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

// A body whose every position differs from its neighbours, so shifted or doubled bytes show.
std::string Pattern(std::size_t size);
// The file's bytes; empty when it does not exist.
std::string FileBytes(const std::filesystem::path& path);

}  // namespace vidlark::test
