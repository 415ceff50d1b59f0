#pragma once
// Records of the explorer tree: one listing node with the videos its site script returned.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/WorkerThread.h"

class CExplorerPane;

// One video of a listing.
struct XVIDEOINFO {
    virtual ~XVIDEOINFO() = default;

    std::int32_t index = 0;  // position in the listing, from 0
    std::u16string url;      // the video's page
    std::u16string vurl;     // the site's player movie, may be empty
    std::u16string author;
    std::u16string title;
    std::u16string describe;
    std::int32_t duration = -1;  // seconds
    std::u16string thumb;
    std::u16string added;
    std::int32_t views = -1;  // -1: the site gave "n/a"
    double rating = 0;
};

// One node of the explorer tree: a folder or a listing with its cache.
struct XQZTREEDATA {
    virtual ~XQZTREEDATA() {
        if (worker)
            worker->WaitPumping();
    }

    std::uint32_t kind = 1;  // 1 folder, 0 listing
    std::uint32_t rowId = 0;
    std::uint32_t siteId = 0;
    std::int32_t startIndex = 0;  // page last requested
    std::int32_t count = 0;
    std::int32_t total = -1;  // -1 before the first answer of an argument chain
    std::unique_ptr<vidlark::msg::WorkerThread> worker;
    std::vector<XVIDEOINFO> cache;  // ascending index order
    CExplorerPane* owner = nullptr;
    std::u16string category;
    std::u16string order;
    std::u16string argument;
    std::u16string initialArgument;
    std::u16string categories;  // comma-terminated entries; empty: the site's apply
    std::u16string orders;
    std::uint32_t position = 0;
    std::atomic<int> busy{0};
};
