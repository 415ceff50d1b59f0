#include "browse/search/SearchRecords.h"

#include <algorithm>

#include "browse/explorer/ListingCache.h"

namespace vidlark::search {

XSEARCHINFO MakeSearchInfo(const vidlark::XVIDEOINFO& entry, std::int32_t siteId,
                           const std::u16string& siteName) {
    const browse::XVIDEOINFO cached = browse::MakeCachedVideo(entry);
    XSEARCHINFO info;
    info.index = cached.index;
    info.url = cached.url;
    info.vurl = cached.vurl;
    info.author = cached.author;
    info.title = cached.title;
    info.describe = cached.describe;
    info.duration = cached.duration;
    info.thumb = cached.thumb;
    info.views = cached.views;
    info.rating = cached.rating;
    info.siteId = siteId;
    info.siteName = siteName;
    return info;
}

void StoreSearchAnswer(XSITEINFO& site, const SEARCHARG& request) {
    const script::VideoPage& page = request.answer;
    // A failed call leaves the site as it was; a config error keeps the entries before it.
    if (page.status != script::OperationStatus::Ok &&
        page.status != script::OperationStatus::ConfigError)
        return;
    site.argument = page.newExt;
    const std::int32_t n = std::min(page.total, kMaxSiteResults);
    if (site.total > 0 && n <= 0)
        return;
    site.total = n;
    if (n <= 0 || n < request.start)
        return;
    for (const vidlark::XVIDEOINFO& entry : page.videos) {
        // A site has results 0 to n - 1; what a script gives beyond its count is not kept.
        if (entry.index < 0 || entry.index >= n)
            continue;
        site.results.insert_or_assign(entry.index,
                                      MakeSearchInfo(entry, request.siteId, request.siteName));
    }
}

}  // namespace vidlark::search
