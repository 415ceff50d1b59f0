#include "app/PlayerShell.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMainWindow>

#include "app/catalogs/kesto_catalogs.h"
#include "browse/player/ViewPlayer.h"
#include "platform/codepage/text_convert.h"

PlayerShell::PlayerShell(vidlark::catalogs::KestoCatalogs& app, HFPC flashHandle,
                         QMainWindow& frame)
    : app_(app), flash_(flashHandle), frame_(frame) {
    dock_ = new QDockWidget(QCoreApplication::translate("CMainFrame", "Video Player"), &frame);
    dock_->setObjectName(QStringLiteral("4002"));  // the layout is saved by this name
    player_ = new vidlark::player::CViewPlayer(*this, dock_);
    player_->setMinimumSize(160, 120);
    dock_->setWidget(player_);
    frame.addDockWidget(Qt::LeftDockWidgetArea, dock_);
    player_->OnInitialUpdate();
    // Closing the pane (its button, the View menu) pauses its video, opening it plays on.
    QObject::connect(dock_->toggleViewAction(), &QAction::toggled, player_,
                     [player = player_](bool open) { player->SetPaneOpen(open); });
}

PlayerShell::~PlayerShell() {
    // The pane goes while this host, which it calls on its way out, still stands.
    delete dock_;
}

void PlayerShell::SetDownloadQueue(vidlark::videos::IDownloadQueue* queue) {
    queue_ = queue;
    player_->UpdateCommands();
}

void PlayerShell::SetFavorites(vidlark::videos::IFavorites* favorites,
                               std::atomic<int>* pauseFlag) {
    favorites_ = favorites;
    pauseFlag_ = pauseFlag;
    player_->UpdateCommands();
}

std::u16string PlayerShell::UserAgent() {
    return app_.m_userAgent;
}

vidlark::script::HostContext PlayerShell::ScriptContext() {
    vidlark::script::HostContext context;
    context.programDir = app_.m_programFolder;
    context.mainWnd = &frame_;
    vidlark::catalogs::KestoCatalogs* app = &app_;
    // A plain box: the script's text as bytes, no caption, only OK.
    context.reportError = [app](std::string_view message) {
        app->messages().Show(vidlark::AnsiToWideString(message), u"", MB_OK);
    };
    return context;
}

void PlayerShell::ShowMessage(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}
