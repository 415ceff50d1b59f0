/*
 * Qt widget for the downloaded-videos view: it builds the list control, toolbar, columns and
 * context menu, and routes their commands to DownloadedLogic. The logic reaches the control
 * through the ListOnCtrl adapter, reaches the desktop through DesktopFiles, and asks its questions
 * through this view's own dialogs. Construction only reads settings; the catalog is listed by
 * EnsureLoaded on the first show or the first AddItem. Destruction tears these parts down in
 * reverse, so nothing outlives what it refers to.
 */
#include "browse/downloaded/DownloadedView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

#include "platform/qt_text.h"
#include "platform/ui/DlgNotice.h"
#include "platform/ui/open_url.h"
#include "browse/list/PLListCtrl.h"
#include "browse/list/StoredThumbnails.h"
#include "browse/videos/ListDisplay.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/VideoListOnCtrl.h"
#include "browse/videos/ViewBars.h"
#include "browse/videos/ViewTexts.h"
#include "common/message_box.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"

using namespace vidlark;
using namespace vidlark::downloaded;

namespace {

// Uses the same translation context, "CDownloadedView", that the columns and toolbar pass for
// their own texts.
QString Tr(const char* text) {
    return QCoreApplication::translate("CDownloadedView", text);
}

// A reference to the conversion function, not a copy, so Q(x) is just ui::ToQString(x).
constexpr auto& Q = ui::ToQString;

// The target size and quality are handed to the list with the stored-thumbnail reader; the busy
// timeout goes to each ReadStoredThumbnails call.
constexpr int kThumbTargetSize = 240;
constexpr int kThumbQuality = 75;
constexpr int kThumbBusyTimeoutMs = 60000;

}  // namespace

namespace vidlark::downloaded {

// Returns false without launching anything when the path has no suffix, when no MIME type is known
// for it, or when that type has no default application. Only after those checks does it try the
// desktop. If that fails, it falls back to the app registered for the dotted suffix, e.g.
// "clip.flv" gives ".flv".
bool DesktopFiles::OpenFile(const std::u16string& path) {
    ui::IDesktopLauncher& launcher = ui::CurrentDesktopLauncher();
    const QString file = Q(path);
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.isEmpty())
        return false;
    const QString mime = ui::MimeTypeForExtension(suffix);
    if (mime.isEmpty() || launcher.DefaultApplication(mime).isEmpty())
        return false;
    if (launcher.OpenWithDesktop(file))
        return true;
    return ui::OpenUrlWithRegisteredApp(path, (QStringLiteral(".") + suffix).toStdU16String());
}

// An empty folder returns false without calling the launcher.
bool DesktopFiles::OpenFolder(const std::u16string& folder) {
    return !folder.empty() && ui::CurrentDesktopLauncher().OpenWithDesktop(Q(folder));
}

}  // namespace vidlark::downloaded

// The list operations of the logic on the view's list control.
class CDownloadedView::ListOnCtrl final : public videos::VideoListOn<IDownloadedList> {
public:
    using VideoListOn::VideoListOn;

    // Rows with no item data are left as they are.
    void SetRowIds(int row, std::int64_t rowId, std::int32_t thumbRowId) override {
        if (auto* data = list_.GetItemData(row)) {
            data->itemRowId = rowId;
            data->thumbnailRowId = thumbRowId;
        }
    }
    // Returns 0 for rows without item data, as IDownloadedList promises for rows with no record.
    std::int64_t RowId(int row) const override {
        auto* data = list_.GetItemData(row);
        return data ? data->itemRowId : 0;
    }
    bool SetThumbnailBlob(int row, const std::vector<std::uint8_t>& blob) override {
        return list_.SetStoredThumbnail(row, blob);
    }
    void DeleteRows(const std::vector<int>& rows) override { list_.DeleteRows(rows); }
    bool ReorderRows(const std::vector<std::int64_t>& rowIds) override {
        return list_.ReorderRows(rowIds);
    }
    void SetRedraw(bool on) override { list_.SetRedraw(on); }
    void RedrawRow(int row) override { list_.RedrawItems(row, row); }
    // The header is updated at once so the new mark shows without waiting for another repaint.
    void SetSortMark(int column, bool ascending) override {
        list_.GetHeaderCtrl()->SetSortMark(column, ascending);
        list_.GetHeaderCtrl()->update();
    }
};

// store_ is built before the list control, so the control can be given it straight away. The
// reader lambda copies thumbPath before the path is moved into the logic. listOps_ must exist
// before the logic, which holds a reference to it.
CDownloadedView::CDownloadedView(Settings& settings, CppSQDove3DB* catalog,
                                 std::filesystem::path thumbPath, QWidget* parent)
    : QWidget(parent), settings_(settings), store_(settings), list_(new CPLListCtrl(this)) {
    setWindowTitle(Tr("Downloaded Videos"));
    list_->SetSettingsStore(&store_);
    list_->SetStoredThumbnails(
        [thumbPath](const std::vector<std::int32_t>& ids) {
            return ReadStoredThumbnails(thumbPath, kThumbBusyTimeoutMs, ids);
        },
        kThumbTargetSize, kThumbQuality);
    listOps_ = std::make_unique<ListOnCtrl>(*list_);
    logic_ = std::make_unique<DownloadedLogic>(*listOps_, store_, catalog, std::move(thumbPath));
    logic_->SetPrompts(this);
    logic_->SetDesktop(&desktop_);
    // A cancelled directory dialog returns an empty string, which becomes nullopt here.
    chooseFolder_ = [this](const QString& title, const QString& start) {
        const QString folder = QFileDialog::getExistingDirectory(this, title, start);
        return folder.isEmpty() ? std::nullopt
                                : std::optional<std::u16string>(folder.toStdU16String());
    };
    OnInitialUpdate();
}

CDownloadedView::~CDownloadedView() {
    const msg::OwnerEnding ending("the downloaded videos view");
    list_->DeleteAllItems();
    // The list writes its column widths into store_ as it goes, so it goes while store_ stands.
    logic_.reset();
    listOps_.reset();
    delete list_;
    list_ = nullptr;
}

void CDownloadedView::OnInitialUpdate() {
    list_->SetSettingsSection(u"Downloaded Videos");
    list_->InitControl();
    BuildToolBar();
    BuildColumns();
    list_->SetStyle(list_->GetStyle(), list_->GetDetailAndThumbnail());

    // Any change to an item re-evaluates which commands are enabled.
    connect(list_, &CPLListCtrl::itemChanged, this, [this] { UpdateCommands(); });
    videos::ConnectPlayKeys(*this, *list_, [this](int row) { logic_->PlayItem(row); });
    connect(list_->GetHeaderCtrl(), &CPLHeaderCtrl::itemClicked, this,
            [this](int column) { logic_->OnHeaderClick(column); });

    contextMenu_ = new QMenu(this);
    // The menu holds the same QAction objects as the toolbar, so UpdateCommands enables or
    // disables both at once.
    for (int id :
         std::initializer_list<int>{ID_PLAY, ID_COPY_TO, ID_MOVE_TO, ID_DELETE, ID_OPEN_FOLDER})
        contextMenu_->addAction(commands_[id]);

    // ReadSettings is called rather than Initialize, so the catalog is not listed here;
    // EnsureLoaded does that later.
    logic_->ReadSettings();
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(logic_->toolbarLocation()));
    ShowThumbnailSize();
    UpdateCommands();
}

// loaded_ is set before LoadItems, so the catalog is listed at most once.
void CDownloadedView::EnsureLoaded() {
    if (loaded_)
        return;
    loaded_ = true;
    list_->DeleteAllItems();  // a sort asked for before lists the catalog already
    logic_->LoadItems();
}

// Before the first listing, the finished download already sits in the catalog, so listing brings
// its row along. The loop looks for that row by catalog row id, starting from the end, and loads
// only its thumbnail, so no second row is added. If no row matches, the item goes through the
// logic as usual.
int CDownloadedView::AddItem(const DownloadedItem& item) {
    if (loaded_)
        return logic_->AddItem(item);
    // The catalog holds the finished download already: listing it brings its row.
    EnsureLoaded();
    for (int row = list_->GetItemCount() - 1; row >= 0; --row) {
        if (list_->GetItemData(row)->itemRowId == item.rowId) {
            list_->LoadStoredThumbnail(row);
            return 1;
        }
    }
    return logic_->AddItem(item);
}

// Showing the view is what triggers the first listing.
void CDownloadedView::showEvent(QShowEvent* e) {
    EnsureLoaded();
    QWidget::showEvent(e);
}

// The first of the six columns has no title and is 32 wide. Saved widths are kept under
// kColumnWidthsKey.
void CDownloadedView::BuildColumns() {
    static constexpr videos::VideoColumn kColumns[] = {{"", 32},          {"Video Name", 340},
                                                       {"Duration", 60},  {"Download Time", 120},
                                                       {"Site Name", 95}, {"Author", 95}};
    videos::InsertVideoColumns(*list_, "CDownloadedView", kColumns, kColumnWidthsKey);
}

void CDownloadedView::BuildToolBar() {
    toolBar_ = new CToolBarNoCmdBar(ID_VIEW_TOOLBAR, this);
    videos::ViewBarBuilder bars(*this, "CDownloadedView", commands_);
    QStyle* s = style();
    toolBar_->DrawAsGlyph(bars.AddButton(*toolBar_, ID_PLAY, s->standardIcon(QStyle::SP_MediaPlay),
                                         Tr("Play"), Tr("Play Video"),
                                         [this] { logic_->PlaySelected(); }));
    toolBar_->addSeparator();
    bars.AddButton(*toolBar_, ID_COPY_TO, s->standardIcon(QStyle::SP_DialogSaveButton),
                   Tr("Copy to..."), Tr("Copy selected video(s) to another folder"),
                   [this] { logic_->OnCopyTo(); });
    bars.AddButton(*toolBar_, ID_MOVE_TO, s->standardIcon(QStyle::SP_FileDialogToParent),
                   Tr("Move to..."), Tr("Move selected video(s) to another folder"),
                   [this] { logic_->OnMoveTo(); });
    bars.AddButton(*toolBar_, ID_DELETE, s->standardIcon(QStyle::SP_TrashIcon), Tr("Delete"),
                   Tr("Delete selected video(s)"), [this] { logic_->OnDelete(); });
    // Open Containing Folder gets a command but no toolbar button; the context menu is what
    // reaches it.
    bars.MakeCommand(ID_OPEN_FOLDER, s->standardIcon(QStyle::SP_DirOpenIcon),
                     Tr("Open Containing Folder"), Tr("Open Containing Folder"),
                     [this] { logic_->OnOpenFolder(); });
    toolBar_->addSeparator();
    viewButton_ = bars.AddViewModeButton(
        *toolBar_, viewMenu_, [this](int mode) { videos::SetViewMode(*listOps_, mode); },
        [this] { videos::CycleViewMode(*listOps_); });
    toolBar_->addSeparator();
    // step(-1) and step(1) make the slider callbacks, which change the thumbnail width by one step
    // and then refresh the size display.
    const auto step = [this](int by) {
        return [this, by] {
            videos::StepThumbnailWidth(*listOps_, by);
            ShowThumbnailSize();
        };
    };
    thumbSlider_ = bars.AddThumbnailSize(*toolBar_, step(-1), step(1));
}

// Unlike commands_[id], this lookup never inserts an entry; an unknown id gives nullptr.
QAction* CDownloadedView::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CDownloadedView::ShowThumbnailSize() {
    videos::ShowThumbnailSize(*thumbSlider_, *list_);
}

// Play and Open Folder need exactly one selected row; Copy, Move and Delete need at least one.
// With 3 rows selected, only the last three are enabled.
void CDownloadedView::UpdateCommands() {
    const int selected = list_->GetSelectedCount();
    commands_[ID_PLAY]->setEnabled(selected == 1);
    commands_[ID_OPEN_FOLDER]->setEnabled(selected == 1);
    for (int id : std::initializer_list<int>{ID_COPY_TO, ID_MOVE_TO, ID_DELETE})
        commands_[id]->setEnabled(selected >= 1);
}

// Location 1 is passed to LayOutViewBar as its flag; nothing is laid out until both the toolbar
// and the list exist.
void CDownloadedView::RecalcLayout() {
    if (toolBar_ && list_)
        LayOutViewBar(*this, *toolBar_, logic_->toolbarLocation() == 1, *list_);
}

// The toolbar is repositioned only when the logic reports that the location changed and was
// written.
void CDownloadedView::SetToolbarLocation(int location) {
    if (!logic_->SetToolbarLocation(location))
        return;
    toolBar_->SetPosition(CToolBarNoCmdBar::ToolBarPosition(location));
    RecalcLayout();
}

void CDownloadedView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RecalcLayout();
}

// A menu opened from the keyboard appears at the view's top-left corner rather than at the mouse
// position.
void CDownloadedView::contextMenuEvent(QContextMenuEvent* e) {
    const QPoint at =
        e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : e->globalPos();
    contextMenu_->popup(at);
    e->accept();
}

// For ID_THUMB_SIZE the slider's current value is applied as the thumbnail width; ID_DELETE runs
// the same path as the Delete button. Every WM_COMMAND is consumed, even one with another id.
bool CDownloadedView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        if (m->message() == WM_COMMAND) {
            if (m->wParam == ID_THUMB_SIZE) {
                videos::SetThumbnailWidth(*listOps_, thumbSlider_->value());
                ShowThumbnailSize();
            } else if (m->wParam == ID_DELETE) {
                logic_->OnDelete();
            }
            return true;
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// Questions and messages

void CDownloadedView::MessageBox(std::u16string_view text) {
    // Uses messages_ when it is set, otherwise the current message-box service.
    ShowAppMessage(messages_ ? *messages_ : CurrentMessageBoxService(), text, MB_OK);
}

void CDownloadedView::Information(std::u16string_view text) {
    ShowAppMessage(messages_ ? *messages_ : CurrentMessageBoxService(), text,
                   MB_OK | MB_ICONINFORMATION);
}

std::optional<std::u16string> CDownloadedView::ChooseFolder(std::u16string_view title,
                                                            std::u16string_view start) {
    // With no folder chooser set, no folder is chosen and nullopt is returned.
    return chooseFolder_ ? chooseFolder_(Q(title), Q(start)) : std::nullopt;
}

Answer CDownloadedView::AskOverwrite(std::u16string_view text, std::u16string_view checkText) {
    // The notice name is empty here, whereas AskKeepLinks and AskDelete pass kMoveNoticeKey and
    // kKeepFileKey. The check state is returned whether the answer was Yes or No.
    ui::CDlgNotice notice(u"", this, checkText, 0, &settings_);
    notice.SetContent(text);
    notice.SetCommonButtons(ui::TDCBF_YES_BUTTON | ui::TDCBF_NO_BUTTON);
    const bool yes = notice.DoModal() == IDYES;
    return {yes, notice.GetCheckState() != 0};
}

bool CDownloadedView::AskKeepLinks(std::u16string_view text) {
    // Passes no check-box text, so only the Yes/No result is returned.
    ui::CDlgNotice notice(kMoveNoticeKey, this, {}, 0, &settings_);
    notice.SetContent(text);
    notice.SetCommonButtons(ui::TDCBF_YES_BUTTON | ui::TDCBF_NO_BUTTON);
    return notice.DoModal() == IDYES;
}

Answer CDownloadedView::AskDelete(std::u16string_view text, std::u16string_view checkText,
                                  bool initialCheck) {
    // The initial check is passed as 1 or 0. As in AskOverwrite, the final check state is returned
    // with either answer.
    ui::CDlgNotice notice(kKeepFileKey, this, checkText, initialCheck ? 1 : 0, &settings_);
    notice.SetContent(text);
    notice.SetCommonButtons(ui::TDCBF_YES_BUTTON | ui::TDCBF_NO_BUTTON);
    const bool yes = notice.DoModal() == IDYES;
    return {yes, notice.GetCheckState() != 0};
}
