#pragma once

namespace vidlark::script::dialogs {

// Call before the QApplication is constructed: for a process running as root, lets the engine
// run without its sandbox.
void PrepareWebEngine();

// Call on the UI thread before the web engine's libraries load into a running application:
// makes the OpenGL context the browser view shares (as the engine would have it made at the
// application's start). Made only then, since it loads the graphics driver with its threads
// and memory, which a run without a browser never needs and its exit would have to take down.
void ShareGraphicsContextsForWebEngine();

}  // namespace vidlark::script::dialogs
