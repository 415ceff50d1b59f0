/*
 * Builds the "Meta Search" window and routes its events to SearchViewLogic. The constructor makes
 * the list operations, the thread search runner and the logic, then OnInitialUpdate builds the
 * bars, columns, wait window and context menu. User actions call into logic_, and the logic
 * reports back through its state-changed and wait-window callbacks, which run ShowState and
 * ShowWait. Answers from the search arrive as window messages handled in event(). ShowState
 * refreshes the page slider, the page label and the thumbnail slider, and then runs
 * UpdateCommands.
 */
#include "browse/search/SearchView.h"

#include "browse/search/SearchHistory.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt_text.h"
#include "browse/videos/EmptyListMarkup.h"
#include "browse/videos/ListDisplay.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/ViewBars.h"
#include "browse/videos/ViewTexts.h"
#include "platform/msg/WindowMessage.h"

using namespace vidlark;
using namespace vidlark::search;
using namespace vidlark::videos;

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CSearchView", text);
}

constexpr auto& Q = ui::ToQString;

constexpr int kPageSliderMargin = 120;
constexpr int kSearchBoxWidth = 150;
constexpr int kWaitWidth = 281;  // 187 x 20 dialog units in Tahoma 8
constexpr int kWaitHeight = 33;

}  // namespace

// listOps_, runner_ and logic_ are made in this order because each is built on references to the
// ones made before it.
CSearchView::CSearchView(ISettingsStore& settings, const ISiteLookup& sites, ISearchHost& host,
                         script::HostContext context, QWidget* parent)
    : QWidget(parent), settings_(settings), list_(new CPLListCtrl(this)) {
    setWindowTitle(Tr("Meta Search"));
    list_->SetSettingsStore(&settings_);
    listOps_ = std::make_unique<VideoListOnCtrl>(*list_);
    runner_ = std::make_unique<ThreadSearchRunner>(this, std::move(context));
    logic_ = std::make_unique<SearchViewLogic>(*listOps_, settings_, sites, host, *runner_);
    logic_->SetPrompts(this);
    logic_->SetWaitWindow([this](const std::u16string& text) { ShowWait(text); });
    opener_ = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    searchHandler_ = [this](const std::u16string& text) { StartSearch(text); };
    OnInitialUpdate();
    // The state callback is set only after OnInitialUpdate, which already calls ShowState once
    // itself.
    logic_->SetOnStateChanged([this] { ShowState(); });
}

CSearchView::~CSearchView() {
    const msg::OwnerEnding ending("the meta search view");
    // Both callbacks are cleared before Shutdown so that it cannot call ShowState or ShowWait on a
    // window that is being destroyed.
    logic_->SetOnStateChanged(nullptr);
    logic_->SetWaitWindow(nullptr);
    // The search was stopped and waited for while the windows stood (Shutdown).
    logic_->Shutdown();
    // Nulling the pointer turns any later ShowWait or CenterWaitWindow into a no-op.
    delete waitWindow_;
    waitWindow_ = nullptr;
    list_->DeleteAllItems();
}

void CSearchView::OnInitialUpdate() {
    list_->SetSettingsSection(u"Meta Search");
    list_->InitControl();
    BuildToolBar();
    // The help names the Search button by its own picture.
    list_->SetMarkupText(
        SearchEmptyListMarkup(),
        {{QLatin1String(kSearchIconSource), command(ID_SEARCH)->icon().pixmap(16, 16).toImage()}});
    connect(list_, &CPLListCtrl::markupLinkClicked, this, &CSearchView::OnMarkupHyperlinkClick);
    BuildPageBar();
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(logic_->toolbarLocation()));
    pageBar_->SetPosition(CToolBarNoCmdBar::PageBarPosition(logic_->pagebarLocation()));
    BuildColumns();
    list_->SetStyle(list_->GetStyle(), list_->GetDetailAndThumbnail());
    BuildWaitWindow();

    // The context menu's entries are enabled through UpdateCommands, like the toolbar's.
    contextMenu_ =
        WireVideoRows(*this, "CSearchView", *list_, *logic_, [this] { UpdateCommands(); });
    ShowState();
}

void CSearchView::BuildColumns() {
    // The extra column holds each row's description.
    InsertVideoColumns(*list_, "CSearchView",
                       ListingColumns(QT_TRANSLATE_NOOP("CSearchView", "From")),
                       kSearchColumnWidthsKey);
}

void CSearchView::BuildToolBar() {
    toolBar_ = new CToolBarNoCmdBar(ID_VIEW_TOOLBAR, this);
    ViewBarBuilder bars(*this, "CSearchView", commands_);
    bars.AddListingButtons(*toolBar_, PagingOf(*logic_), RowCommandsOf(*logic_));

    searchBox_ = new QComboBox(toolBar_);
    searchBox_->setEditable(true);
    // Enter never adds the typed text to the list by itself; PutSearchText decides whether it is
    // inserted.
    searchBox_->setInsertPolicy(QComboBox::NoInsert);  // SetSearchText keeps the list
    OfferHistoryAsPopup(*searchBox_);
    searchBox_->setFixedWidth(kSearchBoxWidth);
    searchBox_->setToolTip(Tr("Search videos"));
    commands_[ID_SEARCH_BOX] = toolBar_->addWidget(searchBox_);
    // Enter in the edit field runs the same path as the Search button.
    connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this, &CSearchView::OnSearchCommand);
    FillSearchHistory(*searchBox_, settings_);
    bars.AddButton(*toolBar_, ID_SEARCH, style()->standardIcon(QStyle::SP_FileDialogContentsView),
                   Tr("Search"), [this] { OnSearchCommand(); });
    toolBar_->addSeparator();

    viewButton_ = bars.AddViewModeButton(
        *toolBar_, viewMenu_,
        [this](int mode) {
            SetViewMode(*listOps_, mode);
            ShowState();
        },
        [this] {
            CycleViewMode(*listOps_);
            ShowState();
        },
        Qt::ToolButtonTextBesideIcon);
    toolBar_->addSeparator();
    // step(by) makes a callback that changes the thumbnail width by one step in the given
    // direction and then refreshes the state.
    const auto step = [this](int by) {
        return [this, by] {
            StepThumbnailWidth(*listOps_, by);
            ShowState();
        };
    };
    thumbSlider_ = bars.AddThumbnailSize(*toolBar_, step(-1), step(1));
}

void CSearchView::BuildPageBar() {
    ViewBarBuilder bars(*this, "CSearchView", commands_);
    pageBar_ = bars.BuildPageBar(pageLabel_, pageSlider_);
}

void CSearchView::BuildWaitWindow() {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    frame->setFixedSize(kWaitWidth, kWaitHeight);
    auto* layout = new QVBoxLayout(frame);
    waitText_ = new QLabel(frame);
    waitText_->setAlignment(Qt::AlignCenter);
    layout->addWidget(waitText_);
    waitWindow_ = frame;
    waitWindow_->hide();
    CenterWaitWindow();
}

void CSearchView::CenterWaitWindow() {
    // Centering uses integer division: in a view 800 pixels wide the 281-pixel wait window goes to
    // x = (800 - 281) / 2 = 259.
    if (waitWindow_)
        waitWindow_->move((width() - waitWindow_->width()) / 2,
                          (height() - waitWindow_->height()) / 2);
}

void CSearchView::ShowWait(const std::u16string& text) {
    if (!waitWindow_)
        return;
    // An empty text is how the logic closes the wait window.
    if (text.empty()) {
        waitWindow_->hide();
        return;
    }
    waitText_->setText(Q(text));
    CenterWaitWindow();
    // Raising it keeps the wait window above the list and the bars, which are children of the same
    // widget.
    waitWindow_->raise();
    waitWindow_->show();
}

QAction* CSearchView::command(int id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CSearchView::SetSearchText(const std::u16string& text) {
    PutSearchText(*searchBox_, Q(text));
}

void CSearchView::StartSearch(const std::u16string& text) {
    // The box gets the text first, so the shown text and the search that runs agree.
    SetSearchText(text);
    logic_->StartSearch(text);
}

void CSearchView::OnSearchCommand() {
    // A search already in progress makes this a no-op, even if a control is still enabled at that
    // moment.
    if (logic_->busy())
        return;
    const std::u16string text = searchBox_->currentText().toStdU16String();
    // By default the handler is this view's StartSearch; SetSearchHandler may replace it.
    if (searchHandler_)
        searchHandler_(text);
}

void CSearchView::ShowState() {
    {
        // Blocking signals keeps these range and value changes from being taken as a page move by
        // the user.
        const QSignalBlocker block(pageSlider_);
        pageSlider_->setRange(logic_->SliderMin(), logic_->SliderMax());
        pageSlider_->setValue(logic_->SliderPosition());
    }
    pageLabel_->setText(Q(logic_->pageLabel()));
    ShowThumbnailSize(*thumbSlider_, *list_);
    UpdateCommands();
}

void CSearchView::UpdateCommands() {
    // Play needs exactly one selected row; Download and Add to Favorites need at least one.
    const std::size_t selected = list_->GetSelectedRows().size();
    const bool busy = logic_->busy();
    commands_[ID_FIRST_PAGE]->setEnabled(logic_->CanGoBack());
    commands_[ID_PREVIOUS_PAGE]->setEnabled(logic_->CanGoBack());
    commands_[ID_NEXT_PAGE]->setEnabled(logic_->CanGoForward());
    commands_[ID_LAST_PAGE]->setEnabled(logic_->CanGoForward());
    commands_[ID_PLAY]->setEnabled(selected == 1 && logic_->HasPlayer());
    commands_[ID_DOWNLOAD]->setEnabled(selected >= 1 && logic_->HasDownloadQueue());
    commands_[ID_ADD_FAVORITES]->setEnabled(selected >= 1 && logic_->HasFavorites());
    // While a search runs, both the box's toolbar action and the box widget itself are disabled.
    commands_[ID_SEARCH_BOX]->setEnabled(!busy);
    searchBox_->setEnabled(!busy);
    commands_[ID_SEARCH]->setEnabled(!busy);
    commands_[ID_PAGE_SLIDER]->setEnabled(logic_->SliderEnabled());
    pageSlider_->setEnabled(logic_->SliderEnabled());
    // The main frame's hook runs last, after every command's state has been set.
    if (onCommandsUpdated_)
        onCommandsUpdated_();
}

void CSearchView::RecalcLayout() {
    // A resize can arrive while the bars or the list are not yet built; layout then waits for a
    // later call.
    if (!toolBar_ || !pageBar_ || !list_)
        return;
    LayOutViewBars(*this, *toolBar_, logic_->toolbarLocation() == 1, *pageBar_,
                   logic_->pagebarLocation() == 1, *pageSlider_, kPageSliderMargin, *list_);
    CenterWaitWindow();
    // Raised again after the layout, so that the bars just placed do not cover a visible wait
    // window.
    if (waitWindow_ && waitWindow_->isVisible())
        waitWindow_->raise();
}

void CSearchView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RecalcLayout();
}

void CSearchView::contextMenuEvent(QContextMenuEvent* e) {
    contextMenu_->popup(e->globalPos());
    e->accept();
}

bool CSearchView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_SEARCH_CLOSE_WAIT:
                logic_->HideWaitBox();
                // The sender of WM_SEARCH_CLOSE_WAIT gets 1 back as the message's result.
                m->result = 1;
                return true;
            case WM_SEARCH_RESULTS_READY:
                // wParam carries the request's serial; the logic receives it together with the
                // readiness notice.
                logic_->OnSearchResultsReady(static_cast<std::uint64_t>(m->wParam));
                ShowState();
                return true;
            case WM_COMMAND:
                // Both sliders report through WM_COMMAND; the thumbnail slider's value becomes the
                // new width, and the page slider's value goes to the logic without a ShowState
                // here.
                if (m->wParam == ID_THUMB_SIZE) {
                    SetThumbnailWidth(*listOps_, thumbSlider_->value());
                    ShowState();
                } else if (m->wParam == ID_PAGE_SLIDER) {
                    logic_->PageSlider(pageSlider_->value());
                }
                // Every WM_COMMAND is consumed here, including ids not handled above.
                return true;
            default:
                break;
        }
    }
    return QWidget::event(e);
}

void CSearchView::SetToolbarLocation(int location) {
    // The bar moves and the layout is redone only when the logic accepts the new location.
    if (logic_->SetToolbarLocation(location)) {
        toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(location));
        RecalcLayout();
    }
}

void CSearchView::SetPagebarLocation(int location) {
    if (logic_->SetPagebarLocation(location)) {
        pageBar_->SetPosition(CToolBarNoCmdBar::PageBarPosition(location));
        RecalcLayout();
    }
}

void CSearchView::SetItemsPerPage(int count) {
    logic_->SetItemsPerPage(count);
}

void CSearchView::OnMarkupHyperlinkClick(const QString& href) {
    if (href.startsWith(QStringLiteral("http://")) && opener_)
        opener_(href);
}

// Message boxes and notices the logic asks for through SetPrompts come here.
void CSearchView::MessageBox(std::u16string_view text) {
    ShowViewMessage(this, "CSearchView", text);
}

void CSearchView::Notice(std::u16string_view settingName, std::u16string_view text) {
    ShowViewNotice(this, "CSearchView", settings_, settingName, text);
}
