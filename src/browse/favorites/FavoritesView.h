#pragma once
// The "My Favorites" tab: the favorites catalog in a video list with a toolbar for playing,
// queueing and deleting favorites and for the view mode and thumbnail size. Decisions live in
// FavoritesLogic; this window wires controls to it.
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>

#include "browse/favorites/FavoritesLogic.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/VideoCommands.h"
#include "browse/videos/VideoListOnCtrl.h"

class QAction;
class QMenu;
class QToolButton;
class CNotifySlider;
class CToolBarNoCmdBar;

namespace vidlark::favorites {

using videos::ID_DELETE;
using videos::ID_DOWNLOAD;
using videos::ID_PLAY;
using videos::ID_THUMB_LARGER;
using videos::ID_THUMB_SIZE;
using videos::ID_THUMB_SMALLER;
using videos::ID_VIEW_MODE;
using videos::ID_VIEW_TOOLBAR;

// The logic's rows on the program's video list control.
class FavoritesListOnCtrl final : public IFavoritesList {
public:
    explicit FavoritesListOnCtrl(CPLListCtrl& list) : list_(list) {}

    int RowCount() const override { return list_.GetItemCount(); }
    int AppendRow(const FavoriteRow& row) override;
    std::u16string GetCellText(int row, int column) const override {
        return list_.GetCellText(row, column);
    }
    std::u16string GetItemUrl(int row) const override { return list_.GetItemUrl(row); }
    bool HasRecord(int row) const override { return list_.GetItemData(row) != nullptr; }
    std::int64_t ItemRowId(int row) const override;
    std::int32_t ThumbnailRowId(int row) const override;
    bool LoadThumbnail(int row, const std::vector<std::uint8_t>& blob) override;
    void DeleteRows(const std::vector<int>& rows) override { list_.DeleteRows(rows); }
    bool ReorderRows(const std::vector<std::int64_t>& itemRowIds) override {
        return list_.ReorderRows(itemRowIds);
    }
    void DeleteAllItems() override { list_.DeleteAllItems(); }
    std::vector<int> SelectedRows() const override { return list_.GetSelectedRows(); }
    void SetRedraw(bool on) override { list_.SetRedraw(on); }

private:
    CPLListCtrl& list_;
};

}  // namespace vidlark::favorites

class CFavoritesView : public QWidget, private vidlark::favorites::IFavoritesPrompts {
public:
    // `catalog`: the application's "Favorites.qzd" connection; `thumbPath`: "FavoritesThumb.qzd".
    CFavoritesView(vidlark::videos::ISettingsStore& settings,
                   const vidlark::videos::ISiteLookup& sites, CppSQDove3DB& catalog,
                   std::filesystem::path thumbPath, QWidget* parent = nullptr);
    ~CFavoritesView() override;

    // Whoever adds favorites raises this flag around it so the thumbnail completion keeps off
    // the thumbnail database meanwhile.
    std::atomic<int>* pauseFlag() const { return pauseFlag_; }
    void SetPauseFlag(std::atomic<int>* flag) { pauseFlag_ = flag; }

    void SetPlayer(vidlark::videos::IVideoPlayer* player);
    void SetDownloadQueue(vidlark::videos::IDownloadQueue* queue);
    // Prompts of the application (message boxes, notices); the view's own by default.
    void SetPrompts(vidlark::favorites::IFavoritesPrompts* prompts);
    // Options sheet setter: applies the location and writes its setting.
    void SetToolbarLocation(int location);

    // (Adding a favorite before the rows are listed appends it; the listing clears them first.)
    vidlark::favorites::FavoritesLogic& logic() { return *logic_; }
    vidlark::CPLListCtrl& list() {
        EnsureLoaded();
        return *list_;
    }
    // Lists the catalog, once: when the view is first shown or its rows are first asked for,
    // so the program's start does not wait for a long catalog.
    void EnsureLoaded();
    QAction* command(int id) const;
    QMenu* contextMenu() const { return contextMenu_; }
    CToolBarNoCmdBar* toolBar() const { return toolBar_; }
    CNotifySlider* thumbnailSlider() const { return thumbSlider_; }
    void UpdateCommands();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void BuildToolBar();
    void BuildColumns();
    void RecalcLayout();
    void ShowThumbnailSize();

    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;
    bool Ask(std::u16string_view settingName, std::u16string_view text) override;
    void Inform(std::u16string_view text) override;

    vidlark::videos::ISettingsStore& settings_;
    vidlark::CPLListCtrl* list_;
    vidlark::favorites::FavoritesListOnCtrl rows_;
    vidlark::videos::VideoListOnCtrl display_;
    std::unique_ptr<vidlark::favorites::FavoritesLogic> logic_;
    std::atomic<int>* pauseFlag_ = nullptr;
    CToolBarNoCmdBar* toolBar_ = nullptr;
    std::map<int, QAction*> commands_;
    QMenu* viewMenu_ = nullptr;
    CNotifySlider* thumbSlider_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    bool loaded_ = false;
};
