#pragma once
// What the download queue needs from the rest of the program: the application's catalogs,
// agent, Flash handle and script environment, the transfer of one address, and the
// downloaded view and main window that hear of finished downloads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/flashkit/FlashKit.h"
#include "script/host/script_operations.h"

class CppSQDove3DB;
class QObject;

namespace vidlark {
class Settings;
}

namespace vidlark::download {

class IProgressSink;

// A finished download as the downloaded view lists it.
struct DownloadedRecord {
    std::u16string title;
    std::u16string pageUrl;
    std::u16string siteName;
    std::u16string author;
    std::u16string description;
    int thumbRowId = -1;
    std::u16string duration;
    std::int64_t rowId = 0;
};

class IDownloadingHost {
public:
    virtual ~IDownloadingHost() = default;
    // The downloaded catalog's long-lived connection (UI thread only); null when none.
    virtual CppSQDove3DB* DownloadedCatalog() = 0;
    // The downloaded thumbnail database, which each worker opens for itself.
    virtual std::filesystem::path DownloadedThumbPath() = 0;
    virtual std::u16string UserAgent() = 0;
    // Where the queue keeps its settings ("Settings" section).
    virtual Settings& AppSettings() = 0;
    // The queue's own Flash handle, for the hidden analysis window.
    virtual HFPC FlashHandle() = 0;
    virtual script::HostContext ScriptContext() = 0;
    // The program's message box (UI thread).
    virtual void ShowMessage(std::u16string_view text) = 0;
    // Writes the media file of one entry (worker thread); 1 when it was written completely.
    virtual int TransferFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                             std::u16string& errorText, const std::u16string& mediaUrl,
                             const std::u16string& localPath, IProgressSink* sink,
                             const std::atomic<int>* stopFlag,
                             const std::atomic<int>* cancelFlag) = 0;
    // A download was recorded in the catalog: the downloaded view lists it (UI thread).
    virtual void AddDownloadedItem(const DownloadedRecord& record) = 0;
    // Gets WM_DOWNLOAD_COMPLETED; may be null.
    virtual QObject* MainWindow() = 0;
};

}  // namespace vidlark::download
