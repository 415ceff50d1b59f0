/*
 * Builds the main window, connects its views to each other, routes its commands and saves and
 * tears down its state. The constructor builds the menus, bars, skins and bar customizer. The
 * owner then calls the Create methods; each links only to the views already made, so the call
 * order decides the links, and most of them return at once unless CreateBrowsing ran first.
 * Commands go to the skins, then the customizer, then the owner. An accepted close saves history,
 * layout, placement, skin and bars and raises the stop flags; StopWorkers waits for the workers;
 * the destructor then takes the views apart in a fixed order.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QToolBar>
#include <QWidgetAction>
#include <QTabWidget>

#include <chrono>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/DownloadingShell.h"
#include "app/FavoritesShell.h"
#include "app/MainFrameOwner.h"
#include "download/queue/FormDownloading.h"
#include "app/PlayerShell.h"
#include "app/SearchShell.h"
#include "app/UpdateCheck.h"
#include "app/app_commands.h"
#include "app/catalogs/kesto_catalogs.h"
#include "app/frame/FrameLayoutState.h"
#include "app/frame/DownloadNotices.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/QuitNotice.h"
#include "app/frame/ScriptWindowExit.h"
#include "app/frame/TrayHost.h"
#include "app/frame/frame_commands.h"
#include "app/options/FrameViewSetters.h"
#include "app/options/OptionPages.h"
#include "app/frame/CommandBars.h"
#include "app/frame/SkinManager.h"
#include "app/frame/SkinsMenu.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "browse/list/ListSettings.h"
#include "browse/search/SearchHistory.h"
#include "browse/search/SearchView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/player/ViewPlayer.h"
#include "browse/player/WorkerAnswer.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"

namespace {
// The settings section; the two keys below hold the saved window geometry and the chosen skin
// number.
constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kPlacement = u"Window Position";
constexpr std::u16string_view kSkin = u"Skin";
}  // namespace

CMainFrame::CMainFrame(vidlark::Settings& settings, vidlark::IMainFrameOwner& owner)
    : settings_(settings), owner_(owner) {
    // The default size comes first; RestorePlacementAndShow may later shrink it to the screen or
    // replace it with a saved placement.
    resize(kDefaultSize);
    setMinimumSize(kMinimumSize);
    BuildMenus();
    BuildBars();
    CreateSkins();
    CreateCustomizer();
    // Set before UpdateSearchCommands below, so that Options starts enabled.
    options_ = [this](int page) { ShowOptions(page); };
    // Needs the toolbar's search box, so BuildBars must have run.
    vidlark::search::FillSearchHistory(*toolBar_->searchBox(),
                                       vidlark::ListSettingsStoreOf(settings_));
    // No search view exists yet, so the search box and Search start disabled while Options is
    // enabled; CreateSearch runs this again.
    UpdateSearchCommands();
    tray_ = std::make_unique<vidlark::frame::TrayHost>(*this, settings_,
                                                       [this](int id) { return menuCommand(id); });
    QAction* showHide = commands_[vidlark::frame::ID_SHOW_HIDE];
    connect(showHide, &QAction::triggered, this, [this] { OnShowHide(); });
    // Show/Hide only works with a tray icon, so it stays disabled without one.
    showHide->setEnabled(tray_->hasIcon());
    scriptWindowExit_ = std::make_unique<vidlark::frame::ScriptWindowExit>(
        *this, *commands_[vidlark::frame::ID_APP_EXIT]);
}

// After the menus and toolbars: what they hold now is what customisation resets to.
void CMainFrame::CreateCustomizer() {
    // Takes skinsMenu_, so CreateSkins must run before this, as the constructor does.
    customizer_ = std::make_unique<vidlark::frame::CommandBarsCustomizer>(
        *this, settings_, [this](int id) { return menuCommand(id); },
        [this](int id) { OnCmdMsg(id); }, skinsMenu_.get());
    // Applies the customisation stored by an earlier run.
    customizer_->Load();
}

void CMainFrame::CreateSkins() {
    using namespace vidlark::frame;
    const vidlark::catalogs::KestoCatalogs& app = owner_.catalogs();
    skins_ =
        std::make_unique<SkinManager>(SkinFoldersFor(app.m_programFolder, app.appDataFolder()));
    skins_->EnumerateSkins();
    // Skin number 1 when none was saved.
    skins_->SetSkin(settings_.GetInt(kSection, kSkin, 1));
    skins_->SetFrame(this);
    skinsMenu_ = std::make_unique<SkinsMenu>(
        *skins_, menuBar(), [this](int id) { return menuCommand(id); },
        [this](int id) { OnCmdMsg(id); });
    // Puts the skins menu's entries into the command map, so that menuCommand finds them too.
    for (int id = ID_SKIN_FIRST; id <= ID_CUSTOM_SKINS; ++id)
        commands_[id] = skinsMenu_->entry(id);
}

bool CMainFrame::OnCmdMsg(int id) {
    // The skins get each id first, then the customizer, then the owner.
    if (skins_ && skins_->OnSkinCommand(id))
        return true;
    if (customizer_ && customizer_->OnCommand(id)) {
        // Stored with what the sheet stored, so that the next start finds both alike.
        vidlark::frame::SaveBarsAndLayout(*this, settings_);
        return true;
    }
    // The owner returns false for an id it does not handle either.
    return owner_.OnCmdMsg(id);
}

void CMainFrame::ShowOptions(int page) {
    vidlark::catalogs::KestoCatalogs& app = owner_.catalogs();
    vidlark::options::OptionsContext ctx;
    ctx.settings = &settings_;
    ctx.messages = &app.messages();
    ctx.siteCatalog = &app.m_siteDb;
    ctx.programFolder = app.m_programFolder;
    ctx.tempFolder = app.tempFolder();
    vidlark::options::COptionsSheet sheet(ctx, this);
    // A cancelled sheet leaves every view as it was.
    if (sheet.DoModal(page) != IDOK)
        return;
    // A view that was never made goes to PushToViews as nullptr.
    vidlark::options::FrameViewSetters views;
    views.downloading = downloading_;
    views.favorites = favorites_ ? favorites_->view() : nullptr;
    views.downloaded = downloaded_ ? downloaded_->view() : nullptr;
    views.videos = browsing_ ? browsing_->thumbView() : nullptr;
    views.search = searchView();
    vidlark::options::PushToViews(sheet.Values(), views);
}

QAction* CMainFrame::menuCommand(int id) const {
    // find, not operator[], so that asking for an unknown id adds no entry and gives nullptr.
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CMainFrame::RequestStopWorkers() {
    // Read by OnSearchExecute after it pumps messages, so that a close during the pump stops the
    // search.
    closing_ = true;
    // The lists first: a page a listing answers meanwhile must not start a thread, which may
    // have to wait for the loader's lock while the media engine's library loads.
    if (browsing_) {
        browsing_->thumbView()->list().RefuseThumbnails();
        if (CExplorerPane* pane = browsing_->explorerPane())
            pane->RequestStop();
        browsing_->childView()->fixThreadArg().RequestStop();
    }
    if (CSearchView* view = searchView()) {
        view->list().RefuseThumbnails();
        view->logic().RequestStop();
    }
    // Also the player's requests that no window waits for.
    vidlark::player::AbortDetachedRequests();
}

void CMainFrame::StopWorkers() {
    // Hidden first: the end shows at once, and nobody acts on the windows while they wait.
    hide();
    // Raises the stop flags again, also when no accepted close has raised them.
    RequestStopWorkers();
    if (browsing_) {
        if (CExplorerPane* pane = browsing_->explorerPane())
            pane->StopWorkers();
        browsing_->thumbView()->list().CloseThumbnails();
        browsing_->childView()->StopThumbnailCompletion();
    }
    if (CSearchView* view = searchView()) {
        view->logic().Shutdown();
        view->list().CloseThumbnails();
    }
    if (downloading_)
        downloading_->StopWorkers();
    // A script waiting on the network gets a few seconds.
    vidlark::player::WaitForDetachedRequests(std::chrono::seconds(5));
}

CMainFrame::~CMainFrame() {
    const vidlark::msg::OwnerEnding ending("the main frame");
    // Qt loses what it kept to flush the player's native video of a frame still shown.
    hide();
    // The tool bars' own widgets go first: released by their bars, each would be taken out of
    // its window and restyled on its own before it goes.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        // Each QWidgetAction's own widget is deleted while its bar still stands.
        for (QAction* action : bar->actions()) {
            if (auto* holder = qobject_cast<QWidgetAction*>(action))
                delete holder->defaultWidget();
        }
    }
    notices_.reset();  // the popups still open go with the frame
    tray_.reset();
    // Clears the view's callbacks into the frame before the frame's parts go.
    if (CSearchView* view = searchView()) {
        view->SetCommandsUpdated(nullptr);
        view->SetSearchHandler(nullptr);
    }
    options_ = nullptr;
    // The player drops its links to the queue and favorites before their owners go below.
    if (player_) {
        player_->SetDownloadQueue(nullptr);
        player_->SetFavorites(nullptr, nullptr);
    }
    // Only the pointer is cleared here.
    downloading_ = nullptr;
    browsing_.reset();  // the queue tab goes while its host stands
    search_.reset();    // after its view
    player_.reset();    // after the Videos view that plays in it
    downloadingHost_.reset();
    favorites_.reset();
    downloaded_.reset();
}

void CMainFrame::CreateFavorites(vidlark::catalogs::KestoCatalogs& app) {
    // The favorites view is a tab of the child view, so nothing is made without browsing.
    if (!browsing_)
        return;
    CChildView* child = browsing_->childView();
    favorites_ =
        std::make_unique<FavoritesShell>(app, browsing_->sites(), child->FavoritesPauseFlag());
    CFavoritesView* view = favorites_->CreateView();
    // Its place also makes it the target of the completed thumbnails.
    child->SetView(CChildView::kFavoritesTab, view);
    // Whoever adds a favorite wakes the completion for its thumbnail.
    vidlark::videos::IFavorites* adder = child->CompletingFavorites(view->logic());
    // The player is linked only if CreatePlayer ran before.
    if (player_) {
        view->SetPlayer(player_->player());
        player_->SetFavorites(adder, favorites_->pauseFlag());
    }
    // nullptr when CreateDownloading has not run yet.
    view->SetDownloadQueue(downloading_);
    browsing_->thumbView()->logic().SetFavorites(adder);
    if (CSearchView* search = searchView())
        search->logic().SetFavorites(adder);
}

void CMainFrame::CreateBrowsing(vidlark::catalogs::KestoCatalogs& app) {
    browsing_ = std::make_unique<BrowsingShell>(app, *this);
}

void CMainFrame::CreateDownloading(vidlark::catalogs::KestoCatalogs& app, HFPC queueHandle) {
    if (!browsing_)
        return;
    downloadingHost_ = std::make_unique<DownloadingShell>(app, queueHandle, this);
    // downloaded_ is nullptr unless CreateDownloaded ran before.
    downloadingHost_->SetDownloaded(downloaded_.get());
    downloading_ = new vidlark::download::CFormDownloading(*downloadingHost_);
    // The queue goes into its tab before its first update.
    browsing_->childView()->SetView(CChildView::kDownloadingTab, downloading_);
    downloading_->OnInitialUpdate();
    // The Videos view's Download command feeds this queue.
    browsing_->thumbView()->logic().SetDownloadQueue(downloading_);
    if (player_)
        player_->SetDownloadQueue(downloading_);
    if (CSearchView* view = searchView())
        view->logic().SetDownloadQueue(downloading_);
}

void CMainFrame::CreateSearch(vidlark::catalogs::KestoCatalogs& app) {
    if (!browsing_)
        return;
    search_ = std::make_unique<SearchShell>(app, *this);
    CSearchView* view = search_->view();
    browsing_->childView()->SetView(CChildView::kSearchTab, view);
    if (player_)
        view->logic().SetPlayer(player_->player());
    view->logic().SetDownloadQueue(downloading_);
    view->logic().SetFavoritesPauseFlag(browsing_->childView()->FavoritesPauseFlag());
    // Its own search box searches through the frame, which keeps both boxes' lists.
    view->SetSearchHandler([this](const std::u16string& text) { OnSearchExecute(text); });
    view->SetCommandsUpdated([this] { UpdateSearchCommands(); });
    // Now that a search view exists, the search controls can be enabled.
    UpdateSearchCommands();
}

CSearchView* CMainFrame::searchView() const {
    return search_ ? search_->view() : nullptr;
}

void CMainFrame::CreateDownloaded(vidlark::catalogs::KestoCatalogs& app) {
    if (!browsing_)
        return;
    // Without a player made before, the downloaded view gets nullptr.
    downloaded_ = std::make_unique<DownloadedShell>(app, player_ ? player_->player() : nullptr);
    browsing_->childView()->SetView(CChildView::kDownloadedTab, downloaded_->view());
}

void CMainFrame::CreatePlayer(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle) {
    player_ = std::make_unique<PlayerShell>(app, flashHandle, *this);
    // Browsing and search are linked only if they already exist.
    if (browsing_)
        browsing_->thumbView()->logic().SetPlayer(player_->player());
    if (CSearchView* view = searchView())
        view->logic().SetPlayer(player_->player());
}

void CMainFrame::CreateNotices(vidlark::catalogs::KestoCatalogs& app) {
    notices_ = std::make_unique<vidlark::frame::DownloadNotices>(settings_, &app.m_downloadedDb,
                                                                 app.m_programFolder, this);
}

void CMainFrame::OnShowHide() {
    if (tray_)
        tray_->OnShowHide();
}

vidlark::LRESULT CMainFrame::OnDownloadCompleted(vidlark::WPARAM rowId) {
    // Without notices the message still gets the result 1.
    return notices_ ? notices_->OnDownloadCompleted(static_cast<std::int64_t>(rowId)) : 1;
}

void CMainFrame::changeEvent(QEvent* event) {
    // Only a minimise, and only with a tray, hides the window in the tray.
    if (tray_ && event->type() == QEvent::WindowStateChange && isMinimized())
        tray_->OnMinimized();
    QMainWindow::changeEvent(event);
}

bool CMainFrame::event(QEvent* event) {
    // The frame's own window messages come before the update reply and the listing messages below.
    if (auto* m = vidlark::msg::AsWindowMessage(event)) {
        switch (m->message()) {
            case vidlark::WM_DOWNLOAD_COMPLETED:
                m->result = OnDownloadCompleted(m->wParam);
                return true;
            case vidlark::WM_INSTANCE_SHOW:
                // Without a tray, WM_INSTANCE_SHOW goes on to the checks below and then to the
                // default handling.
                if (!tray_)
                    break;
                tray_->BringBack();
                m->result = 1;
                return true;
            default:
                break;
        }
    }
    if (auto* m = vidlark::msg::AsWindowMessage(event);
        m && m->message() == vidlark::WM_UPDATE_CHECK_REPLY) {
        // Takes the update-check record from lParam; the owner then shows what it announces.
        const auto record =
            vidlark::player::TakeAnswer<vidlark::update::UpdateCheckRecord>(m->lParam);
        owner_.CheckUpdateReply(record->reply, record->manual);
        return true;
    }
    // Listing messages of the explorer side go on to the child view.
    if (browsing_ && RouteListingMessage(event, browsing_->childView()))
        return true;
    return QMainWindow::event(event);
}

bool CMainFrame::RestorePlacementAndShow() {
    // A saved placement replaces it; the panes take their widths from it.
    FitDefaultSizeToScreen();
    // The panes must be docked before the saved layout is applied to them.
    DockPanes();
    vidlark::frame::RestoreBarsAndLayout(*this, settings_);
    SyncBarCommands();
    const auto saved = settings_.GetBinary(kSection, kPlacement);
    // A placement counts only when it holds data and restoreGeometry accepts it.
    const bool restored = saved && !saved->empty() &&
                          restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()),
                                                     static_cast<qsizetype>(saved->size())));
    if (restored) {
        show();  // in the state the placement holds (normal, maximised ...)
    } else {
        // No usable placement: the default size, perhaps shrunk to the screen.
        showNormal();
    }
    return restored;
}

void CMainFrame::FitDefaultSizeToScreen() {
    const QRect room = screen()->availableGeometry();
    // Example: on 1280×720 of available room, 1280×720 minus 16×48 is 1264×672, bounded gives
    // 1200×672, so the window gets 1200×672 at the top-left corner; with 1920×1040 of room the
    // result equals 1200×760 and nothing changes.
    const QSize fits = kDefaultSize.boundedTo(room.size() - kFrameAllowance);
    if (fits == kDefaultSize)
        return;
    // Never below the minimum size, even on a smaller screen.
    resize(fits.expandedTo(kMinimumSize));
    move(room.topLeft());
}

void CMainFrame::SavePlacement() {
    const QByteArray geometry = saveGeometry();
    // The geometry bytes go to the settings unchanged.
    settings_.WriteBinary(kSection, kPlacement,
                          std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
}

void CMainFrame::StoreSearchHistory() {
    vidlark::ListSettingsStoreOf store(settings_);
    vidlark::search::WriteSearchHistory(*toolBar_->searchBox(), store);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The history first: it is kept even when the window stays open.
    StoreSearchHistory();
    // Downloads still running may keep the window open; the state below is saved only when
    // the window really closes.
    if (!vidlark::frame::ConfirmQuit(this, settings_, downloading_)) {
        event->ignore();
        return;
    }
    // Only reached after ConfirmQuit agreed.
    vidlark::frame::SaveBarsAndLayout(*this, settings_);
    SavePlacement();
    settings_.WriteInt(kSection, kSkin, skins_->currentSkin());
    customizer_->Save();
    // The base class decides whether the close is accepted; the two checks below follow it.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        RequestStopWorkers();
    // A window closed from the tray was not shown, so its closing would not end the program.
    if (event->isAccepted() && tray_ && tray_->hiddenInTray())
        QCoreApplication::quit();
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    // The focus goes on to the child view with the same reason.
    if (browsing_ && browsing_->childView())
        browsing_->childView()->setFocus(event->reason());
}

bool CMainFrame::SearchBusy() const {
    CSearchView* view = searchView();
    return view && view->logic().busy();
}

void CMainFrame::UpdateSearchCommands() {
    using namespace vidlark;
    // The search needs a search view and no search already running.
    const bool idle = searchView() && !SearchBusy();
    toolBar_->searchBox()->setEnabled(idle);
    toolBar_->command(search::ID_SEARCH_BOX)->setEnabled(idle);
    toolBar_->command(search::ID_SEARCH)->setEnabled(idle);
    // Options does not need a search view, only a handler and no running search.
    const bool options = options_ && !SearchBusy();
    toolBar_->command(frame::ID_OPTIONS)->setEnabled(options);
    commands_[frame::ID_OPTIONS]->setEnabled(options);
}

void CMainFrame::SetOptionsHandler(std::function<void(int page)> handler) {
    options_ = std::move(handler);
    // Updates the Options command at once for the new handler.
    UpdateSearchCommands();
}

void CMainFrame::RequestOptions(int page) {
    // A cleared handler makes this do nothing.
    if (options_)
        options_(page);
}

void CMainFrame::SetSearchText(const std::u16string& text) {
    vidlark::search::PutSearchText(*toolBar_->searchBox(), QString::fromStdU16String(text));
}

void CMainFrame::OnSearchExecute(const std::u16string& text) {
    CSearchView* view = searchView();
    // Also does nothing before CreateSearch has run.
    if (text.empty() || !view)
        return;
    SetSearchText(text);
    view->SetSearchText(text);
    // A search view exists only after CreateSearch passed its browsing check, so browsing_ is set
    // here.
    browsing_->childView()->tabs()->setCurrentWidget(view);
    // Let the tab show before the search takes its time.
    for (int i = 0; i < 5; ++i)
        vidlark::msg::PumpMessages();
    // Pumping runs any handler, the frame's close too.
    if (CSearchView* current = searchView(); current && !closing_)
        current->StartSearch(text);
}
