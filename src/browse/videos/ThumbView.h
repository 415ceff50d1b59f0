#pragma once
// The "Videos" tab: one page of the listing opened in the explorer pane, with a toolbar for
// playing, downloading, favorites, categories, orders, view modes and the thumbnail size, and
// a page bar. Decisions live in ThumbViewLogic; this window wires controls to it.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "browse/explorer/ExplorerRecords.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/VideoCommands.h"
#include "browse/videos/VideoListOnCtrl.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class CExplorerPane;
class CNotifySlider;
class CToolBarNoCmdBar;

namespace vidlark::videos {

// The explorer pane behind the view's pane interface; tree items travel as WPARAM.
class ExplorerPaneLink final : public IExplorerPane {
public:
    CExplorerPane* pane = nullptr;
    void RequestVideos(TreeItem item, int start, int count, int resetCache,
                       int resetArgument) override;
    browse::XQZTREEDATA* GetNodeData(TreeItem item) override;
    void SetItemImage(TreeItem item, int image, int selectedImage) override;
};

}  // namespace vidlark::videos

class CThumbView : public QWidget, private vidlark::videos::IViewPrompts {
public:
    using HTREEITEM = vidlark::browse::HTREEITEM;

    CThumbView(vidlark::videos::ISettingsStore& settings, const vidlark::videos::ISiteLookup& sites,
               QWidget* parent = nullptr);
    ~CThumbView() override;

    // Options sheet setters: each applies its value and writes its setting.
    void SetToolbarLocation(int location);
    void SetPagebarLocation(int location);
    void SetItemsPerPage(int count);

    // The explorer's Retrieve and F5, and its tree reloads.
    void ReloadListing(CExplorerPane* pane, HTREEITEM item);
    HTREEITEM CurrentListing() const;
    void SetCurrentListing(HTREEITEM item);
    void ClearListing();

    vidlark::videos::ThumbViewLogic& logic() { return *logic_; }
    vidlark::CPLListCtrl& list() { return *list_; }
    QAction* command(int id) const;
    QMenu* categoryMenu() const { return categoryMenu_; }
    QMenu* orderMenu() const { return orderMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QToolButton* viewButton() const { return viewButton_; }
    CNotifySlider* thumbnailSlider() const { return thumbSlider_; }
    CNotifySlider* pageSlider() const { return pageSlider_; }
    QLabel* pageLabel() const { return pageLabel_; }
    CToolBarNoCmdBar* toolBar() const { return toolBar_; }
    CToolBarNoCmdBar* pageBar() const { return pageBar_; }
    QMenu* contextMenu() const { return contextMenu_; }

    // Opens the empty list's help links; the shell by default.
    void SetUrlOpener(std::function<bool(const QString&)> opener) { opener_ = std::move(opener); }
    void OnMarkupHyperlinkClick(const QString& href);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnInitialUpdate();
    void BuildToolBar();
    void BuildPageBar();
    void BuildColumns();
    void RecalcLayout();
    void ShowState();
    void FillMenu(QMenu* menu, const QString& first, const std::vector<std::u16string>& entries,
                  void (vidlark::videos::ThumbViewLogic::*choose)(int));
    void UpdateCommands();

    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;

    vidlark::videos::ISettingsStore& settings_;
    vidlark::CPLListCtrl* list_;
    std::unique_ptr<vidlark::videos::VideoListOnCtrl> listOps_;
    std::unique_ptr<vidlark::videos::ThumbViewLogic> logic_;
    vidlark::videos::ExplorerPaneLink paneLink_;
    CToolBarNoCmdBar* toolBar_ = nullptr;
    CToolBarNoCmdBar* pageBar_ = nullptr;
    std::map<int, QAction*> commands_;
    QMenu* categoryMenu_ = nullptr;
    QMenu* orderMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    CNotifySlider* thumbSlider_ = nullptr;
    CNotifySlider* pageSlider_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::vector<std::u16string> shownCategories_;
    std::vector<std::u16string> shownOrders_;
    bool menusFilled_ = false;
    std::function<bool(const QString&)> opener_;
};
