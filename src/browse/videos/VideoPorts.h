#pragma once
// What the Videos view talks to. The explorer pane, the list control, the site map, the
// settings and the player, queue and favorites views each stand behind one small interface so
// the view's logic runs without windows and the pieces are joined where the program is built.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/list/ListSettings.h"
#include "common/messages.h"

namespace vidlark::browse {
struct XQZTREEDATA;
}

namespace vidlark::videos {

using TreeItem = WPARAM;  // a tree item handle as carried by WM_OPEN_LISTING / WM_VIDEOS_READY

// The explorer pane side of a listing.
class IExplorerPane {
public:
    virtual ~IExplorerPane() = default;
    // Asks for `count` videos from `start` on; the answer is WM_VIDEOS_READY (sent at once when
    // the node's cache holds the page, posted by the listing worker otherwise).
    virtual void RequestVideos(TreeItem item, int start, int count, int resetCache,
                               int resetArgument) = 0;
    virtual browse::XQZTREEDATA* GetNodeData(TreeItem item) = 0;
    virtual void SetItemImage(TreeItem item, int image, int selectedImage) = 0;
};

// What the view needs of one site record.
struct SiteFacts {
    std::u16string name;
    std::u16string categories;
    std::u16string sort;
    const std::vector<char>* script = nullptr;  // descrambled script, owned by the site map
    int flvFirst = 0;
    int relate = 0;
};

class ISiteLookup {
public:
    virtual ~ISiteLookup() = default;
    virtual std::optional<SiteFacts> Site(std::uint32_t key) const = 0;
};

// The program's settings, as the list control reads them too.
using ISettingsStore = IListSettingsStore;

// The rows and display of the video list control, as the view uses them.
class IVideoList {
public:
    virtual ~IVideoList() = default;
    virtual int ColumnCount() const = 0;  // the extra column's index
    virtual int RowCount() const = 0;
    virtual int InsertRow(int position) = 0;
    virtual bool SetCellText(int row, int column, std::u16string_view text, bool hyperlink = false,
                             std::u16string_view address = {}) = 0;
    virtual std::u16string GetCellText(int row, int column) const = 0;
    virtual int SetRating(int row, double rating) = 0;
    virtual void SetItemKey(int row, std::u16string_view key) = 0;
    virtual std::u16string GetItemKey(int row) const = 0;
    virtual void SetThumbnailUrl(int row, std::u16string_view url) = 0;
    virtual std::u16string GetThumbnailUrl(int row) const = 0;
    virtual std::u16string GetItemUrl(int row) const = 0;
    virtual std::vector<int> SelectedRows() const = 0;  // in list order
    virtual void DeleteAllItems() = 0;
    virtual void StartThumbnailThread() = 0;
    virtual void SetStyle(int style, int detailAndThumbnail) = 0;
    virtual int Style() const = 0;
    virtual int DetailAndThumbnail() const = 0;
    virtual int SetThumbnailSize(int width, int height) = 0;
    virtual int ThumbnailWidth() const = 0;
    virtual int ThumbnailHeight() const = 0;
    virtual float ThumbnailAspect() const = 0;
};

// One video handed to the player, the download queue or the favorites.
struct VideoHandOff {
    std::u16string title;
    std::u16string pageUrl;
    std::u16string playerUrl;
    std::uint32_t siteKey = 0;
    std::u16string siteName;
    std::u16string author;
    std::u16string description;
    std::u16string durationText;
    std::u16string thumbnailUrl;
    const std::vector<char>* script = nullptr;
    int flvFirst = 0;
    int relate = 0;
};

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual void Play(const VideoHandOff& video) = 0;
};

class IDownloadQueue {
public:
    virtual ~IDownloadQueue() = default;
    // Non-zero when the video was queued.
    virtual int AddToQueue(const VideoHandOff& video) = 0;
};

class IFavorites {
public:
    virtual ~IFavorites() = default;
    // Non-zero when the video was added.
    virtual int AddFavorite(const VideoHandOff& video) = 0;
};

// Message boxes and the silenceable notice, shown by the window side.
class IViewPrompts {
public:
    virtual ~IViewPrompts() = default;
    virtual void MessageBox(std::u16string_view text) = 0;
    // A notice that the user may silence under the named setting.
    virtual void Notice(std::u16string_view settingName, std::u16string_view text) = 0;
};

}  // namespace vidlark::videos
