#pragma once

namespace vidlark::script::dialogs {

// Call before the QApplication is constructed: shares OpenGL contexts (as the browser view
// needs) and, for a process running as root, lets the engine run without its sandbox.
void PrepareWebEngine();

}  // namespace vidlark::script::dialogs
