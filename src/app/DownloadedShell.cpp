/*
 * Builds the downloaded-videos view over the application's downloaded catalog and acts as that
 * view's local player, which forwards playback to the player pane when there is one. The view and
 * the player are both held through QPointer. Each method therefore checks for null and does
 * nothing once that widget has been destroyed.
 */
#include "app/DownloadedShell.h"

#include "app/catalogs/kesto_catalogs.h"
#include "download/queue/DownloadingHost.h"

DownloadedShell::DownloadedShell(vidlark::catalogs::KestoCatalogs& app,
                                 vidlark::player::CViewPlayer* player)
    : player_(player) {
    // A catalog that is not open is passed to the view as null rather than as a closed database.
    CppSQDove3DB* catalog = app.m_downloadedDb.isOpen() ? &app.m_downloadedDb : nullptr;
    view_ = new CDownloadedView(app.settings(), catalog, app.m_downloadedThumbPath);
    view_->SetMessageService(&app.messages());
    if (player)
        view_->SetPlayer(this);
}

void DownloadedShell::AddDownloadedItem(const vidlark::download::DownloadedRecord& record) {
    if (!view_)
        return;
    view_->AddItem({record.title, record.pageUrl, record.siteName, record.author,
                    record.description, record.thumbRowId, record.duration, record.rowId});
}

std::u16string DownloadedShell::LocalFilePath() const {
    return player_ ? player_->localFilePath() : std::u16string();
}

void DownloadedShell::PlayLocalFile(const std::u16string& path) {
    if (player_)
        player_->PlayLocalFile(path);
}

void DownloadedShell::ShowIdleMovie() {
    if (player_)
        player_->ShowIdleMovie();
}
