#include "app/MainFrame.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/DownloadingShell.h"
#include "app/FavoritesShell.h"
#include "download/queue/FormDownloading.h"
#include "app/KestoClientApp.h"
#include "app/PlayerShell.h"
#include "app/SearchShell.h"
#include "app/UpdateCheck.h"
#include "app/app_commands.h"
#include "app/frame/CommandBars.h"
#include "app/frame/SkinManager.h"
#include "app/frame/SkinsMenu.h"
#include "browse/child/ChildView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/player/ViewPlayer.h"
#include "browse/player/WorkerAnswer.h"
#include "platform/msg/WindowMessage.h"
#include "platform/paths/Paths.h"
#include "platform/settings/Settings.h"

namespace {
constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kPlacement = u"Window Position";
constexpr std::u16string_view kSkin = u"Skin";

// The frame's own captions, through the language file.
QString Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}
}  // namespace

CMainFrame::CMainFrame(vidlark::Settings& settings) : settings_(settings) {
    resize(kDefaultSize);
    BuildMenus();
    CreateSkins();
    CreateCustomizer();
}

// After the menus and toolbars: what they hold now is what customisation resets to.
void CMainFrame::CreateCustomizer() {
    customizer_ = std::make_unique<vidlark::frame::CommandBarsCustomizer>(
        *this, settings_, [this](int id) { return menuCommand(id); },
        [this](int id) { OnCmdMsg(id); }, skinsMenu_.get());
    customizer_->Load();
}

void CMainFrame::CreateSkins() {
    using namespace vidlark::frame;
    const CKestoClientApp* app = CKestoClientApp::Get();
    skins_ = std::make_unique<SkinManager>(
        app ? SkinFoldersFor(app->m_programFolder, app->appDataFolder())
            : SkinFoldersFor(vidlark::paths::ProgramFolder(), vidlark::paths::AppDataFolder()));
    skins_->EnumerateSkins();
    skins_->SetSkin(settings_.GetInt(kSection, kSkin, 1));
    skins_->SetFrame(this);
    skinsMenu_ = std::make_unique<SkinsMenu>(
        *skins_, menuBar(), [this](int id) { return menuCommand(id); },
        [this](int id) { OnCmdMsg(id); });
}

void CMainFrame::BuildMenus() {
    QMenu* help = menuBar()->addMenu(Tr("&Help"));
    auto add = [this, help](int id, const QString& text) {
        QAction* a = help->addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
        commands_[id] = a;
    };
    add(vidlark::ID_TIP_OF_THE_DAY, Tr("&Tip of the Day..."));
    help->addSeparator();
    add(vidlark::ID_HOME_PAGE, Tr("Home Page"));
    add(vidlark::ID_TECHNICAL_SUPPORT, Tr("Technical Support"));
    add(vidlark::ID_CHECK_FOR_UPDATES, Tr("Check for updates"));
    help->addSeparator();
    add(vidlark::ID_APP_ABOUT, Tr("&About Vidlark Dove..."));
}

bool CMainFrame::OnCmdMsg(int id) {
    if (skins_ && skins_->OnSkinCommand(id))
        return true;
    if (customizer_ && customizer_->OnCommand(id))
        return true;
    CKestoClientApp* app = CKestoClientApp::Get();
    return app && app->OnCmdMsg(id);
}

QAction* CMainFrame::menuCommand(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

CMainFrame::~CMainFrame() {
    // The views pump messages while they wait for their workers; a frame still shown would be
    // painted half taken apart, and Qt loses what it kept to flush the player's native video.
    hide();
    if (player_) {
        player_->SetDownloadQueue(nullptr);
        player_->SetFavorites(nullptr, nullptr);
    }
    downloading_ = nullptr;
    if (search_)
        search_->Shutdown();  // waiting pumps messages: the tabs must still be whole
    browsing_.reset();        // the queue tab stops and waits for its workers while its host stands
    search_.reset();          // after its view, which waited for its worker
    player_.reset();          // after the Videos view that plays in it
    downloadingHost_.reset();
    favorites_.reset();
    downloaded_.reset();
}

void CMainFrame::CreateFavorites(vidlark::catalogs::KestoCatalogs& app) {
    if (!browsing_)
        return;
    CChildView* child = browsing_->childView();
    favorites_ =
        std::make_unique<FavoritesShell>(app, browsing_->sites(), child->FavoritesPauseFlag());
    CFavoritesView* view = favorites_->CreateView();
    // Its place also makes it the target of the completed thumbnails.
    child->SetView(CChildView::kFavoritesTab, view);
    if (player_) {
        view->SetPlayer(player_->player());
        player_->SetFavorites(&view->logic(), favorites_->pauseFlag());
    }
    view->SetDownloadQueue(downloading_);
    browsing_->thumbView()->logic().SetFavorites(&view->logic());
    if (CSearchView* search = searchView())
        search->logic().SetFavorites(&view->logic());
}

void CMainFrame::CreateBrowsing(vidlark::catalogs::KestoCatalogs& app) {
    browsing_ = std::make_unique<BrowsingShell>(app, *this);
}

void CMainFrame::CreateDownloading(vidlark::catalogs::KestoCatalogs& app, HFPC queueHandle) {
    if (!browsing_)
        return;
    downloadingHost_ = std::make_unique<DownloadingShell>(app, queueHandle, this);
    downloadingHost_->SetDownloaded(downloaded_.get());
    downloading_ = new vidlark::download::CFormDownloading(*downloadingHost_);
    browsing_->childView()->SetView(CChildView::kDownloadingTab, downloading_);
    downloading_->OnInitialUpdate();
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
}

CSearchView* CMainFrame::searchView() const {
    return search_ ? search_->view() : nullptr;
}

void CMainFrame::CreateDownloaded(vidlark::catalogs::KestoCatalogs& app) {
    if (!browsing_)
        return;
    downloaded_ = std::make_unique<DownloadedShell>(app, player_ ? player_->player() : nullptr);
    browsing_->childView()->SetView(CChildView::kDownloadedTab, downloaded_->view());
}

void CMainFrame::CreatePlayer(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle) {
    player_ = std::make_unique<PlayerShell>(app, flashHandle, *this);
    if (browsing_)
        browsing_->thumbView()->logic().SetPlayer(player_->player());
    if (CSearchView* view = searchView())
        view->logic().SetPlayer(player_->player());
}

bool CMainFrame::event(QEvent* event) {
    if (auto* m = vidlark::msg::AsWindowMessage(event);
        m && m->message() == vidlark::WM_UPDATE_CHECK_REPLY) {
        const auto record =
            vidlark::player::TakeAnswer<vidlark::update::UpdateCheckRecord>(m->lParam);
        if (CKestoClientApp* app = CKestoClientApp::Get())
            app->CheckUpdateReply(record->reply, false);
        return true;
    }
    if (browsing_ && RouteListingMessage(event, browsing_->childView()))
        return true;
    return QMainWindow::event(event);
}

bool CMainFrame::RestorePlacementAndShow() {
    const auto saved = settings_.GetBinary(kSection, kPlacement);
    const bool restored = saved && !saved->empty() &&
                          restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()),
                                                     static_cast<qsizetype>(saved->size())));
    if (restored) {
        show();  // in the state the placement holds (normal, maximised ...)
    } else {
        showNormal();
    }
    return restored;
}

void CMainFrame::SavePlacement() {
    const QByteArray geometry = saveGeometry();
    settings_.WriteBinary(kSection, kPlacement,
                          std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SavePlacement();
    settings_.WriteInt(kSection, kSkin, skins_->currentSkin());
    customizer_->Save();
    QMainWindow::closeEvent(event);
}
