#pragma once
// The download queue's share of the application: its catalogs, agent, Flash handle and
// script environment, the transfer of one address, and where finished downloads are announced.
#include "download/queue/DownloadingHost.h"

class QObject;
class DownloadedShell;

namespace vidlark::catalogs {
class KestoCatalogs;
}

class DownloadingShell final : public vidlark::download::IDownloadingHost {
public:
    DownloadingShell(vidlark::catalogs::KestoCatalogs& app, HFPC queueHandle, QObject* mainWindow);

    CppSQDove3DB* DownloadedCatalog() override;
    std::filesystem::path DownloadedThumbPath() override;
    std::u16string UserAgent() override;
    vidlark::Settings& AppSettings() override;
    HFPC FlashHandle() override { return handle_; }
    vidlark::script::HostContext ScriptContext() override;
    void ShowMessage(std::u16string_view text) override;
    int TransferFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                     std::u16string& errorText, const std::u16string& mediaUrl,
                     const std::u16string& localPath, vidlark::download::IProgressSink* sink,
                     const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag) override;
    void AddDownloadedItem(const vidlark::download::DownloadedRecord& record) override;
    QObject* MainWindow() override { return mainWindow_; }
    // Where finished downloads are listed; none: only the catalog records them.
    void SetDownloaded(DownloadedShell* downloaded) { downloaded_ = downloaded; }

private:
    vidlark::catalogs::KestoCatalogs& app_;
    HFPC handle_;
    QObject* mainWindow_;
    DownloadedShell* downloaded_ = nullptr;
};
