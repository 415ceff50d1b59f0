#pragma once
// The "Downloading..." view: the download queue. One 500 ms timer moves every entry from its
// page address through the analysis of its player movie (in a hidden Flash window) to a
// transfer on a worker thread, and records finished files in the downloaded catalog.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/videos/VideoPorts.h"
#include "download/queue/DownloadingHost.h"
#include "download/queue/DownloadingPara.h"
#include "platform/flashkit/ui/FlashWindow.h"

class QToolBar;
class QAction;
class QVBoxLayout;

namespace vidlark::player {
struct VideoUrlRequest;
}

namespace vidlark::download {

class CProgressList;

inline constexpr int ID_DOWNLOADING_CANCEL = 32854;
inline constexpr int ID_DOWNLOADING_RETRY = 32855;

class CFormDownloading : public QWidget, public videos::IDownloadQueue {
public:
    static constexpr int kTicksPerPhase = 90;
    static constexpr int kColumnTitle = 0;
    static constexpr int kColumnStatus = 1;
    static constexpr int kColumnProgress = 2;
    static constexpr int kColumnLocalFile = 3;

    explicit CFormDownloading(IDownloadingHost& host, QWidget* parent = nullptr);
    // Its owner has stopped the workers before (StopWorkers).
    ~CFormDownloading() override;

    // Reads the settings, builds the list and starts the timer.
    void OnInitialUpdate();

    int AddToQueue(const std::u16string& title, const std::u16string& pageUrl,
                   const std::u16string& playerUrl, const std::u16string& siteName,
                   const std::u16string& author, const std::u16string& description,
                   const std::u16string& duration, const std::u16string& thumbnailUrl,
                   const std::uint8_t* script, std::int32_t scriptLength);
    int AddToQueue(const videos::VideoHandOff& video) override;
    int IsDownloadActive() const;

    void SetToolbarLocation(int location);
    void SetMaxConnections(int count);
    void SetDownloadFolder(const std::u16string& folder);
    int ToolbarLocation() const { return toolbarLocation_; }
    int MaxConnections() const { return maxConnections_; }
    const std::u16string& DownloadFolder() const { return downloadFolder_; }

    // One tick of the queue's timer (tests may drive the clock through it).
    void OnTimer();
    // Whether an entry still moves on by the timer (or its worker still ends).
    bool NeedsTicks() const;
    void StopTimer() { timer_.stop(); }
    bool TimerActive() const { return timer_.isActive(); }
    // Runs before each copy of a site script; tests make it throw std::bad_alloc to stand for
    // an exhausted heap.
    void SetScriptCopyHookForTests(std::function<void()> hook) {
        scriptCopyHook_ = std::move(hook);
    }
    // The program is closing: the clock and the analysis stop, every transfer is told to stop
    // and waited for, pumping messages (a worker may be waiting for its row text). Runs while
    // the windows still stand; nothing starts from then on.
    void StopWorkers();
    void OnCancelDownload();
    void OnRetryDownload();
    bool CanCancel() const;
    bool CanRetry() const;
    void DeleteAllItems();

    // The hidden analysis window's resource hook (UI thread).
    HRESULT OnLoadExternalResource(const std::u16string& url);
    void LoadAnalyzerMovie(const std::u16string& playerUrl);

    // Sets a text of a row from any thread (a worker's call waits until the row shows it).
    void SetRowText(int row, int column, const std::u16string& text);

    CProgressList* list() const { return list_; }
    XDOWNLOADINGPARA* Entry(int row) const;
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    flashkit::FlashWindow* analyzerWindow() const { return hidden_; }
    QToolBar* toolBar() const { return toolbar_; }
    QAction* cancelAction() const { return cancelAction_; }
    QAction* retryAction() const { return retryAction_; }
    const std::u16string& analysedPlayerUrl() const { return analysedPlayerUrl_; }

    // The worker of one transfer.
    static int DownloadThreadProc(XDOWNLOADINGPARA* entry, IDownloadingHost* host);

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void LayoutControls();
    // A request for the entry's player address with its own copy of the script; throws
    // std::bad_alloc when a copy cannot be made.
    std::unique_ptr<player::VideoUrlRequest> MakeVideoUrlRequest(const XDOWNLOADINGPARA& entry);
    bool StartVideoUrlRequest(std::unique_ptr<player::VideoUrlRequest> request);
    void BeforeScriptCopy();
    void OnVideoUrlReady(std::intptr_t lParam);
    void StartWaitingTransfers(int& downloading);
    // Analysing, or in the click phase that follows a load that named nothing.
    static bool AwaitsMediaAddress(const XDOWNLOADINGPARA& entry);
    void RecordFinished();
    // A file name in the download folder that neither exists nor belongs to another entry,
    // made empty on disk so that it stays the entry's own; empty when every number is taken.
    std::u16string ClaimLocalPath(const XDOWNLOADINGPARA& entry) const;
    std::vector<int> SelectedRows() const;
    void UpdateCommands();
    void SaveColumnWidths();

    IDownloadingHost& host_;
    QToolBar* toolbar_ = nullptr;
    QAction* cancelAction_ = nullptr;
    QAction* retryAction_ = nullptr;
    CProgressList* list_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    std::uint32_t hookCookie_ = 0;
    QPointer<flashkit::FlashWindow> hidden_;
    int toolbarLocation_ = 0;
    std::u16string analysedPlayerUrl_;
    std::u16string downloadFolder_;
    int maxConnections_ = 5;
    QTimer timer_;
    std::vector<std::unique_ptr<XDOWNLOADINGPARA>> entries_;  // one per row, in row order
    bool initialised_ = false;
    bool closing_ = false;  // StopWorkers has run: the clock does nothing
    std::function<void()> scriptCopyHook_;
};

// The default download folder: the user's videos folder, else the documents folder, else a
// "My Kesto" folder in the home folder, made when missing. False in `made` when that last
// folder could not be made.
std::u16string DefaultDownloadFolder(bool& made);

// "site-title.flv" with the site name cut to 64 and the title to 180 UTF-16 units, the title
// cut further so that the name holds at most 255 bytes of UTF-8, each cut between whole
// characters; cleaned of what a file name cannot hold. A `copy` above 1 makes it
// "site-title (copy).flv", the title cut to leave room for the number.
std::u16string DownloadFileName(std::u16string_view siteName, std::u16string_view title,
                                int copy = 1);

}  // namespace vidlark::download
