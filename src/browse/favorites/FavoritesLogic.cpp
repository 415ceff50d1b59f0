/*
 * Carries out the favorites view's work over two databases: the long-lived favorites catalog
 * (t_item) and a thumbnail database (t_thumbnail) that is opened anew at thumbPath_ for each use.
 * The sort state is read from settings at construction and written back by SortBy; OrderClause
 * turns it into SQL for both LoadItems and ReorderFromCatalog. Adding inserts a pending thumbnail
 * row first so the item can store its id. Deleting removes the item and thumbnail rows of each
 * list row, and playing and downloading build a VideoHandOff from the catalog row plus the site's
 * current lookup. Messages go through prompts_, which may be null.
 */
#include "browse/favorites/FavoritesLogic.h"

#include <QCoreApplication>
#include <algorithm>

#include "browse/videos/CatalogBatch.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/ViewTexts.h"
#include "common/fill_placeholder.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::favorites {

namespace {

using videos::kSettingsSection;

// Indexed by sortColumn_ - 1, so columns 1..5 (title, duration, site, author, description) map to
// these keys in that order; text keys sort without regard to case.
constexpr const char* kSortKeys[] = {"iname COLLATE NOCASE", "duration", "sname COLLATE NOCASE",
                                     "author COLLATE NOCASE", "idescribe COLLATE NOCASE"};

}  // namespace

std::u16string FavoritesText(const char* source) {
    return QCoreApplication::translate("CFavoritesView", source).toStdU16String();
}

std::u16string AlreadyFavoriteText(std::u16string_view title) {
    return FillPlaceholder(FavoritesText("Video [%s] already in my favorites."), u"%s", title);
}

// The count fills the %ld placeholder; for example 3 gives "3 video(s) removed." before
// translation.
std::u16string RemovedText(long long count) {
    return videos::FillNumbers(FavoritesText("%ld video(s) removed."), {count});
}

FavoritesLogic::FavoritesLogic(IFavoritesList& list, videos::ISettingsStore& settings,
                               const videos::ISiteLookup& sites, CppSQDove3DB& catalog,
                               std::filesystem::path thumbPath)
    : list_(list),
      settings_(settings),
      sites_(sites),
      catalog_(catalog),
      thumbPath_(std::move(thumbPath)) {
    // With nothing stored, the toolbar is at location 0, no column is sorted (-1) and the order is
    // 0.
    toolbarLocation_ = settings_.GetInt(kSettingsSection, kToolbarLocationKey, 0);
    sortColumn_ = settings_.GetInt(kSettingsSection, kSortColumnKey, -1);
    sortOrder_ = settings_.GetInt(kSettingsSection, kSortOrderKey, 0);
}

// Without prompts set, the text is dropped silently.
void FavoritesLogic::ShowMessage(std::u16string_view text) {
    if (prompts_)
        prompts_->MessageBox(text);
}

void FavoritesLogic::ShowDbError(const CppSQDove3Exception& e) {
    ShowMessage(e.errorMessage16());
}

// Opened fresh each time; the busy timeout (kThumbBusyTimeoutMs) applies to this connection only.
void FavoritesLogic::OpenThumbs(CppSQDove3DB& db) const {
    db.open(thumbPath_);
    db.setBusyTimeout(kThumbBusyTimeoutMs);
}

// A missing row or an empty blob leaves the list row untouched; whether the blob decodes is not
// checked.
void FavoritesLogic::LoadThumbnail(CppSQDove3DB& thumbs, int row, std::int64_t thumbnailRowId) {
    auto st = thumbs.compileStatement("select thumbnail from t_thumbnail where rowid=?;");
    st.bind(1, thumbnailRowId);
    auto q = st.execQuery();
    if (q.eof())
        return;
    const auto blob = q.getBlobField(0);
    if (!blob.empty())
        list_.LoadThumbnail(row, blob);
}

// Empty outside columns 1..5, so the catalog's own order applies. Example: column 2 with order 1
// gives " order by duration asc"; any order other than 1 gives " desc".
std::string FavoritesLogic::OrderClause() const {
    std::string sql;
    if (sortColumn_ >= 1 && sortColumn_ <= 5) {
        sql += " order by ";
        sql += kSortKeys[sortColumn_ - 1];
        sql += sortOrder_ == 1 ? " asc" : " desc";
    }
    return sql;
}

// The rows are the catalog's already: only their order is read, unless the catalog changed
// (or a favorite's site is gone, which a load leaves out).
bool FavoritesLogic::ReorderFromCatalog() {
    try {
        std::vector<std::int64_t> rowIds;
        rowIds.reserve(static_cast<std::size_t>(list_.RowCount()));
        // Every catalog row id is read in the new order. ReorderRows refuses unless each list row
        // is named exactly once, so a catalog row the load left out (its site gone) makes this
        // false and SortBy falls back to a full reload.
        auto q = catalog_.execQuery("select rowid from t_item" + OrderClause());
        for (; !q.eof(); q.nextRow())
            rowIds.push_back(q.getInt64Field(0));
        return list_.ReorderRows(rowIds);
    } catch (const CppSQDove3Exception&) {
        return false;
    }
}

// Clears the list first. On a database error the rows appended so far stay, and redraw is switched
// back on in either case.
void FavoritesLogic::LoadItems() {
    list_.DeleteAllItems();
    const std::string sql =
        "select iname,idescribe,author,thumb,duration,sid,url,rowid from t_item" + OrderClause();
    try {
        // The list reads the thumbnails of the rows it draws; without their database the
        // catalog is not listed.
        CppSQDove3DB thumbs;
        OpenThumbs(thumbs);
        thumbs.close();
        auto q = catalog_.execQuery(sql);
        list_.SetRedraw(false);  // laid out once, not per row
        for (; !q.eof(); q.nextRow()) {
            // Column 5 is sid, the site's key; the lookup supplies the site name shown in the row.
            const auto site = sites_.Site(static_cast<std::uint32_t>(q.getInt64Field(5)));
            if (!site)
                continue;  // its site is gone from the catalog
            FavoriteRow r;
            r.title = q.getStringField(0);
            r.description = q.getStringField(1);
            r.author = q.getStringField(2);
            r.thumbnailRowId = q.getIntField(3);
            r.durationText = q.getStringField(4);
            r.siteName = site->name;
            r.pageUrl = q.getStringField(6);
            r.itemRowId = q.getInt64Field(7);
            list_.AppendRow(r);
        }
    } catch (const CppSQDove3Exception&) {
        // The rows loaded so far stay.
    }
    list_.SetRedraw(true);
}

// Returns 1 when the favorite was added, 0 when its page URL is already in the catalog or a
// database step failed.
int FavoritesLogic::AddFavorite(const videos::VideoHandOff& video) {
    std::int64_t thumbnailRowId = -1;
    CppSQDove3DB thumbs;
    try {
        auto find = catalog_.compileStatement(lookups::kItemByUrl);
        find.bind(1, video.pageUrl);
        if (!find.execQuery().eof()) {
            ShowMessage(AlreadyFavoriteText(video.title));
            return 0;
        }
        // The thumbnail row is created with only its URL so that its rowid can go into the item's
        // thumb column before any picture exists.
        OpenThumbs(thumbs);
        auto pending = thumbs.compileStatement("insert into t_thumbnail (url) values (?);");
        pending.bind(1, video.thumbnailUrl);
        pending.execDML();
        thumbnailRowId = thumbs.lastRowId();
        auto insert = catalog_.compileStatement(
            "insert into t_item (iname,fid,idescribe,author,thumb,duration,sid,url,vurl,sname,"
            "turl) values (?,1,?,?,?,?,?,?,?,?,?)");
        int p = 1;
        insert.bind(p++, video.title);
        insert.bind(p++, video.description);
        insert.bind(p++, video.author);
        insert.bind(p++, thumbnailRowId);
        insert.bind(p++, video.durationText);
        insert.bind(p++, static_cast<std::int64_t>(video.siteKey));
        insert.bind(p++, video.pageUrl);
        insert.bind(p++, video.playerUrl);
        insert.bind(p++, video.siteName);
        insert.bind(p++, video.thumbnailUrl);
        insert.execDML();
    } catch (const CppSQDove3Exception& e) {
        // A pending thumbnail without its favorite would be fetched for nothing.
        if (thumbnailRowId >= 0 && thumbs.isOpen()) {
            try {
                auto drop = thumbs.compileStatement("delete from t_thumbnail where rowid=?");
                drop.bind(1, thumbnailRowId);
                drop.execDML();
            } catch (const CppSQDove3Exception&) {
            }
        }
        ShowDbError(e);
        return 0;
    }
    // Aggregate order: title, pageUrl, durationText, siteName, author, description, then the
    // catalog's last rowid (the item just inserted) and the thumbnail id narrowed to 32 bits.
    FavoriteRow r{video.title,          video.pageUrl,
                  video.durationText,   video.siteName,
                  video.author,         video.description,
                  catalog_.lastRowId(), static_cast<std::int32_t>(thumbnailRowId)};
    list_.AppendRow(r);
    return 1;
}

// A negative row or no player does nothing. A row without a record queries rowid 0, and a missing
// catalog row or a missing site returns without a message.
void FavoritesLogic::PlayItem(int row) {
    if (row < 0 || !player_)
        return;
    try {
        auto st = catalog_.compileStatement(
            "select iname,url,vurl,sid,author,idescribe,duration,thumb,turl from t_item where "
            "rowid=?");
        st.bind(1, list_.HasRecord(row) ? list_.ItemRowId(row) : std::int64_t{0});
        auto q = st.execQuery();
        if (q.eof())
            return;
        videos::VideoHandOff v;
        v.siteKey = static_cast<std::uint32_t>(q.getInt64Field(3));
        // The site's current script and flags, not what was stored with the favorite.
        const auto site = sites_.Site(v.siteKey);
        if (!site)
            return;
        v.title = q.getStringField(0);
        v.pageUrl = q.getStringField(1);
        v.playerUrl = q.getStringField(2);
        v.siteName = site->name;
        v.author = q.getStringField(4);
        v.description = q.getStringField(5);
        v.durationText = q.getStringField(6);
        v.thumbnailUrl = q.getStringField(8);
        v.script = site->script;
        v.flvFirst = site->flvFirst;
        v.relate = site->relate;
        q.finalize();
        player_->Play(v);
    } catch (const CppSQDove3Exception& e) {
        ShowDbError(e);
    }
}

// Only the first selected row is played, even when several are selected.
void FavoritesLogic::PlaySelected() {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        ShowMessage(FavoritesText(videos::kNoVideoSelected));
        return;
    }
    PlayItem(rows.front());
}

// The question is asked only while the "Delete Favorites" setting is 0; with no prompts set in
// that case nothing is deleted. Errors are shown after the list is redrawn, and the summary counts
// only the rows that went.
void FavoritesLogic::OnDelete() {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        ShowMessage(FavoritesText(videos::kNoVideoSelected));
        return;
    }
    if (settings_.GetInt(kSettingsSection, kDeleteFavoritesKey, 0) == 0) {
        if (!prompts_ ||
            !prompts_->Ask(kDeleteFavoritesKey,
                           FavoritesText("Do you really want remove selected video(s)?")))
            return;
    }
    list_.SetRedraw(false);
    std::vector<std::u16string> errors;
    const std::vector<int> gone = DeleteFavorites(rows, errors);
    list_.DeleteRows(gone);
    list_.SetRedraw(true);
    for (const std::u16string& text : errors)
        ShowMessage(text);
    if (prompts_)
        prompts_->Inform(RemovedText(static_cast<long long>(gone.size())));
}

// The rows' favorites and thumbnails go in one batch per file; a row whose favorite or
// thumbnail cannot go keeps both. Returns the rows that went; the failures' texts in `errors`.
std::vector<int> FavoritesLogic::DeleteFavorites(const std::vector<int>& rows,
                                                 std::vector<std::u16string>& errors) {
    // Both files get an outer batch, and each row runs in its own catalog batch, so one failing
    // row adds its text to errors and the loop goes on with the next.
    std::vector<int> gone;
    try {
        CppSQDove3DB thumbs;
        OpenThumbs(thumbs);
        videos::CatalogBatch items(catalog_);
        videos::CatalogBatch pictures(thumbs);
        auto item = catalog_.compileStatement("delete from t_item where rowid=?");
        auto thumb = thumbs.compileStatement("delete from t_thumbnail where rowid=?");
        for (int row : rows) {
            try {
                videos::CatalogBatch one(catalog_);
                item.bind(1, list_.HasRecord(row) ? list_.ItemRowId(row) : std::int64_t{0});
                item.execDML();
                thumb.bind(1, static_cast<std::int64_t>(
                                  list_.HasRecord(row) ? list_.ThumbnailRowId(row) : -1));
                thumb.execDML();
                one.Commit();
                gone.push_back(row);
            } catch (const CppSQDove3Exception& e) {
                errors.push_back(e.errorMessage16());
            }
        }
        // The items are committed first: if that throws, the outer handler clears gone. A failing
        // picture commit is only reported.
        items.Commit();
        try {
            pictures.Commit();
        } catch (const CppSQDove3Exception& e) {
            errors.push_back(e.errorMessage16());  // the favorites went; their pictures stay
        }
    } catch (const CppSQDove3Exception& e) {
        gone.clear();  // nothing of the batch landed
        errors.push_back(e.errorMessage16());
    }
    return gone;
}

// With no queue, nothing happens after the selection check. Texts come from the list's cells, and
// the player and thumbnail URLs come from the catalog. A database error on one row is shown and
// the loop continues.
void FavoritesLogic::OnDownload() {
    const auto rows = list_.SelectedRows();
    if (rows.empty()) {
        ShowMessage(FavoritesText(videos::kNoVideoSelected));
        return;
    }
    if (!queue_)
        return;
    int queued = 0;
    for (int row : rows) {
        try {
            auto st =
                catalog_.compileStatement("select thumb,sid,vurl,turl from t_item where rowid=?");
            st.bind(1, list_.HasRecord(row) ? list_.ItemRowId(row) : std::int64_t{0});
            auto q = st.execQuery();
            if (q.eof())
                continue;
            videos::VideoHandOff v;
            v.siteKey = static_cast<std::uint32_t>(q.getInt64Field(1));
            const auto site = sites_.Site(v.siteKey);
            if (!site)
                continue;
            v.title = list_.GetCellText(row, kTitleColumn);
            v.durationText = list_.GetCellText(row, kDurationColumn);
            v.siteName = list_.GetCellText(row, kSiteColumn);
            v.author = list_.GetCellText(row, kAuthorColumn);
            v.description = list_.GetCellText(row, kDescriptionColumn);
            v.pageUrl = list_.GetItemUrl(row);
            v.playerUrl = q.getStringField(2);
            v.thumbnailUrl = q.getStringField(3);
            v.script = site->script;
            q.finalize();
            // Counts only rows the queue accepted (nonzero); the notice is still shown when the
            // count is 0, unless its setting silences it.
            queued += queue_->AddToQueue(v) != 0 ? 1 : 0;
        } catch (const CppSQDove3Exception& e) {
            ShowDbError(e);
        }
    }
    if (prompts_ && settings_.GetInt(kSettingsSection, kQueueNoticeKey, 0) == 0)
        prompts_->Notice(kQueueNoticeKey, videos::QueueNoticeText(queued));
}

// Linear search for the first row holding the id; when no row has it, row ends equal to count and
// nothing is read.
void FavoritesLogic::ThumbnailReady(std::int64_t thumbnailRowId) {
    int row = 0;
    const int count = list_.RowCount();
    while (row < count && list_.ThumbnailRowId(row) != thumbnailRowId)
        ++row;
    if (row == count)
        return;
    try {
        CppSQDove3DB thumbs;
        OpenThumbs(thumbs);
        LoadThumbnail(thumbs, row, thumbnailRowId);
    } catch (const CppSQDove3Exception&) {
        // The next load shows it.
    }
}

// Column 0 and below (the icon column) is ignored, and larger columns are clamped to the
// description column. Example: sorted on column 2 ascending (order 1), clicking 2 gives descending
// (0), while clicking 3 gives ascending (1).
void FavoritesLogic::HeaderClicked(int column) {
    if (column <= 0)
        return;
    column = std::min(column, kDescriptionColumn);
    const bool ascending = column != sortColumn_ || sortOrder_ == 0;
    SortBy(column, ascending ? 1 : 0);
}

// The new sort is saved before the list changes; when reordering in place fails, the list is
// filled again from the catalog.
void FavoritesLogic::SortBy(int column, int order) {
    sortColumn_ = column;
    sortOrder_ = order;
    settings_.WriteInt(kSettingsSection, kSortColumnKey, column);
    settings_.WriteInt(kSettingsSection, kSortOrderKey, order);
    if (!ReorderFromCatalog())
        LoadItems();
}

// True only on a change, so the caller moves the toolbar and lays the view out only then.
bool FavoritesLogic::SetToolbarLocation(int location) {
    if (location == toolbarLocation_)
        return false;
    toolbarLocation_ = location;
    settings_.WriteInt(kSettingsSection, kToolbarLocationKey, location);
    return true;
}

}  // namespace vidlark::favorites
