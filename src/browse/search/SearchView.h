#pragma once
// The "Meta Search" tab: one search text run against the sites chosen for searching, shown as
// one merged, paged list, with a toolbar for paging, playing, downloading, favorites, the
// search box, view modes and the thumbnail size, a page bar and a wait window. Decisions live
// in SearchViewLogic; this window wires controls to it.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "browse/search/SearchViewLogic.h"
#include "browse/search/SearchWorker.h"
#include "browse/videos/VideoListOnCtrl.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class CNotifySlider;
class CToolBarNoCmdBar;

namespace vidlark::search {

enum SearchCommandId : int {
    ID_SEARCH_BOX = 32872,
    ID_SEARCH = 32873,
    ID_SEARCH_WAIT_TEXT = 1000,
};

}  // namespace vidlark::search

class CSearchView : public QWidget, private vidlark::videos::IViewPrompts {
public:
    CSearchView(vidlark::videos::ISettingsStore& settings,
                const vidlark::videos::ISiteLookup& sites, vidlark::search::ISearchHost& host,
                vidlark::script::HostContext context, QWidget* parent = nullptr);
    ~CSearchView() override;

    // The main frame's search: the text goes into the search box and the search starts.
    void StartSearch(const std::u16string& text);
    // Puts the text into the search box; a text no entry begins with goes to the top.
    void SetSearchText(const std::u16string& text);
    // What Enter in the box and the Search button run; by default this view's own search.
    void SetSearchHandler(std::function<void(const std::u16string&)> handler) {
        searchHandler_ = std::move(handler);
    }
    // Run whenever the view has set the state of its commands (the busy flag may have
    // changed); the main frame follows it with its own search controls.
    void SetCommandsUpdated(std::function<void()> fn) { onCommandsUpdated_ = std::move(fn); }

    void SetToolbarLocation(int location);
    void SetPagebarLocation(int location);
    void SetItemsPerPage(int count);

    vidlark::search::SearchViewLogic& logic() { return *logic_; }
    vidlark::CPLListCtrl& list() { return *list_; }
    QAction* command(int id) const;
    QComboBox* searchBox() const { return searchBox_; }
    QWidget* waitWindow() const { return waitWindow_; }
    QLabel* waitText() const { return waitText_; }
    QLabel* pageLabel() const { return pageLabel_; }
    CNotifySlider* pageSlider() const { return pageSlider_; }
    CNotifySlider* thumbnailSlider() const { return thumbSlider_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* contextMenu() const { return contextMenu_; }
    CToolBarNoCmdBar* toolBar() const { return toolBar_; }
    CToolBarNoCmdBar* pageBar() const { return pageBar_; }

    void SetUrlOpener(std::function<bool(const QString&)> opener) { opener_ = std::move(opener); }
    void OnMarkupHyperlinkClick(const QString& href);
    // Enter in the search box and the Search button.
    void OnSearchCommand();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnInitialUpdate();
    void BuildToolBar();
    void BuildPageBar();
    void BuildColumns();
    void BuildWaitWindow();
    void RecalcLayout();
    void CenterWaitWindow();
    void ShowWait(const std::u16string& text);
    void ShowState();
    void UpdateCommands();

    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;

    vidlark::videos::ISettingsStore& settings_;
    vidlark::CPLListCtrl* list_;
    std::unique_ptr<vidlark::videos::VideoListOnCtrl> listOps_;
    std::unique_ptr<vidlark::search::ThreadSearchRunner> runner_;
    std::unique_ptr<vidlark::search::SearchViewLogic> logic_;
    CToolBarNoCmdBar* toolBar_ = nullptr;
    CToolBarNoCmdBar* pageBar_ = nullptr;
    std::map<int, QAction*> commands_;
    QComboBox* searchBox_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    CNotifySlider* thumbSlider_ = nullptr;
    CNotifySlider* pageSlider_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QWidget* waitWindow_ = nullptr;
    QLabel* waitText_ = nullptr;
    std::function<bool(const QString&)> opener_;
    std::function<void(const std::u16string&)> searchHandler_;
    std::function<void()> onCommandsUpdated_;
};
