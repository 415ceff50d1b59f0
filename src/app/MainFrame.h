#pragma once
// The main window. For now it is the frame with its title and its saved placement; the command
// bars, panes and tab views come with the rest of the shell.
#include <QMainWindow>

namespace vidlark {
class Settings;
}

class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(vidlark::Settings& settings);

    // Applies the placement saved under "Window Position" and shows the frame in it; a frame
    // without one is shown normally. False when there was none to apply.
    bool RestorePlacementAndShow();
    void SavePlacement();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    vidlark::Settings& settings_;
};
