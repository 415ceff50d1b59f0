#pragma once
// Everything the "My Favorites" view decides, without a window: the list over the favorites
// catalog, adding with the duplicate test, deleting, sorting, the hand-off of favorites to the
// player and the download queue, and thumbnails from the favorites thumbnail database.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "browse/videos/VideoPorts.h"

class CppSQDove3DB;
class CppSQDove3Exception;

namespace vidlark::favorites {

inline constexpr std::u16string_view kToolbarLocationKey = u"Favorites Toolbar Location";
inline constexpr std::u16string_view kSortColumnKey = u"Favorites Sort Column";
inline constexpr std::u16string_view kSortOrderKey = u"Favorites Sort Order";
inline constexpr std::u16string_view kColumnWidthsKey = u"FavColWidth";
inline constexpr std::u16string_view kDeleteFavoritesKey = u"Delete Favorites";
inline constexpr std::u16string_view kQueueNoticeKey = u"Queue Notice";
inline constexpr int kThumbBusyTimeoutMs = 15000;
// List columns; the description is the extra text after the last one.
inline constexpr int kTitleColumn = 1;
inline constexpr int kDurationColumn = 2;
inline constexpr int kSiteColumn = 3;
inline constexpr int kAuthorColumn = 4;
inline constexpr int kDescriptionColumn = 5;

// One row as the view shows it.
struct FavoriteRow {
    std::u16string title;
    std::u16string pageUrl;
    std::u16string durationText;
    std::u16string siteName;
    std::u16string author;
    std::u16string description;
    std::int64_t itemRowId = 0;        // t_item rowid of the favorites catalog
    std::int32_t thumbnailRowId = -1;  // t_thumbnail rowid of the thumbnail database
};

// The rows of the list control, as the view uses them.
class IFavoritesList {
public:
    virtual ~IFavoritesList() = default;
    virtual int RowCount() const = 0;
    // Appends a row with the texts and keys; returns its index.
    virtual int AppendRow(const FavoriteRow& row) = 0;
    virtual std::u16string GetCellText(int row, int column) const = 0;
    virtual std::u16string GetItemUrl(int row) const = 0;
    virtual bool HasRecord(int row) const = 0;
    virtual std::int64_t ItemRowId(int row) const = 0;
    virtual std::int32_t ThumbnailRowId(int row) const = 0;
    // Decodes a stored thumbnail into the row and redraws it; false when it does not decode.
    // (The list reads the thumbnails of the rows it draws itself; this is for a fresh one.)
    virtual bool LoadThumbnail(int row, const std::vector<std::uint8_t>& blob) = 0;
    // Deletes the rows (indexes as they are now) together.
    virtual void DeleteRows(const std::vector<int>& rows) = 0;
    // Puts the rows in the order of their catalog row ids, as a list filled again in that
    // order; false, and nothing changed, unless `itemRowIds` names each row once.
    virtual bool ReorderRows(const std::vector<std::int64_t>& itemRowIds) = 0;
    virtual void DeleteAllItems() = 0;
    virtual std::vector<int> SelectedRows() const = 0;  // in list order
    virtual void SetRedraw(bool on) = 0;
};

// Message boxes, the silenceable notices and the delete question, shown by the window side.
class IFavoritesPrompts : public videos::IViewPrompts {
public:
    // The question named `settingName` with Yes and No; true for Yes.
    virtual bool Ask(std::u16string_view settingName, std::u16string_view text) = 0;
    // A message that reports what was done, with the information icon.
    virtual void Inform(std::u16string_view text) = 0;
};

// The view's texts, through the language file (context "CFavoritesView").
std::u16string FavoritesText(const char* source);
std::u16string AlreadyFavoriteText(std::u16string_view title);
std::u16string RemovedText(long long count);

class FavoritesLogic final : public videos::IFavorites {
public:
    // `catalog` is the application's long-lived "Favorites.qzd" connection; `thumbPath` the
    // thumbnail database, opened for each use (the list reads the thumbnails of the rows it
    // draws from it).
    FavoritesLogic(IFavoritesList& list, videos::ISettingsStore& settings,
                   const videos::ISiteLookup& sites, CppSQDove3DB& catalog,
                   std::filesystem::path thumbPath);

    void SetPrompts(IFavoritesPrompts* prompts) { prompts_ = prompts; }
    void SetPlayer(videos::IVideoPlayer* player) { player_ = player; }
    void SetDownloadQueue(videos::IDownloadQueue* queue) { queue_ = queue; }
    bool HasPlayer() const { return player_ != nullptr; }
    bool HasDownloadQueue() const { return queue_ != nullptr; }

    // Fills the list from the catalog in the current sort.
    void LoadItems();
    int AddFavorite(const videos::VideoHandOff& video) override;
    void PlayItem(int row);
    void PlaySelected();
    void OnDelete();
    void OnDownload();
    // A filled thumbnail row; nothing for an id that no row has.
    void ThumbnailReady(std::int64_t thumbnailRowId);

    // Header click on `column`: ascending unless it is the current column ascending.
    void HeaderClicked(int column);
    void SortBy(int column, int order);
    bool SetToolbarLocation(int location);

    int toolbarLocation() const { return toolbarLocation_; }
    int sortColumn() const { return sortColumn_; }
    int sortOrder() const { return sortOrder_; }

private:
    void ShowMessage(std::u16string_view text);
    void ShowDbError(const CppSQDove3Exception& e);
    void OpenThumbs(CppSQDove3DB& db) const;
    void LoadThumbnail(CppSQDove3DB& thumbs, int row, std::int64_t thumbnailRowId);
    std::string OrderClause() const;
    bool ReorderFromCatalog();
    std::vector<int> DeleteFavorites(const std::vector<int>& rows,
                                     std::vector<std::u16string>& errors);

    IFavoritesList& list_;
    videos::ISettingsStore& settings_;
    const videos::ISiteLookup& sites_;
    CppSQDove3DB& catalog_;
    std::filesystem::path thumbPath_;
    IFavoritesPrompts* prompts_ = nullptr;
    videos::IVideoPlayer* player_ = nullptr;
    videos::IDownloadQueue* queue_ = nullptr;
    int toolbarLocation_ = 0;
    int sortColumn_ = -1;
    int sortOrder_ = 0;
};

}  // namespace vidlark::favorites
