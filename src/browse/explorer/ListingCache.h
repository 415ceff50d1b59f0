#pragma once
// The rules of a listing's cache, free of any window: which part of a page must be fetched,
// how an answer of the site script is stored, and what a tree reload keeps.
#include <cstdint>
#include <string_view>

#include "browse/explorer/ExplorerRecords.h"
#include "common/video_info.h"
#include "script/host/script_operations.h"

namespace vidlark::browse {

// What a page request needs after the cache has been looked at.
struct PagePlan {
    bool cached = false;     // the whole page is in the cache: answer at once
    std::int32_t start = 0;  // else: the part the site script must give
    std::int32_t count = 0;
};

// Records the requested page in the node, applies the two resets and finds the missing end
// of the page. The node's worker must have ended.
PagePlan PlanPageRequest(XQZTREEDATA& node, std::int32_t start, std::int32_t count, bool resetCache,
                         bool resetArgument);

// Stores the answer of a GetVideoInfo call made for `start`: the next argument, the total and
// the videos, each at its place in index order.
void StoreListingAnswer(XQZTREEDATA& node, std::int32_t start, const script::VideoPage& page);

// What a listing node of a reloaded tree takes over from its old node.
void TakeOverListing(XQZTREEDATA& fresh, const XQZTREEDATA& old);

// A cache video from a script's result: references decoded, numbers converted.
XVIDEOINFO MakeCachedVideo(const vidlark::XVIDEOINFO& result);

// Decimal text to an integer: leading blanks and a sign, up to the first non-digit; 0 when
// there is no number; clamped to 32 bits.
std::int32_t DecimalToInt(std::u16string_view text);
// Decimal text, possibly with a fraction or exponent, to a number; 0 when there is none.
double DecimalToDouble(std::u16string_view text);

}  // namespace vidlark::browse
