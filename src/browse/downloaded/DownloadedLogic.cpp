/*
 * Drives the downloaded-videos list through IDownloadedList: it reads the catalog (t_item) and a
 * separate thumbnail database, and keeps the sort, toolbar and folder choices in the settings
 * store. Loading adds one row per catalog item; sorting first reorders the existing rows by the
 * catalog's row ids and reloads only when that fails. Play, open-folder, copy, move and delete act
 * on the selected rows and look each file path up in the catalog by row id. Copy and move write a
 * temporary file that is renamed onto the target, and delete runs in one catalog batch.
 */
#include "browse/downloaded/DownloadedLogic.h"

#include <QCoreApplication>

#include <array>
#include <cctype>
#include <ctime>
#include <system_error>

#include "browse/videos/CatalogBatch.h"
#include "common/utf.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::downloaded {

namespace fs = std::filesystem;

namespace {

// Busy timeout for the thumbnail database opened in AddItem.
constexpr int kBusyTimeoutMs = 60000;
constexpr const char* kNoVideoSelected = "No video selected.";
// Both queries take a rowid as their only parameter.
constexpr std::u16string_view kThumbQuery = u"select thumbnail from t_thumbnail where rowid=?;";
constexpr std::u16string_view kPathQuery = u"select path from t_item where rowid=?";

// The sort key of columns 1..6.
constexpr std::array<std::u16string_view, 6> kSortKeys = {
    u"iname COLLATE NOCASE",    u"duration",
    u"download COLLATE NOCASE", u"sname COLLATE NOCASE",
    u"author COLLATE NOCASE",   u"idescribe COLLATE NOCASE"};

fs::path PathOf(std::u16string_view text) {
    return fs::path(std::u16string(text));
}

std::u16string TextOf(const fs::path& path) {
    return path.u16string();
}

}  // namespace

// Translated in the "CDownloadedView" context; without a translation, QCoreApplication::translate
// returns the source text.
std::u16string Text(const char* source) {
    return QCoreApplication::translate("CDownloadedView", source).toStdU16String();
}

namespace {

// A column outside 1..6 leaves the query unsorted. Example: column 2 with order 1 appends " order
// by duration asc"; any order other than 1 gives " desc".
std::u16string OrderedBy(std::u16string sql, int sortColumn, int sortOrder) {
    if (sortColumn >= 1 && sortColumn <= 6) {
        sql += u" order by ";
        sql += kSortKeys[static_cast<std::size_t>(sortColumn - 1)];
        sql += sortOrder == 1 ? u" asc" : u" desc";
    }
    return sql;
}

}  // namespace

// The field positions here are the indexes LoadItems reads: 0 iname, 1 idescribe, 2 author, 3
// thumb, 4 download, 5 duration, 6 sname, 7 url, 8 rowid.
std::u16string LoadQuery(int sortColumn, int sortOrder) {
    return OrderedBy(
        u"select iname,idescribe,author,thumb,download,duration,sname,url,rowid from t_item",
        sortColumn, sortOrder);
}

// Uses the same ordering as LoadQuery, so ReorderRows receives the row ids in the order that a
// full reload would produce.
std::u16string OrderQuery(int sortColumn, int sortOrder) {
    return OrderedBy(u"select rowid from t_item", sortColumn, sortOrder);
}

// Example: clicking column 3 while it is sorted ascending (order 1) gives descending (0), and
// clicking again gives ascending; a different column always starts ascending. Column 0 or a column
// above 6 gives no sort.
std::optional<SortChoice> HeaderClickSort(int column, int currentColumn, int currentOrder) {
    if (column <= 0 || column > 6)
        return std::nullopt;
    if (column != currentColumn || currentOrder == 0)
        return SortChoice{column, 1};
    return SortChoice{column, 0};
}

// Compares the last four characters, ASCII case folded: "a.FLV" is true, while "flv" (too short)
// and "x.flv.part" are false.
bool IsFlvPath(std::u16string_view path) {
    if (path.size() < 4)
        return false;
    const std::u16string_view tail = path.substr(path.size() - 4);
    constexpr std::u16string_view flv = u".flv";
    for (std::size_t i = 0; i < 4; ++i) {
        const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? tail[i] + (u'a' - u'A') : tail[i];
        if (c != flv[i])
            return false;
    }
    return true;
}

// Only the source's file name is kept, so the target is a direct child of `folder`; an empty
// folder or a name that is empty, "." or ".." gives none.
std::optional<fs::path> TargetInFolder(const fs::path& folder, const fs::path& source) {
    const fs::path name = source.filename();
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return std::nullopt;
    return folder / name;
}

// Copies to a temporary name in the target's folder and renames it onto the target, so an existing
// target is replaced only after a complete copy. A source that is not a regular file, or that is
// the same file as the target, is refused.
bool CopyOver(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || fs::equivalent(source, target, ec))
        return false;
    fs::path temp = target;
    temp.replace_filename(u".vidlark-copy-" + target.filename().u16string());
    // A leftover temporary file is removed first, because copy_options::none makes the copy fail
    // when the file already exists.
    fs::remove(temp, ec);
    if (!fs::copy_file(source, temp, fs::copy_options::none, ec)) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

// Only the first %ld or %d takes the count and only the first %s takes the text; later ones are
// copied literally, and %% becomes %. Example: "Copy %ld video(s) to %s successed." with 3 and
// "/v" gives "Copy 3 video(s) to /v successed.".
std::u16string FillCountAndText(std::u16string_view format, long long count,
                                std::u16string_view text) {
    std::u16string out;
    bool countDone = false;
    bool textDone = false;
    for (std::size_t at = 0; at < format.size();) {
        const std::u16string_view rest = format.substr(at);
        if (rest.starts_with(u"%%")) {
            out += u'%';
            at += 2;
        } else if (!countDone && (rest.starts_with(u"%ld") || rest.starts_with(u"%d"))) {
            out += U16(std::to_string(count));
            at += rest.starts_with(u"%ld") ? 3 : 2;
            countDone = true;
        } else if (!textDone && rest.starts_with(u"%s")) {
            out += text;
            at += 2;
            textDone = true;
        } else {
            out += format[at++];
        }
    }
    return out;
}

std::u16string LocalTimeText() {
    // The format itself goes through translation, so a language file can change the date layout.
    const std::string format = Utf16ToUtf8(Text("%Y-%m-%d %H:%M:%S"));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[256];
    // A result longer than the 256-byte buffer makes strftime return 0, and the text is then
    // empty.
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &local);
    return U16(std::string(buf, n));
}

// ---------------------------------------------------------------------------------------------

DownloadedLogic::DownloadedLogic(IDownloadedList& list, videos::ISettingsStore& settings,
                                 CppSQDove3DB* catalog, fs::path thumbPath)
    : list_(list), settings_(settings), catalog_(catalog), thumbPath_(std::move(thumbPath)) {}

void DownloadedLogic::Initialize() {
    // Settings are read first, so the initial query already uses the stored sort.
    ReadSettings();
    LoadItems();
}

void DownloadedLogic::ReadSettings() {
    toolbarLocation_ = settings_.GetInt(kSettingsSection, kToolbarLocationKey, 0);
    sortColumn_ = settings_.GetInt(kSettingsSection, kSortColumnKey, -1);
    sortOrder_ = settings_.GetInt(kSettingsSection, kSortOrderKey, 0);
    // Column 0 and the -1 default show no sort mark; order 1 marks ascending.
    list_.SetSortMark(sortColumn_ >= 1 ? sortColumn_ : -1, sortOrder_ == 1);
}

void DownloadedLogic::LoadThumbnail(CppSQDove3DB& thumbs, int row, std::int32_t thumbRowId,
                                    bool redraw) {
    CppSQDove3Statement select = thumbs.compileStatement(kThumbQuery);
    select.bind(1, thumbRowId);
    CppSQDove3Query q = select.execQuery();
    // A missing thumbnail row or an empty blob leaves the list row without a picture.
    if (q.eof())
        return;
    const std::vector<std::uint8_t> blob = q.getBlobField(0);
    if (!blob.empty() && list_.SetThumbnailBlob(row, blob) && redraw)
        list_.RedrawRow(row);
}

void DownloadedLogic::LoadItems() {
    if (!catalog_ || !catalog_->isOpen())
        return;
    try {
        // The list reads the thumbnails of the rows it draws; without their database the
        // catalog is not listed.
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath_);
        thumbs.close();
        CppSQDove3Query q = catalog_->execQuery(LoadQuery(sortColumn_, sortOrder_));
        // The description goes into the column whose index equals ColumnCount(), the same place
        // AddItem uses.
        const int extra = list_.ColumnCount();
        list_.SetRedraw(false);  // laid out once, not per row
        for (; !q.eof(); q.nextRow()) {
            const int row = list_.InsertRow(list_.RowCount());
            list_.SetCellText(row, 1, q.getStringField(0), true, q.getStringField(7));
            list_.SetCellText(row, 2, q.getStringField(5));
            list_.SetCellText(row, 3, q.getStringField(4));
            list_.SetCellText(row, 4, q.getStringField(6));
            list_.SetCellText(row, 5, q.getStringField(2));
            list_.SetCellText(row, extra, q.getStringField(1));
            list_.SetRowIds(row, q.getInt64Field(8), q.getIntField(3));
        }
    } catch (const CppSQDove3Exception&) {
        // The rows loaded so far stay.
    }
    // Runs after a database error too, so the list is never left with redrawing switched off.
    list_.SetRedraw(true);
}

// The new sort is written to the settings before the rows are reordered, and it is kept even when
// the fallback reload fails.
void DownloadedLogic::SortBy(int column, int order) {
    sortColumn_ = column;
    sortOrder_ = order;
    settings_.WriteInt(kSettingsSection, kSortColumnKey, column);
    settings_.WriteInt(kSettingsSection, kSortOrderKey, order);
    list_.SetRedraw(false);
    if (!ReorderFromCatalog()) {
        list_.DeleteAllItems();
        LoadItems();
    }
    list_.SetSortMark(column, order == 1);
    list_.SetRedraw(true);
}

// The rows are the catalog's already: only their order is read, unless the catalog changed.
bool DownloadedLogic::ReorderFromCatalog() {
    if (!catalog_ || !catalog_->isOpen())
        return false;
    try {
        std::vector<std::int64_t> rowIds;
        rowIds.reserve(static_cast<std::size_t>(list_.RowCount()));
        CppSQDove3Query q = catalog_->execQuery(OrderQuery(sortColumn_, sortOrder_));
        for (; !q.eof(); q.nextRow())
            rowIds.push_back(q.getInt64Field(0));
        // False from ReorderRows makes SortBy clear the list and reload it from the catalog.
        return list_.ReorderRows(rowIds);
    } catch (const CppSQDove3Exception&) {
        return false;
    }
}

void DownloadedLogic::OnHeaderClick(int column) {
    if (const auto choice = HeaderClickSort(column, sortColumn_, sortOrder_))
        SortBy(choice->column, choice->order);
}

// The download column gets the current local time, not a value from the catalog. The thumbnail is
// drawn at once; the result is always 1.
int DownloadedLogic::AddItem(const DownloadedItem& item) {
    const int row = list_.InsertRow(list_.RowCount());
    list_.SetCellText(row, 1, item.title, true, item.pageUrl);
    list_.SetCellText(row, 2, item.duration);
    list_.SetCellText(row, 3, LocalTimeText());
    list_.SetCellText(row, 4, item.siteName);
    list_.SetCellText(row, 5, item.author);
    list_.SetCellText(row, list_.ColumnCount(), item.description);
    list_.SetRowIds(row, item.rowId, item.thumbRowId);
    try {
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath_);
        thumbs.setBusyTimeout(kBusyTimeoutMs);
        LoadThumbnail(thumbs, row, item.thumbRowId, true);
    } catch (const CppSQDove3Exception&) {
        // The row stands without its thumbnail.
    }
    return 1;
}

// Throws when the catalog is not open, so callers report it like any database error; none when the
// row id has no catalog row.
std::optional<std::u16string> DownloadedLogic::RowPath(int row) {
    if (!catalog_ || !catalog_->isOpen())
        throw CppSQDove3Exception(1, "no downloaded catalog");
    CppSQDove3Statement select = catalog_->compileStatement(kPathQuery);
    select.bind(1, list_.RowId(row));
    CppSQDove3Query q = select.execQuery();
    if (q.eof())
        return std::nullopt;
    return q.getStringField(0);
}

// True tells the caller to stop; the message is shown only when prompts are present.
bool DownloadedLogic::ReportNoSelection() {
    if (!list_.SelectedRows().empty())
        return false;
    if (prompts_)
        prompts_->MessageBox(Text(kNoVideoSelected));
    return true;
}

// Visits the selected rows in list order; `act` returns true when the row is to go. A row's
// failure is shown (or kept in `errors`, to be shown later) and the row stays. The rows stay in
// the list during the walk, so each visit sees the rows as they were; returns the ones to go.
template <class Act>
std::vector<int> DownloadedLogic::WalkSelected(Act&& act, std::vector<std::u16string>* errors) {
    std::vector<int> gone;
    for (int row : list_.SelectedRows()) {
        try {
            if (act(row))
                gone.push_back(row);
        } catch (const CppSQDove3Exception& e) {
            if (errors)
                errors->push_back(e.errorMessage16());
            else if (prompts_)
                prompts_->MessageBox(e.errorMessage16());
        }
    }
    return gone;
}

void DownloadedLogic::PlayItem(int row) {
    if (row < 0 || row >= list_.RowCount())
        return;
    try {
        const auto path = RowPath(row);
        if (!path)
            return;
        // A FLV file goes to the player pane; any other file goes to the desktop, and when that
        // fails or is absent its folder is opened.
        if (IsFlvPath(*path) && player_) {
            player_->PlayLocalFile(*path);
            return;
        }
        // Without a player pane a FLV file goes to the desktop like any other file.
        if (desktop_ && desktop_->OpenFile(*path))
            return;
        OpenFolderOf(*path);
    } catch (const CppSQDove3Exception& e) {
        if (prompts_)
            prompts_->MessageBox(e.errorMessage16());
    }
}

void DownloadedLogic::PlaySelected() {
    if (ReportNoSelection())
        return;
    // Only the first selected row is played.
    PlayItem(list_.SelectedRows().front());
}

void DownloadedLogic::OpenFolderOf(const std::u16string& path) {
    if (desktop_)
        desktop_->OpenFolder(TextOf(PathOf(path).parent_path()));
}

void DownloadedLogic::OnOpenFolder() {
    if (ReportNoSelection())
        return;
    try {
        if (const auto path = RowPath(list_.SelectedRows().front()))
            OpenFolderOf(*path);
    } catch (const CppSQDove3Exception& e) {
        if (prompts_)
            prompts_->MessageBox(e.errorMessage16());
    }
}

// Called only after RowPath has succeeded for the row, which throws when the catalog is not open.
void DownloadedLogic::DeleteCatalogRow(int row) {
    CppSQDove3Statement del = catalog_->compileStatement(u"delete from t_item where rowid=?");
    del.bind(1, list_.RowId(row));
    del.execDML();
}

void DownloadedLogic::OnCopyTo() {
    TransferSelected(false);
}

void DownloadedLogic::OnMoveTo() {
    TransferSelected(true);
}

void DownloadedLogic::TransferSelected(bool move) {
    if (ReportNoSelection() || !prompts_)
        return;
    // The dialog starts in the folder chosen last time.
    const std::u16string start = settings_.GetString(kSettingsSection, kCopyToFolderKey, u"");
    const auto chosen = prompts_->ChooseFolder(Text("Please select target folder"), start);
    if (!chosen || chosen->empty())
        return;
    bool keepLinks = true;
    // The keep-links question is asked only while the move notice is not silenced; otherwise the
    // remembered answer (default: keep) is used.
    if (move) {
        const int silenced = settings_.GetInt(kSettingsSection, kMoveNoticeKey, 0);
        keepLinks = settings_.GetInt(kSettingsSection, kKeepLinksKey, 1) != 0;
        if (silenced == 0) {
            keepLinks =
                prompts_->AskKeepLinks(Text("Do you want to keep link(s) in Vidlark database?"));
            settings_.WriteInt(kSettingsSection, kKeepLinksKey, keepLinks ? 1 : 0);
        }
    }
    // Stored before any file is copied, so the folder is remembered even when every copy fails.
    settings_.WriteString(kSettingsSection, kCopyToFolderKey, *chosen);
    const fs::path folder = PathOf(*chosen);
    const bool several = list_.SelectedRows().size() > 1;
    bool acceptAll = false;
    long long count = 0;
    const std::vector<int> gone = WalkSelected([&](int row) {
        const auto path = RowPath(row);
        if (!path)
            return false;
        const fs::path source = PathOf(*path);
        const auto target = TargetInFolder(folder, source);
        if (!target)
            return false;
        std::error_code ec;
        // symlink_status makes a dangling link at the target count as existing, so it is asked
        // about too.
        if (!acceptAll && fs::exists(fs::symlink_status(*target, ec))) {
            const Answer a = prompts_->AskOverwrite(
                FillCountAndText(Text("Video file %s already exists, overwrite it?"), 0,
                                 TextOf(*target)),
                several ? Text("Accept for all.") : std::u16string());
            if (!a.yes)
                return false;
            // The dialog's checkbox, offered only for several rows, suppresses the question for
            // the remaining files.
            acceptAll = a.checked;
        }
        if (!CopyOver(source, *target))
            return false;
        // A copy keeps the row and its catalog path; only the count changes.
        if (!move) {
            ++count;
            return false;
        }
        // The player is switched to the copy before the source file is removed.
        if (player_ && player_->LocalFilePath() == *path)
            player_->PlayLocalFile(TextOf(*target));
        fs::remove(source, ec);
        // A source that is already gone still counts as moved.
        if (ec && ec != std::errc::no_such_file_or_directory)
            return false;
        ++count;
        // Kept links point the catalog row at the new path and the list row stays; otherwise the
        // catalog row is deleted and the list row goes.
        if (keepLinks) {
            CppSQDove3Statement update =
                catalog_->compileStatement(u"update t_item set path=? where rowid=?");
            update.bind(1, TextOf(*target));
            update.bind(2, list_.RowId(row));
            update.execDML();
            return false;
        }
        DeleteCatalogRow(row);
        return true;
    });
    // Rows are removed only after the walk, so the row indexes used during it stay valid.
    list_.DeleteRows(gone);
    // The message is shown even when the count is 0.
    prompts_->Information(FillCountAndText(
        Text(move ? "Move %ld video(s) to %s successed." : "Copy %ld video(s) to %s successed."),
        count, *chosen));
}

void DownloadedLogic::OnDelete() {
    if (ReportNoSelection() || !prompts_)
        return;
    list_.SetRedraw(false);
    // The keep-file checkbox starts from the stored setting; a checked box keeps the files on
    // disk.
    const Answer a = prompts_->AskDelete(Text("Do you really want delete selected video(s)?"),
                                         Text("Only delete from database, keep the video file."),
                                         settings_.GetInt(kSettingsSection, kKeepFileKey, 0) != 0);
    if (a.yes)
        DeleteSelected(a.checked);
    list_.SetRedraw(true);
}

// The catalog rows go in one batch, the list rows with them; the messages of rows that failed
// come after, in row order.
void DownloadedLogic::DeleteSelected(bool keepFiles) {
    std::vector<std::u16string> errors;
    std::vector<int> gone;
    try {
        if (!catalog_ || !catalog_->isOpen())
            throw CppSQDove3Exception(1, "no downloaded catalog");
        // The batch groups every row deletion; an exception before Commit throws all of them away
        // together.
        videos::CatalogBatch batch(*catalog_);
        CppSQDove3Statement del = catalog_->compileStatement(u"delete from t_item where rowid=?");
        gone = WalkSelected(
            [&](int row) {
                if (!keepFiles) {
                    const auto path = RowPath(row);
                    if (path) {
                        // The player leaves a file before that file is removed.
                        if (player_ && player_->LocalFilePath() == *path)
                            player_->ShowIdleMovie();
                        // A folder is never what a download left behind.
                        std::error_code ec;
                        if (fs::is_directory(fs::symlink_status(PathOf(*path), ec)))
                            return false;
                        fs::remove(PathOf(*path), ec);
                        // A file that cannot be removed keeps its row, and no message is added for
                        // it; a file that is already missing does not block the row's deletion.
                        if (ec && ec != std::errc::no_such_file_or_directory)
                            return false;
                    }
                }
                del.bind(1, list_.RowId(row));
                del.execDML();
                return true;
            },
            &errors);
        batch.Commit();
    } catch (const CppSQDove3Exception& e) {
        gone.clear();  // nothing of the batch landed
        errors.push_back(e.errorMessage16());
    }
    list_.DeleteRows(gone);
    for (const std::u16string& text : errors)
        prompts_->MessageBox(text);
}

// True only when the location changed; the setting is written only in that case.
bool DownloadedLogic::SetToolbarLocation(int location) {
    if (location == toolbarLocation_)
        return false;
    toolbarLocation_ = location;
    settings_.WriteInt(kSettingsSection, kToolbarLocationKey, location);
    return true;
}

}  // namespace vidlark::downloaded
