/*
 * Test doubles that stand in for the tree pane, the list control, the settings store and the site
 * table used by the Videos view. Each one records what it is told in public fields, so tests can
 * preset them or inspect them afterwards. FakePane owns one XQZTREEDATA per tree item. A request
 * updates that node's window, empties its cache when asked to reset, and then optionally calls
 * `answer` synchronously. Tests normally build listings and sites first and then hand the fakes to
 * the view.
 */
#pragma once
// Stand-ins for the pieces around the Videos view: an explorer pane with real node records,
// a list that keeps its rows, settings in memory and a site map.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/videos/VideoPorts.h"
#include "browse/explorer/ExplorerRecords.h"
#include "common/utf.h"

namespace vidlark::test::videos {

using namespace vidlark::videos;

using browse::XQZTREEDATA;
using browse::XVIDEOINFO;

// The notices after queueing and after adding favorites, as the user reads them after the count.
inline constexpr std::u16string_view kQueueNoticeTail =
    u"video(s) added to download queue!\nYou can switch to \"Downloading...\" view to check "
    u"download queue.";
inline constexpr std::u16string_view kFavoritesNoticeTail =
    u"video(s) added to my favorites!\nYou can switch to \"My Favorites...\" view to see your "
    u"favorites videos.";

// One recorded RequestVideos call; the defaulted equality lets a test compare a whole call in a
// single EXPECT_EQ.
struct Request {
    TreeItem item;
    int start, count, resetCache, resetArgument;
    bool operator==(const Request&) const = default;
};

// Keeps nodes by item; a request records itself and, when `answer` is set, calls it (the view
// is then answered the way the pane's cache answers: before RequestVideos returns).
class FakePane final : public IExplorerPane {
public:
    // Creates or replaces the node for `item` with kind 0. If the item already had a node, that
    // old node is destroyed, so references to it from an earlier call stop being valid.
    XQZTREEDATA& AddListing(TreeItem item, std::uint32_t siteId, std::u16string categories = {},
                            std::u16string orders = {}) {
        auto node = std::make_unique<XQZTREEDATA>();
        node->kind = 0;
        node->siteId = siteId;
        node->categories = std::move(categories);
        node->orders = std::move(orders);
        return *(nodes[item] = std::move(node));
    }
    void RequestVideos(TreeItem item, int start, int count, int resetCache,
                       int resetArgument) override {
        requests.push_back({item, start, count, resetCache, resetArgument});
        // Requests for items without a node are still recorded and still answered; only the node
        // update is skipped.
        if (auto* node = GetNodeData(item)) {
            node->startIndex = start;
            node->count = count;
            // A reset empties the cache and sets total to -1; the tests show the view counting
            // zero pages for -1.
            if (resetCache) {
                node->cache.clear();
                node->total = -1;
            }
        }
        // The answer runs inside RequestVideos, so the view receives VideosReady before its own
        // request call returns.
        if (answer)
            answer(item, start, count);
    }
    // Returns null for items that were never added, which tests use to stand for items the tree no
    // longer has.
    XQZTREEDATA* GetNodeData(TreeItem item) override {
        auto it = nodes.find(item);
        return it == nodes.end() ? nullptr : it->second.get();
    }
    void SetItemImage(TreeItem item, int image, int selected) override {
        images.push_back({item, image, selected});
    }

    std::map<TreeItem, std::unique_ptr<XQZTREEDATA>> nodes;
    std::vector<Request> requests;
    // One SetItemImage call, kept in call order.
    struct Image {
        TreeItem item;
        int image, selected;
    };
    std::vector<Image> images;
    // Empty by default; tests set it to nullptr when they want to fill the node's cache by hand.
    std::function<void(TreeItem, int, int)> answer;
};

// Fills `node` with videos `first`..`last` (inclusive) of a listing.
inline void FillCache(XQZTREEDATA& node, int first, int last) {
    // Appends without clearing, so callers clear the cache first when needed; if first > last
    // nothing is added. For example, FillCache(node, 20, 30) adds 11 entries with indexes 20 to
    // 30.
    for (int i = first; i <= last; ++i) {
        XVIDEOINFO v;
        v.index = i;
        // Every field is derived from the index so that rows can be told apart; for i = 5 the
        // title is "Video 5" and the duration is 50.
        const std::u16string n = vidlark::Utf8ToUtf16(std::to_string(i));
        v.title = u"Video " + n;
        v.url = u"http://127.0.0.1/watch/" + n;
        v.vurl = u"http://127.0.0.1/player/" + n;
        v.thumb = u"http://127.0.0.1/thumb/" + n + u".jpg";
        v.author = u"author" + n;
        v.describe = u"about " + n;
        v.added = u"2007-01-01";
        v.duration = i * 10;
        v.views = i;
        v.rating = 3.0;
        node.cache.push_back(v);
    }
}

// Rows are kept in a vector, and each row's cells are keyed by column number. A hyperlink in
// column 1 supplies the address returned by GetItemUrl.
class FakeList final : public IVideoList {
public:
    struct Row {
        std::map<int, std::u16string> cells;
        std::u16string link, key, thumb;
        double rating = 0;
    };
    int ColumnCount() const override { return 6; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // Valid positions run from 0 to RowCount; RowCount itself appends. Any other position returns
    // -1 and leaves the rows unchanged.
    int InsertRow(int position) override {
        if (position < 0 || position > RowCount())
            return -1;
        rows.insert(rows.begin() + position, Row{});
        return position;
    }
    bool SetCellText(int row, int column, std::u16string_view text, bool hyperlink,
                     std::u16string_view address) override {
        // rows.at throws std::out_of_range for a bad row, so a wrong index fails the test loudly
        // instead of growing the list.
        rows.at(row).cells[column] = std::u16string(text);
        if (hyperlink && column == 1)
            rows.at(row).link = std::u16string(address);
        return true;
    }
    std::u16string GetCellText(int row, int column) const override {
        auto& cells = rows.at(row).cells;
        auto it = cells.find(column);
        return it == cells.end() ? std::u16string() : it->second;
    }
    int SetRating(int row, double rating) override {
        rows.at(row).rating = rating;
        return 1;
    }
    void SetItemKey(int row, std::u16string_view key) override { rows.at(row).key = key; }
    std::u16string GetItemKey(int row) const override { return rows.at(row).key; }
    void SetThumbnailUrl(int row, std::u16string_view url) override { rows.at(row).thumb = url; }
    std::u16string GetThumbnailUrl(int row) const override { return rows.at(row).thumb; }
    std::u16string GetItemUrl(int row) const override { return rows.at(row).link; }
    std::vector<int> SelectedRows() const override { return selected; }
    // `clears` counts the calls so tests can tell whether the view emptied the list.
    void DeleteAllItems() override {
        rows.clear();
        ++clears;
    }
    void StartThumbnailThread() override { ++thumbnailStarts; }
    // detail changes only with style 1; with style 0 the previous detail value is kept.
    void SetStyle(int s, int d) override {
        style = s;
        if (s == 1)
            detail = d;
    }
    int Style() const override { return style; }
    int DetailAndThumbnail() const override { return detail; }
    int SetThumbnailSize(int w, int h) override {
        width = w;
        height = h;
        return 1;
    }
    int ThumbnailWidth() const override { return width; }
    int ThumbnailHeight() const override { return height; }
    // A fixed aspect: a width of 120 pairs with a height of 90.
    float ThumbnailAspect() const override { return 0.75f; }

    std::vector<Row> rows;
    std::vector<int> selected;
    int clears = 0, thumbnailStarts = 0;
    int style = 1, detail = 1, width = 120, height = 90;
};

// Keeps settings in two maps, one for ints and one for strings. A missing key returns the caller's
// default, and every write bumps `writes`.
class MemorySettings final : public ISettingsStore {
public:
    int GetInt(std::u16string_view s, std::u16string_view n, int def) const override {
        auto it = ints.find(Key(s, n));
        return it == ints.end() ? def : it->second;
    }
    std::u16string GetString(std::u16string_view s, std::u16string_view n,
                             std::u16string_view def) const override {
        auto it = texts.find(Key(s, n));
        return it == texts.end() ? std::u16string(def) : it->second;
    }
    bool WriteInt(std::u16string_view s, std::u16string_view n, int v) override {
        ints[Key(s, n)] = v;
        ++writes;
        return true;
    }
    bool WriteString(std::u16string_view s, std::u16string_view n, std::u16string_view v) override {
        texts[Key(s, n)] = std::u16string(v);
        ++writes;
        return true;
    }
    // Section and name are joined with a slash; "Settings" and "Videos Per Page" give
    // "Settings/Videos Per Page".
    static std::u16string Key(std::u16string_view s, std::u16string_view n) {
        return std::u16string(s) + u"/" + std::u16string(n);
    }
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> texts;
    int writes = 0;
};

class FakeSites final : public ISiteLookup {
public:
    // Unknown keys give nullopt; a known key yields the stored SiteFacts.
    std::optional<SiteFacts> Site(std::uint32_t key) const override {
        auto it = sites.find(key);
        if (it == sites.end())
            return std::nullopt;
        return it->second;
    }
    std::map<std::uint32_t, SiteFacts> sites;
};

}  // namespace vidlark::test::videos
