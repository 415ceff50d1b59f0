#pragma once
// The player pane in the main window: docked at the left, made at start-up, with what it
// takes from the application object (the player's Flash handle, the agent, the script
// environment and the message box). The download queue and the favorites reach it when they
// exist; until then its commands for them stay off.
#include <atomic>

#include "browse/player/PlayerHost.h"

class QDockWidget;
class QMainWindow;

namespace vidlark {
namespace catalogs {
class KestoCatalogs;
}
namespace player {
class CViewPlayer;
}
}  // namespace vidlark

class PlayerShell final : private vidlark::player::IPlayerHost {
public:
    PlayerShell(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle, QMainWindow& frame);
    ~PlayerShell() override;

    vidlark::player::CViewPlayer* player() const { return player_; }
    QDockWidget* dock() const { return dock_; }

    void SetDownloadQueue(vidlark::videos::IDownloadQueue* queue);
    void SetFavorites(vidlark::videos::IFavorites* favorites, std::atomic<int>* pauseFlag);

private:
    HFPC FlashHandle() override { return flash_; }
    std::u16string UserAgent() override;
    vidlark::script::HostContext ScriptContext() override;
    void ShowMessage(std::u16string_view text) override;
    vidlark::videos::IDownloadQueue* DownloadQueue() override { return queue_; }
    vidlark::videos::IFavorites* Favorites() override { return favorites_; }
    std::atomic<int>* FavoritesPauseFlag() override { return pauseFlag_; }

    vidlark::catalogs::KestoCatalogs& app_;
    HFPC flash_;
    QMainWindow& frame_;
    vidlark::videos::IDownloadQueue* queue_ = nullptr;
    vidlark::videos::IFavorites* favorites_ = nullptr;
    std::atomic<int>* pauseFlag_ = nullptr;
    QDockWidget* dock_ = nullptr;
    vidlark::player::CViewPlayer* player_ = nullptr;
};
