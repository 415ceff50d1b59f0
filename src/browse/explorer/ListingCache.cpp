/*
 * Keeps one listing node's video cache. PlanPageRequest records a page request, applies the resets
 * and works out which end of the page is not yet cached. StoreListingAnswer writes a script
 * answer's next argument, total and videos into the node, the videos in index order.
 * TakeOverListing copies what a reloaded node keeps. MakeCachedVideo converts one script result,
 * and DecimalToInt and DecimalToDouble parse its number fields.
 */
#include "browse/explorer/ListingCache.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "browse/html/HtmlDecode.h"

namespace vidlark::browse {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

std::u16string_view SkipBlanks(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

}  // namespace

PagePlan PlanPageRequest(XQZTREEDATA& node, std::int32_t start, std::int32_t count, bool resetCache,
                         bool resetArgument) {
    node.startIndex = start;
    node.count = count;
    if (resetArgument) {
        node.argument = node.initialArgument;
        node.total = -1;
    }
    if (resetCache) {
        node.cache.clear();
        node.total = -1;
        return {false, start, count};
    }
    // 64 bits: a hostile start near the top of the range must not wrap.
    const std::int64_t end = static_cast<std::int64_t>(start) + count;
    // e ends one past the highest cached index inside the page. Example: start 20, count 10,
    // cached 20..24 gives e 25, so the plan is {false, 25, 5}.
    std::int64_t e = start;
    for (const XVIDEOINFO& video : node.cache) {
        if (video.index >= start && video.index < end) {
            e = static_cast<std::int64_t>(video.index) + 1;
        }
    }
    // The page's last index, end - 1, is cached, so the whole page is answered from the cache.
    if (e >= end) {
        return {true, start, count};
    }
    return {false, static_cast<std::int32_t>(e), static_cast<std::int32_t>(end - e)};
}

void StoreListingAnswer(XQZTREEDATA& node, std::int32_t start, const script::VideoPage& page) {
    node.argument = page.newExt;
    node.total = page.total;
    // With a total of zero or less, or a start past the total, no videos are stored, but the
    // argument and total above are already updated.
    if (page.total <= 0 || page.total < start) {
        return;
    }
    // The new videos go before the first cached video whose index is above start. With 0..9 cached
    // and start 10, that is the end.
    auto at = std::find_if(node.cache.begin(), node.cache.end(),
                           [start](const XVIDEOINFO& v) { return v.index > start; });
    // Made first and put in at once: one by one, each would move every cached video after it.
    std::vector<XVIDEOINFO> videos;
    videos.reserve(page.videos.size());
    for (std::size_t key = 0; key < page.videos.size(); ++key) {
        XVIDEOINFO& video = videos.emplace_back(MakeCachedVideo(page.videos[key]));
        // Each index is start plus the video's position in the answer.
        video.index = static_cast<std::int32_t>(static_cast<std::int64_t>(start) + key);
    }
    node.cache.insert(at, std::make_move_iterator(videos.begin()),
                      std::make_move_iterator(videos.end()));
}

void TakeOverListing(XQZTREEDATA& fresh, const XQZTREEDATA& old) {
    fresh.category = old.category;
    fresh.order = old.order;
    fresh.argument = old.argument;
    fresh.startIndex = old.startIndex;
    fresh.count = old.count;
    fresh.total = old.total;
    fresh.cache = old.cache;
}

XVIDEOINFO MakeCachedVideo(const vidlark::XVIDEOINFO& result) {
    XVIDEOINFO video;
    video.index = result.index;
    video.url = result.url;
    video.vurl = result.vurl;
    video.thumb = result.thumb;
    video.added = result.added;
    video.author = DecodeHtmlReferences(result.author);
    video.title = DecodeHtmlReferences(result.title);
    video.describe = DecodeHtmlReferences(result.describe);
    video.duration = DecimalToInt(result.duration);
    video.views = result.views == u"n/a" ? -1 : DecimalToInt(result.views);
    video.rating = DecimalToDouble(result.rating);
    return video;
}

std::int32_t DecimalToInt(std::u16string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        // The value is capped at 2^31 rather than 2^31-1, so "-2147483648" negates to INT32_MIN. A
        // positive result is clamped below, so "99999999999" gives 2147483647.
        value = std::min<std::int64_t>(value * 10 + (c - u'0'), kLimit + 1);
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(std::min(value, kLimit));
}

double DecimalToDouble(std::u16string_view text) {
    text = SkipBlanks(text);
    // std::from_chars accepts a leading '-' but not '+' or blanks, so both are removed first.
    if (!text.empty() && text[0] == u'+') {
        text.remove_prefix(1);
    }
    // Only ASCII can be part of a number; the conversion stops at the first other character.
    std::string ascii;
    for (char16_t c : text) {
        if (c >= 0x80) {
            break;
        }
        ascii.push_back(static_cast<char>(c));
    }
    double value = 0;
    auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // No number, or one outside double's range, yields 0.
    if (ec != std::errc()) {
        return 0;
    }
    (void)end;
    return value;
}

}  // namespace vidlark::browse
