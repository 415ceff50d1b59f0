// The site scripts stored in the catalogs, run against the site-script interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/lua_model.h"
#include "common/script_blob.h"
#include "support/temp_dir.h"

using vidlark::test::BinDir;
using vidlark::test::FixtureCatalog;
using vidlark::test::LuaModel;
using vidlark::test::OpenCatalog;
using Video = std::map<std::string, std::string>;

namespace {

// FixtureScripts sets VIDLARK_FIXTURE_BASE to this value plus a trailing slash, and the expected
// addresses below are built from the same value.
constexpr const char* kBase = "http://127.0.0.1:8123/base";

// Loads the run blob of the site at the given rowid and descrambles it to script text. A blob that
// does not descramble records a failure and yields an empty script.
std::string SiteScript(const std::filesystem::path& catalog, int rowid) {
    auto db = OpenCatalog(catalog);
    const auto blob =
        db.execQuery("select run from t_site where rowid=" + std::to_string(rowid)).getBlobField(0);
    const auto script = vidlark::DescrambleScript(blob);
    EXPECT_TRUE(script.has_value());
    return script ? std::string(script->begin(), script->end()) : std::string();
}

// A site row of the fixture catalog: its rowid, its display name and the key that appears in the
// fixture's addresses.
struct Site {
    int rowid;
    std::string name;
    std::string key;
};
// The order matches rowids 1 to 3, so kSites[rowid - 1] finds the site for a rowid.
const std::vector<Site> kSites = {
    {1, "YouTube", "youtube"}, {2, "Google Video", "google"}, {3, "Yahoo! Video", "yahoo"}};

// A Lua byte-string literal holding exactly `bytes`.
std::string LuaLiteral(const std::string& bytes) {
    // Alphanumeric bytes are kept as they are. Every other byte, including quotes, backslash, line
    // breaks and zero, becomes a three-digit decimal escape, so any byte string round-trips
    // through Lua. For example "a b" becomes 'a\032b'.
    std::string lit = "'";
    for (unsigned char c : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03u", c);
        // isalnum is called with the unsigned byte. In the default C locale only ASCII letters and
        // digits pass it, so 0xE9 becomes \233.
        lit += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(buf);
    }
    return lit + "'";
}

// What one GetVideoInfo call produced: the error text if the call raised one, otherwise the total,
// the argument for the following page, and the videos read from cInfos.
struct Answer {
    std::optional<std::string> error;
    std::optional<double> total;
    std::optional<std::string> next;  // cNewExt
    std::optional<std::vector<Video>> videos;
};

// One listing or search page in the order of the program: Setting, script, Initalize
// (init >= 0), then the call.
Answer VideoPage(const std::string& script, const std::string& setting, const std::string& argument,
                 int start, int init = -1, const char* before = nullptr) {
    // Each page gets a fresh interpreter, so nothing the script sets carries over from one page to
    // the next except through the argument returned in cNewExt.
    LuaModel lua;
    EXPECT_EQ(lua.Run(setting), std::nullopt);
    EXPECT_EQ(lua.RunScript(script), std::nullopt);
    // before runs after the script is loaded but ahead of Initalize and the call, so any globals
    // it sets are in place when the call runs.
    if (before) {
        EXPECT_EQ(lua.Run(before), std::nullopt);
    }
    if (init >= 0) {
        EXPECT_EQ(lua.Run("Initalize(" + std::to_string(init) + ");"), std::nullopt);
    }
    Answer a;
    // The three results are stored in globals and read back through LuaModel. If the call raises
    // an error, the page stops here with total, next and videos left empty.
    a.error = lua.Run("cTotal,cInfos,cNewExt=GetVideoInfo(" + argument + ");");
    if (a.error)
        return a;
    a.next = lua.Wide("cNewExt");
    a.total = lua.Number("cTotal");
    // Videos gets the page start and the total. The failure-mode test shows it yields no value
    // when an entry is not a table.
    if (a.total)
        a.videos = lua.Videos(start, static_cast<int>(*a.total));
    return a;
}

// An address or details call in the script-first order; the global it sets, if wide.
struct CallResult {
    // error holds the message the call raised, if any. lua stays alive inside the result so the
    // test can read the globals the call set.
    std::optional<std::string> error;
    LuaModel lua;
};

// Loads the script before running the setting, the reverse of the VideoPage order. The setting and
// the call then run together as one chunk.
void ScriptFirst(CallResult& r, const std::string& script, const std::string& call) {
    EXPECT_EQ(r.lua.RunScript(script), std::nullopt);
    r.error = r.lua.Run(vidlark::test::OtherSetting() + "\n" + call);
}

class FixtureScripts : public ::testing::Test {
protected:
    // setenv with overwrite set to 1 replaces any earlier value. TearDown removes it, so later
    // tests that are not part of this fixture see no base left over.
    void SetUp() override { setenv("VIDLARK_FIXTURE_BASE", (std::string(kBase) + "/").c_str(), 1); }
    void TearDown() override { unsetenv("VIDLARK_FIXTURE_BASE"); }
};

}  // namespace

// Only an L placed directly before a quote in code is rewritten to __W. An L inside a string, in a
// line or block comment, in a long-bracket string, or at the end of an identifier such as fooL is
// left as it is.
TEST(LuaModel, TranslatesOnlyWideLiterals) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x = L\"a\"", "x = __W\"a\""},
        {"x = L'a'..L\"b\"", "x = __W'a'..__W\"b\""},
        {"x = 'L\"a\"'", "x = 'L\"a\"'"},
        {"x = \"\\\"L'a'\"", "x = \"\\\"L'a'\""},
        {"-- L\"a\"\nx=L\"b\"", "-- L\"a\"\nx=__W\"b\""},
        {"--[[ L\"a\"\n]] x = [==[L'b']==]", "--[[ L\"a\"\n]] x = [==[L'b']==]"},
        {"fooL\"a\" + L", "fooL\"a\" + L"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(vidlark::test::TranslateWideLiterals(in), out);
}

// Each case gives the site, the list, the total, the page start, the page size and the number of
// videos expected. With total 45, start 40 and 20 per page, 45 - 40 = 5 remain. With start 12 and
// total 12, none remain.
TEST_F(FixtureScripts, ListingPagesAreMadeFromArgumentsAndSetting) {
    struct Case {
        int site;
        std::string list;
        int total, start, count;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {1, "most_viewed", 45, 0, 20, 20},    {1, "most_viewed", 45, 40, 20, 5},
        {2, "most_viewed", 120, 100, 50, 20}, {3, "most_recent", 12, 11, 5, 1},
        {3, "most_recent", 12, 12, 5, 0},     {1, "empty", 0, 0, 20, 0},
    };
    for (const auto& c : cases) {
        const Site& site = kSites[c.site - 1];
        SCOPED_TRACE(site.name + " " + c.list + " from " + std::to_string(c.start));
        // The argument is the list name and the total; the fixture script reports that total back
        // and builds every field from the list and the index.
        const std::string arg = "'list','" + c.list + "'," + std::to_string(c.total);
        const auto a = VideoPage(SiteScript(FixtureCatalog(), c.site),
                                 vidlark::test::ListingSetting("Music", "Today", c.start, c.count),
                                 arg, c.start, 1);
        ASSERT_EQ(a.error, std::nullopt);
        EXPECT_EQ(a.total, c.total);
        // The next argument repeats the list and the total with page number 2 appended, and the
        // list comes back in double quotes.
        EXPECT_EQ(a.next, "'list',\"" + c.list + "\"," + std::to_string(c.total) + ",2");
        ASSERT_TRUE(a.videos.has_value());
        ASSERT_EQ(a.videos->size(), c.expected);
        for (size_t k = 0; k < a.videos->size(); ++k) {
            const Video& v = (*a.videos)[k];
            // Videos are numbered from the page start, so on a page starting at 40 the k-th video
            // is #40+k.
            const std::string index = std::to_string(c.start + k);
            const std::string id = c.list + "-" + index;
            const std::string media = std::string(kBase) + "/media/" + site.key + "/" + id + ".flv";
            EXPECT_EQ(v.size(), 10u);
            EXPECT_EQ(v.at("title"), site.name + " " + c.list + " #" + index);
            EXPECT_EQ(v.at("url"), std::string(kBase) + "/watch/" + site.key + "/" + id);
            EXPECT_EQ(v.at("thumb"), std::string(kBase) + "/thumb/" + site.key + "/" + id + ".jpg");
            EXPECT_EQ(v.at("vurl"),
                      std::string(kBase) + "/player/" + site.key + ".swf?file=" + media);
            EXPECT_EQ(v.at("duration"), std::to_string(60 + c.start + k));
            // A video whose index ends in 9 has views "n/a". Every other video has 1000 times its
            // one-based position, so index 40 gives 41000.
            EXPECT_EQ(v.at("views"), (c.start + k) % 10 == 9
                                         ? std::string("n/a")
                                         : std::to_string(1000 * (c.start + k + 1)));
            EXPECT_EQ(v.at("describe"), "category=Music order=Today init=1");
        }
    }
}

// Page one runs with Initalize(0) and page two without it. Both ask for start 20, so the same
// videos come back, and the page counter in the chained argument goes from 2 to 3.
TEST_F(FixtureScripts, NextArgumentContinuesTheChain) {
    const std::string script = SiteScript(FixtureCatalog(), 1);
    const auto setting = vidlark::test::ListingSetting("", "", 20, 10);
    const auto first = VideoPage(script, setting, "'list','most_viewed',45", 20, 0);
    ASSERT_TRUE(first.next && first.videos);
    const auto second = VideoPage(script, setting, *first.next, 20);
    ASSERT_TRUE(second.next && second.videos);
    EXPECT_EQ(*second.next, "'list',\"most_viewed\",45,3");
    ASSERT_EQ(second.videos->size(), first.videos->size());
    for (size_t k = 0; k < first.videos->size(); ++k) {
        EXPECT_EQ((*second.videos)[k].at("url"), (*first.videos)[k].at("url"));
    }
    // Initalize ran only for the first page of the run.
    EXPECT_EQ(first.videos->front().at("describe"), "category= order= init=0");
    EXPECT_EQ(second.videos->front().at("describe"), "category= order= init=none");
}

TEST_F(FixtureScripts, SearchTextReachesTitlesAndNextArgumentUnchanged) {
    // Each text is run for three pages, and each cNewExt becomes the next argument. Titles must
    // still hold the original text, so the script has to pass quotes, backslashes, line breaks,
    // high bytes and a zero through untouched. The length 14 keeps the zero byte and the x after
    // it. The text "x total=3" makes the script report 3, so a five-item page holds three videos.
    const std::vector<std::pair<std::string, double>> texts = {
        {"cats", 40},
        {"it's \"quoted\" \\ back", 40},
        {"line\nbreak\r end", 40},
        {std::string("caf\xE9 \x01\xFF zero\0x", 14), 40},
        {"x total=3", 3},
    };
    const std::string script = SiteScript(FixtureCatalog(), 2);
    for (const auto& [text, total] : texts) {
        SCOPED_TRACE(text);
        std::string argument = LuaLiteral(text) + ",'Keywords'";
        for (int step = 1; step <= 3; ++step) {
            const auto a = VideoPage(script, vidlark::test::SearchSetting(0, 5), argument, 0);
            ASSERT_EQ(a.error, std::nullopt);
            EXPECT_EQ(a.total, total);
            ASSERT_TRUE(a.videos && a.next);
            ASSERT_EQ(a.videos->size(), std::min<size_t>(5, static_cast<size_t>(total)));
            // Video 1 is checked for the search text in its title. The describe field of video 0
            // begins with the step of the chain.
            EXPECT_EQ(a.videos->at(1).at("title"), "Google Video search #1: " + text);
            EXPECT_EQ(a.videos->at(0).at("describe").substr(0, 7),
                      "step=" + std::to_string(step) + " ");
            argument = *a.next;
        }
    }
}

// Takes video 3 of the top_rated list with total 7 and checks every address call against it. Each
// call gets a fresh interpreter through ScriptFirst.
TEST_F(FixtureScripts, PlayerAndMediaAddressesFollowFromTheVideo) {
    for (const auto& site : kSites) {
        SCOPED_TRACE(site.name);
        const std::string script = SiteScript(FixtureCatalog(), site.rowid);
        const auto page = VideoPage(script, vidlark::test::ListingSetting("", "", 3, 1),
                                    "'list','top_rated',7", 3);
        ASSERT_TRUE(page.videos && page.videos->size() == 1);
        const Video& v = page.videos->front();
        const std::string media = std::string(kBase) + "/media/" + site.key + "/top_rated-3.flv";
        const std::string info = std::string(kBase) + "/info/" + site.key + "/top_rated-3";
        // The key of a different site, used to check that another site's media is refused.
        const std::string other = site.key == "yahoo" ? "google" : "yahoo";

        auto wide = [&](const std::string& call, const char* global) {
            CallResult r;
            ScriptFirst(r, script, call);
            EXPECT_EQ(r.error, std::nullopt) << call;
            return r.lua.Wide(global);
        };
        // The video's own page address maps to its player address, while an address outside the
        // base maps to an empty string.
        EXPECT_EQ(wide("cSwfUrl=GetVideoUrl('" + v.at("url") + "');", "cSwfUrl"), v.at("vurl"));
        EXPECT_EQ(wide("cSwfUrl=GetVideoUrl('http://127.0.0.1:1/elsewhere');", "cSwfUrl"), "");
        struct Resource {
            std::string address, flv, info;
        };
        // Each address is listed with the flv and info addresses expected for it. The site's own
        // media maps to itself, and its player address maps to the info address. Another site's
        // media and other files map to nothing. rtmp-2 maps to an RTMP address, while rtmp-x maps
        // to itself like plain media.
        const std::vector<Resource> resources = {
            {media, media, ""},
            {v.at("vurl"), "", info},
            {std::string(kBase) + "/media/" + other + "/top_rated-3.flv", "", ""},
            {std::string(kBase) + "/crossdomain.xml", "", ""},
            // The RTMP listing's media streams from the local RTMP server.
            {std::string(kBase) + "/media/" + site.key + "/rtmp-2.flv",
             "rtmp://127.0.0.1/DidovaZirod|clip", ""},
            {std::string(kBase) + "/media/" + site.key + "/rtmp-x.flv",
             std::string(kBase) + "/media/" + site.key + "/rtmp-x.flv", ""},
        };
        for (const auto& res : resources) {
            CallResult r;
            ScriptFirst(r, script,
                        "cFlvUrl=GetFlvUrl('" + res.address + "');cInfoUrl=GetInfoUrl('" +
                            res.address + "');");
            EXPECT_EQ(r.error, std::nullopt);
            EXPECT_EQ(r.lua.Wide("cFlvUrl"), res.flv) << res.address;
            EXPECT_EQ(r.lua.Wide("cInfoUrl"), res.info) << res.address;
        }
        // GetInfo runs in the VideoPage order, with the setting first. It must give seven fields,
        // and six of them must match the listing's video; describe is not compared.
        LuaModel details;
        ASSERT_EQ(details.Run(vidlark::test::OtherSetting()), std::nullopt);
        ASSERT_EQ(details.RunScript(script), std::nullopt);
        ASSERT_EQ(details.Run("cVideoInfo=GetInfo('" + media + "','" + info + "');"), std::nullopt);
        const auto fields = details.WideFields("cVideoInfo");
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(fields->size(), 7u);
        for (const char* name : {"vurl", "author", "title", "duration", "thumb", "url"}) {
            EXPECT_EQ(fields->at(name), v.at(name)) << name;
        }
    }
}

// "fail" makes GetVideoInfo raise an error whose text reaches Answer.error. "badentry" reports a
// total of 5, but no videos are read. "fromone" reports 5 but yields an empty list.
TEST_F(FixtureScripts, FailureModesForErrorPaths) {
    const std::string script = SiteScript(FixtureCatalog(), 1);
    const auto setting = vidlark::test::ListingSetting("", "", 0, 20);
    const auto failed = VideoPage(script, setting, "'fail'", 0);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_NE(failed.error->find("fixture listing failed"), std::string::npos) << *failed.error;

    const auto bad = VideoPage(script, setting, "'badentry'", 0);
    EXPECT_EQ(bad.total, 5);
    EXPECT_FALSE(bad.videos.has_value());  // entry 0 is not a table

    const auto fromOne = VideoPage(script, setting, "'fromone'", 0);
    EXPECT_EQ(fromOne.total, 5);
    ASSERT_TRUE(fromOne.videos.has_value());
    EXPECT_TRUE(fromOne.videos->empty());

    // Addresses ending in /fail make GetVideoUrl and GetInfo raise an error instead of returning.
    for (const std::string& call :
         {"cSwfUrl=GetVideoUrl('" + std::string(kBase) + "/watch/youtube/fail');",
          "cVideoInfo=GetInfo('', '" + std::string(kBase) + "/info/youtube/fail');"}) {
        CallResult r;
        ScriptFirst(r, script, call);
        EXPECT_TRUE(r.error.has_value()) << call;
    }
}

// With VIDLARK_FIXTURE_BASE unset, the fixture script builds addresses on its own default base,
// which the expected thumb address reflects.
TEST(FixtureScriptsBase, DefaultBaseNeedsNoServer) {
    unsetenv("VIDLARK_FIXTURE_BASE");
    const auto a = VideoPage(SiteScript(FixtureCatalog(), 3),
                             vidlark::test::ListingSetting("", "", 0, 1), "'list','x',1", 0);
    ASSERT_TRUE(a.videos && a.videos->size() == 1);
    EXPECT_EQ(a.videos->front().at("thumb"), "http://127.0.0.1:9/thumb/yahoo/x-0.jpg");
}

namespace {
// A net module that answers every GET with BODY and records the addresses asked for.
constexpr const char* kFakeNet = R"lua(
FETCHED, CLOSED = {}, 0
net = {}
net.__index = net
function net.Init(agent, proxy, user, pwd) return setmetatable({ agent = agent }, net) end
function net.Open(client, url) FETCHED[#FETCHED + 1] = url return { pos = 1 } end
function net.ReadBlock(r, n)
	if r.pos > #BODY then return nil end
	local block = string.sub(BODY, r.pos, r.pos + n - 1)
	r.pos = r.pos + n
	return block
end
function net.Close(r) CLOSED = CLOSED + 1 end
)lua";
}  // namespace

// The "remote" argument makes the script fetch its listing through the net module that before
// installs. The fake body is a total line followed by one tab-separated line of ten fields per
// video. A title holding UTF-8 bytes checks that text passes through unchanged.
TEST_F(FixtureScripts, RemoteListingAndPageUseTheNetModule) {
    const std::string script = SiteScript(FixtureCatalog(), 1);
    // The first line carries the total the script must report, 42, with the same CRLF line ends as
    // the video lines.
    std::string body = "42\r\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        body += "U" + n + "\tA" + n + "\tT\xC3\xA9" + n + "\tD" + n + "\t6" + n + "\tTH" + n +
                "\tAD" + n + "\t10" + n + "\t4.5\tV" + n + "\r\n";
    }
    const std::string before = std::string(kFakeNet) + "BODY = " + LuaLiteral(body);
    const auto a = VideoPage(script, vidlark::test::ListingSetting("", "", 20, 3),
                             "'remote','/list/youtube'", 20, -1, before.c_str());
    ASSERT_EQ(a.error, std::nullopt);
    EXPECT_EQ(a.total, 42);
    EXPECT_EQ(a.next, "'remote',\"/list/youtube\",2");
    ASSERT_TRUE(a.videos.has_value());
    ASSERT_EQ(a.videos->size(), 3u);
    EXPECT_EQ(a.videos->at(2).at("title"),
              "T\xC3\xA9"
              "2");
    EXPECT_EQ(a.videos->at(2).at("vurl"), "V2");
    EXPECT_EQ(a.videos->at(0).size(), 10u);

    // Here before runs ahead of the script, so the fake net is in place when GetVideoUrl fetches
    // the page. The player address is taken from the src of the embed tag.
    LuaModel lua;
    ASSERT_EQ(lua.Run(before), std::nullopt);
    ASSERT_EQ(lua.Run("BODY = '<html><embed type=\"x\" src=\"http://127.0.0.1:8/p.swf?v=1\">'"),
              std::nullopt);
    ASSERT_EQ(lua.RunScript(script), std::nullopt);
    ASSERT_EQ(lua.Run(vidlark::test::OtherSetting() + "\ncSwfUrl=GetVideoUrl('" +
                      std::string(kBase) + "/page/7');"),
              std::nullopt);
    EXPECT_EQ(lua.Wide("cSwfUrl"), "http://127.0.0.1:8/p.swf?v=1");
    // The fake net records every opened address and counts closes. Exactly one fetch of the page
    // and one close are expected.
    EXPECT_EQ(lua.Run("assert(FETCHED[1] == '" + std::string(kBase) + "/page/7' and CLOSED == 1)"),
              std::nullopt);
}

// Listing and search with the shipped scripts must give total 0 and an empty next argument. cInfos
// must still be a table, and the address calls must give empty strings. GetInfo must give all
// seven fields empty.
TEST(ShippedScripts, AnswerEveryCallWithEmptyResults) {
    for (const auto& site : kSites) {
        SCOPED_TRACE(site.name);
        const std::string script = SiteScript(BinDir() / "Kestos.qzd", site.rowid);
        for (const auto& [setting, argument] :
             {std::pair{vidlark::test::ListingSetting("Music", "Today", 0, 20),
                        std::string("'most_viewed'")},
              std::pair{vidlark::test::SearchSetting(0, 20), std::string("'cats','Keywords'")}}) {
            const auto a = VideoPage(script, setting, argument, 0, 1);
            ASSERT_EQ(a.error, std::nullopt);
            EXPECT_EQ(a.total, 0);
            EXPECT_EQ(a.next, "");
            LuaModel lua;  // cInfos must still be a table
            ASSERT_EQ(lua.Run(setting), std::nullopt);
            ASSERT_EQ(lua.RunScript(script), std::nullopt);
            ASSERT_EQ(lua.Run("cTotal,cInfos,cNewExt=GetVideoInfo(" + argument + ");"),
                      std::nullopt);
            EXPECT_TRUE(lua.IsTable("cInfos"));
        }
        CallResult r;
        ScriptFirst(r, script,
                    "cSwfUrl=GetVideoUrl('http://127.0.0.1/v');cFlvUrl=GetFlvUrl('http://127.0.0.1/"
                    "r');cInfoUrl=GetInfoUrl('http://127.0.0.1/r');cVideoInfo=GetInfo('a','b');");
        ASSERT_EQ(r.error, std::nullopt);
        for (const char* global : {"cSwfUrl", "cFlvUrl", "cInfoUrl"}) {
            EXPECT_EQ(r.lua.Wide(global), "") << global;
        }
        const auto info = r.lua.WideFields("cVideoInfo");
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(*info, (Video{{"vurl", ""},
                                {"author", ""},
                                {"title", ""},
                                {"describe", ""},
                                {"duration", ""},
                                {"thumb", ""},
                                {"url", ""}}));
    }
}
