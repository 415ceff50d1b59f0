#pragma once
// Time marks for the start-up, hand-over and shut-down benchmarks, off unless VIDLARK_TIMING is
// set: "1" prints the marks, "close" also closes the main window once it has been painted.
// A mark is one line on standard error: "vidlark-timing: <what> <microseconds since 1970>",
// comparable between processes and with `date +%s%N`.
namespace vidlark::timing {

enum class Mode { kOff, kMarks, kMarksAndClose };

Mode ModeOf(const char* value);
// The mode of this process, read once.
Mode CurrentMode();

void Mark(const char* what);

// From now on marks every top-level window that shows ("window-shown <time> <class>"), the
// first paint of a main window ("main-window-painted") and its close ("main-window-close");
// in kMarksAndClose closes that main window right after its first paint.
void WatchWindows();

}  // namespace vidlark::timing
