/*
 * Answers the download queue's requests from the application object: the downloaded catalog, its
 * thumbnail path, settings, user agent, program folder and message boxes. The transfer of one
 * address goes straight to DownloadUrlToFile with all its arguments unchanged. Finished downloads
 * are handed on to the DownloadedShell given to SetDownloaded, or dropped when none was given.
 */
#include "app/DownloadingShell.h"

#include "app/DownloadedShell.h"

#include "app/catalogs/kesto_catalogs.h"
#include "common/message_box.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "platform/codepage/text_convert.h"

DownloadingShell::DownloadingShell(vidlark::catalogs::KestoCatalogs& app, HFPC queueHandle,
                                   QObject* mainWindow)
    : app_(app), handle_(queueHandle), mainWindow_(mainWindow) {}

// Null rather than a closed database, so the queue can tell that the catalog is unavailable.
CppSQDove3DB* DownloadingShell::DownloadedCatalog() {
    return app_.m_downloadedDb.isOpen() ? &app_.m_downloadedDb : nullptr;
}

std::filesystem::path DownloadingShell::DownloadedThumbPath() {
    return app_.m_downloadedThumbPath;
}

vidlark::Settings& DownloadingShell::AppSettings() {
    return app_.settings();
}

std::u16string DownloadingShell::UserAgent() {
    return app_.m_userAgent;
}

vidlark::script::HostContext DownloadingShell::ScriptContext() {
    vidlark::script::HostContext context;
    context.programDir = app_.m_programFolder;
    // The error callback keeps only the message service's address, not this shell, so it relies on
    // the application's message service outliving the returned context.
    vidlark::IMessageBoxService* messages = &app_.messages();
    // A plain box: the script's text as bytes, no caption, only OK.
    context.reportError = [messages](std::string_view message) {
        messages->Show(vidlark::AnsiToWideString(message), u"", MB_OK);
    };
    return context;
}

void DownloadingShell::ShowMessage(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}

int DownloadingShell::TransferFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                                   std::u16string& errorText, const std::u16string& mediaUrl,
                                   const std::u16string& localPath,
                                   vidlark::download::IProgressSink* sink,
                                   const std::atomic<int>* stopFlag,
                                   const std::atomic<int>* cancelFlag) {
    return vidlark::download::DownloadUrlToFile(playerUrl, userAgent, errorText, mediaUrl,
                                                localPath, sink, stopFlag, cancelFlag);
}

void DownloadingShell::AddDownloadedItem(const vidlark::download::DownloadedRecord& record) {
    if (downloaded_)
        downloaded_->AddDownloadedItem(record);
}
