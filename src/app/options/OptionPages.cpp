/*
 * Builds the pages of the options sheet and the sheet itself on CValidsPropertyPage and
 * CValidsPropertySheet. Each page makes its widgets in its constructor and binds them to control
 * ids, fills them from Settings in OnInitDialog, answers Validate with the id of the first
 * rejecting control (0 when every check passes, after showing the message), and takes the values
 * back in OnOK. Window pages keep their bar values in BarValues, writing at most the toolbar
 * location themselves, and COptionsSheet::Values gathers those and the downloading page's values
 * for the views. The Meta Search page also reads and writes the search sites in the site catalog.
 */
#include "app/options/OptionPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/catalogs/kesto_catalogs.h"
#include "app/catalogs/user_agent.h"
#include "common/message_box.h"
#include "download/queue/FormDownloading.h"
#include "platform/qt_text.h"
#include "platform/settings/Settings.h"

namespace vidlark::options {

namespace {

// Q is a reference to ui::ToQString, so Q(x) turns the settings' and catalogs' strings into a
// QString.
constexpr auto& Q = ui::ToQString;

// The context of the texts that every window page shows.
constexpr const char* kShared = "COptionWindowPage";
// QT_TRANSLATE_NOOP only marks the text for extraction; the window pages translate it with Tr
// under kShared when they are built.
const char* const kNavigationBar =
    QT_TRANSLATE_NOOP("COptionWindowPage", "Navigation Bar location:");

// Translates at run time under context, which has to be the context the text was marked with for
// its translation to be found.
QString Tr(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

std::u16string U16(const QString& text) {
    return text.toStdU16String();
}

// Tells the user why a page keeps the sheet open.
void ShowRejection(IMessageBoxService& messages, const Rejection& r) {
    // A rejection with a range carries a message that is itself a translatable format: it is
    // translated under AfxMessageBox, then the lowest-numbered marker takes lo and the next takes
    // hi.
    if (r.range) {
        // The format comes from the language file; only its two markers are filled.
        const QString format = QCoreApplication::translate(
            "AfxMessageBox", QString::fromStdU16String(std::u16string(r.message)).toUtf8());
        ShowAppMessage(messages, U16(format.arg(r.range->lo).arg(r.range->hi)));
    } else {
        ShowAppMessage(messages, r.message);
    }
}

// The first of `checks` that rejects: shown, and its control returned; 0 when none.
int Reject(IMessageBoxService& messages, std::initializer_list<std::optional<Rejection>> checks) {
    // Every check in the list has already been evaluated when the list was built; only the first
    // rejection is shown, so one failed OK gives one message.
    for (const auto& r : checks) {
        if (r) {
            ShowRejection(messages, *r);
            return r->control;
        }
    }
    // 0 stands for no rejection; any other result is the id of the rejecting control.
    return 0;
}

// A label, then a read-only edit stretched with the page and its browse button.
QLineEdit* AddPathRow(QWidget* page, QVBoxLayout* layout, const QString& label, int id,
                      const std::function<QString(const QString&)>& browse) {
    layout->addWidget(new QLabel(label, page));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(page);
    edit->setReadOnly(true);
    // The edit is named by its id as text and the button by browse plus the id; id 1010, for
    // example, gives the names 1010 and browse1010.
    edit->setObjectName(QString::number(id));
    auto* button = new QPushButton(QStringLiteral("..."), page);
    button->setObjectName(QStringLiteral("browse%1").arg(id));
    row->addWidget(edit, 1);
    row->addWidget(button);
    layout->addLayout(row);
    // The edit is the context object, so the connection ends with the edit; browse is copied into
    // the lambda and need not outlive this call.
    QObject::connect(button, &QPushButton::clicked, edit, [edit, browse] {
        const QString chosen = browse(edit->text());  // starts at what the edit shows
        // QFileDialog returns an empty string on cancel, and the edit then keeps its text.
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    return edit;
}

// The dialog opens at start and returns an empty string when cancelled, which AddPathRow ignores.
QString BrowseFolder(QWidget* parent, const char* context, const QString& start) {
    return QFileDialog::getExistingDirectory(
        parent, Tr(context, QT_TRANSLATE_NOOP("COptionGeneral", "Select Folder")), start);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void BoundChecks::Add(CValidsPropertyPage& page, QLayout* layout, const char* context,
                      const CheckSetting& s) {
    auto* box = new QCheckBox(Tr(context, s.label), &page);
    page.Bind(s.control, box);
    box->setVisible(!s.hidden);  // a hidden box still keeps its setting
    if (!s.hidden)
        layout->addWidget(box);
    // Only a pointer to s is kept, so s has to outlive this object: Read and Write use it later.
    boxes_.emplace_back(box, &s);
}

void BoundChecks::Read(const Settings& settings) const {
    // s->def is the fallback passed to GetInt, and IsTicked turns the stored number into a tick,
    // taking s->inverted into account.
    for (const auto& [box, s] : boxes_)
        box->setChecked(IsTicked(settings.GetInt(s->section, s->name, s->def), s->inverted));
}

void BoundChecks::Write(Settings& settings) const {
    // Every bound box is written, hidden ones included, whether or not the user changed it.
    for (const auto& [box, s] : boxes_)
        settings.WriteInt(s->section, s->name, TickedValue(box->isChecked(), s->inverted));
}

// ---------------------------------------------------------------------------------------------

CUpDownEdit::CUpDownEdit(Range range, QWidget* parent) : QSpinBox(parent), range_(range) {
    // The range is wide so that QSpinBox does not clamp a typed number outside range_; such a
    // number reaches Validate, which reports it.
    setRange(-9999999, 9999999);
    // Text that is no number reverts to the last valid value when editing ends instead of snapping
    // to a bound.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void CUpDownEdit::stepBy(int steps) {
    // Arrow and wheel steps land inside range_: with a range of 1 to 20 and a typed 25, one step
    // down gives clamp(24, 1, 20) = 20, not 24.
    setValue(std::clamp(value() + steps, range_.lo, range_.hi));
    // The text is selected after a step, so typing then replaces the new value.
    selectAll();
}

// Each arrow is enabled only while the value can still move that way within range_; a typed value
// above hi disables up and leaves down enabled.
QAbstractSpinBox::StepEnabled CUpDownEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (value() < range_.hi)
        e |= StepUpEnabled;
    if (value() > range_.lo)
        e |= StepDownEnabled;
    return e;
}

// ---------------------------------------------------------------------------------------------

COptionGeneral::COptionGeneral(const OptionsContext& ctx, QWidget* parent)
    : CValidsPropertyPage(Tr("COptionGeneral", "General"), parent), ctx_(ctx) {
    setObjectName(QStringLiteral("COptionGeneral"));
    auto* layout = new QVBoxLayout(body());
    // These boxes come above the cache folder row and kClearCacheCheck below it, since layout
    // order follows the calls.
    for (const CheckSetting& s : kGeneralChecksAbove)
        checks_.Add(*this, layout, "COptionGeneral", s);
    folder_ = AddPathRow(
        body(), layout, Tr("COptionGeneral", "Thumbnail cache folder:"), kCacheFolderEdit,
        [this](const QString& start) { return BrowseFolder(this, "COptionGeneral", start); });
    // Bound under the same id that AddPathRow used for the edit's object name.
    Bind(kCacheFolderEdit, folder_);
    checks_.Add(*this, layout, "COptionGeneral", kClearCacheCheck);
    layout->addStretch(1);
}

void COptionGeneral::OnInitDialog() {
    const Settings& settings = *ctx_.settings;
    checks_.Read(settings);
    // With no temp folder known, temp stays empty and the message is shown; temp is only the
    // default passed to GetString.
    std::u16string temp;
    if (ctx_.tempFolder && !ctx_.tempFolder->empty())
        temp = ctx_.tempFolder->u16string();
    else
        ShowAppMessage(*ctx_.messages, u"Can not get temp folder.");
    folder_->setText(Q(settings.GetString(kSettings, kCacheFolderName, temp)));
}

int COptionGeneral::Validate() {
    // Only the cache folder is checked; CheckFolder's rejection carries kCacheFolderEdit as its
    // control.
    return Reject(*ctx_.messages, {CheckFolder(kCacheFolderEdit, U16(folder_->text()))});
}

void COptionGeneral::OnOK() {
    Settings& settings = *ctx_.settings;
    checks_.Write(settings);
    settings.WriteString(kSettings, kCacheFolderName, U16(folder_->text()));
}

// ---------------------------------------------------------------------------------------------

COptionDownloading::COptionDownloading(const OptionsContext& ctx, QWidget* parent)
    : CValidsPropertyPage(Tr("COptionDownloading", "Downloading"), parent), ctx_(ctx) {
    setObjectName(QStringLiteral("COptionDownloading"));
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(new QLabel(Tr("COptionDownloading", "Agent Identity:"), body()));
    agent_ = new QComboBox(body());
    agent_->setEditable(true);
    // The user may type any agent, and NoInsert keeps typed text out of the list, so only
    // kAgentChoices are listed.
    agent_->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(agent_);
    Bind(kAgentCombo, agent_);

    auto* number = new QHBoxLayout;
    number->addWidget(
        new QLabel(Tr("COptionDownloading", "Maximum simultaneous downloads(1-20): "), body()));
    connections_ = new CUpDownEdit(kConnectionsRange, body());
    number->addWidget(connections_);
    number->addStretch(1);
    layout->addLayout(number);
    Bind(kConnectionsEdit, connections_);
    Bind(1014, connections_);  // the up-down control is part of the same widget

    folder_ = AddPathRow(
        body(), layout, Tr("COptionDownloading", "Default location of downloaded files:"),
        kDownloadFolderEdit,
        [this](const QString& start) { return BrowseFolder(this, "COptionDownloading", start); });
    Bind(kDownloadFolderEdit, folder_);

    playSound_ =
        new QCheckBox(Tr("COptionDownloading", "Play sound when download completed."), body());
    layout->addWidget(playSound_);
    Bind(kPlaySoundCheck, playSound_);
    sound_ = AddPathRow(body(), layout, Tr("COptionDownloading", "Sound file:"), kSoundEdit,
                        [this](const QString& start) {
                            return QFileDialog::getOpenFileName(
                                this, Tr("COptionDownloading", "Sound file:"), start,
                                Tr("COptionDownloading", "Wave Files (*.wav);;All Files (*)"));
                        });
    Bind(kSoundEdit, sound_);
    layout->addStretch(1);
}

void COptionDownloading::OnInitDialog() {
    const Settings& settings = *ctx_.settings;
    // Cleared so that each call starts from kAgentChoices alone.
    agent_->clear();
    for (const auto choice : kAgentChoices)
        agent_->addItem(Q(choice));
    // An agent of older versions shows as the default; the setting changes only with OK.
    agent_->setEditText(Q(catalogs::ReadUserAgent(settings)));

    // 5 is the fallback when nothing is stored, the same as maxConnections_'s initial value.
    maxConnections_ = settings.GetInt(kSettings, kMaxConnectionsName, 5);
    connections_->setValue(maxConnections_);

    bool made = true;
    // The default folder is worked out on every call, even when a folder is stored, because it is
    // the fallback argument.
    const std::u16string fallback = download::DefaultDownloadFolder(made);
    // Kept in downloadFolder_ as well, so downloadFolder() has the stored folder before any OK.
    downloadFolder_ = settings.GetString(kSettings, kDownloadFolderName, fallback);
    folder_->setText(Q(downloadFolder_));

    // Since the fallback is 1, a missing key shows as ticked; any nonzero value ticks the box.
    playSound_->setChecked(settings.GetInt(kSettings, kPlaySoundName, 1) != 0);
    sound_->setText(
        Q(settings.GetString(kSettings, kSoundName, DefaultSoundFile(ctx_.programFolder))));
}

int COptionDownloading::Validate() {
    // Both checks are evaluated, but the connections check is listed first, so its message wins
    // when both fail.
    return Reject(*ctx_.messages,
                  {CheckNumber(kConnectionsEdit, U16(connections_->cleanText()), kConnectionsRange),
                   CheckFolder(kDownloadFolderEdit, U16(folder_->text()))});
}

void COptionDownloading::OnOK() {
    // Out-of-range or non-numeric text keeps the previous count: with a range up to 20, typing 30
    // leaves maxConnections_ as read. The count is not written to Settings here; it leaves the
    // sheet only through maxConnections().
    maxConnections_ =
        NumberInRange(U16(connections_->cleanText()), kConnectionsRange).value_or(maxConnections_);
    downloadFolder_ = U16(folder_->text());
    Settings& settings = *ctx_.settings;
    settings.WriteString(kSettings, kDownloadFolderName, downloadFolder_);
    settings.WriteInt(kSettings, kPlaySoundName, playSound_->isChecked() ? 1 : 0);
    settings.WriteString(kSettings, kAgentName, StoredAgent(U16(agent_->currentText())));
    settings.WriteString(kSettings, kSoundName, U16(sound_->text()));
}

// ---------------------------------------------------------------------------------------------

COptionView::COptionView(const OptionsContext& ctx, QWidget* parent)
    : CValidsPropertyPage(Tr("COptionView", "Appearance"), parent), ctx_(ctx) {
    setObjectName(QStringLiteral("COptionView"));
    auto* layout = new QVBoxLayout(body());
    for (const CheckSetting& s : kAppearanceChecks)
        checks_.Add(*this, layout, "COptionView", s);
    layout->addStretch(1);
}

void COptionView::OnInitDialog() {
    checks_.Read(*ctx_.settings);
}

void COptionView::OnOK() {
    checks_.Write(*ctx_.settings);
}

// ---------------------------------------------------------------------------------------------

COptionWindowPage::COptionWindowPage(const OptionsContext& ctx, const WindowPageSpec& spec,
                                     QWidget* parent)
    : CValidsPropertyPage(Tr(spec.context, spec.caption), parent), ctx_(ctx), spec_(spec) {
    setObjectName(QString::fromLatin1(spec.context));
    auto* layout = new QVBoxLayout(body());
    controls_ = new QWidget(body());
    auto* grid = new QGridLayout(controls_);
    grid->setContentsMargins(0, 0, 0, 0);
    // Makes a group box with two radio buttons spanning both grid columns in the given row;
    // sharing the box as parent makes the two exclusive of each other.
    auto radioPair = [this, grid](int row, const QString& label, const char* first,
                                  const char* second, int firstId, int secondId) {
        auto* group = new QGroupBox(label, controls_);
        auto* pair = new QHBoxLayout(group);
        auto* a = new QRadioButton(Tr(kShared, first), group);
        auto* b = new QRadioButton(Tr(kShared, second), group);
        pair->addWidget(a);
        pair->addWidget(b);
        pair->addStretch(1);
        grid->addWidget(group, row, 0, 1, 2);
        Bind(firstId, a);
        Bind(secondId, b);
        return std::pair{a, b};
    };
    std::tie(top_, bottom_) =
        radioPair(0, Tr(kShared, spec.toolbarLabel), QT_TRANSLATE_NOOP("COptionWindowPage", "Top"),
                  QT_TRANSLATE_NOOP("COptionWindowPage", "Bottom"), kTopRadio, kBottomRadio);
    // Only pages with a page bar key get the second pair and the per-page edit; otherwise left_,
    // right_ and perPage_ stay null, and each later use tests perPage_ first.
    if (!spec.pagebarKey.empty()) {
        std::tie(left_, right_) =
            radioPair(1, Tr(kShared, QT_TRANSLATE_NOOP("COptionWindowPage", "Page Bar location:")),
                      QT_TRANSLATE_NOOP("COptionWindowPage", "Left"),
                      QT_TRANSLATE_NOOP("COptionWindowPage", "Right"), kLeftRadio, kRightRadio);
        grid->addWidget(
            new QLabel(Tr(kShared, QT_TRANSLATE_NOOP("COptionWindowPage", "Items per page:")),
                       controls_),
            2, 0);
        perPage_ = new CUpDownEdit(kPerPageRange, controls_);
        grid->addWidget(perPage_, 2, 1, Qt::AlignLeft);
        Bind(kPerPageEdit, perPage_);
        Bind(1014, perPage_);
    }
    // Column 1 takes the spare width, so the left-aligned per-page edit keeps its natural size.
    grid->setColumnStretch(1, 1);
    layout->addWidget(controls_);
    // This stretch has to stay the layout's last item: COptionView5 takes it off to give its site
    // list the room.
    layout->addStretch(1);
}

void COptionWindowPage::OnInitDialog() {
    const Settings& settings = *ctx_.settings;
    // The read value is kept in values_, so values() reports it even if OK never runs.
    values_.toolbar = settings.GetInt(kSettings, spec_.toolbarKey, 0);
    (IsFirstRadio(values_.toolbar) ? top_ : bottom_)->setChecked(true);
    if (perPage_) {
        values_.pagebar = settings.GetInt(kSettings, spec_.pagebarKey, 0);
        (IsFirstRadio(values_.pagebar) ? left_ : right_)->setChecked(true);
        // 24 when unset; a stored number outside kPerPageRange is still shown, and Validate then
        // reports it.
        values_.perPage = settings.GetInt(kSettings, spec_.perPageKey, 24);
        perPage_->setValue(values_.perPage);
    }
}

int COptionWindowPage::Validate() {
    // A page without the per-page edit has nothing to check.
    if (!perPage_)
        return 0;
    return Reject(*ctx_.messages,
                  {CheckNumber(kPerPageEdit, U16(perPage_->cleanText()), kPerPageRange)});
}

void COptionWindowPage::OnOK() {
    // The values are read back on every OK, but at most the toolbar location is written to
    // Settings below; the others leave only through values().
    values_.toolbar = RadioValue(top_->isChecked());
    if (perPage_) {
        values_.pagebar = RadioValue(left_->isChecked());
        // An entry outside kPerPageRange keeps the previous number.
        values_.perPage =
            NumberInRange(U16(perPage_->cleanText()), kPerPageRange).value_or(values_.perPage);
    }
    // Pages with writesToolbar false leave the stored toolbar location untouched.
    if (spec_.writesToolbar)
        ctx_.settings->WriteInt(kSettings, spec_.toolbarKey, values_.toolbar);
}

// writesToolbar is false here, so OK does not write the videos toolbar location.
COptionView1::COptionView1(const OptionsContext& ctx, QWidget* parent)
    : COptionWindowPage(
          ctx,
          {"COptionView1", QT_TRANSLATE_NOOP("COptionView1", "Videos"), kNavigationBar,
           u"Videos Toolbar Location", u"Videos Pagebar Location", u"Videos Per Page", false},
          parent) {}

// No page bar key, so the page has only the toolbar pair, and it writes that location itself on
// OK.
COptionView2::COptionView2(const OptionsContext& ctx, QWidget* parent)
    : COptionWindowPage(ctx,
                        {"COptionView2",
                         QT_TRANSLATE_NOOP("COptionView2", "Downloaded Videos"),
                         kNavigationBar,
                         u"Downloaded Toolbar Location",
                         {},
                         {},
                         true},
                        parent) {}

COptionView3::COptionView3(const OptionsContext& ctx, QWidget* parent)
    : COptionWindowPage(ctx,
                        {"COptionView3",
                         QT_TRANSLATE_NOOP("COptionView3", "My Favorites"),
                         kNavigationBar,
                         u"Favorites Toolbar Location",
                         {},
                         {},
                         true},
                        parent) {}

// The only page with the Toolbar location label instead of kNavigationBar; it does not write its
// toolbar location.
COptionView4::COptionView4(const OptionsContext& ctx, QWidget* parent)
    : COptionWindowPage(ctx,
                        {"COptionView4",
                         QT_TRANSLATE_NOOP("COptionView4", "Downloading"),
                         QT_TRANSLATE_NOOP("COptionWindowPage", "Toolbar location:"),
                         u"Downloading Toolbar Location",
                         {},
                         {},
                         false},
                        parent) {}

// ---------------------------------------------------------------------------------------------

COptionView5::COptionView5(const OptionsContext& ctx, QWidget* parent)
    : COptionWindowPage(
          ctx,
          {"COptionView5", QT_TRANSLATE_NOOP("COptionView5", "Meta Search"), kNavigationBar,
           u"Search Toolbar Location", u"Search Pagebar Location", u"Search Per Page", false},
          parent) {
    // The base constructor gave body() a QVBoxLayout, so the cast holds.
    auto* layout = static_cast<QVBoxLayout*>(body()->layout());
    delete layout->takeAt(layout->count() - 1);  // the sites take the room below the bars
    layout->addWidget(new QLabel(Tr("COptionView5", "Search Video Sites:"), body()));
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(body());
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    up_ = new QPushButton(Tr("COptionView5", "Move Up"), body());
    down_ = new QPushButton(Tr("COptionView5", "Move Down"), body());
    buttons->addWidget(up_);
    buttons->addWidget(down_);
    buttons->addStretch(1);
    row->addLayout(buttons);
    // Stretch factor 1 lets the site row take the page's spare height.
    layout->addLayout(row, 1);
    Bind(kSiteList, list_);
    Bind(kMoveUpButton, up_);
    Bind(kMoveDownButton, down_);
    connect(up_, &QPushButton::clicked, this, [this] { OnMoveUp(); });
    connect(down_, &QPushButton::clicked, this, [this] { OnMoveDown(); });
    // The buttons follow the selection; FillList blocks signals and therefore calls UpdateButtons
    // itself.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A tick the user toggles is copied into sites_ at the same row; the bounds check skips rows
    // with no matching site.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row >= 0 && row < static_cast<int>(sites_.size()))
            sites_[static_cast<std::size_t>(row)].search = item->checkState() == Qt::Checked;
    });
    UpdateButtons();
}

void COptionView5::OnInitDialog() {
    // The base reads the bar values first; the list is then emptied on screen before the catalog
    // read, so a failed read leaves it empty with changed_ false.
    COptionWindowPage::OnInitDialog();
    sites_.clear();
    changed_ = false;
    FillList(-1);
    CppSQDove3DB* catalog = context().siteCatalog;
    auto sites = catalog ? ReadSearchSites(*catalog) : std::nullopt;
    if (!sites) {
        ShowAppMessage(*context().messages, catalogs::kDatabaseErrorMessage);
        return;
    }
    sites_ = std::move(*sites);
    FillList(-1);
    // Only after a successful read may OnOK write the list back.
    changed_ = true;
}

void COptionView5::FillList(int selection) {
    // Blocking keeps itemChanged and currentRowChanged from reaching the handlers while the list
    // is rebuilt.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const SearchSite& site : sites_) {
        auto* item = new QListWidgetItem(Q(site.name), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(site.search ? Qt::Checked : Qt::Unchecked);
    }
    // A selection of -1 leaves no row current.
    list_->setCurrentRow(selection);
    // Called directly, as the blocker stops currentRowChanged.
    UpdateButtons();
}

void COptionView5::UpdateButtons() {
    const MoveButtons b = MoveButtonsFor(list_->currentRow(), list_->count());
    up_->setEnabled(b.up);
    down_->setEnabled(b.down);
}

void COptionView5::Move(int delta) {
    const int from = list_->currentRow();
    // The list is rebuilt, with the returned row selected, only when that row differs from the
    // starting one.
    const int to = MoveSite(sites_, from, delta);
    if (to != from)
        FillList(to);
}

void COptionView5::OnMoveUp() {
    Move(-1);
}

void COptionView5::OnMoveDown() {
    Move(1);
}

void COptionView5::OnOK() {
    // The base takes the bar values first; the sites are written only if the read in OnInitDialog
    // succeeded and a catalog is present.
    COptionWindowPage::OnOK();
    if (changed_ && context().siteCatalog)
        WriteSearchSites(*context().siteCatalog, sites_);  // a failure is rolled back silently
}

// ---------------------------------------------------------------------------------------------

COptionsSheet::COptionsSheet(const OptionsContext& ctx, QWidget* parent)
    : CValidsPropertySheet(Tr("CValidsPropertySheet", "Vidlark Options"), parent) {
    // The order of AddPage sets the pages' index order; the six kept pointers are the pages that
    // Values reads.
    AddPage(new COptionGeneral(ctx));
    AddPage(downloading_ = new COptionDownloading(ctx));
    AddPage(new COptionView(ctx));
    AddPage(videos_ = new COptionView1(ctx));
    AddPage(search_ = new COptionView5(ctx));
    AddPage(downloaded_ = new COptionView2(ctx));
    AddPage(favorites_ = new COptionView3(ctx));
    AddPage(downloadingView_ = new COptionView4(ctx));
}

// Each page reports what it last held: the values read in OnInitDialog, or those taken in OnOK
// once OK ran.
ViewValues COptionsSheet::Values() const {
    ViewValues v;
    v.downloadingToolbar = downloadingView_->values().toolbar;
    v.favoritesToolbar = favorites_->values().toolbar;
    v.downloadedToolbar = downloaded_->values().toolbar;
    v.videos = videos_->values();
    v.search = search_->values();
    v.maxConnections = downloading_->maxConnections();
    v.downloadFolder = downloading_->downloadFolder();
    return v;
}

}  // namespace vidlark::options
