/*
 * Builds the Videos window's list, toolbar, page bar and menus, and forwards every user action and
 * window message to ThumbViewLogic, which owns the listing and paging state. The constructor
 * creates the list, its IVideoList adapter and the logic in that order, because each one takes a
 * reference to the one before it. ShowState redraws the menus, sliders, page label and enabled
 * commands from the logic. It runs once at setup and again on every change the logic reports.
 * Explorer tree items cross the logic's interface as TreeItem values and are cast back to
 * HTREEITEM on the way to the pane.
 */
#include "browse/videos/ThumbView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QUrl>

#include "platform/qt_text.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/videos/EmptyListMarkup.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/ViewBars.h"
#include "browse/videos/ViewTexts.h"
#include "platform/msg/WindowMessage.h"

using namespace vidlark;
using namespace vidlark::videos;
using vidlark::browse::HTREEITEM;

namespace {

// The window's own captions, through the language file.
QString Tr(const char* text) {
    // The "CThumbView" context has to match the one given to QT_TRANSLATE_NOOP and to the bar and
    // row helpers, so that all of them find the same entries.
    return QCoreApplication::translate("CThumbView", text);
}

constexpr auto& Q = ui::ToQString;

// AsItem and AsParam are each other's inverse, so a tree handle handed to the logic comes back
// unchanged on its way to the pane.
HTREEITEM AsItem(TreeItem item) {
    return reinterpret_cast<HTREEITEM>(item);
}

TreeItem AsParam(HTREEITEM item) {
    return reinterpret_cast<TreeItem>(item);
}

constexpr int kPageSliderMargin = 120;

}  // namespace

namespace vidlark::videos {

// Without a linked pane the request is dropped.
void ExplorerPaneLink::RequestVideos(TreeItem item, int start, int count, int resetCache,
                                     int resetArgument) {
    if (pane)
        pane->RequestVideos(AsItem(item), start, count, resetCache, resetArgument);
}

// Null when no pane is linked; ThumbViewLogic then treats the item as having no node.
browse::XQZTREEDATA* ExplorerPaneLink::GetNodeData(TreeItem item) {
    return pane ? pane->GetNodeData(AsItem(item)) : nullptr;
}

// A zero item is skipped, just as a missing pane is.
void ExplorerPaneLink::SetItemImage(TreeItem item, int image, int selectedImage) {
    if (pane && item)
        pane->SetItemImage(AsItem(item), image, selectedImage);
}

}  // namespace vidlark::videos

// The state callback is installed only after OnInitialUpdate has created the menus, sliders and
// label that ShowState dereferences.
CThumbView::CThumbView(ISettingsStore& settings, const ISiteLookup& sites, QWidget* parent)
    : QWidget(parent), settings_(settings), list_(new CPLListCtrl(this)) {
    setWindowTitle(Tr("Videos"));
    list_->SetSettingsStore(&settings_);
    listOps_ = std::make_unique<VideoListOnCtrl>(*list_);
    logic_ = std::make_unique<ThumbViewLogic>(*listOps_, settings_, sites);
    logic_->SetPrompts(this);
    opener_ = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    OnInitialUpdate();
    logic_->SetOnStateChanged([this] { ShowState(); });
}

// The callback is cleared first, so that a change reported while the rows are deleted cannot reach
// ShowState on a window that is being destroyed.
CThumbView::~CThumbView() {
    const msg::OwnerEnding ending("the Videos view");
    logic_->SetOnStateChanged(nullptr);
    // The thumbnail thread was stopped while the windows stood; the rows go.
    list_->DeleteAllItems();
}

// The bars must exist before their positions are set from the logic's stored locations. After the
// columns are in place, the list's own current style is applied again.
void CThumbView::OnInitialUpdate() {
    list_->SetSettingsSection(u"Videos");
    list_->SetMarkupText(EmptyListMarkup());
    connect(list_, &CPLListCtrl::markupLinkClicked, this, &CThumbView::OnMarkupHyperlinkClick);
    list_->InitControl();
    BuildToolBar();
    BuildPageBar();
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(logic_->toolbarLocation()));
    pageBar_->SetPosition(CToolBarNoCmdBar::PageBarPosition(logic_->pagebarLocation()));
    BuildColumns();
    list_->SetStyle(list_->GetStyle(), list_->GetDetailAndThumbnail());

    // The callback lets the row wiring refresh the enabled commands; for example, Play needs
    // exactly one selected row.
    contextMenu_ =
        WireVideoRows(*this, "CThumbView", *list_, *logic_, [this] { UpdateCommands(); });
    // menusFilled_ is still false here, so this first call fills both menus.
    ShowState();
}

void CThumbView::BuildColumns() {
    // The extra column holds each row's description.
    InsertVideoColumns(*list_, "CThumbView",
                       ListingColumns(QT_TRANSLATE_NOOP("CThumbView", "Added Time")),
                       kColumnWidthsKey);
}

// ViewBarBuilder registers each button's action in commands_ under its ID, and UpdateCommands and
// command() look the actions up there.
void CThumbView::BuildToolBar() {
    toolBar_ = new CToolBarNoCmdBar(ID_VIEW_TOOLBAR, this);
    ViewBarBuilder bars(*this, "CThumbView", commands_);
    bars.AddListingButtons(*toolBar_, PagingOf(*logic_), RowCommandsOf(*logic_));
    bars.AddMenuButton(*toolBar_, ID_CATEGORIES, Tr("Categories"), Tr("Categories"), categoryMenu_);
    toolBar_->addSeparator();
    bars.AddMenuButton(*toolBar_, ID_SORT, Tr("Sort"), Tr("Sort items"), orderMenu_);
    toolBar_->addSeparator();
    viewButton_ = bars.AddViewModeButton(
        *toolBar_, viewMenu_, [this](int mode) { logic_->SetViewMode(mode); },
        [this] { logic_->CycleViewMode(); });
    toolBar_->addSeparator();
    thumbSlider_ = bars.AddThumbnailSize(
        *toolBar_, [this] { logic_->ThumbnailSmaller(); }, [this] { logic_->ThumbnailLarger(); });
}

void CThumbView::BuildPageBar() {
    ViewBarBuilder bars(*this, "CThumbView", commands_);
    pageBar_ = bars.BuildPageBar(pageLabel_, pageSlider_);
}

// Null for an ID that no builder registered.
QAction* CThumbView::command(int id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// Entry 0 is always `first` and calls choose(0), which means no choice. Site entries follow from
// index 1, which matches ChooseFilter's entries[index - 1]. Example: {"News", "Music"} become
// indexes 1 and 2.
void CThumbView::FillMenu(QMenu* menu, const QString& first,
                          const std::vector<std::u16string>& entries,
                          void (ThumbViewLogic::*choose)(int)) {
    menu->clear();
    menu->addAction(first, this, [this, choose] { (logic_.get()->*choose)(0); });
    int index = 1;
    for (const std::u16string& entry : entries) {
        // A site's entry is plain text: an "&" in it marks no shortcut.
        QString text = Q(entry);
        // Example: "R&B" becomes "R&&B", which Qt displays as "R&B".
        text.replace(u'&', QStringLiteral("&&"));
        menu->addAction(text, this, [this, choose, index] { (logic_.get()->*choose)(index); });
        ++index;
    }
}

// A menu is rebuilt only on the first call or when the logic's entries differ from the copy last
// shown, so a page move leaves both menus as they are.
void CThumbView::ShowState() {
    if (!menusFilled_ || shownCategories_ != logic_->categoryEntries()) {
        shownCategories_ = logic_->categoryEntries();
        FillMenu(categoryMenu_, Tr(kAllCategories), shownCategories_,
                 &ThumbViewLogic::ChooseCategory);
    }
    if (!menusFilled_ || shownOrders_ != logic_->orderEntries()) {
        shownOrders_ = logic_->orderEntries();
        FillMenu(orderMenu_, Tr(kDefaultOrder), shownOrders_, &ThumbViewLogic::ChooseOrder);
    }
    menusFilled_ = true;

    const PageState& paging = logic_->paging();
    {
        // Without the blocker, setRange and setValue could emit valueChanged, and CNotifySlider
        // would then send WM_COMMAND and ask for the page again.
        const QSignalBlocker block(pageSlider_);
        // With no pages, the range and the position are all 0.
        pageSlider_->setRange(paging.SliderMin(), paging.SliderMax());
        pageSlider_->setValue(paging.SliderPosition());
    }
    pageLabel_->setText(Q(logic_->pageLabel()));
    ShowThumbnailSize(*thumbSlider_, *list_);
    UpdateCommands();
}

// Example: on page 0 of 3, First and Previous are disabled while Next and Last are enabled.
// Download and favorites need at least one selected row and a receiver.
void CThumbView::UpdateCommands() {
    const PageState& paging = logic_->paging();
    const std::size_t selected = list_->GetSelectedRows().size();
    commands_[ID_FIRST_PAGE]->setEnabled(paging.CanGoBack());
    commands_[ID_PREVIOUS_PAGE]->setEnabled(paging.CanGoBack());
    commands_[ID_NEXT_PAGE]->setEnabled(paging.CanGoForward());
    commands_[ID_LAST_PAGE]->setEnabled(paging.CanGoForward());
    commands_[ID_PLAY]->setEnabled(selected == 1 && logic_->HasPlayer());
    commands_[ID_DOWNLOAD]->setEnabled(selected >= 1 && logic_->HasDownloadQueue());
    commands_[ID_ADD_FAVORITES]->setEnabled(selected >= 1 && logic_->HasFavorites());
    commands_[ID_CATEGORIES]->setEnabled(logic_->categoriesEnabled());
    commands_[ID_SORT]->setEnabled(logic_->ordersEnabled());
    // The action and the slider widget are both disabled unless there is more than one page.
    commands_[ID_PAGE_SLIDER]->setEnabled(paging.SliderEnabled());
    pageSlider_->setEnabled(paging.SliderEnabled());
}

// A resize can arrive before OnInitialUpdate has built the bars.
void CThumbView::RecalcLayout() {
    if (!toolBar_ || !pageBar_ || !list_)
        return;
    LayOutViewBars(*this, *toolBar_, logic_->toolbarLocation() == 1, *pageBar_,
                   logic_->pagebarLocation() == 1, *pageSlider_, kPageSliderMargin, *list_);
}

void CThumbView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RecalcLayout();
}

void CThumbView::contextMenuEvent(QContextMenuEvent* e) {
    contextMenu_->popup(e->globalPos());
    e->accept();
}

// Window messages come first; any other event goes on to QWidget.
bool CThumbView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_OPEN_LISTING:
                // The pane comes in lParam and is stored in the link before the logic opens the
                // listing. A null pane gives the logic a null interface, so it opens nothing.
                paneLink_.pane = reinterpret_cast<CExplorerPane*>(m->lParam);
                logic_->OpenListing(m->wParam, paneLink_.pane ? &paneLink_ : nullptr);
                return true;
            case WM_VIDEOS_READY:
                // The node pointer is only passed on; ThumbViewLogic checks it against the pane
                // before touching it.
                logic_->VideosReady(m->wParam, reinterpret_cast<browse::XQZTREEDATA*>(m->lParam));
                return true;
            // CNotifySlider puts its ID in wParam, and the value is read when the message is
            // handled. Because tracking is off, that is the value the drag or key ended on. Other
            // IDs are taken without any action.
            case WM_COMMAND:
                if (m->wParam == ID_THUMB_SIZE)
                    logic_->ThumbnailWidth(thumbSlider_->value());
                else if (m->wParam == ID_PAGE_SLIDER)
                    logic_->PageSlider(pageSlider_->value());
                return true;
            default:
                break;
        }
    }
    return QWidget::event(e);
}

// The layout is redone only when the logic reports that the location changed; the logic also
// writes the setting.
void CThumbView::SetToolbarLocation(int location) {
    if (logic_->SetToolbarLocation(location))
        RecalcLayout();
}

void CThumbView::SetPagebarLocation(int location) {
    if (logic_->SetPagebarLocation(location))
        RecalcLayout();
}

void CThumbView::SetItemsPerPage(int count) {
    logic_->SetItemsPerPage(count);
}

// The link is updated before the call; a null pane makes the logic clear the listing.
void CThumbView::ReloadListing(CExplorerPane* pane, HTREEITEM item) {
    paneLink_.pane = pane;
    logic_->ReloadListing(pane ? &paneLink_ : nullptr, AsParam(item));
}

HTREEITEM CThumbView::CurrentListing() const {
    return AsItem(logic_->currentListing());
}

void CThumbView::SetCurrentListing(HTREEITEM item) {
    logic_->SetCurrentListing(AsParam(item));
}

// Item 0 makes ReloadListing clear the paging, the category and order lists and the rows.
void CThumbView::ClearListing() {
    logic_->ReloadListing(paneLink_.pane ? &paneLink_ : nullptr, 0);
}

void CThumbView::OnMarkupHyperlinkClick(const QString& href) {
    if (href.startsWith(QStringLiteral("http://")) && opener_)
        opener_(href);
}

void CThumbView::MessageBox(std::u16string_view text) {
    ShowViewMessage(this, "CThumbView", text);
}

// The setting name is passed along with the store that the logic reads before it calls Notice.
void CThumbView::Notice(std::u16string_view settingName, std::u16string_view text) {
    ShowViewNotice(this, "CThumbView", settings_, settingName, text);
}
