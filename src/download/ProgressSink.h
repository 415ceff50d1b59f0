#pragma once
// Where a transfer shows its progress: the queue row's bar and caption. Transfers call it from
// their worker thread after every block, so an implementation must never wait for the UI thread
// per call: it stores the latest value and lets the UI thread pick it up.
#include <string>

namespace vidlark::download {

class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    // Shows a percentage as the bar's position and the caption "N%"; returns the percentage,
    // or -1 when the row has no bar.
    virtual int SetProgressPos(int percentage) = 0;
    // Shows a text as the caption and puts the bar at 0; returns -1 when the row has no bar.
    virtual int SetProgressText(const std::u16string& text) = 0;
};

}  // namespace vidlark::download
