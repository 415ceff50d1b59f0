#pragma once
// The records of the explorer tree: one video of a listing's cache, one tree node, and the
// request record that one listing worker takes over.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/WorkerThread.h"

class QObject;
class QTreeWidgetItem;
class CExplorerPane;

namespace vidlark::browse {

// A tree item handle; null stands for none.
using HTREEITEM = QTreeWidgetItem*;

// One video of a listing, as the listing worker stores it.
struct XVIDEOINFO {
    virtual ~XVIDEOINFO() = default;

    std::int32_t index = 0;  // position in the listing, from 0
    std::u16string url;      // the video's page
    std::u16string vurl;     // the site's player movie, may be empty
    std::u16string author;   // HTML references decoded
    std::u16string title;
    std::u16string describe;
    std::int32_t duration = -1;  // seconds
    std::u16string thumb;
    std::u16string added;     // as the site gives it
    std::int32_t views = -1;  // -1: the site said "n/a"
    double rating = 0;
};

enum : int { kNodeListing = 0, kNodeFolder = 1 };

// One node of the tree: a folder or a listing with its cache and argument chain.
struct XQZTREEDATA {
    XQZTREEDATA() = default;
    XQZTREEDATA(const XQZTREEDATA&) = delete;
    XQZTREEDATA& operator=(const XQZTREEDATA&) = delete;
    // Its worker has ended: the pane waits for workers before it deletes nodes.
    virtual ~XQZTREEDATA();

    int kind = kNodeFolder;
    std::uint32_t rowId = 0;
    std::uint32_t siteId = 0;
    std::int32_t startIndex = 0;  // page last requested
    std::int32_t count = 0;
    std::int32_t total = -1;  // -1 until the first answer of an argument chain
    // Shared: a request nested in another request's wait must not free it under that one.
    std::shared_ptr<msg::WorkerThread> worker;
    std::vector<XVIDEOINFO> cache;  // ascending index order
    CExplorerPane* owner = nullptr;
    std::u16string category;
    std::u16string order;
    std::u16string argument;  // of the next GetVideoInfo call
    std::u16string initialArgument;
    std::u16string categories;  // comma-separated; empty: the site's list
    std::u16string orders;
    int position = 0;
    std::atomic<int> busy{0};    // 1 while a worker runs for the node
    std::uint32_t requests = 0;  // UI thread: counts page requests, so a waiting one sees newer
};

// Finds the node of a tree item; the pane, or a test's stand-in.
class INodeLookup {
public:
    virtual ~INodeLookup() = default;
    // Safe from a worker thread.
    virtual XQZTREEDATA* GetNodeData(HTREEITEM item) const = 0;
};

// The request of one listing worker, made on the UI thread; the worker owns it.
struct THREADARG {
    virtual ~THREADARG() = default;

    HTREEITEM item = nullptr;
    INodeLookup* pane = nullptr;
    std::int32_t startIndex = -1;
    std::int32_t count = -1;
    std::u16string category;
    std::u16string order;
    QObject* mainWnd = nullptr;  // receives WM_VIDEOS_READY
    std::u16string agent;
    std::vector<std::uint8_t> script;  // a copy of the site's script
    std::int32_t scriptLength = 0;
    int initialise = 1;  // run Initalize before GetVideoInfo
    int adultAllowed = 0;
};

}  // namespace vidlark::browse
