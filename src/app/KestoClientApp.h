#pragma once
// The program's one application object: start-up, shut-down, and the place where the rest
// of the program finds the catalogs, the site records, the user agent and the two Flash engine
// handles.
#include <memory>
#include <string_view>

#include "app/catalogs/kesto_catalogs.h"
#include "app/engine_load.h"
#include "app/MainFrameOwner.h"
#include "app/flash_api.h"
#include "app/startup_hooks.h"

class CMainFrame;

namespace vidlark {

// Everything start-up takes from outside; Real() gives the program's own.
struct AppEnvironment {
    catalogs::CatalogEnvironment catalogs;
    IStartupHooks* hooks = nullptr;  // none: the defaults
    FlashApi flash;

    static AppEnvironment Real();
};

}  // namespace vidlark

class CKestoClientApp : public vidlark::catalogs::KestoCatalogs, public vidlark::IMainFrameOwner {
public:
    explicit CKestoClientApp(vidlark::AppEnvironment env);
    ~CKestoClientApp() override;

    // The one application object of the process, or none.
    static CKestoClientApp* Get();

    // True when the main window is open; false ends the program (ExitInstance still runs).
    bool InitInstance();
    // Releases what start-up made; returns the program's exit code.
    int ExitInstance(int runResult = 0);

    CMainFrame* mainFrame() const { return m_pMainFrame.get(); }

    // The main frame works on the application object's own catalogs.
    vidlark::catalogs::KestoCatalogs& catalogs() override { return *this; }
    // The commands the application object handles; false for any other id.
    bool OnCmdMsg(int id) override;
    // "About": the about box, modal over the main window.
    void OnAppAbout();
    // The tip of the day with "tips.txt" of the program folder, modal over the main window.
    void OnTipOfTheDay();
    // "Check for updates": the update check on this thread, then its answer.
    void OnCheckForUpdates();
    // Shows what the update file `reply` announces over the main window; a manual check also
    // says when there is nothing newer.
    void CheckUpdateReply(std::u16string_view reply, bool manual) override;

    HFPC m_hFlashPlayer = nullptr;  // engine handle of the player view
    HFPC m_hFlashQueue = nullptr;   // engine handle of the download queue's hidden window

private:
    bool RunStartupSteps();
    bool AttachFlash();
    bool CreateMainFrame();
    void StartUpdateCheck(bool manual);
    void ReleaseFlash();
    void OnEngineLoadFailed();

    vidlark::IStartupHooks& hooks_;
    vidlark::FlashApi flash_;
    bool flashAttached_ = false;
    bool imageLibraryStarted_ = false;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<vidlark::EngineLoadWatch> engineLoad_;
    // Set at exit: update checks still waiting on the network end.
};
