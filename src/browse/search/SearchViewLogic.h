#pragma once
// Everything the meta search view decides, without a window: the sites of a search, the
// mapping of merged pages onto sites, the requests to the search worker, the held results,
// filling the list, paging, the settings it writes and the hand-off of rows to the player,
// the download queue and the favorites. CSearchView wires controls to it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/search/SearchRecords.h"
#include "browse/videos/VideoPorts.h"

namespace vidlark::search {

inline constexpr std::u16string_view kSearchToolbarLocationKey = u"Search Toolbar Location";
inline constexpr std::u16string_view kSearchPagebarLocationKey = u"Search Pagebar Location";
inline constexpr std::u16string_view kSearchPerPageKey = u"Search Per Page";
inline constexpr std::u16string_view kSearchColumnWidthsKey = u"SearchInfoColWidth";
inline constexpr int kDefaultSearchPerPage = 24;

// What a search needs of the application: the sites chosen for searching and their scripts.
class ISearchHost {
public:
    virtual ~ISearchHost() = default;
    // Row ids of the sites chosen for searching, in search order; nullopt on a database error
    // (the rows read before it in `partial`).
    virtual std::optional<std::vector<std::int32_t>> SearchSites(
        std::vector<std::int32_t>& partial) = 0;
    // Copies the site's name and script; `initialize` takes the site's once-per-run flag.
    virtual bool TakeSiteScript(std::int32_t siteId, std::u16string& name,
                                std::vector<std::uint8_t>& script, bool& initialize) = 0;
    virtual std::u16string UserAgent() = 0;
    virtual void* MainWindow() = 0;
};

// Runs requests on a worker. The worker fills the request's answer and then announces it
// (WM_SEARCH_RESULTS_READY with the serial) unless the request was stopped.
class ISearchRunner {
public:
    virtual ~ISearchRunner() = default;
    // False when no worker could be made.
    virtual bool Start(std::shared_ptr<SEARCHARG> request) = 0;
    // Returns once no worker runs; the user-interface thread keeps answering meanwhile.
    virtual void Wait() = 0;
    virtual bool Running() const = 0;
};

class SearchViewLogic {
public:
    SearchViewLogic(videos::IVideoList& list, videos::ISettingsStore& settings,
                    const videos::ISiteLookup& sites, ISearchHost& host, ISearchRunner& runner);
    ~SearchViewLogic();

    void SetPlayer(videos::IVideoPlayer* player) { player_ = player; }
    void SetDownloadQueue(videos::IDownloadQueue* queue) { queue_ = queue; }
    void SetFavorites(videos::IFavorites* favorites) { favorites_ = favorites; }
    void SetFavoritesPauseFlag(std::atomic<int>* flag) { pauseFlag_ = flag; }
    bool HasPlayer() const { return player_ != nullptr; }
    bool HasDownloadQueue() const { return queue_ != nullptr; }
    bool HasFavorites() const { return favorites_ != nullptr; }
    void SetPrompts(videos::IViewPrompts* prompts) { prompts_ = prompts; }
    // The wait window: shown with its text, hidden with an empty one.
    void SetWaitWindow(std::function<void(const std::u16string&)> show) { wait_ = std::move(show); }
    void SetOnStateChanged(std::function<void()> fn) { onChanged_ = std::move(fn); }

    void StartSearch(std::u16string_view text);
    void FetchPage(int start, int count, bool clearAll, bool reset);
    int LocatePage(int position);
    // WM_SEARCH_RESULTS_READY with the request's serial; a stale serial is ignored.
    void OnSearchResultsReady(std::uint64_t serial);
    void HideWaitBox();

    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void PageSlider(int position);
    bool CanGoBack() const;
    bool CanGoForward() const;
    bool SliderEnabled() const { return pageCount_ >= 2 && !busy_; }
    int SliderMin() const { return pageCount_ < 1 ? 0 : 1; }
    int SliderMax() const { return pageCount_ < 1 ? 0 : pageCount_; }
    int SliderPosition() const { return pageCount_ < 1 ? 0 : currentPage_ + 1; }
    std::u16string pageLabel() const;

    bool SetItemsPerPage(int count);
    bool SetToolbarLocation(int location);
    bool SetPagebarLocation(int location);

    void PlayRow(int row);
    void PlaySelected(bool reportNoSelection);
    void Download();
    void AddFavorites();

    // The view is closing: the running worker is told to post nothing and waited for (the UI
    // thread keeps answering meanwhile), and no request starts from then on.
    void Shutdown();
    // The part of Shutdown that never waits: the running worker is told to stop and post
    // nothing, and no request starts from then on.
    void RequestStop();

    bool busy() const { return busy_; }
    int perPage() const { return perPage_; }
    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    int grandTotal() const { return grandTotal_; }
    int currentSite() const { return currentSite_; }
    int toolbarLocation() const { return toolbarLocation_; }
    int pagebarLocation() const { return pagebarLocation_; }
    const std::vector<XSITEINFO>& sites() const { return sites_; }
    const std::u16string& argumentText() const { return argumentText_; }
    // The result a list row shows (a copy owned by the view), or nullptr.
    const XSEARCHINFO* RowResult(int row) const;

private:
    void WaitForWorker();
    void ApplyFinished();
    void ShowHeldPage();
    void AddRow(const XSEARCHINFO& result);
    void UpdatePageCount(int total, bool force);
    void GoToCurrentPage();
    bool IsLastSite() const { return sites_.empty() || currentSite_ + 1 >= Count(sites_); }
    template <class T>
    static int Count(const std::vector<T>& v) {
        return static_cast<int>(v.size());
    }
    videos::VideoHandOff RowVideo(int row) const;
    template <class Add>
    void HandOverSelected(Add&& add, std::u16string_view noticeKey,
                          std::u16string (*noticeText)(int), std::atomic<int>* pause);
    bool SetLocation(int& member, std::u16string_view key, int location);
    void Changed();

    videos::IVideoList& list_;
    videos::ISettingsStore& settings_;
    const videos::ISiteLookup& siteLookup_;
    ISearchHost& host_;
    ISearchRunner& runner_;
    videos::IVideoPlayer* player_ = nullptr;
    videos::IDownloadQueue* queue_ = nullptr;
    videos::IFavorites* favorites_ = nullptr;
    std::atomic<int>* pauseFlag_ = nullptr;
    videos::IViewPrompts* prompts_ = nullptr;
    std::function<void(const std::u16string&)> wait_;
    std::function<void()> onChanged_;

    std::vector<XSITEINFO> sites_;
    std::u16string argumentText_;
    int perPage_ = kDefaultSearchPerPage;
    int currentPage_ = 0;
    int pageCount_ = 0;
    int lastTotal_ = 0;
    int grandTotal_ = 0;
    int currentSite_ = 0;
    std::int32_t currentSiteId_ = -1;
    int requestStart_ = 0;
    int requestCount_ = 0;
    bool continuing_ = false;
    bool busy_ = false;
    bool closed_ = false;                 // Shutdown has run
    std::shared_ptr<SEARCHARG> request_;  // the last request given to a worker
    std::uint64_t serial_ = 0;
    std::vector<XSEARCHINFO> rows_;  // what each list row shows
    int toolbarLocation_ = 0;
    int pagebarLocation_ = 0;
};

}  // namespace vidlark::search
