#pragma once
// The player pane: one Flash window, kept at 4:3 below the pane's toolbar, in which online
// videos play in their site's player movie and files of the disk in the embedded FLV player;
// the idle movie shows between videos. For sites whose player moves on to related videos, a
// resource hook notices the new video and a worker fetches its details, so the toolbar's
// download and favorites commands act on what really plays.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "browse/player/PlayerHost.h"
#include "browse/player/RequestStop.h"
#include "browse/videos/VideoPorts.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/VideoScreen.h"

class QAction;
class QFrame;
class CToolBarNoCmdBar;

namespace vidlark::player {

inline constexpr int IDR_PLAYER_TOOLBAR = 142;
inline constexpr int ID_PLAYER_ADD_FAVORITES = 32832;
inline constexpr int ID_PLAYER_DOWNLOAD = 32833;
inline constexpr int ID_PLAYER_RELOAD = 32850;

// The largest 4:3 box centred in `area` (the whole area when it already is 4:3 or empty).
QRect FourByThreeRect(const QRect& area);

class CViewPlayer : public QWidget, public videos::IVideoPlayer {
public:
    explicit CViewPlayer(IPlayerHost& host, QWidget* parent = nullptr);
    ~CViewPlayer() override;

    // Registers the resource hook, makes the Flash window and shows the idle movie.
    void OnInitialUpdate();

    void Play(const std::u16string& title, const std::u16string& pageUrl,
              const std::u16string& playerUrl, std::int32_t siteKey, const std::u16string& siteName,
              const std::u16string& author, const std::u16string& description,
              const std::u16string& durationText, const std::u16string& thumbnailUrl,
              const std::uint8_t* script, std::int32_t scriptLength, std::int32_t flvFirst,
              std::int32_t relate);
    void Play(const videos::VideoHandOff& video) override;
    void PlayLocalFile(const std::u16string& path);
    void ShowIdleMovie();
    // The pane closed (false) or shown again (true): a closed pane pauses what plays, and what
    // starts in it starts paused; shown again, it plays on.
    void SetPaneOpen(bool open);
    bool paneOpen() const { return paneOpen_; }

    // The resource hook (UI thread); always E_FAIL: the kit loads every resource itself.
    HRESULT OnLoadExternalResource(const std::u16string& url);

    void RecalcLayout();
    // Room for a 320 x 240 movie below the toolbar.
    QSize sizeHint() const override;
    // Enables the toolbar's commands by the player's state and the receivers the host has.
    void UpdateCommands();
    bool CanAddFavorite() const;
    bool CanDownload() const;
    bool CanReload() const;
    void OnAddFavorite();
    void OnDownload();
    void OnReload();

    flashkit::FlashWindow* flashWindow() const { return flash_; }
    // Where the media engine draws, handed from each Flash window to the next.
    flashkit::VideoScreen* videoScreen() const { return screen_; }
    QFrame* frame() const { return frame_; }
    CToolBarNoCmdBar* toolBar() const { return toolBar_; }
    QAction* command(int id) const;

    const std::u16string& localFilePath() const { return localPath_; }
    const std::u16string& playerUrl() const { return playerUrl_; }
    const std::u16string& pageUrl() const { return pageUrl_; }
    const std::u16string& currentMediaUrl() const { return currentMediaUrl_; }
    const std::u16string& latestMediaUrl() const { return latestMediaUrl_; }
    const std::u16string& requestedMediaUrl() const { return requestedMediaUrl_; }
    const std::u16string& infoUrl() const { return infoUrl_; }
    const std::u16string& title() const { return title_; }
    const std::u16string& siteName() const { return siteName_; }
    const std::u16string& author() const { return author_; }
    const std::u16string& description() const { return description_; }
    const std::u16string& thumbnailUrl() const { return thumbnailUrl_; }
    const std::u16string& durationText() const { return durationText_; }
    std::int32_t siteKey() const { return siteKey_; }
    std::int32_t scriptLength() const { return scriptLength_; }
    bool onlineVideo() const { return onlineVideo_; }
    std::int32_t flvFirst() const { return flvFirst_; }
    std::int32_t relate() const { return relate_; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void CreateFlashWindow();
    void PutBuiltInMovie(std::string_view name);
    void ClearVideoDetails();
    script::HostContext ScriptContext();
    void OnVideoUrlReady(std::intptr_t lParam);
    void OnVideoInfoReady(std::intptr_t lParam);
    void StartDetailsRequest();
    // Gives a worker's request the agent, its own copy of the script and this view as owner;
    // false when there is no memory for the copy.
    template <class Request>
    bool PrepareRequest(Request& request);
    videos::VideoHandOff CurrentVideo() const;
    std::u16string Tr16(const char* text) const;

    IPlayerHost& host_;
    // The latest address and details requests: a newer video or request stops the older.
    RequestStop addressStop_;
    RequestStop detailsStop_;
    std::u16string localPath_;
    QPointer<flashkit::FlashWindow> flash_;
    // One engine for the pane's life: a new one for every online video would leave the
    // allocator memory at each.
    QPointer<flashkit::VideoScreen> screen_;
    bool paneOpen_ = true;
    std::uint32_t hookCookie_ = 0;
    CToolBarNoCmdBar* toolBar_ = nullptr;
    QFrame* frame_ = nullptr;
    std::map<int, QAction*> commands_;
    std::u16string playerUrl_;
    std::u16string currentMediaUrl_;
    std::u16string latestMediaUrl_;
    std::u16string requestedMediaUrl_;
    std::u16string infoUrl_;
    std::u16string title_;
    std::u16string siteName_;
    std::u16string author_;
    std::u16string description_;
    std::u16string thumbnailUrl_;
    std::u16string durationText_;
    std::u16string pageUrl_;
    std::int32_t siteKey_ = 0;
    std::vector<char> script_;
    std::int32_t scriptLength_ = 0;
    // An online video was handed to Play and nothing else was shown since.
    bool onlineVideo_ = false;
    // Counts what was shown; a hook whose script let another video start meanwhile gives way.
    std::uint32_t shown_ = 0;
    // Before the first video: a site without related videos, so nothing is awaited.
    std::int32_t flvFirst_ = 0;
    std::int32_t relate_ = 0;
};

}  // namespace vidlark::player
