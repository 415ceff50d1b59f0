#pragma once
// The main window. For now it is the frame with its title and its saved placement; the command
// bars, panes and tab views come with the rest of the shell.
#include <QMainWindow>
#include <memory>

class BrowsingShell;
namespace vidlark {
class Settings;
namespace catalogs {
class KestoCatalogs;
}
}  // namespace vidlark

class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(vidlark::Settings& settings);
    ~CMainFrame() override;

    // The explorer pane at the left and the tabbed views in the client area.
    void CreateBrowsing(vidlark::catalogs::KestoCatalogs& app);
    BrowsingShell* browsing() const { return browsing_.get(); }

    // Applies the placement saved under "Window Position" and shows the frame in it; a frame
    // without one is shown normally. False when there was none to apply.
    bool RestorePlacementAndShow();
    void SavePlacement();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The explorer side's listing messages go on to the child view.
    bool event(QEvent* event) override;

private:
    vidlark::Settings& settings_;
    std::unique_ptr<BrowsingShell> browsing_;
};
