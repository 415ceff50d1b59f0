#pragma once
// One entry of the download queue. The UI thread owns it; its worker reads the addresses and
// flags and writes the status and thumbnail row id, which the queue's timer reads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/WorkerThread.h"

namespace vidlark::download {

class CFormDownloading;
class IProgressSink;

// Entry states.
enum DownloadStatus : int {
    kAnalysing = 0,
    kWaiting = 1,
    kDownloading = 2,
    kTransferred = 3,
    kFailed = 4,  // also the click phase, see clickPhase
    kCancelled = 5,
    kToRecord = 8,
    kRecorded = 9,
};

struct XDOWNLOADINGPARA {
    XDOWNLOADINGPARA() = default;
    XDOWNLOADINGPARA(const XDOWNLOADINGPARA&) = delete;
    XDOWNLOADINGPARA& operator=(const XDOWNLOADINGPARA&) = delete;
    // The worker has ended: the queue waits for it (StopWorkers) before entries go.
    virtual ~XDOWNLOADINGPARA();

    std::u16string playerUrl;
    std::u16string mediaUrl;
    std::u16string author;
    std::u16string description;
    std::u16string thumbnailUrl;
    std::u16string duration;
    std::u16string localPath;
    std::u16string siteName;
    std::u16string pageUrl;  // the queue's key
    int tickCounter = 0;     // UI thread only
    std::atomic<int> status{kAnalysing};
    int listRow = -1;
    std::atomic<int> cancel{0};
    std::atomic<int> stop{0};
    CFormDownloading* owner = nullptr;
    std::shared_ptr<msg::WorkerThread> worker;
    std::vector<std::uint8_t> script;
    std::int32_t scriptLength = 0;
    std::atomic<int> thumbRowId{-1};
    std::u16string userAgent;
    // Status kFailed is either a failure or the click phase that follows an analysis that ran
    // out of ticks; this tells them apart.
    bool clickPhase = false;
    IProgressSink* progress = nullptr;  // the row's bar, set before the worker starts
};

}  // namespace vidlark::download
