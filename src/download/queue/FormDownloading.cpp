/*
 * Runs the download queue view, where each video moves through these steps: added, given a player
 * address, analysed, waiting, transferred, then recorded. AddToQueue creates an entry and its list
 * row at the same index, and asks for a player address when the page has none. The 500 ms timer
 * loads each player movie into a hidden Flash window and counts its ticks. OnLoadExternalResource
 * runs the site script on each resource the movie loads to find the media address. The timer then
 * starts worker threads up to the connection limit and records finished transfers in the
 * downloaded catalog. The UI thread and the workers share only the entries' atomic status, flags
 * and thumbnail row id. OnInitialUpdate must run before the timer ticks, and StopWorkers must run
 * before the view is destroyed.
 */
#include "download/queue/FormDownloading.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/qt_text.h"
#include "browse/player/VideoUrlWorker.h"
#include "browse/thumbs/ThumbImage.h"
#include "browse/thumbs/ThumbnailBody.h"
#include "common/utf.h"
#include "download/queue/ProgressList.h"
#include "download/transfer/StatusTexts.h"
#include "download/transfer/TransferRules.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/msg/WindowMessage.h"
#include "platform/paths/Paths.h"
#include "platform/settings/Settings.h"

namespace vidlark::download {

namespace {

// Every setting the queue reads or writes lives in this section.
constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kToolbarLocationName = u"Downloading Toolbar Location";
constexpr std::u16string_view kDownloadFolderName = u"Download Folder";
constexpr std::u16string_view kMaxConnectionsName = u"Max Connections";
constexpr std::u16string_view kColumnWidthsName = u"DownloadingColWidth";
// The stored form is four comma-terminated widths, the same form SaveColumnWidths writes.
constexpr std::u16string_view kColumnWidthsDefault = u"150,100,100,350,";
// Analysis phases are counted in ticks of this period, so a phase of kTicksPerPhase ticks lasts
// that many half-seconds.
constexpr int kTimerMs = 500;
constexpr std::uint32_t kRequestFlags = 0x400E00;
// How long a worker's thumbnail insert waits for another connection's lock before it fails.
constexpr int kThumbBusyTimeoutMs = 15000;
// How many numbered names a download tries beside its plain one.
constexpr int kMaxNameCopies = 9999;

// Translations are looked up under the context "CFormDownloading".
QString Tr(const char* text) {
    return QCoreApplication::translate("CFormDownloading", text);
}
std::u16string Tr16(const char* text) {
    return Tr(text).toStdU16String();
}
constexpr auto& Q = ui::ToQString;

// Example: "/home/a/Videos" becomes "/home/a/Videos/", a folder ending in '/' or '\\' is kept, and
// an empty folder becomes "/".
std::u16string WithSlash(std::u16string folder) {
    if (folder.empty() || (folder.back() != u'/' && folder.back() != u'\\'))
        folder += u'/';
    return folder;
}

// The row text a worker sends to the view.
struct RowText {
    int row;
    int column;
    const std::u16string* text;
};

}  // namespace

// Takes the first existing folder among the videos and documents folders, otherwise uses a folder
// under the home directory. made tells whether that result exists. It is false with an empty
// result when no home is known.
std::u16string DefaultDownloadFolder(bool& made) {
    made = true;
    std::error_code ec;
    // The user's folders count only when they exist, as the desktop's own look-up does.
    for (const auto& folder : {paths::VideosFolder(), paths::DocumentsFolder()}) {
        if (folder && std::filesystem::is_directory(*folder, ec))
            return WithSlash(folder->u16string());
    }
    // When HOME is unset or empty, the running user's password entry gives the home directory.
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home) {
        made = false;
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(home) / "My Kesto";
    // Only this one level is created, so a missing home makes creation fail and sets made to
    // false. The path is returned anyway.
    if (!std::filesystem::exists(folder, ec))
        made = std::filesystem::create_directory(folder, ec);
    return WithSlash(folder.u16string());
}

namespace {

// Linux file systems hold names of up to 255 bytes, counted in the UTF-8 that reaches them.
constexpr std::size_t kNameBytes = 255;
// Every download name ends with this extension.
constexpr std::u16string_view kExtension = u".flv";

// The longest start of `text` within `maxUnits` UTF-16 units and `maxBytes` bytes of UTF-8 that
// ends between two characters as a reader sees them (a letter with its combining marks, an
// emoji sequence); a single such character longer than the room is cut between code points.
std::u16string_view CutAtCharacter(std::u16string_view text, std::size_t maxUnits,
                                   std::size_t maxBytes) {
    // Checks a prefix against both limits. Example: "é" is one UTF-16 unit but two UTF-8 bytes, so
    // the byte limit can bind before the unit limit.
    const auto fits = [&](std::size_t end) {
        return end <= maxUnits && U8(text.substr(0, end)).size() <= maxBytes;
    };
    // A text that already fits is returned as it is, without building a QString.
    if (fits(text.size()))
        return text;
    // QChar and char16_t are both 16-bit units, so the same data is read as a QString.
    const QString whole(reinterpret_cast<const QChar*>(text.data()),
                        static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    std::size_t end = 0;
    // toNextBoundary gives -1 past the end, and the loop stops at the first boundary that no
    // longer fits. Example: "ab" followed by a two-unit emoji, with maxBytes 5, has boundaries 1,
    // 2 and 4; 4 needs 6 bytes, so end is 2.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && fits(static_cast<std::size_t>(at));
         at = graphemes.toNextBoundary()) {
        end = static_cast<std::size_t>(at);
    }
    // When not even the first grapheme fits, the cut falls back to whole code points and never
    // splits a surrogate pair.
    if (end == 0) {
        for (std::size_t at = 0; at < text.size();) {
            const bool pair = QChar::isHighSurrogate(text[at]) && at + 1 < text.size() &&
                              QChar::isLowSurrogate(text[at + 1]);
            const std::size_t next = at + (pair ? 2 : 1);
            if (!fits(next))
                break;
            // An unpaired surrogate counts as one code point of one unit.
            end = at = next;
        }
    }
    return text.substr(0, end);
}

}  // namespace

// Builds "site-title.flv", or "site-title (N).flv" when copy is above 1, within 255 UTF-8 bytes.
// Example: site "Tube", title "Cats" and copy 3 give "Tube-Cats (3).flv".
std::u16string DownloadFileName(std::u16string_view siteName, std::u16string_view title, int copy) {
    // The site part is capped at 64 units so the title keeps most of the room.
    std::u16string name(CutAtCharacter(siteName, 64, kNameBytes));
    name += u'-';
    const std::u16string suffix =
        copy > 1 ? u" (" + U16(std::to_string(copy)) + u")" + std::u16string(kExtension)
                 : std::u16string(kExtension);
    // The suffix is pure ASCII, so its unit count equals its byte count. The title gets the bytes
    // left over, or none when site, dash and suffix already fill 255.
    const std::size_t used = U8(name).size() + suffix.size();
    // The title is also capped at 180 UTF-16 units.
    name += CutAtCharacter(title, 180, used < kNameBytes ? kNameBytes - used : 0);
    name += suffix;
    // What a file name cannot hold here, or what would make it a path or a hidden file.
    for (char16_t& c : name) {
        if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            c = u'_';
    }
    // name always holds at least the dash, so front() has a character. A leading dot from the site
    // name would make the file hidden.
    if (name.front() == u'.')
        name.front() = u'_';
    return name;
}

// ---------------------------------------------------------------------------------------------

CFormDownloading::CFormDownloading(IDownloadingHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
    // Only builds the widgets here. Settings, columns, the Flash hook and the timer's first start
    // wait for OnInitialUpdate.
    setObjectName("CFormDownloading");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("DownloadingToolbar");
    cancelAction_ = toolbar_->addAction(Tr("Cancel"));
    cancelAction_->setToolTip(Tr("Cancel Downloading"));
    // Each action carries its command id as data.
    cancelAction_->setData(ID_DOWNLOADING_CANCEL);
    retryAction_ = toolbar_->addAction(Tr("Retry"));
    retryAction_->setToolTip(Tr("Retry Downloading"));
    retryAction_->setData(ID_DOWNLOADING_RETRY);
    connect(cancelAction_, &QAction::triggered, this, [this] { OnCancelDownload(); });
    connect(retryAction_, &QAction::triggered, this, [this] { OnRetryDownload(); });
    list_ = new CProgressList(this);
    list_->setObjectName("DownloadingList");
    // Each selection change decides again whether Cancel and Retry apply.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    // No rows exist yet, so both commands start disabled.
    UpdateCommands();
}

// The timer stops before any entry is freed. Widths are saved only if OnInitialUpdate had set up
// the columns.
CFormDownloading::~CFormDownloading() {
    const msg::OwnerEnding ending("the download queue");
    timer_.stop();
    if (initialised_)
        SaveColumnWidths();
    // Each entry's destructor raises its stop flag and joins a worker that still runs.
    DeleteAllItems();
    if (hidden_)
        hidden_->Stop();
    // hookCookie_ is nonzero only after OnInitialUpdate registered the resource handler.
    if (hookCookie_)
        FPC_RemoveOnLoadExternalResourceHandler(host_.FlashHandle(), hookCookie_);
}

// Runs once when the host is ready. It reads the settings, sets the columns, registers the Flash
// hook and starts the timer. initialised_ then allows the timer to be restarted elsewhere.
void CFormDownloading::OnInitialUpdate() {
    Settings& settings = host_.AppSettings();
    toolbarLocation_ = settings.GetInt(kSection, kToolbarLocationName, 0);

    // The fallback folder is worked out, and its failure reported, even when a stored folder will
    // be used.
    bool made = true;
    const std::u16string fallback = DefaultDownloadFolder(made);
    if (!made)
        host_.ShowMessage(
            Tr16("Can not create download folder.\nPlease select main menu->Options->Downloading "
                 "to change download folder."));
    std::u16string folder = settings.GetString(kSection, kDownloadFolderName, fallback);
    // A stored empty folder counts as unset.
    if (folder.empty())
        folder = fallback;
    downloadFolder_ = WithSlash(folder);

    list_->setHeaderLabels({Tr("Video Name"), Tr("Status"), Tr("Persent"), Tr("Local File")});
    const std::array<int, 4> defaults{150, 100, 100, 350};
    const QStringList widths =
        Q(settings.GetString(kSection, kColumnWidthsName, kColumnWidthsDefault))
            .split(',', Qt::SkipEmptyParts);
    // A width that is missing, not a number or not positive falls back to its column's default.
    // Example: "200,abc,,90" splits into "200","abc","90" because empty parts are skipped, giving
    // 200, 100 (default), 90 and 350 (default).
    for (int c = 0; c < 4; ++c) {
        bool ok = false;
        const int w = c < widths.size() ? widths[c].toInt(&ok) : 0;
        list_->setColumnWidth(c, ok && w > 0 ? w : defaults[static_cast<std::size_t>(c)]);
    }
    // Without a stored value, five transfers may run at once.
    maxConnections_ = settings.GetInt(kSection, kMaxConnectionsName, 5);

    LayoutControls();
    // The view's own address is the handler's data. The returned cookie removes the handler in the
    // destructor.
    hookCookie_ = FPC_AddOnLoadExternalResourceHandlerW(
        host_.FlashHandle(), &flashkit::ForwardResourceToOwner<CFormDownloading>,
        reinterpret_cast<std::intptr_t>(this));
    initialised_ = true;
    timer_.start();
}

// Writes, for example, "150,100,100,350,". The trailing comma is dropped again by the split in
// OnInitialUpdate.
void CFormDownloading::SaveColumnWidths() {
    std::u16string widths;
    for (int c = 0; c < 4; ++c)
        widths += U16(std::to_string(list_->columnWidth(c))) + u",";
    host_.AppSettings().WriteString(kSection, kColumnWidthsName, widths);
}

// Empties the layout and refills it. A location of 1 puts the toolbar above the list; any other
// value puts it below.
void CFormDownloading::LayoutControls() {
    while (layout_->count() > 0)
        delete layout_->takeAt(0);  // the layout item, not its widget
    if (toolbarLocation_ == 1) {
        layout_->addWidget(toolbar_);
        layout_->addWidget(list_, 1);
    } else {
        layout_->addWidget(list_, 1);
        layout_->addWidget(toolbar_);
    }
    // The geometry is computed now, so list_->geometry() below is current.
    layout_->activate();
    if (hidden_)
        hidden_->setGeometry(list_->geometry());
}

// The setting is written only when the location changes.
void CFormDownloading::SetToolbarLocation(int location) {
    if (location == toolbarLocation_)
        return;
    toolbarLocation_ = location;
    host_.AppSettings().WriteInt(kSection, kToolbarLocationName, location);
    LayoutControls();
}

void CFormDownloading::SetMaxConnections(int count) {
    if (count == maxConnections_)
        return;
    maxConnections_ = count;
    host_.AppSettings().WriteInt(kSection, kMaxConnectionsName, count);
}

// The value is compared after the slash is added, so "a" and "a/" count as the same folder. A new
// folder applies only to paths claimed later.
void CFormDownloading::SetDownloadFolder(const std::u16string& folder) {
    const std::u16string value = WithSlash(folder);
    if (value == downloadFolder_)
        return;
    downloadFolder_ = value;
    host_.AppSettings().WriteString(kSection, kDownloadFolderName, value);
}

// True while an entry can still take a media address: during analysis and during the click phase
// that follows it.
bool CFormDownloading::AwaitsMediaAddress(const XDOWNLOADINGPARA& entry) {
    const int status = entry.status.load();
    return status == kAnalysing || (status == kFailed && entry.clickPhase);
}

// Row N of the list is always entries_[N], because rows are appended together with their entries
// and cleared together. An index out of range gives null.
XDOWNLOADINGPARA* CFormDownloading::Entry(int row) const {
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<std::size_t>(row)].get();
}

// ---------------------------------------------------------------------------------------------
// Adding

int CFormDownloading::AddToQueue(const videos::VideoHandOff& video) {
    // The video may carry no script, in which case null and length 0 are passed.
    const std::vector<char>* script = video.script;
    return AddToQueue(video.title, video.pageUrl, video.playerUrl, video.siteName, video.author,
                      video.description, video.durationText, video.thumbnailUrl,
                      script ? reinterpret_cast<const std::uint8_t*>(script->data()) : nullptr,
                      script ? static_cast<std::int32_t>(script->size()) : 0);
}

// Returns 0 with a message for a page already queued, already in the downloaded catalog, or when
// the catalog check fails. Otherwise it appends a row and its entry and returns 1. A page without
// a player address first gets an address request.
int CFormDownloading::AddToQueue(const std::u16string& title, const std::u16string& pageUrl,
                                 const std::u16string& playerUrl, const std::u16string& siteName,
                                 const std::u16string& author, const std::u16string& description,
                                 const std::u16string& duration, const std::u16string& thumbnailUrl,
                                 const std::uint8_t* script, std::int32_t scriptLength) {
    auto format = [&title](const char* text) { return FillPlaceholder(Tr16(text), u"%s", title); };
    // Pages are compared by exact address.
    for (const auto& entry : entries_) {
        if (entry->pageUrl == pageUrl) {
            host_.ShowMessage(format("Video [%s] already in download queue."));
            return 0;
        }
    }
    // Without a catalog the already-downloaded check is skipped.
    if (CppSQDove3DB* catalog = host_.DownloadedCatalog()) {
        try {
            CppSQDove3Statement lookup = catalog->compileStatement(lookups::kItemByUrl);
            lookup.bind(1, pageUrl);
            CppSQDove3Query query = lookup.execQuery();
            if (!query.eof()) {
                host_.ShowMessage(format("Video [%s] already downloaded."));
                return 0;
            }
        } catch (const CppSQDove3Exception& e) {
            host_.ShowMessage(e.errorMessage16());
            return 0;
        }
    }

    // The timer stays stopped while the entry is built, and is restarted on each exit once the
    // view is initialised.
    timer_.stop();
    // Every copy is made before the row exists: running out of memory leaves neither a row
    // without its entry nor a request that was started.
    std::unique_ptr<XDOWNLOADINGPARA> entry;
    std::unique_ptr<player::VideoUrlRequest> request;
    try {
        entry = std::make_unique<XDOWNLOADINGPARA>();
        entry->playerUrl = playerUrl;
        entry->thumbnailUrl = thumbnailUrl;
        entry->duration = duration;
        entry->author = author;
        entry->description = description;
        entry->siteName = siteName;
        entry->pageUrl = pageUrl;
        if (script && scriptLength > 0) {
            // Runs the optional hook before each copy of a script.
            BeforeScriptCopy();
            entry->script.assign(script, script + scriptLength);
        }
        // The length follows the copied vector, so it is 0 when no script or a non-positive length
        // was given.
        entry->scriptLength = static_cast<std::int32_t>(entry->script.size());
        if (entry->playerUrl.empty())
            request = MakeVideoUrlRequest(*entry);
        // Reserving here keeps the only growth of entries_ inside the try, so the push_back after
        // the row exists cannot throw.
        entries_.reserve(entries_.size() + 1);
    } catch (const std::bad_alloc&) {
        entry.reset();
        host_.ShowMessage(Tr16("Out of memory."));
        if (initialised_)
            timer_.start();
        return 0;
    }
    // The title lives only in this cell; ClaimLocalPath and RecordFinished read it back from here.
    const int row = list_->InsertRow(list_->RowCount(), Q(title));
    if (row < 0) {
        if (initialised_)
            timer_.start();
        return 0;
    }
    list_->AttachProgress(row);
    list_->SetCellText(row, kColumnStatus, Tr("Analyzing..."));
    entry->listRow = row;
    entry->owner = this;
    XDOWNLOADINGPARA* raw = entry.get();
    // Every row has its entry from here on, even when its address request fails below.
    entries_.push_back(std::move(entry));
    // The list keeps a plain pointer to the entry; DeleteAllItems clears it before the entry is
    // freed.
    list_->SetRowRecord(row, raw);
    // When the request cannot start, the row shows a failure. Retry later makes a new request
    // because playerUrl is still empty.
    if (request && !StartVideoUrlRequest(std::move(request))) {
        raw->status.store(kFailed);
        list_->SetCellText(row, kColumnStatus, Tr("Can not create thread."));
    }
    if (initialised_)
        timer_.start();
    UpdateCommands();
    return 1;
}

void CFormDownloading::BeforeScriptCopy() {
    if (scriptCopyHook_)
        scriptCopyHook_();
}

// The request gets its own copies of the page, agent and script, and keeps no reference into the
// entry.
std::unique_ptr<player::VideoUrlRequest> CFormDownloading::MakeVideoUrlRequest(
    const XDOWNLOADINGPARA& entry) {
    auto request = std::make_unique<player::VideoUrlRequest>();
    request->pageUrl = entry.pageUrl;
    request->userAgent = host_.UserAgent();
    BeforeScriptCopy();
    request->script = entry.script;
    request->scriptLength = entry.scriptLength;
    request->owner = this;
    return request;
}

bool CFormDownloading::StartVideoUrlRequest(std::unique_ptr<player::VideoUrlRequest> request) {
    script::HostContext context = host_.ScriptContext();
    // mainWnd is set to this view rather than the host's window.
    context.mainWnd = this;
    return player::StartVideoUrlRequest(std::move(request), std::move(context));
}

// The answer is matched by page address, the queue's key, so an answer for a page no longer queued
// is dropped. An empty player address shows the request's error and fails the entry without a
// click phase.
void CFormDownloading::OnVideoUrlReady(std::intptr_t lParam) {
    auto request = player::TakeVideoUrlAnswer(lParam);
    if (!request)
        return;
    for (const auto& entry : entries_) {
        if (entry->pageUrl != request->pageUrl)
            continue;
        if (!request->playerUrl.empty()) {
            entry->playerUrl = request->playerUrl;
            // The timer is still running, since NeedsTicks holds for kAnalysing; with tickCounter
            // 0 the next tick loads the movie.
            entry->status.store(kAnalysing);
        } else {
            list_->SetCellText(entry->listRow, kColumnStatus, Q(request->errorText));
            entry->status.store(kFailed);
            entry->clickPhase = false;
        }
        break;
    }
    UpdateCommands();
}

// Returns 1 while any entry is analysing, waiting or downloading; click phases and recording do
// not count.
int CFormDownloading::IsDownloadActive() const {
    for (const auto& entry : entries_) {
        const int status = entry->status.load();
        if (status == kAnalysing || status == kWaiting || status == kDownloading)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The timer

void CFormDownloading::OnTimer() {
    // The timer is stopped on entry and restarted at the end only when needed, so an idle queue
    // gets no ticks.
    timer_.stop();
    if (closing_)
        return;
    int downloading = 0;
    int waiting = 0;
    // Once one entry loads or analyses a movie in the hidden window, later entries skip the
    // analysis steps this tick but are still counted.
    bool busy = false;
    bool record = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        XDOWNLOADINGPARA& entry = *entries_[i];
        const int status = entry.status.load();
        if (status == kDownloading)
            ++downloading;
        else if (status == kWaiting)
            ++waiting;
        else if (status == kTransferred) {
            // The status moves on here on the UI thread, so RecordFinished records each transfer
            // only once.
            entry.status.store(kToRecord);
            record = true;
        }
        if (busy)
            continue;
        // With N for kTicksPerPhase, an entry's analysis runs like this. Tick 1 loads the movie,
        // then N-1 ticks wait for OnLoadExternalResource. One tick switches to the click phase
        // with the counter back at 0. N ticks each click the window, and the tick after reports
        // the failure.
        if (status == kAnalysing && entry.tickCounter == 0 && entry.playerUrl.empty()) {
            // The video-address answer is awaited.
        } else if (status == kAnalysing && entry.tickCounter == 0) {
            LoadAnalyzerMovie(entry.playerUrl);
            entry.tickCounter = 1;
            busy = true;
        } else if (status == kAnalysing && entry.tickCounter < kTicksPerPhase) {
            ++entry.tickCounter;
            busy = true;
        } else if (status == kFailed && entry.clickPhase && entry.tickCounter < kTicksPerPhase) {
            // During the click phase the hidden window is clicked once per tick.
            if (hidden_)
                hidden_->Click();
            ++entry.tickCounter;
        } else if (status == kAnalysing) {
            entry.tickCounter = 0;
            entry.status.store(kFailed);
            entry.clickPhase = true;
        } else if (status == kFailed && entry.clickPhase) {
            // After the last click tick the entry becomes a plain failure that Retry can restart.
            list_->SetCellText(entry.listRow, kColumnStatus, Tr("Get flv URL failed."));
            if (hidden_)
                hidden_->Stop();
            entry.clickPhase = false;
        }
    }
    // Starts run only when a slot is free and an entry waits; the count passed in rises with each
    // start.
    if (downloading < maxConnections_ && waiting > 0)
        StartWaitingTransfers(downloading);
    // Entries that became kToRecord in this tick are recorded in the same tick.
    if (record)
        RecordFinished();
    UpdateCommands();
    // An idle queue sleeps; adding or retrying a video starts the timer again.
    if (initialised_ && NeedsTicks())
        timer_.start();
}

// Also true for a failed or cancelled entry whose worker still runs, so the commands are refreshed
// once that worker ends.
bool CFormDownloading::NeedsTicks() const {
    for (const auto& entry : entries_) {
        const int status = entry->status.load();
        if (status == kAnalysing || status == kWaiting || status == kDownloading ||
            status == kTransferred || status == kToRecord ||
            (status == kFailed && entry->clickPhase))
            return true;
        // The commands change once a transfer that was cancelled or failed has ended.
        if (entry->worker && entry->worker->Running())
            return true;
    }
    return false;
}

std::u16string CFormDownloading::ClaimLocalPath(const XDOWNLOADINGPARA& entry) const {
    // A retry writes its own earlier file again.
    if (entry.localPath.starts_with(downloadFolder_) &&
        entry.localPath.find(u'/', downloadFolder_.size()) == std::u16string::npos)
        return entry.localPath;
    const std::u16string title = list_->CellText(entry.listRow, kColumnTitle).toStdU16String();
    const auto heldByAnother = [&](const std::u16string& path) {
        for (const auto& other : entries_)
            if (other.get() != &entry && other->localPath == path)
                return true;
        return false;
    };
    std::u16string path;
    for (int copy = 1; copy <= kMaxNameCopies; ++copy) {
        path = downloadFolder_ + DownloadFileName(entry.siteName, title, copy);
        // A name that another entry holds is skipped without touching the disk, since that entry's
        // file may not exist yet.
        if (heldByAnother(path))
            continue;
        // Made here, empty, so that no other download of any program takes the name meanwhile.
        const int fd = ::open(U8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // For another error, such as a missing folder or no permission, the name is returned
        // unclaimed.
        if (errno != EEXIST)
            return path;  // the transfer reports why the file cannot be made
    }
    // All kMaxNameCopies names were taken; the caller reports the entry as failed.
    return {};
}

// Entries start in queue order, so earlier entries start first. downloading counts running
// transfers and ends the loop at maxConnections_.
void CFormDownloading::StartWaitingTransfers(int& downloading) {
    for (std::size_t i = 0; i < entries_.size() && downloading < maxConnections_; ++i) {
        XDOWNLOADINGPARA* entry = entries_[i].get();
        // A worker that still runs is never replaced: its entry waits for it to end.
        if (entry->status.load() != kWaiting || (entry->worker && entry->worker->Running()))
            continue;
        // The path is claimed on the UI thread before the worker starts; the worker only reads it.
        entry->localPath = ClaimLocalPath(*entry);
        if (entry->localPath.empty()) {
            entry->status.store(kFailed);
            entry->clickPhase = false;
            // As a transfer that cannot make its file says it.
            list_->SetCellText(entry->listRow, kColumnStatus,
                               Q(InternetErrorText(FileErrorText(EEXIST))));
            continue;
        }
        // Everything the worker reads (agent, bar, flags) is set before it starts. The worker
        // keeps a plain pointer to the entry, which StopWorkers and the entry's destructor wait
        // for.
        entry->userAgent = host_.UserAgent();
        entry->progress = list_->RowData(entry->listRow);
        entry->cancel.store(0);
        entry->stop.store(0);
        IDownloadingHost* host = &host_;
        auto worker = std::make_shared<msg::WorkerThread>(
            [entry, host] { return DownloadThreadProc(entry, host); });
        // The status is set before Resume, so a worker that ends quickly is not overwritten by a
        // later kDownloading.
        entry->status.store(kDownloading);
        entry->worker = worker;
        if (!worker->Resume()) {
            // When the thread cannot start, the entry goes back to waiting and is tried again on a
            // later tick.
            entry->status.store(kWaiting);
            entry->worker.reset();
            host_.ShowMessage(Tr16("Can not create thread."));
        }
        ++downloading;
    }
}

// For each kToRecord entry, inserts a t_item row, tells the downloaded view and the main window,
// and marks the row completed. A missing catalog or a database error fails the entry and shows the
// message.
void CFormDownloading::RecordFinished() {
    CppSQDove3DB* catalog = host_.DownloadedCatalog();
    for (const auto& owned : entries_) {
        XDOWNLOADINGPARA& entry = *owned;
        if (entry.status.load() != kToRecord)
            continue;
        const int row = entry.listRow;
        const std::u16string title = list_->CellText(row, kColumnTitle).toStdU16String();
        try {
            // A missing catalog is thrown so that it takes the same failure path as a database
            // error.
            if (!catalog)
                throw CppSQDove3Exception(1, "no downloaded catalog");
            // thumbRowId stays -1 when no thumbnail was stored. It is put into the statement text
            // as a number, while the other values are bound.
            const int thumb = entry.thumbRowId.load();
            CppSQDove3Statement insert = catalog->compileStatement(
                u"insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,"
                u"sname,url) values (?,1,?,?," +
                U16(std::to_string(thumb)) + u",datetime('now'),?,?,?,?)");
            // Parameters 1 to 7 follow the question marks in order. fid is always 1, and
            // datetime('now') is SQLite's current UTC time.
            insert.bind(1, title);
            insert.bind(2, entry.description);
            insert.bind(3, entry.author);
            insert.bind(4, entry.duration);
            insert.bind(5, entry.localPath);
            insert.bind(6, entry.siteName);
            insert.bind(7, entry.pageUrl);
            insert.execDML();
            // Read right after execDML, so this is the row id of this insert on this connection.
            const std::int64_t rowId = catalog->lastRowId();
            host_.AddDownloadedItem({title, entry.pageUrl, entry.siteName, entry.author,
                                     entry.description, thumb, entry.duration, rowId});
            if (QObject* main = host_.MainWindow())
                msg::SendMessage(main, WM_DOWNLOAD_COMPLETED, static_cast<WPARAM>(rowId), 0);
            list_->SetCellText(row, kColumnStatus, Tr("Completed."));
            // The bar is set to 100 directly, whatever the worker last showed.
            CProgressList::SetProgressPos(list_->RowData(row), 100);
            entry.status.store(kRecorded);
        } catch (const CppSQDove3Exception& e) {
            list_->SetCellText(row, kColumnStatus, Q(e.errorMessage16()));
            entry.status.store(kFailed);
            entry.clickPhase = false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Analysis

void CFormDownloading::LoadAnalyzerMovie(const std::u16string& playerUrl) {
    // The address is remembered so OnLoadExternalResource can tell which entries the movie serves.
    // Each load replaces the hidden window with a new one.
    analysedPlayerUrl_ = playerUrl;
    if (hidden_) {
        hidden_->Stop();
        hidden_->hide();
        hidden_->deleteLater();  // it may be inside its own event handling
        hidden_ = nullptr;
    }
    auto* window = new flashkit::FlashWindow(host_.FlashHandle(), this);
    window->setObjectName("DownloadingAnalyzer");
    window->hide();  // never shown
    hidden_ = window;
    // The new window is given the list's area, although it stays hidden.
    LayoutControls();
    // Sound is turned off for the whole Flash handle.
    FPC_EnableSound(host_.FlashHandle(), false);
    window->EnableFullScreen(true);
    const flashkit::SFPCPutString never{u"never"};
    // The movie is given no script access, and its quality is set to High.
    window->SendFlashMessage(flashkit::FPCM_PUT_ALLOWSCRIPTACCESS, 0, &never);
    const flashkit::SFPCPutString high{u"High"};
    window->SendFlashMessage(flashkit::FPCM_PUT_QUALITY_TEXT, 0, &high);
    window->PutMovie(playerUrl);
    window->Play();
}

// Offers each address the analysed movie loads to the site script of matching entries, in queue
// order. It returns S_OK as soon as one entry accepts the address, and E_FAIL when none does.
HRESULT CFormDownloading::OnLoadExternalResource(const std::u16string& url) {
    for (const auto& owned : entries_) {
        XDOWNLOADINGPARA& entry = *owned;
        // The same movie may serve an entry that is already past its analysis (the same video
        // queued twice): only an entry still waiting for its media address takes the answer.
        if (entry.playerUrl != analysedPlayerUrl_ || !AwaitsMediaAddress(entry))
            continue;
        script::AddressRequest call;
        call.script = std::span<const std::uint8_t>(entry.script.data(), entry.script.size());
        call.agent = host_.UserAgent();
        call.url = url;
        script::HostContext context = host_.ScriptContext();
        context.mainWnd = this;
        // Runs on the user-interface thread: a script that never returns must not hold it.
        context.cpuBudget = script::kUiThreadCpuBudget;
        const script::AddressResult result = script::RunMediaAddress(context, call);
        // A failed run or an empty address means this load was not the media, so the next matching
        // entry is tried.
        if (result.status != script::OperationStatus::Ok || result.address.empty())
            continue;
        entry.mediaUrl = result.address;
        // Once waiting, the entry no longer awaits an address, so later loads of the same movie go
        // to other entries. The timer starts its transfer.
        entry.status.store(kWaiting);
        entry.clickPhase = false;
        entry.tickCounter = 0;
        list_->SetCellText(entry.listRow, kColumnStatus, Tr("Waiting..."));
        if (hidden_)
            hidden_->Stop();
        return S_OK;
    }
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Commands

std::vector<int> CFormDownloading::SelectedRows() const {
    // Rows come in ascending order, and each index is also the entry's index.
    std::vector<int> rows;
    for (int row = 0; row < list_->RowCount(); ++row)
        if (list_->topLevelItem(row)->isSelected())
            rows.push_back(row);
    return rows;
}

// Only a running transfer can be cancelled; an entry still in analysis cannot.
bool CFormDownloading::CanCancel() const {
    for (int row : SelectedRows())
        if (XDOWNLOADINGPARA* entry = Entry(row); entry && entry->status.load() == kDownloading)
            return true;
    return false;
}

// Any selected failed or cancelled entry counts, including one in its click phase or one whose
// worker is still ending, which Retry then skips.
bool CFormDownloading::CanRetry() const {
    for (int row : SelectedRows()) {
        XDOWNLOADINGPARA* entry = Entry(row);
        const int status = entry ? entry->status.load() : -1;
        if (status == kFailed || status == kCancelled)
            return true;
    }
    return false;
}

void CFormDownloading::UpdateCommands() {
    cancelAction_->setEnabled(CanCancel());
    retryAction_->setEnabled(CanRetry());
}

// Only raises the flag. The worker notices it and stores kCancelled itself, so the row changes
// later.
void CFormDownloading::OnCancelDownload() {
    for (int row : SelectedRows())
        if (XDOWNLOADINGPARA* entry = Entry(row); entry && entry->status.load() == kDownloading)
            entry->cancel.store(1);
}

// Restarts failed or cancelled entries from analysis. localPath is kept, so ClaimLocalPath
// rewrites the same file.
void CFormDownloading::OnRetryDownload() {
    for (int row : SelectedRows()) {
        XDOWNLOADINGPARA* entry = Entry(row);
        if (!entry)
            continue;
        const int status = entry->status.load();
        if (status != kFailed && status != kCancelled)
            continue;
        if (entry->worker && entry->worker->Running())
            continue;  // still ending; the next Retry takes it
        std::unique_ptr<player::VideoUrlRequest> request;
        // An entry that never got a player address needs a new request; one that has an address
        // restarts its analysis on the next tick.
        if (entry->playerUrl.empty()) {
            try {
                request = MakeVideoUrlRequest(*entry);
            } catch (const std::bad_alloc&) {
                host_.ShowMessage(Tr16("Out of memory."));
                continue;  // nothing started: the entry stays as it was
            }
        }
        // The old worker has ended, so dropping it only frees its handle.
        entry->worker.reset();
        entry->cancel.store(0);
        entry->stop.store(0);
        entry->status.store(kAnalysing);
        entry->tickCounter = 0;
        entry->clickPhase = false;
        if (request && !StartVideoUrlRequest(std::move(request))) {
            entry->status.store(kFailed);
            list_->SetCellText(row, kColumnStatus, Tr("Can not create thread."));
            continue;
        }
        list_->SetCellText(row, kColumnStatus, Tr("Analyzing..."));
    }
    // The timer may have gone idle, so it is started again when there is work.
    if (initialised_ && !closing_ && NeedsTicks())
        timer_.start();
    UpdateCommands();
}

// The menu uses the same rules as the toolbar; UpdateCommands refreshes the toolbar at the same
// time.
void CFormDownloading::contextMenuEvent(QContextMenuEvent* e) {
    UpdateCommands();
    QMenu menu(Tr("&Downloading"), this);
    QAction* cancel = menu.addAction(Tr("Cancel"));
    cancel->setEnabled(CanCancel());
    QAction* retry = menu.addAction(Tr("Retry"));
    retry->setEnabled(CanRetry());
    const QAction* chosen = menu.exec(e->globalPos());
    if (chosen == cancel)
        OnCancelDownload();
    else if (chosen == retry)
        OnRetryDownload();
}

// Must run before the entries are freed. closing_ keeps later ticks and retries from starting
// work. Every stop flag is raised, then each worker is waited for while events go on being
// handled.
void CFormDownloading::StopWorkers() {
    closing_ = true;
    timer_.stop();
    if (hidden_)
        hidden_->Stop();
    // Copies: a handler run while pumping must not free a worker under its wait.
    std::vector<std::shared_ptr<msg::WorkerThread>> workers;
    for (const auto& entry : entries_) {
        entry->stop.store(1);
        if (entry->worker)
            workers.push_back(entry->worker);
    }
    for (const auto& worker : workers)
        worker->WaitPumping();
}

void CFormDownloading::DeleteAllItems() {
    list_->setUpdatesEnabled(false);
    // The rows forget their entries first and the vector is emptied before the deletes.
    std::vector<std::unique_ptr<XDOWNLOADINGPARA>> entries;
    entries.swap(entries_);
    for (int row = 0; row < list_->RowCount(); ++row)
        list_->SetRowRecord(row, nullptr);
    // Every worker is told to stop before the first entry's destructor joins its worker.
    for (auto& entry : entries)
        entry->stop.store(1);
    entries.clear();
    list_->DeleteAllRows();
    list_->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Row texts from workers

void CFormDownloading::SetRowText(int row, int column, const std::u16string& text) {
    if (QThread::currentThread() == thread()) {
        list_->SetCellText(row, column, Q(text));
        return;
    }
    RowText message{row, column, &text};
    msg::SendMessage(this, WM_QUEUE_ROW_TEXT, 0, reinterpret_cast<LPARAM>(&message));
}

// Handles the two queue messages and passes everything else to QWidget.
bool CFormDownloading::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_VIDEO_URL_READY:
                OnVideoUrlReady(m->lParam);
                m->result = 0;
                return true;
            case WM_QUEUE_ROW_TEXT: {
                const auto* text = reinterpret_cast<const RowText*>(m->lParam);
                list_->SetCellText(text->row, text->column, Q(*text->text));
                return true;
            }
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// The worker

int CFormDownloading::DownloadThreadProc(XDOWNLOADINGPARA* entry, IDownloadingHost* host) {
    // Reads what StartWaitingTransfers set, and writes only the status, thumbRowId and row texts.
    // It ends in kTransferred, kFailed or kCancelled, except that a stop without cancel after a
    // complete transfer leaves the status as it was.
    CFormDownloading* view = entry->owner;
    const int row = entry->listRow;
    auto status = [&](const std::u16string& text) { view->SetRowText(row, kColumnStatus, text); };
    ThumbImage thumb;
    try {
        Tarvo::CHttpClientT client;
        client.SetInternet(entry->userAgent, 0, {});
        // Stop or cancel also breaks off the thumbnail request below.
        client.SetAbortCheck(
            [entry] { return entry->stop.load() != 0 || entry->cancel.load() != 0; });
        status(DownloadingText());
        view->SetRowText(row, kColumnLocalFile, entry->localPath);

        std::u16string error;
        const int ok =
            host->TransferFile(entry->playerUrl, entry->userAgent, error, entry->mediaUrl,
                               entry->localPath, entry->progress, &entry->stop, &entry->cancel);
        if (!ok) {
            // A cancel is checked first, so a cancelled transfer shows as cancelled rather than as
            // its error.
            if (entry->cancel.load()) {
                status(CancelledText());
                entry->status.store(kCancelled);
            } else {
                status(InternetErrorText(error));
                entry->status.store(kFailed);
            }
            return 0;
        }

        // The stored thumbnail is scaled to a 240 target size at quality 75.
        thumb.targetSize = 240;
        thumb.quality = 75;
        bool good = false;
        if (!entry->stop.load() && !entry->cancel.load() && !entry->thumbnailUrl.empty()) {
            try {
                auto response = client.RequestGet(entry->thumbnailUrl, kRequestFlags);
                if (response) {
                    std::vector<std::uint8_t> buffer(kThumbnailBufferSize);
                    const std::atomic<int> never{0};  // the transfer's flags are checked after it
                    const std::int32_t length =
                        ReadThumbnailBody(*response,
                                          std::span<std::uint8_t, kThumbnailBufferSize>(
                                              buffer.data(), kThumbnailBufferSize),
                                          never);
                    // The thumbnail counts only when its body length is usable and the image
                    // loads.
                    good = ThumbnailBodyUsable(length) &&
                           thumb.LoadFromDownload(buffer.data(), length) >= 0;
                }
            } catch (const Tarvo::httpclientexceptionW&) {
                // A wait that stop or cancel broke off ends as they do, below.
                if (!entry->stop.load() && !entry->cancel.load())
                    throw;
            }
        }
        if (good && !entry->stop.load() && !entry->cancel.load()) {
            // Each worker opens its own connection, since the catalog connection is for the UI
            // thread only. The busy timeout lets workers wait for each other's inserts.
            CppSQDove3DB db;
            db.open(host->DownloadedThumbPath());
            db.setBusyTimeout(kThumbBusyTimeoutMs);
            CppSQDove3Statement insert =
                db.compileStatement("insert into t_thumbnail (thumbnail) values (?);");
            insert.bind(1, thumb.Data(), thumb.Length());
            insert.execDML();
            // RecordFinished reads this on the UI thread once it sees kTransferred.
            entry->thumbRowId.store(static_cast<int>(db.lastRowId()));
            db.close();
        }
        // A stop or cancel that comes after a complete transfer removes the file. A thumbnail row
        // may already have been stored.
        if (entry->stop.load() || entry->cancel.load()) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(entry->localPath), ec);
            if (entry->cancel.load()) {
                status(CancelledText());
                entry->status.store(kCancelled);
            }
            return 0;
        }
        status(CompletedText());
        if (entry->progress)
            entry->progress->SetProgressPos(100);
        // The status is stored last, after thumbRowId, so the tick that sees kTransferred also
        // sees the row id.
        entry->status.store(kTransferred);
    } catch (const Tarvo::httpclientexceptionW& e) {
        status(e.GetErrorMessage());
        entry->status.store(kFailed);
    } catch (const CppSQDove3Exception& e) {
        status(e.errorMessage16());
        entry->status.store(kFailed);
    } catch (const std::exception& e) {
        status(U16(e.what()));
        entry->status.store(kFailed);
    }
    return 0;
}

}  // namespace vidlark::download
