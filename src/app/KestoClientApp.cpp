#include "app/KestoClientApp.h"

#include "script/host/script_state.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "app/MainFrame.h"
#include "app/UpdateCheck.h"
#include "app/app_commands.h"
#include "app/catalogs/catalog_files.h"
#include "app/ui/AboutDlg.h"
#include "platform/ui/open_url.h"
#include "app/ui/shell_hooks.h"
#include "app/ui/tips.h"
#include "platform/paths/Paths.h"
#include "platform/settings/Settings.h"
#include "script/dialogs/ScriptDialogService.h"

namespace vidlark {

IStartupHooks& DefaultStartupHooks() {
    static IStartupHooks hooks;
    return hooks;
}

AppEnvironment AppEnvironment::Real() {
    AppEnvironment env;
    env.catalogs.appDataFolder = paths::AppDataFolder();
    env.catalogs.programFolder = paths::ProgramFolder();
    env.catalogs.tempFolder = paths::TempFolder();
    env.catalogs.settings = &Settings::Instance();
    env.catalogs.messages = &CurrentMessageBoxService();
    static ui::ShellStartupHooks shell(env.catalogs.programFolder);
    env.hooks = &shell;
    return env;
}

}  // namespace vidlark

namespace {
CKestoClientApp* g_app = nullptr;
constexpr const char* kNoFlashMessage =
    "Vidlark Dove edition needs Adobe Flash installed.\nPlease install Adobe Flash or upgrade "
    "to Vidlark Standard edition";
constexpr const char* kFlashInitFailed = "Flash Player init failed";
constexpr const char* kThreadFailed = "Can not create thread.";

// The application's own texts, through the language file.
QString Tr(const char* text) {
    return QCoreApplication::translate("CKestoClientApp", text);
}
}  // namespace

CKestoClientApp::CKestoClientApp(vidlark::AppEnvironment env)
    : KestoCatalogs(std::move(env.catalogs)),
      hooks_(env.hooks ? *env.hooks : vidlark::DefaultStartupHooks()),
      flash_(env.flash) {
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vidlark"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/vidlark/vidlark.png")));
    g_app = this;
}

CKestoClientApp::~CKestoClientApp() {
    if (g_app == this)
        g_app = nullptr;
}

CKestoClientApp* CKestoClientApp::Get() {
    return g_app;
}

bool CKestoClientApp::InitInstance() {
    const bool started = RunStartupSteps();
    hooks_.LeaveStartup();  // a failed start-up lets a waiting instance go on too
    return started;
}

bool CKestoClientApp::RunStartupSteps() {
    // 1. Only one instance.
    if (!hooks_.EnterStartup())
        return false;
    // 2. Flash and its two engine handles. The engine's library is only looked for here; it
    // loads once the main window has painted (CreateMainFrame).
    if (!AttachFlash())
        return false;
    // 3. Splash.
    if (settings().GetInt(vidlark::catalogs::kSettingsSection, u"Show Splash Window", 1) != 0) {
        hooks_.ShowSplash();
    }
    // 4. Common controls and OLE have no counterpart here: Qt needs no such set-up.
    // Script windows run on this thread, also those that scripts on workers open.
    vidlark::script::dialogs::InstallScriptDialogService();
    // 5. Language file, then the image library. (Qt is DPI-aware by itself.)
    hooks_.LoadLanguageFile();
    FreeImage_Initialise(FALSE);
    imageLibraryStarted_ = true;
    // 6.-7. The data folder and the program folder.
    if (!PrepareDataFolder() || !FindProgramFolder())
        return false;
    // Site scripts find their modules beside the program; set once, before any worker runs.
    vidlark::script::InitScriptEnvironment(m_programFolder);
    // 8. The three catalogs, the site catalog upgraded.
    if (!ProvideSiteCatalogs())
        return false;
    // 9. Long-lived connections and the site records.
    if (!OpenCatalogsAndLoadSites())
        return false;
    // 10. Thumbnail databases.
    if (!ProvideThumbnailCatalogs())
        return false;
    // 11. Thumbnail cache; without one the program still runs.
    PlaceThumbnailCache();
    // 12. User agent.
    ReadUserAgent();
    vidlark::flashkit::SetUserAgent(m_userAgent);  // what the Flash kit loads goes out with it
    // 13. Main window.
    if (!CreateMainFrame())
        return false;
    // The update check runs beside the rest of the program.
    if (settings().GetInt(vidlark::catalogs::kSettingsSection, vidlark::update::kUpdateSetting,
                          1) != 0)
        StartUpdateCheck(false);
    // 14. Publish it for later instances.
    hooks_.PublishMainWindow(*m_pMainFrame);
    return true;
}

bool CKestoClientApp::OnCmdMsg(int id) {
    switch (id) {
        case vidlark::ID_APP_ABOUT:
            OnAppAbout();
            return true;
        case vidlark::ID_TIP_OF_THE_DAY:
            OnTipOfTheDay();
            return true;
        case vidlark::ID_CHECK_FOR_UPDATES:
            OnCheckForUpdates();
            return true;
        case vidlark::ID_HOME_PAGE:
            vidlark::ui::OpenAddress(vidlark::update::HomePageAddress(settings()), u".htm");
            return true;
        case vidlark::ID_TECHNICAL_SUPPORT:
        // No help file ships with the program: its help is on the support page.
        case vidlark::ID_HELP_FINDER:
        case vidlark::ID_HELP:
        case vidlark::ID_CONTEXT_HELP:
        case vidlark::ID_DEFAULT_HELP:
            vidlark::ui::OpenAddress(vidlark::update::SupportPageAddress(settings()), u".htm");
            return true;
        case vidlark::ID_UPGRADE:
            vidlark::ui::OpenAddress(vidlark::update::DownloadPageAddress(settings()), u".htm");
            return true;
        default:
            return false;
    }
}

void CKestoClientApp::OnAppAbout() {
    vidlark::ui::ShowAboutBox(m_pMainFrame.get());
}

void CKestoClientApp::OnTipOfTheDay() {
    vidlark::ui::ShowTipOfTheDay(m_programFolder, m_pMainFrame.get(), &settings());
}

void CKestoClientApp::StartUpdateCheck(bool manual) {
    if (!vidlark::update::StartUpdateCheck(m_pMainFrame.get(),
                                           vidlark::update::UpdateFileAddress(settings()),
                                           m_userAgent, manual))
        ShowError(Tr(kThreadFailed).toStdU16String());
}

void CKestoClientApp::OnCheckForUpdates() {
    // The window goes on while the site is asked; the frame shows the answer when it comes.
    StartUpdateCheck(true);
}

void CKestoClientApp::CheckUpdateReply(std::u16string_view reply, bool manual) {
    vidlark::update::CheckUpdateReply(reply, m_pMainFrame.get(), manual, settings(), messages());
}

bool CKestoClientApp::AttachFlash() {
    flashAttached_ = flash_.attach();
    if (!flash_.isInstalled()) {
        ShowError(Tr(kNoFlashMessage).toStdU16String());
        return false;
    }
    m_hFlashPlayer = flash_.load();
    m_hFlashQueue = flash_.load();
    if (!m_hFlashPlayer || !m_hFlashQueue) {
        ShowError(Tr(kFlashInitFailed).toStdU16String());
        return false;
    }
    return true;
}

bool CKestoClientApp::CreateMainFrame() {
    m_pMainFrame = std::make_unique<CMainFrame>(settings(), *this);
    engineLoad_ = std::make_unique<vidlark::EngineLoadWatch>(flash_.startEngineLoad,
                                                             [this] { OnEngineLoadFailed(); });
    engineLoad_->StartAfterFirstPaint(*m_pMainFrame);
    m_pMainFrame->CreateBrowsing(*this);
    m_pMainFrame->CreatePlayer(*this, m_hFlashPlayer);
    m_pMainFrame->CreateDownloaded(*this);
    m_pMainFrame->CreateDownloading(*this, m_hFlashQueue);
    m_pMainFrame->CreateSearch(*this);
    m_pMainFrame->CreateFavorites(*this);
    m_pMainFrame->CreateNotices(*this);
    m_pMainFrame->RestorePlacementAndShow();
    m_pMainFrame->setWindowTitle(Tr("Vidlark Dove"));
    m_pMainFrame->repaint();
    return true;
}

void CKestoClientApp::OnEngineLoadFailed() {
    // Found at start-up but it does not load: the end of a start-up without it, now that
    // the program runs.
    ShowError(Tr(kNoFlashMessage).toStdU16String());
    QCoreApplication::exit(0);
}

void CKestoClientApp::ReleaseFlash() {
    for (HFPC* handle : {&m_hFlashPlayer, &m_hFlashQueue}) {
        if (*handle)
            flash_.unload(*handle);
        *handle = nullptr;
    }
}

int CKestoClientApp::ExitInstance(int runResult) {
    // Later starts wait for this instance's end instead of calling back its closing window.
    hooks_.BeginShutDown();
    engineLoad_.reset();
    // Every worker ends while the windows still stand: waiting for one pumps messages, which
    // must never reach windows being taken apart. That includes the video-address, details and
    // update-check requests nobody else waits for, which must not outlive the libraries they use.
    if (m_pMainFrame)
        m_pMainFrame->StopWorkers();
    m_pMainFrame.reset();  // the windows go before everything they use
    vidlark::script::dialogs::UninstallScriptDialogService();
    if (imageLibraryStarted_)
        FreeImage_DeInitialise();
    imageLibraryStarted_ = false;
    hooks_.UnloadLanguage();
    ReleaseFlash();
    CloseCatalogs();
    ClearCacheIfAsked();
    FreeSiteMap();
    if (flashAttached_)
        flash_.detach();
    flashAttached_ = false;
    return runResult;
}
