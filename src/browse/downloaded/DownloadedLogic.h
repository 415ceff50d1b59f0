#pragma once
// Everything the "Downloaded Videos" view decides, without a window: the list over the
// downloaded catalog and its thumbnails, sorting, adding a finished download, playing, copying,
// moving and deleting the files and opening their folder. CDownloadedView wires controls to it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/videos/VideoPorts.h"

class CppSQDove3DB;

namespace vidlark::downloaded {

inline constexpr std::u16string_view kSettingsSection = u"Settings";
inline constexpr std::u16string_view kToolbarLocationKey = u"Downloaded Toolbar Location";
inline constexpr std::u16string_view kSortColumnKey = u"Downloaded Sort Column";
inline constexpr std::u16string_view kSortOrderKey = u"Downloaded Sort Order";
inline constexpr std::u16string_view kColumnWidthsKey = u"DownloadedColWidth";
inline constexpr std::u16string_view kCopyToFolderKey = u"Copy To Folder";
inline constexpr std::u16string_view kKeepLinksKey = u"Keep Links";
inline constexpr std::u16string_view kMoveNoticeKey = u"Move Video Notice";
inline constexpr std::u16string_view kKeepFileKey = u"Keep File";
inline constexpr int kExtraColumn = 6;

// A source text of the view through the language file (context "CDownloadedView").
std::u16string Text(const char* source);

// The catalog query of LoadItems: catalog order for a sort column outside 1..6, else ordered
// by that column's text (order 1 ascending, 0 descending).
std::u16string LoadQuery(int sortColumn, int sortOrder);
// The row ids alone, in the order of LoadQuery.
std::u16string OrderQuery(int sortColumn, int sortOrder);

struct SortChoice {
    int column;
    int order;
};
// A header click on `column`: nothing for column 0 (or below); ascending unless the column
// is already sorted ascending.
std::optional<SortChoice> HeaderClickSort(int column, int currentColumn, int currentOrder);

// Whether the path ends in ".flv", in any case.
bool IsFlvPath(std::u16string_view path);

// Where a copy of `source` goes in `folder`: the folder joined with the source's file name.
// Nullopt when the name is empty, "." or "..", so nothing lands outside the folder.
std::optional<std::filesystem::path> TargetInFolder(const std::filesystem::path& folder,
                                                    const std::filesystem::path& source);

// Copies a regular file over `target` through a temporary file beside it that is renamed into
// place, so an existing link at the target is replaced, never written through.
bool CopyOver(const std::filesystem::path& source, const std::filesystem::path& target);

// Fills the first "%ld" (or "%d") with `count` and the first "%s" with `text`; "%%" is "%".
std::u16string FillCountAndText(std::u16string_view format, long long count,
                                std::u16string_view text);

// The current local time in the view's download-time format.
std::u16string LocalTimeText();

// The rows of the view's list beyond what every video list does.
class IDownloadedList : public videos::IVideoList {
public:
    virtual void SetRowIds(int row, std::int64_t rowId, std::int32_t thumbRowId) = 0;
    // The row's catalog row id; 0 when the row has no record.
    virtual std::int64_t RowId(int row) const = 0;
    // Decodes a thumbnail blob into the row; true when a bitmap came out.
    virtual bool SetThumbnailBlob(int row, const std::vector<std::uint8_t>& blob) = 0;
    // Deletes the rows (indexes as they are now) together.
    virtual void DeleteRows(const std::vector<int>& rows) = 0;
    // Puts the rows in the order of their catalog row ids, as a list filled again in that
    // order; false, and nothing changed, unless `rowIds` names each row once.
    virtual bool ReorderRows(const std::vector<std::int64_t>& rowIds) = 0;
    virtual void SetRedraw(bool on) = 0;
    virtual void RedrawRow(int row) = 0;
    virtual void SetSortMark(int column, bool ascending) = 0;
};

// The player pane, as far as local files go.
class ILocalPlayer {
public:
    virtual ~ILocalPlayer() = default;
    virtual std::u16string LocalFilePath() const = 0;
    virtual void PlayLocalFile(const std::u16string& path) = 0;
    virtual void ShowIdleMovie() = 0;
};

// The desktop's programs.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Opens the file with the program registered for its type; false when none did.
    virtual bool OpenFile(const std::u16string& path) = 0;
    virtual bool OpenFolder(const std::u16string& folder) = 0;
};

struct Answer {
    bool yes = false;
    bool checked = false;
};

// The questions and messages, shown by the window side.
class IDownloadedPrompts {
public:
    virtual ~IDownloadedPrompts() = default;
    virtual void MessageBox(std::u16string_view text) = 0;
    virtual void Information(std::u16string_view text) = 0;
    virtual std::optional<std::u16string> ChooseFolder(std::u16string_view title,
                                                       std::u16string_view start) = 0;
    // Yes/No; `checkText` empty: no check box.
    virtual Answer AskOverwrite(std::u16string_view text, std::u16string_view checkText) = 0;
    // The notice named "Move Video Notice"; true for Yes.
    virtual bool AskKeepLinks(std::u16string_view text) = 0;
    // The notice named "Keep File" with its check box, initially `initialCheck`.
    virtual Answer AskDelete(std::u16string_view text, std::u16string_view checkText,
                             bool initialCheck) = 0;
};

// One finished download as the queue hands it over.
struct DownloadedItem {
    std::u16string title;
    std::u16string pageUrl;
    std::u16string siteName;
    std::u16string author;
    std::u16string description;
    std::int32_t thumbRowId = -1;
    std::u16string duration;
    std::int64_t rowId = 0;
};

class DownloadedLogic {
public:
    // `catalog`: the application's connection to "Downloaded.qzd" (may be null: nothing
    // listed); `thumbPath`: "DownloadedThumb.qzd", opened for each lookup (the list reads the
    // thumbnails of the rows it draws from it).
    DownloadedLogic(IDownloadedList& list, videos::ISettingsStore& settings, CppSQDove3DB* catalog,
                    std::filesystem::path thumbPath);

    void SetPlayer(ILocalPlayer* player) { player_ = player; }
    void SetDesktop(IDesktop* desktop) { desktop_ = desktop; }
    void SetPrompts(IDownloadedPrompts* prompts) { prompts_ = prompts; }

    // Reads the toolbar location and the sort, then lists the catalog.
    void Initialize();
    // Reads the toolbar location and the sort and marks the sorted column: Initialize without
    // the listing, for a view that lists the catalog when it is first needed.
    void ReadSettings();
    void LoadItems();
    void SortBy(int column, int order);
    void OnHeaderClick(int column);
    int AddItem(const DownloadedItem& item);

    void PlayItem(int row);
    void PlaySelected();
    void OnCopyTo();
    void OnMoveTo();
    void OnDelete();
    void OnOpenFolder();

    // True when the location changed (and was written).
    bool SetToolbarLocation(int location);
    int toolbarLocation() const { return toolbarLocation_; }
    int sortColumn() const { return sortColumn_; }
    int sortOrder() const { return sortOrder_; }

private:
    std::optional<std::u16string> RowPath(int row);
    bool ReportNoSelection();
    template <class Act>
    std::vector<int> WalkSelected(Act&& act, std::vector<std::u16string>* errors = nullptr);
    void TransferSelected(bool move);
    void LoadThumbnail(CppSQDove3DB& thumbs, int row, std::int32_t thumbRowId, bool redraw);
    void DeleteCatalogRow(int row);
    void DeleteSelected(bool keepFiles);
    bool ReorderFromCatalog();
    void OpenFolderOf(const std::u16string& path);

    IDownloadedList& list_;
    videos::ISettingsStore& settings_;
    CppSQDove3DB* catalog_;
    std::filesystem::path thumbPath_;
    ILocalPlayer* player_ = nullptr;
    IDesktop* desktop_ = nullptr;
    IDownloadedPrompts* prompts_ = nullptr;
    int toolbarLocation_ = 0;
    int sortColumn_ = -1;
    int sortOrder_ = 0;
};

}  // namespace vidlark::downloaded
