/*
 * CatalogFiles builds the catalog database and a separate thumbnail database, keeping the catalog
 * open in db and reopening the thumbnail file for each insert. AddVideoFile writes a real video
 * file and then adds the catalog row that points to it. The rowid that Add returns is what a test
 * passes to FakeList::SetRowIds and reads back through PathOf. The four fakes record every call in
 * public fields. Tests set the answers, hooks and return values in those fields before the code
 * under test runs, then inspect the recorded fields afterwards.
 */
#pragma once
// A downloaded catalog and its thumbnail database on disk, video files in temporary folders,
// and stand-ins for the list, the player, the desktop and the questions of the view.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browse/downloaded/DownloadedLogic.h"
#include "browse/thumbs/ThumbImage.h"
#include "platform/db/CppSQDove3.h"
#include "support/temp_dir.h"

namespace vidlark::test::downloaded {

using namespace vidlark::downloaded;
namespace fs = std::filesystem;

// The fields match the t_item columns that Add binds; fid is not here because Add always writes 1.
// thumb is meant to hold a rowid returned by AddThumbnail.
struct CatalogRow {
    std::u16string title;
    std::u16string duration;
    fs::path path;
    std::int32_t thumb = 0;
    std::u16string site = u"Google Video";
    std::u16string author = u"someone";
    std::u16string describe = u"about it";
    std::u16string download = u"2008-01-01 10:00:00";
    std::u16string url = u"http://127.0.0.1/watch/1";
};

// "Downloaded.qzd" and "DownloadedThumb.qzd" in a folder of their own.
class CatalogFiles {
public:
    // Only the catalog connection stays open. The thumbnail database is a local object that goes
    // out of scope when the constructor ends, after its table has been created.
    CatalogFiles() {
        db.open(catalogPath, true);
        db.execDML(
            "create table t_item (iname text, fid integer, idescribe text, author text, thumb "
            "integer, download text, duration text, path text, sname text, url text);");
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath, true);
        thumbs.execDML("create table t_thumbnail (thumbnail blob);");
    }

    // The nine placeholders follow the column list with fid left out. The returned rowid is the
    // key that PathOf and FakeList::RowId use.
    std::int64_t Add(const CatalogRow& r) {
        CppSQDove3Statement s = db.compileStatement(
            u"insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,sname,"
            u"url) values (?,1,?,?,?,?,?,?,?,?)");
        s.bind(1, r.title);
        s.bind(2, r.describe);
        s.bind(3, r.author);
        s.bind(4, r.thumb);
        s.bind(5, r.download);
        s.bind(6, r.duration);
        s.bind(7, r.path.u16string());
        s.bind(8, r.site);
        s.bind(9, r.url);
        s.execDML();
        return db.lastRowId();
    }
    // The thumbnail file is opened again on every call. The new rowid is narrowed to 32 bits to
    // match CatalogRow::thumb and the thumbRowId taken by SetRowIds.
    std::int32_t AddThumbnail(const std::vector<std::uint8_t>& blob) {
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath);
        CppSQDove3Statement s =
            thumbs.compileStatement("insert into t_thumbnail (thumbnail) values (?)");
        s.bind(1, blob);
        s.execDML();
        return static_cast<std::int32_t>(thumbs.lastRowId());
    }
    std::u16string PathOf(std::int64_t rowId) {
        CppSQDove3Statement s = db.compileStatement("select path from t_item where rowid=?");
        s.bind(1, rowId);
        CppSQDove3Query q = s.execQuery();
        return q.eof() ? u"<none>" : q.getStringField(0);
    }
    int Count() { return db.execScalar("select count(*) from t_item"); }

    // The order of these fields matters. dir is built first so the two paths can be made from it,
    // and db is destroyed before dir.
    TempDir dir;
    fs::path catalogPath = dir / "Downloaded.qzd";
    fs::path thumbPath = dir / "DownloadedThumb.qzd";
    CppSQDove3DB db;
};

// Creates any missing parent folders first, so a file can go into a folder that does not exist
// yet. Binary mode writes the bytes unchanged.
inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Reads the whole file as raw bytes; a file that cannot be opened reads as empty.
inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A catalog row whose video file exists: `folder`/`name`, holding "video of <name>".
inline std::int64_t AddVideoFile(CatalogFiles& files, const fs::path& folder,
                                 const std::u16string& name, std::u16string duration) {
    // The file's contents are built from the narrow form of name, so each video file holds text
    // that can be told apart from the others.
    const fs::path file = folder / fs::path(name);
    WriteBytes(file, "video of " + fs::path(name).string());
    CatalogRow r;
    r.title = name;
    r.duration = std::move(duration);
    r.path = file;
    return files.Add(r);
}

// Keeps rows as the list control does; thumbnails decode into real ThumbImages.
class FakeList final : public IDownloadedList {
public:
    // cells is keyed by column index. link changes only on a hyperlink cell. rowId and thumbRowId
    // come from SetRowIds, and thumbnail records whether the latest blob decoded.
    struct Row {
        std::map<int, std::u16string> cells;
        std::u16string link;
        std::int64_t rowId = 0;
        std::int32_t thumbRowId = -1;
        bool thumbnail = false;
        bool selected = false;
    };
    int ColumnCount() const override { return 6; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // Inserts an empty row before position, which must be between 0 and the row count, and returns
    // that same index.
    int InsertRow(int position) override {
        rows.insert(rows.begin() + position, Row{});
        return position;
    }
    // at() throws for a row that does not exist, so a bad index shows up as an exception rather
    // than silent growth.
    bool SetCellText(int row, int column, std::u16string_view text, bool hyperlink,
                     std::u16string_view address) override {
        rows.at(row).cells[column] = std::u16string(text);
        if (hyperlink)
            rows.at(row).link = std::u16string(address);
        return true;
    }
    std::u16string GetCellText(int row, int column) const override {
        const auto& cells = rows.at(row).cells;
        const auto it = cells.find(column);
        return it == cells.end() ? std::u16string() : it->second;
    }
    int SetRating(int, double) override { return 0; }
    void SetItemKey(int, std::u16string_view) override {}
    std::u16string GetItemKey(int) const override { return {}; }
    void SetThumbnailUrl(int, std::u16string_view) override {}
    std::u16string GetThumbnailUrl(int) const override { return {}; }
    std::u16string GetItemUrl(int row) const override { return rows.at(row).link; }
    // Returns the indices in ascending order, which is the order DeleteRows expects.
    std::vector<int> SelectedRows() const override {
        std::vector<int> out;
        for (int i = 0; i < RowCount(); ++i) {
            if (rows[static_cast<std::size_t>(i)].selected)
                out.push_back(i);
        }
        return out;
    }
    void DeleteAllItems() override { rows.clear(); }
    void StartThumbnailThread() override {}
    void SetStyle(int, int) override {}
    int Style() const override { return 1; }
    int DetailAndThumbnail() const override { return 1; }
    int SetThumbnailSize(int, int) override { return 1; }
    int ThumbnailWidth() const override { return 120; }
    int ThumbnailHeight() const override { return 90; }
    float ThumbnailAspect() const override { return 0.75f; }

    void SetRowIds(int row, std::int64_t rowId, std::int32_t thumbRowId) override {
        rows.at(row).rowId = rowId;
        rows.at(row).thumbRowId = thumbRowId;
    }
    std::int64_t RowId(int row) const override { return rows.at(row).rowId; }
    // Decodes the blob through ThumbImage, so an image that is not valid reports false and the
    // row's thumbnail flag is cleared.
    bool SetThumbnailBlob(int row, const std::vector<std::uint8_t>& blob) override {
        ThumbImage image;
        image.LoadFromCache(static_cast<std::int32_t>(blob.size()), blob.data());
        rows.at(row).thumbnail = image.Bitmap() != nullptr;
        return rows.at(row).thumbnail;
    }
    // Rebuilds the rows in the order of the ids given. It returns false and leaves the rows
    // untouched if any id is not found or fewer ids than rows are passed. Reordered rows lose
    // their selection, and reorders counts only successful calls.
    bool ReorderRows(const std::vector<std::int64_t>& rowIds) override {
        std::vector<Row> sorted;
        for (std::int64_t id : rowIds) {
            const auto it = std::find_if(rows.begin(), rows.end(),
                                         [id](const Row& r) { return r.rowId == id; });
            if (it == rows.end())
                return false;
            sorted.push_back(*it);
            sorted.back().selected = false;
        }
        if (sorted.size() != rows.size())
            return false;
        rows = std::move(sorted);
        ++reorders;
        return true;
    }
    // Erases from the last index back to the first, so earlier indices stay valid. For example,
    // {1, 3} removes row 3 before row 1, which relies on the indices being ascending. Every call
    // is counted, even an empty one.
    void DeleteRows(const std::vector<int>& gone) override {
        ++deletions;
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            rows.erase(rows.begin() + *it);
    }
    void SetRedraw(bool on) override { redrawOn = on; }
    void RedrawRow(int row) override { redrawn.push_back(row); }
    void SetSortMark(int column, bool ascending) override {
        markColumn = column;
        markAscending = ascending;
    }

    void SelectAll() {
        for (Row& r : rows)
            r.selected = true;
    }
    std::vector<std::u16string> Column(int column) const {
        std::vector<std::u16string> out;
        for (int i = 0; i < RowCount(); ++i)
            out.push_back(GetCellText(i, column));
        return out;
    }

    std::vector<Row> rows;
    std::vector<int> redrawn;
    int deletions = 0;  // calls of DeleteRows
    int reorders = 0;   // sorts that reordered the rows they had
    bool redrawOn = true;
    // Stays at -2 until SetSortMark is called, so a test can tell that no sort mark was ever set.
    int markColumn = -2;
    bool markAscending = false;
};

// Every call in one log, so the order of player, file and catalog changes can be checked.
class FakePlayer final : public ILocalPlayer {
public:
    std::u16string LocalFilePath() const override { return path; }
    // onPlay runs before the call is recorded, so the hook still sees the previous file in path.
    void PlayLocalFile(const std::u16string& p) override {
        if (onPlay)
            onPlay(p);
        played.push_back(p);
        path = p;
    }
    // onIdle runs before idle is counted and path is cleared, so the hook still sees the file that
    // was playing.
    void ShowIdleMovie() override {
        if (onIdle)
            onIdle();
        ++idle;
        path.clear();
    }
    std::u16string path;
    std::vector<std::u16string> played;
    int idle = 0;
    std::function<void(const std::u16string&)> onPlay;
    std::function<void()> onIdle;
};

class FakeDesktop final : public IDesktop {
public:
    // Records every path and returns opens, which lets a test make opening a file fail.
    bool OpenFile(const std::u16string& p) override {
        files.push_back(p);
        return opens;
    }
    bool OpenFolder(const std::u16string& f) override {
        folders.push_back(f);
        return true;
    }
    bool opens = true;
    std::vector<std::u16string> files, folders;
};

class FakePrompts final : public IDownloadedPrompts {
public:
    struct Question {
        std::u16string text, checkText;
        bool initialCheck = false;
    };
    void MessageBox(std::u16string_view text) override { messages.emplace_back(text); }
    void Information(std::u16string_view text) override { information.emplace_back(text); }
    // Records the folder the dialog starts in and returns folder, which is empty unless the test
    // sets it.
    std::optional<std::u16string> ChooseFolder(std::u16string_view,
                                               std::u16string_view start) override {
        folderStarts.emplace_back(start);
        return folder;
    }
    Answer AskOverwrite(std::u16string_view text, std::u16string_view checkText) override {
        overwrites.push_back({std::u16string(text), std::u16string(checkText)});
        return overwriteAnswer;
    }
    bool AskKeepLinks(std::u16string_view text) override {
        keepLinkQuestions.emplace_back(text);
        return keepLinks;
    }
    Answer AskDelete(std::u16string_view text, std::u16string_view checkText,
                     bool initialCheck) override {
        deletes.push_back({std::u16string(text), std::u16string(checkText), initialCheck});
        return deleteAnswer;
    }

    // Each question returns the answer stored in these fields, so a test must set them before the
    // call it checks.
    std::optional<std::u16string> folder;
    Answer overwriteAnswer{true, false};
    bool keepLinks = true;
    Answer deleteAnswer{true, false};

    // The text of every message and question is kept in the order it was asked.
    std::vector<std::u16string> messages, information, folderStarts, keepLinkQuestions;
    std::vector<Question> overwrites, deletes;
};

}  // namespace vidlark::test::downloaded
