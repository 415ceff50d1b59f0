#pragma once
// Everything the Videos view decides, without a window: which listing is open, its paging,
// categories and orders, filling the list from the node's cache, the view modes and the
// thumbnail size, the settings it writes and the hand-off of rows to the player, the download
// queue and the favorites. The window (CThumbView) only wires controls to it and shows its
// state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browse/videos/PageState.h"
#include "browse/videos/VideoPorts.h"

namespace vidlark::videos {

inline constexpr std::u16string_view kSettingsSection = u"Settings";
inline constexpr std::u16string_view kToolbarLocationKey = u"Videos Toolbar Location";
inline constexpr std::u16string_view kPagebarLocationKey = u"Videos Pagebar Location";
inline constexpr std::u16string_view kPerPageKey = u"Videos Per Page";
inline constexpr std::u16string_view kColumnWidthsKey = u"InfoColWidth";
inline constexpr std::u16string_view kQueueNoticeKey = u"Queue Notice";
inline constexpr std::u16string_view kFavoritesNoticeKey = u"Favorites Notice";

enum class ViewMode { Thumbnails, ThumbnailsWithDetails, Details };

// View modes and thumbnail sizes, shared by the video views.
ViewMode CurrentViewModeOf(const IVideoList& list);
void CycleViewModeOf(IVideoList& list);
// Entry of the view box: 0 thumbnails, 1 thumbnails with details, 2 details; false otherwise.
bool SetViewModeOf(IVideoList& list, int entry);
// One pixel narrower (-1) or wider (1); false at the end of the range.
bool StepThumbnailWidthOf(IVideoList& list, int step);
// A width kept within the range, the height at the list's aspect.
void SetThumbnailWidthOf(IVideoList& list, int width);

class ThumbViewLogic {
public:
    ThumbViewLogic(IVideoList& list, ISettingsStore& settings, const ISiteLookup& sites);

    // The views that take the rows, set when they exist; a command whose view is not set is
    // disabled (see the Has... queries) and skips the rows.
    void SetPlayer(IVideoPlayer* player) { player_ = player; }
    void SetDownloadQueue(IDownloadQueue* queue) { queue_ = queue; }
    void SetFavorites(IFavorites* favorites) { favorites_ = favorites; }
    bool HasPlayer() const { return player_ != nullptr; }
    bool HasDownloadQueue() const { return queue_ != nullptr; }
    bool HasFavorites() const { return favorites_ != nullptr; }
    void SetFavoritesPauseFlag(std::atomic<int>* flag) { pauseFlag_ = flag; }
    void SetPrompts(IViewPrompts* prompts) { prompts_ = prompts; }
    // Called after every change the window shows (lists, paging, label).
    void SetOnStateChanged(std::function<void()> fn) { onChanged_ = std::move(fn); }

    // Listing messages and the explorer's Retrieve.
    void OpenListing(TreeItem item, IExplorerPane* pane);
    void VideosReady(TreeItem item, browse::XQZTREEDATA* node);
    void ReloadListing(IExplorerPane* pane, TreeItem item);
    // The explorer's tree reload names the item that now stands for the open listing.
    void SetCurrentListing(TreeItem item) { item_ = item; }

    // Page bar and page buttons.
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void PageSlider(int position);

    // Entry `index` of the categories (orders) box; entry 0 is "All" ("Defult").
    void ChooseCategory(int index);
    void ChooseOrder(int index);

    // Options sheet setters: each writes its setting when the value changes; true then.
    bool SetToolbarLocation(int location);
    bool SetPagebarLocation(int location);
    bool SetItemsPerPage(int count);

    void CycleViewMode();
    void SetViewMode(int entry);
    ViewMode CurrentViewMode() const;
    void ThumbnailLarger();
    void ThumbnailSmaller();
    void ThumbnailWidth(int width);

    void PlayRow(int row);
    void PlaySelected(bool reportNoSelection);
    void Download();
    void AddFavorites();

    const PageState& paging() const { return paging_; }
    TreeItem currentListing() const { return item_; }
    IExplorerPane* pane() const { return pane_; }
    std::uint32_t siteKey() const { return siteKey_; }
    int toolbarLocation() const { return toolbarLocation_; }
    int pagebarLocation() const { return pagebarLocation_; }
    const std::vector<std::u16string>& categoryEntries() const { return categories_; }
    const std::vector<std::u16string>& orderEntries() const { return orders_; }
    bool categoriesEnabled() const { return paging_.pageCount() >= 1 && categoriesEnabled_; }
    bool ordersEnabled() const { return paging_.pageCount() >= 1 && ordersEnabled_; }
    std::u16string pageLabel() const;

private:
    void TakeListingLists(browse::XQZTREEDATA* node);
    void FillCategoryAndOrderLists(std::u16string_view categories, std::u16string_view orders);
    void RequestCurrentPage(int resetCache);
    void FillRows(const browse::XQZTREEDATA& node);
    void ShowPageState();
    void ChooseFilter(int index, bool category);
    bool SetLocation(int& member, std::u16string_view key, int location);
    template <class Add>
    void HandOverSelected(bool available, Add&& add, std::u16string_view noticeKey,
                          std::u16string (*noticeText)(int), std::atomic<int>* pause);
    VideoHandOff RowVideo(int row) const;
    void Changed();

    IVideoList& list_;
    ISettingsStore& settings_;
    const ISiteLookup& sites_;
    IVideoPlayer* player_ = nullptr;
    IDownloadQueue* queue_ = nullptr;
    IFavorites* favorites_ = nullptr;
    std::atomic<int>* pauseFlag_ = nullptr;
    IViewPrompts* prompts_ = nullptr;
    std::function<void()> onChanged_;

    TreeItem item_ = 0;
    IExplorerPane* pane_ = nullptr;
    std::uint32_t siteKey_ = 0;
    PageState paging_;
    std::vector<std::u16string> categories_;
    std::vector<std::u16string> orders_;
    bool categoriesEnabled_ = false;
    bool ordersEnabled_ = false;
    int toolbarLocation_ = 0;
    int pagebarLocation_ = 0;
};

}  // namespace vidlark::videos
