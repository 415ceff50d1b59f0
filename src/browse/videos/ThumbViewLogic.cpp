/*
 * Holds the Videos view's decisions: the open listing and its paging, its category and order
 * lists, the view mode and thumbnail size, and the handing of rows to the player, the download
 * queue and the favorites. It reaches the list through IVideoList and the explorer through
 * IExplorerPane. Opening, reloading, paging and filtering all end in RequestVideos, and the answer
 * comes back later through VideosReady, which fills the rows from the node's cache. Each visible
 * change goes through Changed to the window's callback. Settings are read in the constructor and
 * written back by the setters.
 */
#include "browse/videos/ThumbViewLogic.h"

#include <algorithm>

#include "browse/videos/ViewTexts.h"
#include "browse/explorer/ExplorerRecords.h"

namespace vidlark::videos {

namespace {

// The same as PageState's own default page size.
constexpr int kDefaultPerPage = 24;
// List columns of a row.
constexpr int kTitleColumn = 1;
constexpr int kDurationColumn = 2;
constexpr int kAddedColumn = 3;
constexpr int kAuthorColumn = 4;
constexpr int kViewsColumn = 5;

}  // namespace

// A stored page size below 1 falls back to the default, so StartIndex and the page count never
// rest on a zero or negative size.
ThumbViewLogic::ThumbViewLogic(IVideoList& list, ISettingsStore& settings, const ISiteLookup& sites)
    : list_(list), settings_(settings), sites_(sites) {
    toolbarLocation_ = settings_.GetInt(kSettingsSection, kToolbarLocationKey, 0);
    pagebarLocation_ = settings_.GetInt(kSettingsSection, kPagebarLocationKey, 0);
    const int perPage = settings_.GetInt(kSettingsSection, kPerPageKey, kDefaultPerPage);
    paging_.SetPerPage(perPage >= 1 ? perPage : kDefaultPerPage);
}

void ThumbViewLogic::Changed() {
    if (onChanged_)
        onChanged_();
}

std::u16string ThumbViewLogic::pageLabel() const {
    return PageLabel(paging_.currentPage(), paging_.pageCount());
}

// The page is reset before the checks, so even an open that does nothing starts at page 0. Here
// both reset arguments are 0, while ReloadListing passes 1.
void ThumbViewLogic::OpenListing(TreeItem item, IExplorerPane* pane) {
    item_ = item;
    pane_ = pane;
    paging_.SetCurrentPage(0);
    if (!pane_ || !item_)
        return;
    TakeListingLists(pane_->GetNodeData(item_));
    Changed();
    // The list keeps the previous page until the answer comes.
    pane_->RequestVideos(item_, 0, paging_.perPage(), 0, 0);
}

// Unlike OpenListing, a missing item or pane clears all listing state and deletes the rows.
void ThumbViewLogic::ReloadListing(IExplorerPane* pane, TreeItem item) {
    item_ = item;
    pane_ = pane;
    paging_.SetCurrentPage(0);
    if (!item_ || !pane_) {
        paging_.Clear();
        siteKey_ = 0;
        categoriesEnabled_ = false;
        ordersEnabled_ = false;
        list_.DeleteAllItems();
        Changed();
        return;
    }
    TakeListingLists(pane_->GetNodeData(item_));
    Changed();
    pane_->RequestVideos(item_, 0, paging_.perPage(), 1, 1);
}

// The node's own lists come first, and the site's lists fill only whichever one is empty. Example:
// a node with orders but no categories gets its categories from the site and keeps its own orders.
// A null node gives site key 0.
void ThumbViewLogic::TakeListingLists(browse::XQZTREEDATA* node) {
    std::u16string categories;
    std::u16string orders;
    siteKey_ = node ? node->siteId : 0;
    const auto site = sites_.Site(siteKey_);
    if (node) {
        categories = node->categories;
        orders = node->orders;
    }
    if (categories.empty() && site)
        categories = site->categories;
    if (orders.empty() && site)
        orders = site->sort;
    FillCategoryAndOrderLists(categories, orders);
}

// Each menu is enabled only when its parsed list has at least one entry.
void ThumbViewLogic::FillCategoryAndOrderLists(std::u16string_view categories,
                                               std::u16string_view orders) {
    categories_ = ParseListEntries(categories);
    orders_ = ParseListEntries(orders);
    categoriesEnabled_ = !categories_.empty();
    ordersEnabled_ = !orders_.empty();
}

// The checks run in order: the node must still belong to the item, then no newer fetch may be
// running, and only then does it matter whether this is the open item.
void ThumbViewLogic::VideosReady(TreeItem item, browse::XQZTREEDATA* node) {
    // A posted answer can outlive its tree item (a reload of the tree): only an item whose
    // node the pane still holds is touched.
    if (!pane_ || !node || pane_->GetNodeData(item) != node)
        return;
    // A newer request of the listing is being fetched: this answer was overtaken, and the
    // node is its worker's until that worker answers.
    if (node->busy.load() != 0)
        return;
    // An answer for any other item changes neither the paging nor the rows, but it still updates
    // that item's tree images.
    if (item == item_) {
        const int total = node->total;
        paging_.Update(total);
        // Rows are cleared when the listing is empty or the page starts within it. When the page
        // starts past the end, the old rows stay until the repeated request is answered.
        if (total < 1 || total >= node->startIndex)
            list_.DeleteAllItems();
        // Example: the total drops to 30 while page 2 (start 48) is shown at 24 per page. Update
        // makes 2 pages and pulls the page back to 1, so the request asks for start 24.
        if (total > 0 && total < node->startIndex) {
            // The listing shrank under the page: ask again for the page the count now allows.
            Changed();
            RequestCurrentPage(0);
            return;
        }
        if (total > 0)
            FillRows(*node);
        ShowPageState();
    }
    // Every accepted answer resets the tree images of its item, whether or not that item is the
    // open one.
    pane_->SetItemImage(item, 0, 1);
    Changed();
}

// Rows begin at the cache entry whose index equals startIndex. If no entry has that index, no rows
// are added. Example: start 24 with a count of 24 accepts indexes 24..47.
void ThumbViewLogic::FillRows(const browse::XQZTREEDATA& node) {
    const auto& cache = node.cache;
    const int start = node.startIndex;
    // 64 bits: the last page of a listing near the 32-bit limit must not wrap.
    const std::int64_t end = static_cast<std::int64_t>(start) + node.count;
    auto it = std::find_if(cache.begin(), cache.end(),
                           [start](const browse::XVIDEOINFO& v) { return v.index == start; });
    const int extra = list_.ColumnCount();
    // The loop stops at the end of the cache, after count rows, at an index outside the window or
    // at a failed insert. Rows keep the order of the cache.
    for (int n = 0; it != cache.end() && n < node.count; ++it, ++n) {
        const browse::XVIDEOINFO& v = *it;
        if (v.index < start || v.index >= end)
            break;
        const int row = list_.InsertRow(n);
        if (row < 0)
            break;
        list_.SetRating(row, v.rating);
        list_.SetCellText(row, kTitleColumn, v.title, true, v.url);
        list_.SetCellText(row, kDurationColumn, FormatDuration(v.duration));
        list_.SetCellText(row, kAddedColumn, v.added);
        list_.SetCellText(row, kAuthorColumn, v.author);
        list_.SetCellText(row, kViewsColumn, FormatViews(v.views));
        list_.SetCellText(row, extra, v.describe);
        // The key is read back as playerUrl by RowVideo, and the thumbnail URL is what the thread
        // started in ShowPageState uses.
        list_.SetItemKey(row, v.vurl);
        list_.SetThumbnailUrl(row, v.thumb);
    }
}

// The thumbnail thread starts only after the rows and their thumbnail URLs are in place.
void ThumbViewLogic::ShowPageState() {
    Changed();
    list_.StartThumbnailThread();
}

// Example: page 2 at 24 per page starts at index 48.
void ThumbViewLogic::RequestCurrentPage(int resetCache) {
    pane_->RequestVideos(item_, paging_.StartIndex(), paging_.perPage(), resetCache, 0);
}

// Each move requests a page only when the paging reports a change, so First on page 0 sends
// nothing.
void ThumbViewLogic::FirstPage() {
    if (item_ && pane_ && paging_.First())
        RequestCurrentPage(0);
}

void ThumbViewLogic::PreviousPage() {
    if (item_ && pane_ && paging_.Previous())
        RequestCurrentPage(0);
}

void ThumbViewLogic::NextPage() {
    if (item_ && pane_ && paging_.Next())
        RequestCurrentPage(0);
}

void ThumbViewLogic::LastPage() {
    if (item_ && pane_ && paging_.Last())
        RequestCurrentPage(0);
}

void ThumbViewLogic::PageSlider(int position) {
    if (item_ && pane_ && paging_.ToSliderPosition(position))
        RequestCurrentPage(0);
}

void ThumbViewLogic::ChooseCategory(int index) {
    ChooseFilter(index, true);
}

void ThumbViewLogic::ChooseOrder(int index) {
    ChooseFilter(index, false);
}

// Index 0 clears the choice, and indexes up to entries.size() are accepted. Example: with two
// categories, 0..2 are valid and 2 selects entries[1]. The choice is stored on the listing's node,
// and an unchanged value sends no request.
void ThumbViewLogic::ChooseFilter(int index, bool category) {
    if (!item_ || !pane_)
        return;
    const auto& entries = category ? categories_ : orders_;
    if (index < 0 || index > static_cast<int>(entries.size()))
        return;
    // Entry 0 ("All", "Defult") stands for no choice.
    const std::u16string value = index == 0 ? std::u16string() : entries[index - 1];
    browse::XQZTREEDATA* node = pane_->GetNodeData(item_);
    if (!node)
        return;
    std::u16string& current = category ? node->category : node->order;
    if (value == current)
        return;
    current = value;
    paging_.SetCurrentPage(0);
    Changed();
    pane_->RequestVideos(item_, 0, paging_.perPage(), 1, 0);
}

// Shared by both location setters. The setting is written only when the value changes, and only
// after Changed.
bool ThumbViewLogic::SetLocation(int& member, std::u16string_view key, int location) {
    if (location == member)
        return false;
    member = location;
    Changed();
    settings_.WriteInt(kSettingsSection, key, location);
    return true;
}

bool ThumbViewLogic::SetToolbarLocation(int location) {
    return SetLocation(toolbarLocation_, kToolbarLocationKey, location);
}

bool ThumbViewLogic::SetPagebarLocation(int location) {
    return SetLocation(pagebarLocation_, kPagebarLocationKey, location);
}

// The paging is recomputed and the first page requested only when a listing is open; the setting
// is written either way.
bool ThumbViewLogic::SetItemsPerPage(int count) {
    // A page holds at least one video; the options sheet keeps 10..50 anyway.
    if (count == paging_.perPage() || count < 1)
        return false;
    paging_.SetCurrentPage(0);
    paging_.SetPerPage(count);
    if (item_ && pane_) {
        paging_.Recompute();
        Changed();
        pane_->RequestVideos(item_, 0, count, 1, 0);
    }
    settings_.WriteInt(kSettingsSection, kPerPageKey, count);
    Changed();
    return true;
}

ViewMode CurrentViewModeOf(const IVideoList& list) {
    if (list.Style() == 0)
        return ViewMode::Thumbnails;
    return list.DetailAndThumbnail() ? ViewMode::ThumbnailsWithDetails : ViewMode::Details;
}

void CycleViewModeOf(IVideoList& list) {
    switch (CurrentViewModeOf(list)) {
        case ViewMode::Thumbnails:
            list.SetStyle(1, 1);
            break;
        case ViewMode::ThumbnailsWithDetails:
            list.SetStyle(1, 0);
            break;
        case ViewMode::Details:
            list.SetStyle(0, 0);
            break;
    }
}

bool SetViewModeOf(IVideoList& list, int entry) {
    // The rows are (style, detail-and-thumbnail) pairs for entries 0..2, the same pairs that
    // CycleViewModeOf writes.
    static constexpr int kStyles[3][2] = {{0, 0}, {1, 1}, {1, 0}};
    if (entry < 0 || entry > 2)
        return false;
    list.SetStyle(kStyles[entry][0], kStyles[entry][1]);
    return true;
}

// A step that would leave the bounds returns false and changes nothing.
bool StepThumbnailWidthOf(IVideoList& list, int step) {
    const int width = list.ThumbnailWidth() + step;
    if (width < kMinThumbnailWidth || width > kMaxThumbnailWidth)
        return false;
    SetThumbnailWidthOf(list, width);
    return true;
}

void SetThumbnailWidthOf(IVideoList& list, int width) {
    width = std::clamp(width, kMinThumbnailWidth, kMaxThumbnailWidth);
    list.SetThumbnailSize(width, ThumbnailHeightFor(width, list.ThumbnailAspect()));
}

ViewMode ThumbViewLogic::CurrentViewMode() const {
    return CurrentViewModeOf(list_);
}

// Cycling always reports a change, while SetViewMode reports one only for a valid entry.
void ThumbViewLogic::CycleViewMode() {
    CycleViewModeOf(list_);
    Changed();
}

void ThumbViewLogic::SetViewMode(int entry) {
    if (SetViewModeOf(list_, entry))
        Changed();
}

// Changed only when the step stayed within bounds.
void ThumbViewLogic::ThumbnailLarger() {
    if (StepThumbnailWidthOf(list_, 1))
        Changed();
}

void ThumbViewLogic::ThumbnailSmaller() {
    if (StepThumbnailWidthOf(list_, -1))
        Changed();
}

// The change is reported every time, so the window shows the slider at the width that remained
// after clamping.
void ThumbViewLogic::ThumbnailWidth(int width) {
    SetThumbnailWidthOf(list_, width);
    Changed();
}

// The row's video is built from its cells and keys. Site name, script and the other site fields
// are filled only when the lookup finds siteKey_; otherwise they keep their defaults. The
// description is read from the column FillRows wrote at ColumnCount().
VideoHandOff ThumbViewLogic::RowVideo(int row) const {
    VideoHandOff v;
    v.title = list_.GetCellText(row, kTitleColumn);
    v.pageUrl = list_.GetItemUrl(row);
    v.playerUrl = list_.GetItemKey(row);
    v.siteKey = siteKey_;
    v.author = list_.GetCellText(row, kAuthorColumn);
    v.description = list_.GetCellText(row, list_.ColumnCount());
    v.durationText = list_.GetCellText(row, kDurationColumn);
    v.thumbnailUrl = list_.GetThumbnailUrl(row);
    if (const auto site = sites_.Site(siteKey_)) {
        v.siteName = site->name;
        v.script = site->script;
        v.flvFirst = site->flvFirst;
        v.relate = site->relate;
    }
    return v;
}

// Rows out of range, and calls without a player, are ignored.
void ThumbViewLogic::PlayRow(int row) {
    if (row < 0 || row >= list_.RowCount() || !player_)
        return;
    player_->Play(RowVideo(row));
}

// Only the first selected row is played. With reportNoSelection false, an empty selection passes
// silently.
void ThumbViewLogic::PlaySelected(bool reportNoSelection) {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        if (reportNoSelection && prompts_)
            prompts_->MessageBox(ViewText(kNoVideoSelected));
        return;
    }
    PlayRow(rows.front());
}

// Takes the same steps as HandOverRows in HandOver.h, with the rows made by RowVideo. Example: of
// three selected rows the receiver takes two, so the notice text is given 2. The notice is skipped
// when the setting under noticeKey is non-zero.
template <class Add>
void ThumbViewLogic::HandOverSelected(bool available, Add&& add, std::u16string_view noticeKey,
                                      std::u16string (*noticeText)(int), std::atomic<int>* pause) {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        if (prompts_)
            prompts_->MessageBox(ViewText(kNoVideoSelected));
        return;
    }
    if (!available)
        return;
    if (pause)
        pause->store(1);
    int added = 0;
    for (int row : rows)
        added += add(RowVideo(row)) != 0 ? 1 : 0;
    if (pause)
        pause->store(0);
    if (prompts_ && settings_.GetInt(kSettingsSection, noticeKey, 0) == 0)
        prompts_->Notice(noticeKey, noticeText(added));
}

// The queue gets no pause flag.
void ThumbViewLogic::Download() {
    HandOverSelected(
        queue_ != nullptr, [this](const VideoHandOff& v) { return queue_->AddToQueue(v); },
        kQueueNoticeKey, &QueueNoticeText, nullptr);
}

void ThumbViewLogic::AddFavorites() {
    // The completion thread keeps off the favorites database while rows are added.
    HandOverSelected(
        favorites_ != nullptr, [this](const VideoHandOff& v) { return favorites_->AddFavorite(v); },
        kFavoritesNoticeKey, &FavoritesNoticeText, pauseFlag_);
}

}  // namespace vidlark::videos
