#pragma once
// One site of the site catalog, built from its `t_site` row at start-up and kept for the
// whole run in the application's site map.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SSITEINFO {
    virtual ~SSITEINFO() = default;

    std::u16string name;        // sname
    std::u16string url;         // surl
    std::u16string userName;    // uname; never handed to a script
    std::u16string password;    // pwd; never handed to a script
    std::u16string categories;  // comma-separated
    std::u16string sort;        // comma-separated order names
    std::vector<char> script;   // descrambled site script
    int scriptLength = 0;       // bytes of `script`
    int version = 0;
    int adult = 0;
    // 1 until the first listing or search request of the run takes it, so the script's
    // Initalize runs once per site and run. Workers take it concurrently.
    std::atomic<int> initPending{1};
    int flvFirst = 0;
    int relate = 0;
    int search = 0;
    int sorder = 0;
};

// Site records by `t_site.rowid`; the map owns them.
using SiteMap = std::map<std::uint32_t, std::unique_ptr<SSITEINFO>>;
