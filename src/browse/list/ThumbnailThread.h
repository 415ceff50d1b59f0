#pragma once
// The list's thumbnail thread: one run over the rows of a page, each thumbnail from the
// cache or the network, each row redrawn as soon as its thumbnail is there.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "platform/msg/WorkerThread.h"

namespace vidlark {

struct PLItemData;

// Sent by the thread for each finished row: wParam the index into the record's rows,
// lParam the thread's own ThumbImage for it, which the list swaps into the row.
inline constexpr unsigned WM_THUMBNAIL_HANDOVER = 0x8101;

struct XTHUMBTHREADPARA {
    static constexpr std::size_t kBufferSize = 131072;

    XTHUMBTHREADPARA() : buffer(std::make_unique<std::uint8_t[]>(kBufferSize)) {}
    virtual ~XTHUMBTHREADPARA() = default;

    QObject* ownerList = nullptr;
    std::atomic<int> stop{0};
    // UI thread only: a deleted row's entry becomes null, so its hand-over is dropped.
    std::vector<PLItemData*> rows;
    // The rows' thumbnail addresses, copied at the start: the thread never reads a row.
    std::vector<std::u16string> urls;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::u16string userAgent;
    std::filesystem::path cachePath;  // empty: no cache
};

// The thread function; returns 0.
int ThumbnailThreadProc(XTHUMBTHREADPARA* para);

}  // namespace vidlark
