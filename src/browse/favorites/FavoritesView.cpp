/*
 * Builds the Qt window of the favorites view around a CPLListCtrl. FavoritesListOnCtrl adapts the
 * control to IFavoritesList, FavoritesLogic does the work, and the view wires the toolbar, context
 * menu, header clicks and window messages to the logic. Toolbar commands, header clicks and the
 * Delete key end in UpdateCommands, which enables Play for exactly one selected row with a player,
 * Delete for any selection, and Download for any selection with a queue. The catalog is listed on
 * the first show, not at construction. The view is its own prompt sink unless SetPrompts gives
 * another one.
 */
#include "browse/favorites/FavoritesView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QStyle>

#include "browse/list/StoredThumbnails.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/ViewBars.h"
#include "browse/videos/ViewTexts.h"
#include "platform/msg/WindowMessage.h"

using namespace vidlark;
using namespace vidlark::favorites;

namespace {

// The same translation context as FavoritesText, so the window and the logic share one set of
// texts.
QString Tr(const char* text) {
    return QCoreApplication::translate("CFavoritesView", text);
}

constexpr int kStoredThumbSize = 240;
constexpr int kStoredThumbQuality = 75;

}  // namespace

namespace vidlark::favorites {

// The row is appended after the last one; the title cell also carries the page URL. The keys are
// stored only when the control gives the row item data.
int FavoritesListOnCtrl::AppendRow(const FavoriteRow& r) {
    const int row = list_.InsertRow(list_.GetItemCount());
    list_.SetCellText(row, kTitleColumn, r.title, true, r.pageUrl);
    list_.SetCellText(row, kDurationColumn, r.durationText);
    list_.SetCellText(row, kSiteColumn, r.siteName);
    list_.SetCellText(row, kAuthorColumn, r.author);
    list_.SetCellText(row, kDescriptionColumn, r.description);
    if (PLItemData* data = list_.GetItemData(row)) {
        data->itemRowId = r.itemRowId;
        data->thumbnailRowId = r.thumbnailRowId;
    }
    return row;
}

// The fallbacks 0 and -1 match the defaults of FavoriteRow.
std::int64_t FavoritesListOnCtrl::ItemRowId(int row) const {
    const PLItemData* data = list_.GetItemData(row);
    return data ? data->itemRowId : 0;
}

std::int32_t FavoritesListOnCtrl::ThumbnailRowId(int row) const {
    const PLItemData* data = list_.GetItemData(row);
    return data ? data->thumbnailRowId : -1;
}

bool FavoritesListOnCtrl::LoadThumbnail(int row, const std::vector<std::uint8_t>& blob) {
    return list_.SetStoredThumbnail(row, blob);
}
}  // namespace vidlark::favorites

// thumbPath is copied into the reader lambda before it is moved into the logic. The logic is
// created before BuildToolBar because the toolbar's handlers and its position use logic_.
CFavoritesView::CFavoritesView(videos::ISettingsStore& settings, const videos::ISiteLookup& sites,
                               CppSQDove3DB& catalog, std::filesystem::path thumbPath,
                               QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      list_(new CPLListCtrl(this)),
      rows_(*list_),
      display_(*list_) {
    setWindowTitle(Tr("My Favorites"));
    list_->SetSettingsStore(&settings_);
    // Each call reads the requested thumbnail ids from a fresh connection with the same busy
    // timeout the logic uses.
    list_->SetStoredThumbnails(
        [thumbPath](const std::vector<std::int32_t>& ids) {
            return ReadStoredThumbnails(thumbPath, kThumbBusyTimeoutMs, ids);
        },
        kStoredThumbSize, kStoredThumbQuality);
    logic_ =
        std::make_unique<FavoritesLogic>(rows_, settings_, sites, catalog, std::move(thumbPath));
    logic_->SetPrompts(this);

    // The settings section and store are set before InitControl.
    list_->SetSettingsSection(u"My Favorites");
    list_->InitControl();
    BuildToolBar();
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(logic_->toolbarLocation()));
    BuildColumns();
    list_->SetStyle(list_->GetStyle(), list_->GetDetailAndThumbnail());

    connect(list_, &CPLListCtrl::itemChanged, this, [this] { UpdateCommands(); });
    videos::ConnectPlayKeys(*this, *list_, [this](int row) { logic_->PlayItem(row); });
    connect(list_, &CPLListCtrl::keyDown, this, [this] { UpdateCommands(); });
    // After the logic re-sorts, the header mark shows its column and order, with order 1 as
    // ascending.
    connect(list_->GetHeaderCtrl(), &CPLHeaderCtrl::itemClicked, this, [this](int column) {
        logic_->HeaderClicked(column);
        list_->GetHeaderCtrl()->SetSortMark(logic_->sortColumn(), logic_->sortOrder() == 1);
        UpdateCommands();
    });

    contextMenu_ = new QMenu(Tr("&Video"), this);
    contextMenu_->addAction(command(ID_PLAY));
    contextMenu_->addAction(command(ID_DELETE));
    contextMenu_->addAction(command(ID_DOWNLOAD));

    // The mark from the saved settings is restored only when a column was sorted.
    if (logic_->sortColumn() >= 1)
        list_->GetHeaderCtrl()->SetSortMark(logic_->sortColumn(), logic_->sortOrder() == 1);
    ShowThumbnailSize();
    UpdateCommands();
}

// loaded_ is set before loading, so a second show never fills the list again.
void CFavoritesView::EnsureLoaded() {
    if (loaded_)
        return;
    loaded_ = true;
    logic_->LoadItems();
    UpdateCommands();
}

void CFavoritesView::showEvent(QShowEvent* e) {
    EnsureLoaded();
    QWidget::showEvent(e);
}

CFavoritesView::~CFavoritesView() {
    const msg::OwnerEnding ending("the favorites view");
    list_->DeleteAllItems();
}

void CFavoritesView::BuildColumns() {
    // The first column is the empty 32-pixel one that HeaderClicked ignores; widths are stored
    // under kColumnWidthsKey.
    static constexpr videos::VideoColumn kColumns[] = {
        {"", 32}, {"Video Name", 440}, {"Duration", 60}, {"Site Name", 120}, {"Author", 95}};
    videos::InsertVideoColumns(*list_, "CFavoritesView", kColumns, kColumnWidthsKey);
}

void CFavoritesView::BuildToolBar() {
    toolBar_ = new CToolBarNoCmdBar(ID_VIEW_TOOLBAR, this);
    videos::ViewBarBuilder bars(*this, "CFavoritesView", commands_);
    QStyle* s = style();
    // A command may change what the others can do.
    const auto thenUpdate = [this](std::function<void()> command) {
        return [this, command = std::move(command)] {
            command();
            UpdateCommands();
        };
    };
    toolBar_->DrawAsGlyph(bars.AddButton(*toolBar_, ID_PLAY, s->standardIcon(QStyle::SP_MediaPlay),
                                         Tr("Play"), Tr("Play Video"),
                                         thenUpdate([this] { logic_->PlaySelected(); })));
    toolBar_->addSeparator();
    bars.AddButton(*toolBar_, ID_DOWNLOAD, s->standardIcon(QStyle::SP_ArrowDown),
                   Tr("Download To Local Disk"), Tr("Download selected video(s)"),
                   thenUpdate([this] { logic_->OnDownload(); }));
    bars.AddButton(*toolBar_, ID_DELETE, s->standardIcon(QStyle::SP_TrashIcon), Tr("Delete"),
                   Tr("Delete selected video(s)"), thenUpdate([this] { logic_->OnDelete(); }));
    toolBar_->addSeparator();
    bars.AddViewModeButton(
        *toolBar_, viewMenu_, [this](int mode) { videos::SetViewMode(display_, mode); },
        [this] { videos::CycleViewMode(display_); });
    toolBar_->addSeparator();
    // Each step changes the thumbnail width by one step in either direction, updates the size
    // display and then the commands.
    const auto step = [this, thenUpdate](int by) {
        return thenUpdate([this, by] {
            videos::StepThumbnailWidth(display_, by);
            ShowThumbnailSize();
        });
    };
    thumbSlider_ = bars.AddThumbnailSize(*toolBar_, step(-1), step(1));
}

void CFavoritesView::ShowThumbnailSize() {
    videos::ShowThumbnailSize(*thumbSlider_, *list_);
}

// Null for an id with no action.
QAction* CFavoritesView::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CFavoritesView::UpdateCommands() {
    const int selected = list_->GetSelectedCount();
    commands_[ID_PLAY]->setEnabled(selected == 1 && logic_->HasPlayer());
    commands_[ID_DELETE]->setEnabled(selected >= 1);
    commands_[ID_DOWNLOAD]->setEnabled(selected >= 1 && logic_->HasDownloadQueue());
}

void CFavoritesView::SetPlayer(videos::IVideoPlayer* player) {
    logic_->SetPlayer(player);
    UpdateCommands();
}

void CFavoritesView::SetDownloadQueue(videos::IDownloadQueue* queue) {
    logic_->SetDownloadQueue(queue);
    UpdateCommands();
}

// Passing null makes the view its own prompt sink again.
void CFavoritesView::SetPrompts(IFavoritesPrompts* prompts) {
    logic_->SetPrompts(prompts ? prompts : this);
}

// The toolbar is moved and the layout redone only when the logic reports a changed location.
void CFavoritesView::SetToolbarLocation(int location) {
    if (!logic_->SetToolbarLocation(location))
        return;
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(location));
    RecalcLayout();
}

// Location 1 is passed as a flag to the layout; it does nothing until both the toolbar and the
// list exist.
void CFavoritesView::RecalcLayout() {
    if (toolBar_ && list_)
        LayOutViewBar(*this, *toolBar_, logic_->toolbarLocation() == 1, *list_);
}

void CFavoritesView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RecalcLayout();
}

void CFavoritesView::contextMenuEvent(QContextMenuEvent* e) {
    UpdateCommands();
    contextMenu_->popup(e->globalPos());
    e->accept();
}

// A thumbnail-ready message carries the thumbnail rowid in wParam. Every WM_COMMAND is consumed
// here, even an id other than the two handled.
bool CFavoritesView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_THUMBNAIL_READY:
                logic_->ThumbnailReady(static_cast<std::int64_t>(m->wParam));
                m->result = 0;
                return true;
            case WM_COMMAND:
                if (m->wParam == ID_DELETE) {  // the list's Delete key
                    logic_->OnDelete();
                    UpdateCommands();
                } else if (m->wParam == ID_THUMB_SIZE) {
                    // The slider's value sets the width directly, whereas the toolbar buttons step
                    // it.
                    videos::SetThumbnailWidth(display_, thumbSlider_->value());
                    ShowThumbnailSize();
                }
                return true;
            default:
                break;
        }
    }
    return QWidget::event(e);
}

void CFavoritesView::MessageBox(std::u16string_view text) {
    videos::ShowViewMessage(this, "CFavoritesView", text);
}

// Shown the same way as MessageBox.
void CFavoritesView::Inform(std::u16string_view text) {
    videos::ShowViewMessage(this, "CFavoritesView", text);  // an information box already
}

void CFavoritesView::Notice(std::u16string_view settingName, std::u16string_view text) {
    videos::ShowViewNotice(this, "CFavoritesView", settings_, settingName, text);
}

// Shown as a question whose answer the settings can remember under settingName; OnDelete asks only
// while that setting is 0.
bool CFavoritesView::Ask(std::u16string_view settingName, std::u16string_view text) {
    return videos::ShowViewNotice(this, "CFavoritesView", settings_, settingName, text, true);
}
