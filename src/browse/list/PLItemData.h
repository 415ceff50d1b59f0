#pragma once
// The record behind one row of a CPLListCtrl: what the view put into the row beyond its
// cell texts, and the row's thumbnail.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browse/thumbs/ThumbImage.h"

namespace vidlark {

struct PLItemData {
    static constexpr int kMaxHyperlinks = 5;

    std::u16string extraText;  // shown below the detail columns
    // -1: not measured yet (a long list measures only the links that are pointed at)
    std::array<std::int32_t, kMaxHyperlinks> hyperlinkWidths{};
    std::array<std::int32_t, kMaxHyperlinks> hyperlinkHeights{};
    std::array<std::int32_t, kMaxHyperlinks> hyperlinkColumns{};
    std::array<std::u16string, kMaxHyperlinks> hyperlinkUrls;  // empty: the cell text
    std::int32_t hyperlinkCount = 0;
    char rating = 0;             // '1'..'5', or 0 for none
    std::int32_t rowIndex = -1;  // row at insertion
    // The view's own value: the player address (Videos, Meta Search) or the catalog row id
    // (Downloaded Videos, My Favorites).
    std::u16string itemKey;
    std::int64_t itemRowId = 0;
    ThumbImage thumbnail;
    std::u16string thumbnailUrl;
    std::int32_t thumbnailRowId = -1;  // in the list's thumbnail database, if it has one
};

}  // namespace vidlark
