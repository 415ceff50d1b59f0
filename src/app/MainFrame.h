#pragma once
// The main window: the menu bar, the main toolbar with the search box, the hyperlink band,
// the status bar, the explorer and player panes docked at the left and the tabbed views in
// the client area. It keeps its bars, layout and placement between runs.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/messages.h"
#include "platform/flashkit/FlashKit.h"

class BrowsingShell;
class CHyperLink;
class CMainToolBar;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class DownloadedShell;
class DownloadingShell;
class FavoritesShell;
namespace vidlark::download {
class CFormDownloading;
}
class PlayerShell;
class SearchShell;
class CSearchView;
namespace vidlark::frame {
class DownloadNotices;
class TrayHost;
class ScriptWindowExit;
}  // namespace vidlark::frame
namespace vidlark {
class IMainFrameOwner;
class Settings;
namespace frame {
class CommandBarsCustomizer;
class SkinManager;
class SkinsMenu;
}  // namespace frame
namespace catalogs {
class KestoCatalogs;
}
}  // namespace vidlark

class CMainFrame : public QMainWindow {
public:
    // Without a saved placement: room for the explorer, a page of videos and the player.
    static constexpr QSize kDefaultSize{1200, 760};
    // The frame is never made smaller than this.
    static constexpr QSize kMinimumSize{640, 480};
    // What the window manager's frame may take around the window, before it is known.
    static constexpr QSize kFrameAllowance{16, 48};
    // The docking panes' width at the left when no layout was saved.
    static constexpr int kPaneWidth = 400;

    // `owner`, the application object, outlives the frame.
    CMainFrame(vidlark::Settings& settings, vidlark::IMainFrameOwner& owner);
    // Runs no event loop: the workers were stopped before (StopWorkers).
    ~CMainFrame() override;

    // The program's end, while every window still stands: asks every worker to stop (listings,
    // thumbnails, the search, the favorites completion, downloads, the player's and the update
    // check's requests), then waits for each, pumping messages since a worker may be waiting
    // for the UI thread. No worker starts from then on. The frame is hidden first.
    void StopWorkers();

    // The explorer pane at the left and the tabbed views in the client area.
    void CreateBrowsing(vidlark::catalogs::KestoCatalogs& app);
    BrowsingShell* browsing() const { return browsing_.get(); }
    // The "Downloaded Videos" tab; the player pane, when made before, plays its FLV files.
    void CreateDownloaded(vidlark::catalogs::KestoCatalogs& app);
    DownloadedShell* downloaded() const { return downloaded_.get(); }
    // The "Downloading..." tab with the download queue, which the Videos view's Download feeds;
    // `queueHandle` is the Flash handle of its hidden analysis window.
    void CreateDownloading(vidlark::catalogs::KestoCatalogs& app, HFPC queueHandle);
    vidlark::download::CFormDownloading* downloading() const { return downloading_; }
    // The player pane, docked below the explorer; the Videos view plays in it.
    void CreatePlayer(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle);
    PlayerShell* player() const { return player_.get(); }
    // The "My Favorites" tab: the Videos view and the player add to it, it plays in the player
    // and queues in the download queue.
    void CreateFavorites(vidlark::catalogs::KestoCatalogs& app);
    FavoritesShell* favorites() const { return favorites_.get(); }
    // The "Meta Search" tab; it plays in the player and queues into the download queue.
    void CreateSearch(vidlark::catalogs::KestoCatalogs& app);
    CSearchView* searchView() const;

    // Applies the saved bars and docking layout, then the placement saved under "Window
    // Position", and shows the frame in it; a frame without one is shown normally, in the
    // default size where the screen has room for it. False when there was no placement to
    // apply.
    bool RestorePlacementAndShow();
    void SavePlacement();

    CMainToolBar* mainToolBar() const { return toolBar_; }
    QToolBar* hyperlinkBand() const { return band_; }
    CHyperLink* hyperLink() const { return link_; }
    QLabel* statusPane() const { return statusPane_; }
    QDockWidget* explorerDock() const;
    QDockWidget* playerDock() const;
    // Shows docking pane `id` (4000 the explorer, 4002 the player) and gives it the focus.
    void ShowPane(int id);

    // Puts the text into the main toolbar's search box; it goes to the top of the box's list
    // unless an entry already begins with it (ignoring case).
    void SetSearchText(const std::u16string& text);
    // The search of both search boxes: the text into both boxes, the "Meta Search" tab
    // selected, then the search started. An empty text does nothing.
    void OnSearchExecute(const std::u16string& text);
    // The search controls and Options are enabled only while no meta search runs.
    void UpdateSearchCommands();

    // What the two Options commands run with their page (0 from the File menu, 4 from the
    // toolbar): the options sheet, unless a test puts its own handler here.
    void SetOptionsHandler(std::function<void(int page)> handler);
    void RequestOptions(int page);

    // Runs a command of the frame's menus; the frame passes those it does not handle itself
    // to its owner. False when nobody handled it.
    bool OnCmdMsg(int id);
    // The menu entry of a command, or nullptr.
    QAction* menuCommand(int id) const;

    // The options sheet on page `page` (0 "General" ... 4 "Meta Search"); after OK the
    // values that the views hold go to their setters.
    void ShowOptions(int page);
    vidlark::frame::SkinManager& skins() const { return *skins_; }
    vidlark::frame::SkinsMenu& skinsMenu() const { return *skinsMenu_; }
    vidlark::frame::CommandBarsCustomizer& commandBars() const { return *customizer_; }

    // The download-complete notices on the application's downloaded catalog.
    void CreateNotices(vidlark::catalogs::KestoCatalogs& app);
    vidlark::frame::DownloadNotices* notices() const { return notices_.get(); }
    vidlark::frame::TrayHost* tray() const { return tray_.get(); }
    // "Show/Hide": into the tray and back.
    void OnShowHide();
    // WM_DOWNLOAD_COMPLETED: the popup and the sound for the downloaded catalog's row `rowId`.
    vidlark::LRESULT OnDownloadCompleted(vidlark::WPARAM rowId);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The frame's focus goes on to the client area.
    void focusInEvent(QFocusEvent* event) override;
    // Minimising hides the window in the tray when there is one.
    void changeEvent(QEvent* event) override;
    // The explorer side's listing messages go on to the child view.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // On a screen smaller than the default size the window shrinks to the screen and goes to
    // its corner, so that nothing of it is cut off.
    void FitDefaultSizeToScreen();
    void BuildMenus();
    void BuildBars();
    void DockPanes();
    // A menu entry `id` in the command map; `run` empty: disabled until its feature connects.
    QAction* AddCommand(QMenu* menu, int id, const QString& text, std::function<void()> run = {});
    // The checks of the bar toggles as the bars are now.
    void SyncBarCommands();
    void StoreSearchHistory();
    // The part of StopWorkers that never waits: the stop flags. A close that is accepted sets
    // them, so that a wait still running in a handler below ends soon.
    void RequestStopWorkers();
    bool SearchBusy() const;
    void CreateSkins();
    void CreateCustomizer();

    vidlark::Settings& settings_;
    vidlark::IMainFrameOwner& owner_;
    std::unique_ptr<DownloadingShell> downloadingHost_;  // outlives the queue view
    std::unique_ptr<FavoritesShell> favorites_;          // outlives its view
    std::unique_ptr<DownloadedShell> downloaded_;        // its view is a tab of the child view
    std::unique_ptr<BrowsingShell> browsing_;
    vidlark::download::CFormDownloading* downloading_ = nullptr;  // a tab of the child view
    std::unique_ptr<PlayerShell> player_;
    std::unique_ptr<SearchShell> search_;  // outlives its view, a tab of the child view
    std::map<int, QAction*> commands_;
    CMainToolBar* toolBar_ = nullptr;
    QToolBar* band_ = nullptr;
    CHyperLink* link_ = nullptr;
    QLabel* statusPane_ = nullptr;
    std::function<void(int)> options_;
    std::unique_ptr<vidlark::frame::SkinManager> skins_;
    std::unique_ptr<vidlark::frame::SkinsMenu> skinsMenu_;  // goes before the skins it shows
    std::unique_ptr<vidlark::frame::CommandBarsCustomizer> customizer_;  // before the skins menu
    std::unique_ptr<vidlark::frame::TrayHost> tray_;
    std::unique_ptr<vidlark::frame::DownloadNotices> notices_;
    std::unique_ptr<vidlark::frame::ScriptWindowExit> scriptWindowExit_;
    bool closing_ = false;  // the frame was closed: no search starts
};
