#pragma once
// The records of a meta search: one result, one site of the search, and one request handed to
// the search worker together with the answer it brings back.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/host/script_operations.h"

namespace vidlark::search {

struct XSEARCHINFO {
    virtual ~XSEARCHINFO() = default;

    std::int32_t index = 0;  // position within its site's results
    std::u16string url;
    std::u16string vurl;
    std::u16string author;  // references decoded
    std::u16string title;
    std::u16string describe;
    std::int32_t duration = -1;  // seconds
    std::u16string thumb;
    std::u16string reserved;
    std::int32_t views = -1;  // -1: "n/a"
    double rating = 0;
    std::int32_t siteId = 0;
    std::u16string siteName;
};

inline constexpr std::int32_t kMaxSiteResults = 500;

struct XSITEINFO {
    virtual ~XSITEINFO() = default;

    std::int32_t siteId = 0;
    std::int32_t total = -1;  // at most kMaxSiteResults; -1 while unknown
    std::u16string argument;  // of the next GetVideoInfo call
    // Held results by index. Keyed so that an answer merges into gaps without duplicates;
    // rows of the list hold copies, so a later answer never moves what a row shows.
    std::map<std::int32_t, XSEARCHINFO> results;
};

// One request of the view to the worker. The worker reads only this record (its own copies of
// the script and the argument) and writes only its answer; the view applies the answer on the
// user-interface thread.
struct SEARCHARG {
    virtual ~SEARCHARG() = default;

    std::int32_t start = -1;
    std::int32_t count = -1;
    void* mainWnd = nullptr;
    std::u16string agent;
    std::vector<std::uint8_t> script;
    std::int32_t scriptLength = 0;
    int initialize = 1;
    int adult = 0;
    std::u16string siteName;
    std::int32_t siteId = 0;
    std::u16string argument;  // the site's argument when the request was made

    std::uint64_t serial = 0;      // tells a stale answer from the current one
    std::size_t siteIndex = 0;     // the site of the search this request is for
    std::atomic<int> stop{0};      // the view is going: post nothing
    std::atomic<int> finished{0};  // the answer is complete
    script::VideoPage answer;      // raw answer of the script
};

// A result from an entry the script returned (references decoded, numbers converted).
XSEARCHINFO MakeSearchInfo(const vidlark::XVIDEOINFO& entry, std::int32_t siteId,
                           const std::u16string& siteName);

// Applies a finished request's answer to its site: the next argument, the total (at most
// kMaxSiteResults; a site that once had results keeps its total when it answers 0 or less) and
// the entries in range. Nothing changes when the call failed.
void StoreSearchAnswer(XSITEINFO& site, const SEARCHARG& request);

}  // namespace vidlark::search
