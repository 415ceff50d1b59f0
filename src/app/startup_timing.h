#pragma once
// Time marks for the start-up, hand-over and shut-down benchmarks, off unless VIDLARK_TIMING is
// set: "1" prints the marks, "close" also closes the main window once it has been painted,
// "close-loaded" once it has been painted and the media engine's library has loaded,
// "close-played" also plays the file VIDLARK_TIMING_VIDEO names in the player pane first and
// closes a second after the video started ("video-started"; "video-not-started" when it did not
// start within 20 seconds, "video-not-played" when there was nothing to play it in).
// A mark is one line on standard error: "vidlark-timing: <what> <microseconds since 1970>",
// comparable between processes and with `date +%s%N`.
namespace vidlark::timing {

enum class Mode { kOff, kMarks, kMarksAndClose, kMarksAndCloseLoaded, kMarksAndClosePlayed };

Mode ModeOf(const char* value);
// The mode of this process, read once.
Mode CurrentMode();

void Mark(const char* what);

// From now on marks every top-level window that shows ("window-shown <time> <class>"), the
// first paint of a main window ("main-window-painted") and its close ("main-window-close");
// in the closing modes closes that main window as the mode says.
void WatchWindows();

}  // namespace vidlark::timing
