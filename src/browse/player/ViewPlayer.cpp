/*
 * Hosts the player pane: a toolbar over a black frame kept at 4:3, holding a Flash window that is
 * rebuilt for each online video while a single video screen is carried from window to window. Play
 * stores the video's details and script, and when no player address is known it starts the address
 * worker, whose answer comes back as WM_VIDEO_URL_READY through event. The resource hook asks the
 * script for the movie's media and details addresses, and once the movie moves on it starts the
 * details worker, whose WM_VIDEO_INFO_READY answer replaces the shown details. UpdateCommands
 * re-enables the toolbar from that state.
 */
#include "browse/player/ViewPlayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QStyle>

#include <filesystem>
#include <new>
#include <span>
#include <system_error>

#include "platform/qt_text.h"
#include "browse/player/VideoInfoWorker.h"
#include "browse/player/VideoUrlWorker.h"
#include "browse/videos/GlyphIcon.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "platform/flashkit/BuiltInMovies.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::player {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CViewPlayer", text);
}

constexpr auto& Q = ui::ToQString;

// The span is not checked: length must not be negative or larger than the vector, or the view
// reads past it.
std::span<const std::uint8_t> Bytes(const std::vector<char>& script, std::int32_t length) {
    return {reinterpret_cast<const std::uint8_t*>(script.data()), static_cast<std::size_t>(length)};
}

}  // namespace

QRect FourByThreeRect(const QRect& area) {
    const int w = area.width();
    const int h = area.height();
    // Empty or inverted areas come back unchanged, which also keeps the division by h below from
    // dividing by zero.
    if (w <= 0 || h <= 0)
        return area;
    const float r = static_cast<float>(w) / static_cast<float>(h);
    // Example: an 800x400 area has ratio 2, so width = 400*4/3 = 533, inset = (800-533)/2 = 133,
    // and the box is 534 wide because the odd pixel stays inside. An exact 4:3 area may land here
    // through float rounding, but then the inset is 0.
    if (static_cast<double>(r) > 4.0 / 3.0) {
        const int width = h * 4 / 3;
        const int inset = (w - width) / 2;
        return area.adjusted(inset, 0, -inset, 0);
    }
    if (static_cast<double>(r) < 4.0 / 3.0) {
        // w * 3 * 0.25 is three quarters of the width, truncated by the cast; e.g. 300x400 gives
        // height 225 and inset 87.
        const int height = static_cast<int>(w * 3 * 0.25);
        const int inset = (h - height) / 2;
        return area.adjusted(0, inset, 0, -inset);
    }
    return area;
}

// Builds the toolbar's three commands and the black frame; the Flash window itself waits for
// OnInitialUpdate, Play or PlayLocalFile.
CViewPlayer::CViewPlayer(IPlayerHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("CViewPlayer");
    toolBar_ = new CToolBarNoCmdBar(IDR_PLAYER_TOOLBAR, this);
    toolBar_->setObjectName("PlayerToolbar");
    QStyle* s = style();
    // Each command is kept in commands_ under its id for command() and UpdateCommands, and the id
    // is also stored as the action's data.
    auto add = [this](int id, const QIcon& icon, const char* tip, void (CViewPlayer::*handler)()) {
        QAction* a = toolBar_->addAction(icon, Tr(tip));
        a->setToolTip(Tr(tip));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        commands_[id] = a;
    };
    add(ID_PLAYER_DOWNLOAD, s->standardIcon(QStyle::SP_ArrowDown),
        "Download current video to local disk.", &CViewPlayer::OnDownload);
    add(ID_PLAYER_ADD_FAVORITES, videos::FavoriteGlyph(), "Add to my favorite folder",
        &CViewPlayer::OnAddFavorite);
    toolBar_->DrawAsGlyph(commands_[ID_PLAYER_ADD_FAVORITES]);
    add(ID_PLAYER_RELOAD, s->standardIcon(QStyle::SP_BrowserReload), "Reload current video.",
        &CViewPlayer::OnReload);

    frame_ = new QFrame(this);
    frame_->setObjectName("PlayerFrame");
    frame_->setFrameShape(QFrame::Box);
    frame_->setStyleSheet("QFrame#PlayerFrame { background: black; border: 1px solid black; }");
    // With no player address and no online video yet, all three commands start disabled.
    UpdateCommands();
}

CViewPlayer::~CViewPlayer() {
    if (flash_)
        FPC_Stop(flash_);
    // The screen goes first, its engine with it, wherever it is (in full screen too); the
    // windows then have nothing to give back.
    delete screen_.data();
    // The hook was registered with this view's pointer, so it is removed in the destructor rather
    // than left to call into a destroyed object.
    if (hookCookie_)
        FPC_RemoveOnLoadExternalResourceHandler(host_.FlashHandle(), hookCookie_);
}

QAction* CViewPlayer::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// The guards make a repeated call add no second hook and no second window; the idle movie is shown
// on each call.
void CViewPlayer::OnInitialUpdate() {
    if (!hookCookie_)
        hookCookie_ = FPC_AddOnLoadExternalResourceHandlerW(
            host_.FlashHandle(), &flashkit::ForwardResourceToOwner<CViewPlayer>,
            reinterpret_cast<std::intptr_t>(this));
    if (!flash_)
        CreateFlashWindow();
    FPC_EnableFullScreen(flash_, true);
    ShowIdleMovie();
}

// flash_ must be null or already released by the caller; the screen is created once and every new
// window takes it over.
void CViewPlayer::CreateFlashWindow() {
    flash_ = FPC_CreateFlashWindow(host_.FlashHandle(), frame_);
    if (!screen_)
        screen_ = new flashkit::VideoScreen(this);
    flash_->UseScreen(screen_);
    // A window made while the pane is closed starts held, as SetPaneOpen would have left it.
    flash_->Hold(!paneOpen_);
    flash_->setObjectName("PlayerFlash");
    flash_->setGeometry(frame_->contentsRect());
    flash_->show();
    RecalcLayout();
}

// The toolbar takes its preferred height across the top, the rest is fitted to 4:3 for the frame,
// and the Flash window fills the frame's contents inside its border.
void CViewPlayer::RecalcLayout() {
    QRect area = rect();
    if (toolBar_) {
        const int height = toolBar_->sizeHint().height();
        toolBar_->setGeometry(0, 0, area.width(), height);
        toolBar_->update();
        area.setTop(area.top() + height);
    }
    if (frame_) {
        frame_->setGeometry(FourByThreeRect(area));
        frame_->update();
        if (flash_)
            flash_->setGeometry(frame_->contentsRect());
    }
}

QSize CViewPlayer::sizeHint() const {
    return {320, 240 + toolBar_->sizeHint().height()};
}

void CViewPlayer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RecalcLayout();
}

// ---------------------------------------------------------------------------------------------
// What plays

void CViewPlayer::ClearVideoDetails() {
    // What was asked for the video that goes is wanted no more.
    addressStop_.StopCurrent();
    detailsStop_.StopCurrent();
    // pageUrl_, durationText_, siteKey_, relate_ and flvFirst_ are kept; Play sets them afresh,
    // and with onlineVideo_ false and playerUrl_ empty no command or hook consults them.
    playerUrl_.clear();
    currentMediaUrl_.clear();
    latestMediaUrl_.clear();
    requestedMediaUrl_.clear();
    infoUrl_.clear();
    title_.clear();
    siteName_.clear();
    author_.clear();
    description_.clear();
    thumbnailUrl_.clear();
    script_.clear();
    // shrink_to_fit gives the script's memory back, not only its length.
    script_.shrink_to_fit();
    scriptLength_ = 0;
    onlineVideo_ = false;
    localPath_.clear();
    // Bumping shown_ lets a resource hook whose script ran across this change see that the video
    // it worked for is gone.
    ++shown_;
}

// Does nothing before a Flash window exists; the movie bytes are a local vector that ends with
// this call.
void CViewPlayer::PutBuiltInMovie(std::string_view name) {
    if (!flash_)
        return;
    const std::vector<std::uint8_t> movie = flashkit::BuiltInMovie(name);
    const flashkit::SFPCPutMovieFromMemory put{movie.data(),
                                               static_cast<std::uint32_t>(movie.size())};
    flash_->SendFlashMessage(flashkit::FPCM_PUTMOVIEFROMMEMORY, 0, &put);
}

// Each switch to the idle movie also drops the old video's details and stops its requests, so no
// command stays enabled for it.
void CViewPlayer::ShowIdleMovie() {
    ClearVideoDetails();
    PutBuiltInMovie(flashkit::kIdleMovie);
    UpdateCommands();
}

template <class Request>
bool CViewPlayer::PrepareRequest(Request& request) {
    try {
        // Each worker gets its own copy, since a later Play replaces script_ while the thread may
        // still run.
        request.script.assign(script_.begin(), script_.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    request.scriptLength = scriptLength_;
    request.userAgent = host_.UserAgent();
    // owner is a QPointer, so an answer posted after this view is gone finds it null.
    request.owner = this;
    return true;
}

// A null script pointer becomes an empty script of length 0.
void CViewPlayer::Play(const videos::VideoHandOff& video) {
    const std::vector<char>* script = video.script;
    Play(video.title, video.pageUrl, video.playerUrl, static_cast<std::int32_t>(video.siteKey),
         video.siteName, video.author, video.description, video.durationText, video.thumbnailUrl,
         script ? reinterpret_cast<const std::uint8_t*>(script->data()) : nullptr,
         script ? static_cast<std::int32_t>(script->size()) : 0, video.flvFirst, video.relate);
}

void CViewPlayer::Play(const std::u16string& title, const std::u16string& pageUrl,
                       const std::u16string& playerUrl, std::int32_t siteKey,
                       const std::u16string& siteName, const std::u16string& author,
                       const std::u16string& description, const std::u16string& durationText,
                       const std::u16string& thumbnailUrl, const std::uint8_t* script,
                       std::int32_t scriptLength, std::int32_t flvFirst, std::int32_t relate) {
    if (flash_) {
        // A movie's handler may be running inside the old window's event handling.
        FPC_Stop(flash_);
        // The screen is released first so that the new window can take it over.
        flash_->ReleaseScreen();
        flash_->hide();
        flash_->deleteLater();
        flash_ = nullptr;
    }
    CreateFlashWindow();
    FPC_EnableFullScreen(flash_, true);
    // AllowScriptAccess never and High quality are set on the fresh window before any movie is put
    // into it.
    const flashkit::SFPCPutString never{u"never"};
    flash_->SendFlashMessage(flashkit::FPCM_PUT_ALLOWSCRIPTACCESS, 0, &never);
    const flashkit::SFPCPutString high{u"High"};
    flash_->SendFlashMessage(flashkit::FPCM_PUT_QUALITY_TEXT, 0, &high);
    // ShowIdleMovie clears the old video's fields and stops its pending requests, so the members
    // below are set from a clean state.
    ShowIdleMovie();

    // A null script or a non-positive length gives an empty script; e.g. a length of -1 stores
    // nothing.
    const std::int32_t length = script && scriptLength > 0 ? scriptLength : 0;
    try {
        script_.assign(reinterpret_cast<const char*>(script),
                       reinterpret_cast<const char*>(script) + length);
    } catch (const std::bad_alloc&) {
        host_.ShowMessage(Tr16("Out of memory."));
        // On failure the idle movie stays and onlineVideo_ stays false, so every command remains
        // disabled.
        return;
    }
    scriptLength_ = length;
    onlineVideo_ = true;

    playerUrl_ = playerUrl;
    pageUrl_ = pageUrl;
    relate_ = relate;
    flvFirst_ = flvFirst;
    // Without a player address the movie waits for the address worker; OnVideoUrlReady matches its
    // answer by pageUrl_.
    if (playerUrl_.empty()) {
        auto request = std::make_unique<VideoUrlRequest>();
        request->pageUrl = pageUrl_;
        if (!PrepareRequest(*request)) {
            host_.ShowMessage(Tr16("Out of memory."));
            return;
        }
        script::HostContext context = ScriptContext();
        // Next gives this request a flag of its own, which a later Play or ClearVideoDetails
        // trips.
        context.abort = addressStop_.Next();
        if (!StartVideoUrlRequest(std::move(request), std::move(context)))
            host_.ShowMessage(Tr16("Can not create thread."));
    }
    currentMediaUrl_.clear();
    latestMediaUrl_.clear();
    requestedMediaUrl_.clear();
    infoUrl_.clear();

    title_ = title;
    siteName_ = siteName;
    author_ = author;
    description_ = description;
    durationText_ = durationText;
    thumbnailUrl_ = thumbnailUrl;
    siteKey_ = siteKey;
    localPath_.clear();

    // With a known address the site's movie starts at once; otherwise it starts in
    // OnVideoUrlReady.
    if (!playerUrl_.empty())
        FPC_PutMovieW(flash_, playerUrl_.c_str());
    UpdateCommands();
}

void CViewPlayer::PlayLocalFile(const std::u16string& path) {
    std::error_code ec;
    // An empty path, or one whose existence check fails and sets ec, counts as missing.
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), ec)) {
        host_.ShowMessage(Tr("Video file not exists:\n%1").arg(Q(path)).toStdU16String());
        return;
    }
    // Unlike Play, the current window is kept; clearing the details also ends onlineVideo_ and
    // empties playerUrl_, so download, favorites and reload stay disabled.
    ClearVideoDetails();
    if (!flash_)
        CreateFlashWindow();
    // The embedded movie is put first, then given the file through its video variable.
    PutBuiltInMovie(flashkit::kEmbeddedMovie);
    FPC_EnableFullScreen(flash_, true);
    const flashkit::SFPCPutQuality quality{1};
    flash_->SendFlashMessage(flashkit::FPCM_PUT_QUALITY, 0, &quality);
    localPath_ = path;
    FPC_SetVariableW(flash_, u"video", localPath_.c_str());
    UpdateCommands();
}

// Only the current window is held here; a window created later reads paneOpen_ in
// CreateFlashWindow.
void CViewPlayer::SetPaneOpen(bool open) {
    paneOpen_ = open;
    if (flash_)
        flash_->Hold(!open);
}

// ---------------------------------------------------------------------------------------------
// Answers of the workers

script::HostContext CViewPlayer::ScriptContext() {
    // Falls back to this view as the scripts' main window when the host gives none.
    script::HostContext context = host_.ScriptContext();
    if (!context.mainWnd)
        context.mainWnd = this;
    return context;
}

void CViewPlayer::OnVideoUrlReady(std::intptr_t lParam) {
    // Taken first, so the answer is freed on every early return. Example: page P plays while an
    // answer for an earlier page Q arrives; pageUrl_ is P, so it is dropped.
    const auto request = TakeVideoUrlAnswer(lParam);
    // Only the online video that still waits for its address takes the answer.
    if (!request || !onlineVideo_ || !playerUrl_.empty() || request->pageUrl != pageUrl_)
        return;
    playerUrl_ = request->playerUrl;
    if (!playerUrl_.empty()) {
        FPC_PutMovieW(flash_, playerUrl_.c_str());
    } else if (!request->errorText.empty()) {
        // Without a text the worker has already shown the script's error.
        host_.ShowMessage(request->errorText);
    }
    UpdateCommands();
}

HRESULT CViewPlayer::OnLoadExternalResource(const std::u16string& url) {
    // Only a video with a known player address on a site with related videos (relate_ nonzero) is
    // watched.
    if (playerUrl_.empty() || relate_ == 0)
        return E_FAIL;
    script::AddressRequest call;
    // The script runs synchronously on this thread with the view's own script copy.
    call.script = Bytes(script_, scriptLength_);
    call.agent = host_.UserAgent();
    call.url = url;
    // Read before the script runs: if it lets another video be shown, shown_ moves on (say 7 to 8)
    // and the result is dropped.
    const std::uint32_t shown = shown_;
    script::HostContext context = ScriptContext();
    // Runs on the user-interface thread: a script that never returns must not hold it.
    context.cpuBudget = script::kUiThreadCpuBudget;
    const script::MediaDetailsAddresses found = script::RunMediaAndDetailsAddresses(context, call);
    // A failing call text is silent, and what it set before failing still counts.
    if (!found.read || shown != shown_)
        return E_FAIL;
    // currentMediaUrl_ keeps the first media address seen for this video; latestMediaUrl_ follows
    // each new one.
    if (!found.flvUrl.empty()) {
        if (currentMediaUrl_.empty())
            currentMediaUrl_ = found.flvUrl;
        latestMediaUrl_ = found.flvUrl;
    }
    if (!found.infoUrl.empty())
        infoUrl_ = found.infoUrl;
    // The movie moved on to another video once both of its addresses are known.
    const bool secondAddress = flvFirst_ ? !found.infoUrl.empty() : !found.flvUrl.empty();
    // Example: first media address A, then B: B differs from A and was not requested yet, so
    // details are asked for; a repeated B starts nothing.
    if (!infoUrl_.empty() && !currentMediaUrl_.empty() && !latestMediaUrl_.empty() &&
        secondAddress && latestMediaUrl_ != currentMediaUrl_ &&
        latestMediaUrl_ != requestedMediaUrl_)
        StartDetailsRequest();
    UpdateCommands();
    return E_FAIL;
}

void CViewPlayer::StartDetailsRequest() {
    auto request = std::make_unique<VideoInfoRequest>();
    request->mediaUrl = latestMediaUrl_;
    request->infoUrl = infoUrl_;
    // Without memory for the script copy nothing is requested and requestedMediaUrl_ is left as it
    // was, so a later hook call can try again.
    if (!PrepareRequest(*request))
        return;
    // Set before the start, so the same media address is not requested twice.
    requestedMediaUrl_ = latestMediaUrl_;
    script::HostContext context = ScriptContext();
    context.abort = detailsStop_.Next();
    StartVideoInfoRequest(std::move(request), std::move(context));
}

void CViewPlayer::OnVideoInfoReady(std::intptr_t lParam) {
    const auto request = TakeVideoInfoAnswer(lParam);
    // Only the answer for the latest media address counts; an older one is freed here.
    if (!request || request->mediaUrl != latestMediaUrl_)
        return;
    title_ = request->title;
    pageUrl_ = request->pageUrl;
    playerUrl_ = request->playerUrl;
    author_ = request->author;
    description_ = request->description;
    durationText_ = request->durationText;
    thumbnailUrl_ = request->thumbnailUrl;
    // Making current equal latest is what enables download and favorites again.
    currentMediaUrl_ = latestMediaUrl_;
    UpdateCommands();
}

bool CViewPlayer::event(QEvent* e) {
    // Workers' answers arrive as window messages; each handler takes ownership of its request, and
    // result 0 marks the message handled.
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_VIDEO_URL_READY:
                OnVideoUrlReady(m->lParam);
                m->result = 0;
                return true;
            case WM_VIDEO_INFO_READY:
                OnVideoInfoReady(m->lParam);
                m->result = 0;
                return true;
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CViewPlayer::CanAddFavorite() const {
    // Disabled while the movie plays a video whose details are still being fetched, when current
    // differs from latest.
    return host_.Favorites() && !playerUrl_.empty() && currentMediaUrl_ == latestMediaUrl_;
}

// A site without related videos (relate_ 0) needs no media address; with related videos the hook
// must have seen one.
bool CViewPlayer::CanDownload() const {
    // Nothing to download before an online video or after a file of the disk.
    return host_.DownloadQueue() && onlineVideo_ && (!latestMediaUrl_.empty() || relate_ == 0) &&
           currentMediaUrl_ == latestMediaUrl_;
}

bool CViewPlayer::CanReload() const {
    return !playerUrl_.empty();
}

// Each rule pairs a command's state with its tooltip: the normal tip when the host has the
// receiver, the missing text otherwise.
void CViewPlayer::UpdateCommands() {
    const struct {
        int id;
        bool enabled;
        bool receiver;
        const char* tip;
        const char* missing;
    } rules[] = {
        {ID_PLAYER_DOWNLOAD, CanDownload(), host_.DownloadQueue() != nullptr,
         "Download current video to local disk.", "The download queue is not available."},
        {ID_PLAYER_ADD_FAVORITES, CanAddFavorite(), host_.Favorites() != nullptr,
         "Add to my favorite folder", "The favorite folders are not available."},
        {ID_PLAYER_RELOAD, CanReload(), true, "Reload current video.", ""},
    };
    for (const auto& rule : rules) {
        // command() returns null for an unknown id; all three ids here are added in the
        // constructor.
        QAction* a = command(rule.id);
        a->setEnabled(rule.enabled);
        a->setToolTip(Tr(rule.receiver ? rule.tip : rule.missing));
    }
}

videos::VideoHandOff CViewPlayer::CurrentVideo() const {
    videos::VideoHandOff v;
    v.title = title_;
    v.pageUrl = pageUrl_;
    v.playerUrl = playerUrl_;
    v.siteKey = static_cast<std::uint32_t>(siteKey_);
    v.siteName = siteName_;
    v.author = author_;
    v.description = description_;
    v.durationText = durationText_;
    v.thumbnailUrl = thumbnailUrl_;
    // script points at script_ itself, so the hand-off is valid only while this view keeps that
    // script.
    v.script = &script_;
    v.flvFirst = flvFirst_;
    v.relate = relate_;
    return v;
}

void CViewPlayer::OnAddFavorite() {
    if (!CanAddFavorite())
        return;
    std::atomic<int>* pause = host_.FavoritesPauseFlag();
    // The favorites' thumbnail thread keeps off their database while the row is added.
    if (pause)
        pause->store(1);
    host_.Favorites()->AddFavorite(CurrentVideo());
    if (pause)
        pause->store(0);
}

void CViewPlayer::OnDownload() {
    if (!CanDownload())
        return;
    host_.DownloadQueue()->AddToQueue(CurrentVideo());
}

void CViewPlayer::OnReload() {
    if (!CanReload())
        return;
    // Play empties the members it is given, so it gets copies.
    const std::vector<char> script = script_;
    videos::VideoHandOff video = CurrentVideo();
    // Points the hand-off at the local copy, since Play's ShowIdleMovie empties script_ before the
    // new script is read.
    video.script = &script;
    Play(video);
}

std::u16string CViewPlayer::Tr16(const char* text) const {
    return Tr(text).toStdU16String();
}

}  // namespace vidlark::player
