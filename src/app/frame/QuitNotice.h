#pragma once
// The question before the main window closes while downloads are still running.
class QWidget;

namespace vidlark {
class Settings;
}
namespace vidlark::download {
class CFormDownloading;
}

namespace vidlark::frame {

// True when the window may close: no download is active, "Quit Notice" silences the question,
// or the user answers Yes. `queue` may be null (no download queue: nothing is active).
bool ConfirmQuit(QWidget* frame, Settings& settings, const download::CFormDownloading* queue);

}  // namespace vidlark::frame
