/*
 * Runs a meta search over the sites the host has chosen and pages through their merged results in
 * one list. StartSearch builds one XSITEINFO per site id. FetchPage sends one SEARCHARG at a time
 * to the runner, tagged with a new serial. The worker's announcement reaches OnSearchResultsReady,
 * where ApplyFinished moves the answer into its site and ShowHeldPage fills the list, going on to
 * the next site while the page is short. Each request begins only after WaitForWorker, so at most
 * one request_ is outstanding. busy_, currentSite_ and continuing_ carry the paging state between
 * these calls.
 */
#include "browse/search/SearchViewLogic.h"

#include <QCoreApplication>
#include <algorithm>

#include "browse/videos/HandOver.h"
#include "browse/videos/ViewTexts.h"
#include "common/fill_placeholder.h"
#include "platform/msg/WindowMessage.h"
#include "script/host/call_texts.h"

namespace vidlark::search {

using videos::VideoHandOff;

namespace {

// Used both when a row is filled and when RowVideo reads it back; the description goes to the
// column at ColumnCount().
constexpr int kTitleColumn = 1;
constexpr int kDurationColumn = 2;
constexpr int kSiteColumn = 3;
constexpr int kAuthorColumn = 4;
constexpr int kViewsColumn = 5;

// Looks the text up under the CSearchView context, so these strings translate with the view's own.
std::u16string Tr(const char* text) {
    return QCoreApplication::translate("CSearchView", text).toStdU16String();
}

}  // namespace

SearchViewLogic::SearchViewLogic(videos::IVideoList& list, videos::ISettingsStore& settings,
                                 const videos::ISiteLookup& sites, ISearchHost& host,
                                 ISearchRunner& runner)
    : list_(list), settings_(settings), siteLookup_(sites), host_(host), runner_(runner) {
    toolbarLocation_ = settings_.GetInt(u"Settings", kSearchToolbarLocationKey, 0);
    pagebarLocation_ = settings_.GetInt(u"Settings", kSearchPagebarLocationKey, 0);
    const int perPage = settings_.GetInt(u"Settings", kSearchPerPageKey, kDefaultSearchPerPage);
    // A stored count below 1 would make every page empty.
    perPage_ = perPage >= 1 ? perPage : kDefaultSearchPerPage;
}

// The OwnerEnding object stays in scope for the whole of Shutdown, including its wait.
SearchViewLogic::~SearchViewLogic() {
    const msg::OwnerEnding ending("the meta search");
    Shutdown();
}

// closed_ makes every later FetchPage return at once; the stop flag is what the worker's abort
// check and its posting step read.
void SearchViewLogic::RequestStop() {
    closed_ = true;
    if (request_)
        request_->stop.store(1);
}

// Stopping comes before the wait, so the worker posts nothing. Dropping request_ afterwards makes
// any announcement already queued find no request and do nothing.
void SearchViewLogic::Shutdown() {
    RequestStop();
    if (runner_.Running())
        runner_.Wait();
    request_.reset();
    busy_ = false;
}

void SearchViewLogic::Changed() {
    if (onChanged_)
        onChanged_();
}

const XSEARCHINFO* SearchViewLogic::RowResult(int row) const {
    if (row < 0 || row >= Count(rows_))
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

void SearchViewLogic::WaitForWorker() {
    if (runner_.Running())
        runner_.Wait();
    // The answer of a worker waited for is stored now; its announcement then finds it taken.
    ApplyFinished();
}

// Moving request_ out makes a repeated call, or the announcement that follows a wait, a no-op. The
// answer is stored only if the slot at siteIndex still holds the same site id; busy_ clears either
// way.
void SearchViewLogic::ApplyFinished() {
    if (!request_ || !request_->finished.load())
        return;
    const std::shared_ptr<SEARCHARG> done = std::move(request_);
    if (done->siteIndex < sites_.size() && sites_[done->siteIndex].siteId == done->siteId)
        StoreSearchAnswer(sites_[done->siteIndex], *done);
    busy_ = false;
}

// The previous worker is settled before sites_ is rebuilt, so an old answer lands in the old list
// or not at all.
void SearchViewLogic::StartSearch(std::u16string_view text) {
    WaitForWorker();
    sites_.clear();
    std::vector<std::int32_t> partial;
    const auto ids = host_.SearchSites(partial);
    // On a database error the ids read before the failure still become sites, then the message is
    // shown and no request is made.
    for (std::int32_t id : ids ? *ids : partial) {
        XSITEINFO& site = sites_.emplace_back();
        site.siteId = id;
    }
    if (!ids) {
        if (prompts_)
            prompts_->MessageBox(Tr("Database error, please re-install the program."));
        Changed();
        return;
    }
    currentPage_ = 0;
    continuing_ = false;
    // The text goes to the script as a quoted string: a quote in it stays data.
    argumentText_ = script::SearchArgumentText(text);
    if (sites_.empty()) {
        // No site is chosen for searching: an empty result, nothing to ask.
        list_.DeleteAllItems();
        rows_.clear();
        grandTotal_ = 0;
        UpdatePageCount(0, true);
        Changed();
        return;
    }
    FetchPage(0, perPage_, true, true);
}

// Maps a merged result position to a site and an offset within it. With totals 30, 50, -1,
// position 48 skips 30 and lands on site 1 at 18. Position 90 leaves 10 at site 2, whose negative
// total stops the walk and hands that site the search text. A site with total 0 is skipped, and a
// walk past the end leaves currentSite_ unchanged.
int SearchViewLogic::LocatePage(int position) {
    int p = position;
    for (int i = 0; i < Count(sites_); ++i) {
        XSITEINFO& site = sites_[static_cast<std::size_t>(i)];
        if (site.total > p) {
            currentSite_ = i;
            return p;
        }
        if (site.total < 0) {
            currentSite_ = i;
            site.argument = argumentText_;
            return p;
        }
        p -= site.total;
    }
    return p;
}

void SearchViewLogic::FetchPage(int start, int count, bool clearAll, bool reset) {
    WaitForWorker();
    if (sites_.empty() || closed_)
        return;
    requestStart_ = start;
    requestCount_ = count;
    if (reset) {
        currentSite_ = 0;
        sites_.front().argument = argumentText_;
    }
    // Keeps currentSite_ a valid index even after LocatePage walked off the end.
    currentSite_ = std::clamp(currentSite_, 0, Count(sites_) - 1);
    XSITEINFO& site = sites_[static_cast<std::size_t>(currentSite_)];
    currentSiteId_ = site.siteId;
    // The count is cut to what the site has: total 30, start 24, count 24 gives count 6.
    if (site.total > 0 && start + count >= site.total)
        count = site.total - start;
    if (clearAll) {
        for (XSITEINFO& s : sites_)
            s.results.clear();
    } else {
        // The first index of the range not held yet; a gap is asked for, not skipped.
        int next = start;
        // Results held for 24..27 of a request for 24..29 turn it into a request for 28..29. If
        // the whole range is held, the page is shown with no request at all.
        for (auto it = site.results.lower_bound(start);
             it != site.results.end() && it->first == next && next < start + count; ++it)
            ++next;
        if (next >= start + count) {
            HideWaitBox();
            ShowHeldPage();
            return;
        }
        count = start + count - next;
        start = next;
    }

    auto request = std::make_shared<SEARCHARG>();
    request->start = start;
    request->count = count;
    request->mainWnd = host_.MainWindow();
    request->agent = host_.UserAgent();
    bool initialize = false;
    host_.TakeSiteScript(site.siteId, request->siteName, request->script, initialize);
    request->scriptLength = static_cast<std::int32_t>(request->script.size());
    request->initialize = initialize ? 1 : 0;
    request->adult = 0;
    request->siteId = site.siteId;
    request->argument = site.argument;
    request->siteIndex = static_cast<std::size_t>(currentSite_);
    // The serial lets OnSearchResultsReady tell this request's announcement from an older one's.
    request->serial = ++serial_;

    request_ = request;
    busy_ = true;
    if (!runner_.Start(request)) {
        request_.reset();
        busy_ = false;
        if (prompts_)
            prompts_->MessageBox(Tr("Can not create thread."));
        Changed();
        return;
    }
    // The wait box appears only while this request is still the pending one.
    if (wait_ && request_ == request && busy_)
        wait_(FillPlaceholder(Tr("Searching %s, please wait..."), u"%s", request->siteName));
    Changed();
}

void SearchViewLogic::HideWaitBox() {
    if (wait_)
        wait_(std::u16string());
}

void SearchViewLogic::OnSearchResultsReady(std::uint64_t serial) {
    // Only the announcement of the request still waited on shows a page; one whose answer a
    // wait has stored already has been taken care of by that wait's caller.
    if (!request_ || request_->serial != serial || !request_->finished.load())
        return;
    HideWaitBox();
    ApplyFinished();
    ShowHeldPage();
}

// grandTotal_ counts only the non-negative totals. The list is cleared unless rows are being
// continued from the previous site.
void SearchViewLogic::ShowHeldPage() {
    grandTotal_ = 0;
    for (const XSITEINFO& s : sites_)
        grandTotal_ += std::max(s.total, 0);
    UpdatePageCount(grandTotal_, false);
    if (!continuing_ && (grandTotal_ <= 0 || grandTotal_ >= requestStart_)) {
        list_.DeleteAllItems();
        rows_.clear();
    }
    int r = list_.RowCount();
    // The loop's counter r starts at the rows already shown. With 10 rows from an earlier site and
    // a count of 14, requestCount_ becomes 24, so at most 14 rows are added.
    requestCount_ += r;
    if (grandTotal_ >= 1) {
        // The current page lies past everything counted so far, so it is asked for again from its
        // own position.
        if (grandTotal_ < requestStart_) {
            FetchPage(currentPage_ * perPage_, perPage_, false, false);
            return;
        }
        const XSITEINFO& site = sites_[static_cast<std::size_t>(currentSite_)];
        auto it = site.results.find(requestStart_);
        for (; r < requestCount_ && it != site.results.end() &&
               it->first < requestStart_ + requestCount_;
             ++it, ++r)
            AddRow(it->second);
    }
    // A short page with sites left continues at the next site from its first result, asking only
    // for the rows still missing.
    if (r < perPage_ && !IsLastSite()) {
        ++currentSite_;
        continuing_ = true;
        XSITEINFO& next = sites_[static_cast<std::size_t>(currentSite_)];
        if (next.argument.empty())
            next.argument = argumentText_;
        FetchPage(0, perPage_ - r, false, false);
        return;
    }
    continuing_ = false;
    list_.StartThumbnailThread();
    Changed();
}

// rows_ is kept indexed like the list rows, so RowResult(row) matches what that row shows.
void SearchViewLogic::AddRow(const XSEARCHINFO& result) {
    const int row = list_.InsertRow(list_.RowCount());
    if (row < 0)
        return;
    list_.SetRating(row, result.rating);
    list_.SetCellText(row, kTitleColumn, result.title, true, result.url);
    list_.SetCellText(row, kDurationColumn, videos::FormatDuration(result.duration));
    list_.SetCellText(row, kSiteColumn, result.siteName);
    list_.SetCellText(row, kAuthorColumn, result.author);
    list_.SetCellText(row, kViewsColumn, videos::FormatViews(result.views));
    list_.SetCellText(row, list_.ColumnCount(), result.describe);
    list_.SetThumbnailUrl(row, result.thumb);
    if (static_cast<std::size_t>(row) >= rows_.size())
        rows_.resize(static_cast<std::size_t>(row) + 1);
    rows_[static_cast<std::size_t>(row)] = result;
}

// The page count is the ceiling: total 50 at 24 per page gives 2 + 1 = 3. An unchanged nonzero
// total is skipped unless forced. The current page is pulled back inside the new count.
void SearchViewLogic::UpdatePageCount(int total, bool force) {
    if (!force && total == lastTotal_ && total != 0)
        return;
    lastTotal_ = total;
    pageCount_ = total / perPage_ + (total % perPage_ != 0 ? 1 : 0);
    if (currentPage_ >= pageCount_)
        currentPage_ = std::max(pageCount_ - 1, 0);
}

std::u16string SearchViewLogic::pageLabel() const {
    return videos::PageLabel(currentPage_, pageCount_);
}

bool SearchViewLogic::CanGoBack() const {
    return pageCount_ >= 1 && currentPage_ >= 1 && !busy_;
}

// Forward stays open on the last counted page while later sites remain, since their results are
// not counted yet.
bool SearchViewLogic::CanGoForward() const {
    return !busy_ && ((pageCount_ >= 1 && currentPage_ < pageCount_ - 1) || !IsLastSite());
}

void SearchViewLogic::GoToCurrentPage() {
    const int start = LocatePage(perPage_ * currentPage_);
    FetchPage(start, perPage_, false, false);
}

void SearchViewLogic::FirstPage() {
    if (!CanGoBack())
        return;
    currentPage_ = 0;
    // The first page always begins at the first site, so no LocatePage walk is needed.
    currentSite_ = 0;
    FetchPage(0, perPage_, false, false);
}

void SearchViewLogic::PreviousPage() {
    if (!CanGoBack())
        return;
    --currentPage_;
    GoToCurrentPage();
}

void SearchViewLogic::NextPage() {
    if (!CanGoForward())
        return;
    ++currentPage_;
    GoToCurrentPage();
}

void SearchViewLogic::LastPage() {
    if (!CanGoForward())
        return;
    currentPage_ = std::max(pageCount_ - 1, 0);
    GoToCurrentPage();
}

// The slider is 1-based; the page index is one less.
void SearchViewLogic::PageSlider(int position) {
    const int page = position - 1;
    if (!SliderEnabled() || page < 0 || page >= pageCount_ || page == currentPage_)
        return;
    currentPage_ = page;
    GoToCurrentPage();
}

// Waits for the worker, restarts at page 1 of the first site, recomputes the page count from the
// last total and stores the new size. Held results are kept, so the refetch may need no request.
bool SearchViewLogic::SetItemsPerPage(int count) {
    if (count == perPage_ || count < 1)
        return false;
    WaitForWorker();
    currentPage_ = 0;
    currentSite_ = 0;
    continuing_ = false;
    perPage_ = count;
    UpdatePageCount(lastTotal_, true);
    settings_.WriteInt(u"Settings", kSearchPerPageKey, count);
    if (!sites_.empty())
        FetchPage(0, perPage_, false, false);
    Changed();
    return true;
}

// Writes the setting and notifies only when the location actually changes.
bool SearchViewLogic::SetLocation(int& member, std::u16string_view key, int location) {
    if (location == member)
        return false;
    member = location;
    settings_.WriteInt(u"Settings", key, location);
    Changed();
    return true;
}

bool SearchViewLogic::SetToolbarLocation(int location) {
    return SetLocation(toolbarLocation_, kSearchToolbarLocationKey, location);
}

bool SearchViewLogic::SetPagebarLocation(int location) {
    return SetLocation(pagebarLocation_, kSearchPagebarLocationKey, location);
}

// The visible fields come from the list cells. The held result adds the player URL and site. When
// the lookup knows that site, its current name, script and flags replace what the result carried.
VideoHandOff SearchViewLogic::RowVideo(int row) const {
    VideoHandOff v;
    v.title = list_.GetCellText(row, kTitleColumn);
    v.pageUrl = list_.GetItemUrl(row);
    v.author = list_.GetCellText(row, kAuthorColumn);
    v.description = list_.GetCellText(row, list_.ColumnCount());
    v.durationText = list_.GetCellText(row, kDurationColumn);
    v.thumbnailUrl = list_.GetThumbnailUrl(row);
    if (const XSEARCHINFO* result = RowResult(row)) {
        v.playerUrl = result->vurl;
        v.siteKey = static_cast<std::uint32_t>(result->siteId);
        v.siteName = result->siteName;
    }
    if (const auto site = siteLookup_.Site(v.siteKey)) {
        v.siteName = site->name;
        v.script = site->script;
        v.flvFirst = site->flvFirst;
        v.relate = site->relate;
    }
    return v;
}

void SearchViewLogic::PlayRow(int row) {
    // Rows outside the list, or a missing player, are ignored.
    if (row < 0 || row >= list_.RowCount() || !player_)
        return;
    player_->Play(RowVideo(row));
}

void SearchViewLogic::PlaySelected(bool reportNoSelection) {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        if (reportNoSelection && prompts_)
            prompts_->MessageBox(videos::ViewText(videos::kNoVideoSelected));
        return;
    }
    PlayRow(rows.front());
}

// The download hand-off passes no pause flag; AddFavorites passes pauseFlag_.
void SearchViewLogic::Download() {
    videos::HandOverRows(
        list_.SelectedRows(), prompts_, settings_, queue_ != nullptr,
        [this](int row) { return RowVideo(row); },
        [this](const VideoHandOff& v) { return queue_->AddToQueue(v); }, u"Queue Notice",
        &videos::QueueNoticeText, nullptr);
}

void SearchViewLogic::AddFavorites() {
    videos::HandOverRows(
        list_.SelectedRows(), prompts_, settings_, favorites_ != nullptr,
        [this](int row) { return RowVideo(row); },
        [this](const VideoHandOff& v) { return favorites_->AddFavorite(v); }, u"Favorites Notice",
        &videos::FavoritesNoticeText, pauseFlag_);
}

}  // namespace vidlark::search
