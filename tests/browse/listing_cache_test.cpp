// The listing cache rules without any window: page plans, storing answers, reload take-over
// and the conversions of the script's texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "browse/explorer/ListingCache.h"

namespace vidlark::browse {
namespace {

// Adds entries for each inclusive [first, last] range in turn, so {{0,2},{5,5}} gives indexes 0,
// 1, 2, 5; each title ends in the last digit of its index.
std::vector<XVIDEOINFO> Videos(const std::vector<std::pair<int, int>>& ranges) {
    std::vector<XVIDEOINFO> videos;
    for (auto [first, last] : ranges) {
        for (int i = first; i <= last; ++i) {
            XVIDEOINFO& v = videos.emplace_back();
            v.index = i;
            v.title = u"cached " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        }
    }
    return videos;
}

// The indexes in stored order, so that whole caches can be compared at once.
std::vector<int> Indexes(const std::vector<XVIDEOINFO>& videos) {
    std::vector<int> out;
    for (const auto& v : videos)
        out.push_back(v.index);
    return out;
}

// Inclusive at both ends: Range(24, 47) holds 24 values.
std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// One planning scenario: the cached runs, the page asked for and the two reset flags. The expected
// values say whether the page comes wholly from the cache, or else which start and count are still
// to be fetched.
struct PlanCase {
    const char* name;
    std::vector<std::pair<int, int>> cached;
    int start, count;
    bool resetCache, resetArgument;
    bool expectCached;
    int expectStart, expectCount;
};

TEST(ListingCache, PlansOnlyTheMissingEndOfAPage) {
    // In the fourth case the page 24 to 47 has 24 to 30 cached, so the plan asks from 31 for 47 -
    // 31 + 1 = 17. The last case has start + count pass INT_MAX, and the plan keeps both values
    // unchanged.
    const PlanCase cases[] = {
        {"empty cache", {}, 0, 20, false, false, false, 0, 20},
        {"whole page cached", {{0, 19}}, 0, 20, false, false, true, 0, 20},
        {"page inside a longer cache", {{0, 39}}, 20, 10, false, false, true, 20, 10},
        {"24..30 cached, 24..47 asked", {{24, 30}}, 24, 24, false, false, false, 31, 17},
        {"cache before the page only", {{0, 9}}, 20, 10, false, false, false, 20, 10},
        {"cache after the page only", {{30, 39}}, 20, 10, false, false, false, 20, 10},
        {"last video of the page missing", {{0, 18}}, 0, 20, false, false, false, 19, 1},
        {"reset cache asks for all", {{0, 19}}, 0, 20, true, false, false, 0, 20},
        {"reset argument keeps the cache", {{0, 19}}, 0, 20, false, true, true, 0, 20},
        {"start near the top of the range",
         {},
         INT_MAX - 1,
         20,
         false,
         false,
         false,
         INT_MAX - 1,
         20},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh node with total 45 and different current and initial
        // arguments, so the checks can tell which reset touched which field.
        XQZTREEDATA node;
        node.kind = kNodeListing;
        node.cache = Videos(c.cached);
        node.total = 45;
        node.argument = u"'later'";
        node.initialArgument = u"'first'";
        const std::size_t before = node.cache.size();

        PagePlan plan = PlanPageRequest(node, c.start, c.count, c.resetCache, c.resetArgument);

        EXPECT_EQ(plan.cached, c.expectCached);
        if (!c.expectCached) {
            EXPECT_EQ(plan.start, c.expectStart);
            EXPECT_EQ(plan.count, c.expectCount);
        }
        // The node remembers the page as asked, before any reduction.
        EXPECT_EQ(node.startIndex, c.start);
        EXPECT_EQ(node.count, c.count);
        // Only resetCache empties the cache. Either reset sets total to -1, and only resetArgument
        // restores the initial argument.
        EXPECT_EQ(node.cache.size(), c.resetCache ? 0u : before);
        EXPECT_EQ(node.total, c.resetCache || c.resetArgument ? -1 : 45);
        EXPECT_EQ(node.argument, c.resetArgument ? u"'first'" : u"'later'");
    }
}

// One answer entry whose numeric fields are texts, as a script result gives them.
vidlark::XVIDEOINFO Result(int index) {
    vidlark::XVIDEOINFO v;
    v.index = index;
    v.title = u"new";
    v.duration = u"61";
    v.views = u"100";
    v.rating = u"2.5";
    return v;
}

// expectIndexes is the whole cache after the answer is merged into it.
struct StoreCase {
    const char* name;
    std::vector<std::pair<int, int>> cached;
    int start;
    int total;
    int answered;  // videos in the answer, from `start` on
    std::vector<int> expectIndexes;
};

TEST(ListingCache, StoresAnswersInIndexOrder) {
    // An answer of 10 to 12 lands between the runs 0 to 4 and 20 to 24, so the cache stays sorted
    // by index. With a total of 0, a negative total or a total below the start, no answered video
    // is kept, yet total and argument are still taken from the page.
    const StoreCase cases[] = {
        {"first page", {}, 0, 45, 20, Range(0, 19)},
        {"appended after the cache", {{0, 9}}, 10, 45, 5, Range(0, 14)},
        {"missing end of a page", {{24, 30}}, 31, 100, 17, Range(24, 47)},
        {"between two cached runs",
         {{0, 4}, {20, 24}},
         10,
         45,
         3,
         {0, 1, 2, 3, 4, 10, 11, 12, 20, 21, 22, 23, 24}},
        {"before a later run", {{20, 24}}, 0, 45, 2, {0, 1, 20, 21, 22, 23, 24}},
        {"a page of thousands before a later run of thousands",
         {{4800, 9599}},
         0,
         100000,
         4800,
         Range(0, 9599)},
        {"total 0 stores nothing", {{0, 2}}, 3, 0, 2, Range(0, 2)},
        {"negative total stores nothing", {}, 0, -5, 2, {}},
        {"total below the start stores nothing", {}, 10, 5, 2, {}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        XQZTREEDATA node;
        node.kind = kNodeListing;
        node.cache = Videos(c.cached);
        script::VideoPage page;
        page.total = c.total;
        page.newExt = u"'next',2";
        for (int k = 0; k < c.answered; ++k)
            page.videos.push_back(Result(c.start + k));

        StoreListingAnswer(node, c.start, page);

        EXPECT_EQ(Indexes(node.cache), c.expectIndexes);
        EXPECT_EQ(node.total, c.total);
        EXPECT_EQ(node.argument, u"'next',2");
    }
}

TEST(ListingCache, ReloadTakesOverCacheTotalAndArgument) {
    // The old node holds a position in the listing: category, order, the last argument, page start
    // and count, total, and 40 cached videos.
    XQZTREEDATA old;
    old.kind = kNodeListing;
    old.rowId = 7;
    old.category = u"Comedy";
    old.order = u"Today";
    old.argument = u"'list','x',45,3";
    old.startIndex = 20;
    old.count = 20;
    old.total = 45;
    old.cache = Videos({{0, 39}});

    // The fresh node has the same rowId plus its own initial argument and categories, which the
    // take-over must leave alone.
    XQZTREEDATA fresh;
    fresh.kind = kNodeListing;
    fresh.rowId = 7;
    fresh.initialArgument = u"'list','x',45";
    fresh.categories = u"Comedy,Music";
    TakeOverListing(fresh, old);

    EXPECT_EQ(fresh.category, u"Comedy");
    EXPECT_EQ(fresh.order, u"Today");
    EXPECT_EQ(fresh.argument, u"'list','x',45,3");
    EXPECT_EQ(fresh.startIndex, 20);
    EXPECT_EQ(fresh.count, 20);
    EXPECT_EQ(fresh.total, 45);
    EXPECT_EQ(Indexes(fresh.cache), Range(0, 39));
    // What the catalog gave the new node stays.
    EXPECT_EQ(fresh.initialArgument, u"'list','x',45");
    EXPECT_EQ(fresh.categories, u"Comedy,Music");
    // A copy: the old node can go.
    old.cache.clear();
    EXPECT_EQ(fresh.cache.size(), 40u);
}

// As the cases show, leading whitespace and a sign are accepted and reading stops at the first
// non-digit. No digits gives 0, and the result is clamped to the int range, so "12.9" gives 12 and
// "99999999999" gives INT_MAX.
TEST(ListingCache, ConvertsDecimalTexts) {
    const struct {
        std::u16string text;
        int value;
    } ints[] = {
        {u"123", 123},
        {u"  -42x", -42},
        {u"abc", 0},
        {u"", 0},
        {u"+7", 7},
        {u"12.9", 12},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
        {u"\t15 s", 15},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(DecimalToInt(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
    // The longest leading number is taken, exponent included: "2.5e1" gives 25 and "-1.25abc"
    // gives -1.25.
    const struct {
        std::u16string text;
        double value;
    } doubles[] = {
        {u"4.5", 4.5},        {u" 3", 3.0},   {u"x", 0.0}, {u"2.5e1", 25.0},
        {u"-1.25abc", -1.25}, {u"+0.5", 0.5}, {u"", 0.0},
    };
    for (const auto& c : doubles) {
        EXPECT_DOUBLE_EQ(DecimalToDouble(c.text), c.value)
            << std::string(c.text.begin(), c.text.end());
    }
}

// Texts that are shown lose their HTML entities, and &nbsp; becomes a space; duration, views and
// rating become numbers.
TEST(ListingCache, CachedVideoDecodesTextsAndConvertsNumbers) {
    vidlark::XVIDEOINFO result;
    result.index = 3;
    result.url = u"http://127.0.0.1/watch?a=1&amp;b=2";
    result.thumb = u"http://127.0.0.1/t.jpg?x&amp;y";
    result.vurl = u"http://127.0.0.1/p.swf";
    result.added = u"2007-01-02 &amp;";
    result.author = u"Tom &amp; Jerry";
    result.title = u"&lt;b&gt;Hi&#39;";
    result.describe = u"a &quot;b&quot;&nbsp;c";
    result.duration = u"125";
    result.views = u"n/a";
    result.rating = u"4.25";

    XVIDEOINFO video = MakeCachedVideo(result);
    EXPECT_EQ(video.author, u"Tom & Jerry");
    EXPECT_EQ(video.title, u"<b>Hi'");
    EXPECT_EQ(video.describe, u"a \"b\" c");
    // Addresses and the date are stored as the script gave them.
    EXPECT_EQ(video.url, result.url);
    EXPECT_EQ(video.thumb, result.thumb);
    EXPECT_EQ(video.added, result.added);
    EXPECT_EQ(video.vurl, result.vurl);
    EXPECT_EQ(video.duration, 125);
    // "n/a" is stored as -1, which sets it apart from the 0 that an unreadable number gives.
    EXPECT_EQ(video.views, -1);
    EXPECT_DOUBLE_EQ(video.rating, 4.25);

    result.views = u"1500";
    EXPECT_EQ(MakeCachedVideo(result).views, 1500);
    result.views = u"N/A";  // only the exact text means "not available"
    EXPECT_EQ(MakeCachedVideo(result).views, 0);
}

}  // namespace
}  // namespace vidlark::browse
