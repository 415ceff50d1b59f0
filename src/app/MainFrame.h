#pragma once
// The main window. For now it is the frame with its title, its saved placement, the browsing
// panes and a Help menu; the command bars come with the rest of the shell.
#include <QMainWindow>
#include <map>
#include <memory>

#include "platform/flashkit/FlashKit.h"

class BrowsingShell;
class DownloadedShell;
class DownloadingShell;
class FavoritesShell;
namespace vidlark::download {
class CFormDownloading;
}
class PlayerShell;
class SearchShell;
class CSearchView;
namespace vidlark {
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

    explicit CMainFrame(vidlark::Settings& settings);
    ~CMainFrame() override;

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
    // The player pane docked at the right; the Videos view plays in it.
    void CreatePlayer(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle);
    PlayerShell* player() const { return player_.get(); }
    // The "My Favorites" tab: the Videos view and the player add to it, it plays in the player
    // and queues in the download queue.
    void CreateFavorites(vidlark::catalogs::KestoCatalogs& app);
    FavoritesShell* favorites() const { return favorites_.get(); }
    // The "Meta Search" tab; it plays in the player and queues into the download queue.
    void CreateSearch(vidlark::catalogs::KestoCatalogs& app);
    CSearchView* searchView() const;

    // Applies the placement saved under "Window Position" and shows the frame in it; a frame
    // without one is shown normally. False when there was none to apply.
    bool RestorePlacementAndShow();
    void SavePlacement();

    // Runs a command of the frame's menus; the frame passes those it does not handle itself
    // to the application object. False when nobody handled it.
    bool OnCmdMsg(int id);
    // The menu entry of a command, or nullptr.
    QAction* menuCommand(int id) const;

    vidlark::frame::SkinManager& skins() const { return *skins_; }
    vidlark::frame::SkinsMenu& skinsMenu() const { return *skinsMenu_; }
    vidlark::frame::CommandBarsCustomizer& commandBars() const { return *customizer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The explorer side's listing messages go on to the child view.
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void CreateSkins();
    void CreateCustomizer();

    vidlark::Settings& settings_;
    std::unique_ptr<DownloadingShell> downloadingHost_;  // outlives the queue view
    std::unique_ptr<FavoritesShell> favorites_;          // outlives its view
    std::unique_ptr<DownloadedShell> downloaded_;        // its view is a tab of the child view
    std::unique_ptr<BrowsingShell> browsing_;
    vidlark::download::CFormDownloading* downloading_ = nullptr;  // a tab of the child view
    std::unique_ptr<PlayerShell> player_;
    std::unique_ptr<SearchShell> search_;  // outlives its view, a tab of the child view
    std::map<int, QAction*> commands_;
    std::unique_ptr<vidlark::frame::SkinManager> skins_;
    std::unique_ptr<vidlark::frame::SkinsMenu> skinsMenu_;  // goes before the skins it shows
    std::unique_ptr<vidlark::frame::CommandBarsCustomizer> customizer_;  // before the skins menu
};
