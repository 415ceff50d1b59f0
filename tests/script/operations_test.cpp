// Script operations against the fixture site and small probe scripts: call order, Setting per
// operation, which errors are shown, safe pasting of values, and result reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "common/message_box.h"
#include "common/utf.h"
#include "script/host/call_texts.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/site_scripts.h"
#include "support/temp_dir.h"

namespace {

using namespace vidlark::script;
using vidlark::U16;
using vidlark::U8;
using vidlark::test::Bytes;
using vidlark::test::FixtureScript;
using vidlark::test::Host;
using Status = OperationStatus;

// The fixture site's addresses begin with this text. The tests only compare texts built from it.
constexpr const char* kBase = "http://127.0.0.1:9";

// Answers every call with a text describing what it saw: whether Setting existed when the
// script's top-level code ran, Setting's fields, the arguments, and whether anything set the
// global `pwned`.
constexpr std::string_view kProbe = R"lua(
local function wide(bytes)
  local t = L""
  for i = 1, #bytes do t = t .. wstring.char(string.byte(bytes, i)) end
  return t
end
local atTop = tostring(Setting ~= nil)
local function settingText()
  if not Setting then return "nil" end
  local keys = {}
  for k in pairs(Setting) do keys[#keys + 1] = k end
  table.sort(keys)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = k .. "=" .. tostring(Setting[k]) end
  return table.concat(parts, ";")
end
local function probe(...)
  local args = { ... }
  for i = 1, select("#", ...) do args[i] = type(args[i]) .. ":" .. tostring(args[i]) end
  return wide("top=" .. atTop .. " setting=" .. settingText() .. " args=" ..
    table.concat(args, ",") .. (pwned and " PWNED" or ""))
end
local function entry(text)
  return { url = text, author = L"", title = L"", describe = L"", duration = L"", thumb = L"",
    added = L"", views = L"", rating = L"", vurl = L"" }
end
function GetVideoInfo(...) return 100000, { [0] = entry(probe(...)) }, L"next" end
function GetVideoUrl(...) return probe(...) end
function GetFlvUrl(...) return probe(...) end
function GetInfoUrl(...) return probe(...) end
function GetInfo(...)
  local e = entry(probe(...))
  return { vurl = e.url, author = L"", title = L"", describe = L"", duration = L"", thumb = L"",
    url = L"" }
end
)lua";

// What the probe answers for `bytes`: one unit per byte.
std::u16string Widened(std::string_view bytes) {
    // Each byte becomes one UTF-16 unit of the same value, for example 0xC3 becomes U+00C3. This
    // matches the probe's wide(), which calls wstring.char once per byte.
    std::u16string out;
    for (unsigned char c : bytes) {
        out.push_back(c);
    }
    return out;
}

// Keeps the low 8 bits of each unit: U+0141 becomes 0x41 'A', and U+1F600, stored as the units
// D83D DE00, becomes 0x3D 0x00.
std::string LowBytes(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

// Runs one operation of `script` with `value` in every place the operation pastes a value;
// returns the probe's answer (or the error).
using Operation = std::function<std::u16string(Host&, const std::vector<std::uint8_t>&,
                                               const std::u16string& value)>;

struct NamedOperation {
    const char* name;
    Operation run;
};

// On any status but Ok the result is "error: " and the message. Tests find failures by that
// prefix.
std::u16string Answer(Status status, const std::string& error, const std::u16string& text) {
    return status == Status::Ok ? text : U16("error: " + error);
}

const std::vector<NamedOperation>& Operations() {
    // Built once per process. Each lambda puts the value in every text slot of its request. The
    // listing request uses start 7, at most 3 results and the ext "'x',2", which the probe sees as
    // the arguments string:x and number:2.
    static const std::vector<NamedOperation> ops = {
        {"listing",
         [](Host& h, const auto& script, const std::u16string& v) {
             ListingPageRequest r{script, v, v, v, 7, 3, u"'x',2", std::nullopt};
             VideoPage p = RunListingPage(h.context, r);
             // A page with no videos gives an empty text instead of indexing into the empty
             // vector.
             return Answer(p.status, p.error, p.videos.empty() ? u"" : p.videos[0].url);
         }},
        {"search",
         [](Host& h, const auto& script, const std::u16string& v) {
             // SearchArgumentText builds the ext from the search value. The probe sees it as its
             // argument before "Keywords".
             SearchPageRequest r{script, v, 0, 20, SearchArgumentText(v), false};
             VideoPage p = RunSearchPage(h.context, r);
             return Answer(p.status, p.error, p.videos.empty() ? u"" : p.videos[0].url);
         }},
        {"player",
         [](Host& h, const auto& script, const std::u16string& v) {
             AddressResult a = RunPlayerAddress(h.context, {script, v, v});
             return Answer(a.status, a.error, a.address);
         }},
        {"media",
         [](Host& h, const auto& script, const std::u16string& v) {
             AddressResult a = RunMediaAddress(h.context, {script, v, v});
             return Answer(a.status, a.error, a.address);
         }},
        {"media+details",
         [](Host& h, const auto& script, const std::u16string& v) {
             MediaDetailsAddresses a = RunMediaAndDetailsAddresses(h.context, {script, v, v});
             // Both addresses are joined with '|' so one text shows both calls' answers.
             return Answer(a.status, a.error, a.flvUrl + u"|" + a.infoUrl);
         }},
        {"details",
         [](Host& h, const auto& script, const std::u16string& v) {
             DetailsResult d = RunDetails(h.context, {script, v, v, v});
             return Answer(d.status, d.error, d.info.vurl);
         }},
    };
    return ops;
}

TEST(ScriptOperations, SettingAndOrderPerOperation) {
    // The probe sorts Setting's keys, so the expected texts list the fields in this order. The
    // password and proxy fields stay empty in every operation.
    const std::string empties = "passWord=;proxy=;proxyPwd=;proxyUser=;referrer=;";
    const std::string other =
        "agent=A;categories=;maxResults=20;orderBy=;" + empties + "startIndex=0;userName=";
    // The listing puts its category and order values into Setting and sets silent=0. The search
    // sets silent=1. The other operations leave categories and orderBy empty and set no silent
    // field.
    const std::map<std::string, std::string> expected = {
        {"listing", "top=true setting=agent=A;categories=A;maxResults=3;orderBy=A;" + empties +
                        "silent=0;startIndex=7;userName= args=string:x,number:2"},
        {"search", "top=true setting=agent=A;categories=;maxResults=20;orderBy=;" + empties +
                       "silent=1;startIndex=0;userName= args=string:A,string:Keywords"},
        // Script first: the top-level code runs before Setting exists; no `silent`.
        {"player", "top=false setting=" + other + " args=string:A"},
        {"media", "top=false setting=" + other + " args=string:A"},
        {"media+details", "top=false setting=" + other +
                              " args=string:A|top=false setting=" + other + " args=string:A"},
        {"details", "top=true setting=" + other + " args=string:A,string:A"},
    };
    for (const NamedOperation& op : Operations()) {
        Host host;
        // An empty shown list means no operation reported an error.
        EXPECT_EQ(U8(op.run(host, Bytes(kProbe), u"A")), expected.at(op.name)) << op.name;
        EXPECT_TRUE(host.shown.empty()) << op.name;
    }
}

TEST(ScriptOperations, PastedValuesReachTheScriptAsDataOnly) {
    // The values try to end the pasted Lua string and run code. The probe appends PWNED if the
    // global pwned was set by any of them.
    const std::u16string values[] = {
        u"');os.exit(1)--",
        u"');pwned=1;--",
        u"'..(function() pwned=1 end)()..'",
        u"line\nbreak\r\n]]pwned=1--[[",
        u"back\\slash \"double\" 'single'",
        std::u16string(u"nul\0byte", 8),
        u"\u0141\u00e9\u65e5\U0001F600 code points beyond 255",
    };
    for (const NamedOperation& op : Operations()) {
        for (const std::u16string& value : values) {
            Host host;
            const std::u16string answer = op.run(host, Bytes(kProbe), value);
            EXPECT_EQ(answer.find(u"PWNED"), std::u16string::npos) << op.name;
            // A value that broke the pasted code would surface as an error instead of the probe's
            // answer.
            EXPECT_FALSE(answer.starts_with(u"error: ")) << op.name << ": " << U8(answer);
            // The script got exactly the low bytes (in Setting for the listing, as arguments
            // for the rest).
            const std::string key = std::string(op.name) == "listing" ? "agent=" : "string:";
            // In the listing the agent field is followed by ';' from the next key. The other
            // operations show the value as "string:" followed by its low bytes, widened one byte
            // per unit as the probe returns them.
            EXPECT_NE(answer.find(Widened(key + LowBytes(value) + (key == "agent=" ? ";" : ""))),
                      std::u16string::npos)
                << op.name << ": " << U8(answer);
        }
    }
}

TEST(ScriptOperations, SearchTextBeyondLatin1ArrivesAsLowBytes) {
    Host host;
    const std::vector<std::uint8_t> script = FixtureScript("Google Video");
    const std::u16string text = u"\u0141\u00f3d\u017a \u65e5";  // Łódź 日
    // Asking for two results from index 0 yields two videos, and the second, index 1, carries the
    // searched text in its title.
    VideoPage page =
        RunSearchPage(host.context, {script, u"agent", 0, 2, SearchArgumentText(text), false});
    ASSERT_EQ(page.status, Status::Ok) << page.error;
    ASSERT_EQ(page.videos.size(), 2u);
    // Units 0x0141 0x00F3 'd' 0x017A ' ' 0x65E5 -> bytes 41 F3 64 7A 20 E5.
    EXPECT_EQ(page.videos[1].title, u"Google Video search #1: A\u00f3dz \u00e5");
    // The fixture site reports 40 videos in total for this search.
    EXPECT_EQ(page.total, 40);
}

TEST(ScriptOperations, FixtureListingPage) {
    Host host;
    const std::vector<std::uint8_t> script = FixtureScript("YouTube");
    const std::string b = kBase;
    const struct {
        std::optional<bool> initialize;
        const char* describe;
    } cases[] = {{std::nullopt, "category=Music order=Today init=none"},
                 {true, "category=Music order=Today init=1"},
                 {false, "category=Music order=Today init=0"}};
    for (auto& c : cases) {
        // The listing starts at 40 with room for 20, but the ext's total is 45, so only the 5
        // videos at indexes 40 through 44 are read.
        ListingPageRequest r{
            script, u"agent", u"Music", u"Today", 40, 20, u"'list','most_viewed',45", c.initialize};
        VideoPage page = RunListingPage(host.context, r);
        ASSERT_EQ(page.status, Status::Ok) << page.error;
        EXPECT_EQ(page.total, 45);
        // newExt is the ext the script returned. It is shown in the form the fixture builds, with
        // double quotes and an added step of 2.
        EXPECT_EQ(page.newExt, u"'list',\"most_viewed\",45,2");
        ASSERT_EQ(page.videos.size(), 5u);
        const vidlark::XVIDEOINFO& v = page.videos[4];
        EXPECT_EQ(v.index, 44);
        EXPECT_EQ(U8(v.url), b + "/watch/youtube/most_viewed-44");
        EXPECT_EQ(v.title, u"YouTube most_viewed #44");
        EXPECT_EQ(v.author, u"youtube author 2");
        EXPECT_EQ(U8(v.describe), c.describe);
        EXPECT_EQ(v.duration, u"104");
        EXPECT_EQ(U8(v.thumb), b + "/thumb/youtube/most_viewed-44.jpg");
        EXPECT_EQ(v.added, u"2007-09-17");
        EXPECT_EQ(v.views, u"45000");
        EXPECT_EQ(v.rating, u"4.5");
        EXPECT_EQ(U8(v.vurl),
                  b + "/player/youtube.swf?file=" + b + "/media/youtube/most_viewed-44.flv");
        // Index 40 is the first video, and the fixture's view count grows with the index (41000 at
        // 40, 45000 at 44).
        EXPECT_EQ(page.videos[0].index, 40);
        EXPECT_EQ(page.videos[0].views, u"41000");
    }
    // A search always passes 0 to Initalize.
    VideoPage search = RunSearchPage(host.context, {script, u"", 0, 1, u"'x','Keywords'", true});
    ASSERT_EQ(search.videos.size(), 1u);
    EXPECT_EQ(U8(search.videos[0].describe), "step=1 category= order= init=0");
    EXPECT_TRUE(search.videos[0].added.empty());  // a search does not read `added`
    EXPECT_TRUE(host.shown.empty());
}

TEST(ScriptOperations, FixtureListingOutcomes) {
    const struct {
        const char* ext;
        std::int32_t start;
        Status status;
        std::int32_t total;
        size_t videos;
        const char* shown;  // the one message shown, or nullptr
    } cases[] = {
        {"'fromone'", 0, Status::Ok, 5, 0, nullptr},  // key 0 is nil: no videos
        {"'list','empty',0", 0, Status::Ok, 0, 0, nullptr},
        {"'list','short',3", 5, Status::Ok, 3, 0, nullptr},  // start beyond cTotal: not read
        {"'badentry'", 0, Status::ConfigError, 5, 0, "Error config, please upgrade Vidlark."},
        {"'fail'", 0, Status::ScriptError, 0, 0, "fixture listing failed"},
        {"'list',", 0, Status::ScriptError, 0, 0, "[string \"buffer\"]:1:"},
    };
    const std::vector<std::uint8_t> script = FixtureScript("1");
    for (auto& c : cases) {
        Host host;
        VideoPage page = RunListingPage(
            host.context, {script, u"", u"", u"", c.start, 20, U16(c.ext), std::nullopt});
        EXPECT_EQ(page.status, c.status) << c.ext;
        EXPECT_EQ(page.total, c.total) << c.ext;
        EXPECT_EQ(page.videos.size(), c.videos) << c.ext;
        if (c.shown) {
            ASSERT_EQ(host.shown.size(), 1u) << c.ext;
            EXPECT_NE(host.shown[0].find(c.shown), std::string::npos) << host.shown[0];
            // The reported message also appears in the operation's error text.
            EXPECT_EQ(page.error.find(c.shown) != std::string::npos, true) << page.error;
        } else {
            // The streamed host.shown[0] is only evaluated when the expectation fails, that is
            // when shown has an entry.
            EXPECT_TRUE(host.shown.empty()) << c.ext << ": " << host.shown[0];
        }
    }
}

TEST(ScriptOperations, FixtureAddressesAndDetails) {
    Host host;
    const std::vector<std::uint8_t> script = FixtureScript("YouTube");
    const std::string b = kBase;
    const std::string player = b + "/player/youtube.swf?file=" + b + "/media/youtube/top-3.flv";

    AddressResult swf =
        RunPlayerAddress(host.context, {script, u"", U16(b + "/watch/youtube/top-3")});
    EXPECT_EQ(swf.status, Status::Ok);
    EXPECT_EQ(U8(swf.address), player);

    // Given a player address, the media lookup succeeds with an empty address. Given the media
    // address itself, it returns that address unchanged.
    AddressResult none = RunMediaAddress(host.context, {script, u"", U16(player)});
    EXPECT_EQ(none.status, Status::Ok);
    EXPECT_TRUE(none.address.empty());
    AddressResult media =
        RunMediaAddress(host.context, {script, u"", U16(b + "/media/youtube/top-3.flv")});
    EXPECT_EQ(U8(media.address), b + "/media/youtube/top-3.flv");

    // From the player address only the details address is found, so flvUrl stays empty.
    MediaDetailsAddresses both =
        RunMediaAndDetailsAddresses(host.context, {script, u"", U16(player)});
    EXPECT_EQ(both.status, Status::Ok);
    EXPECT_TRUE(both.flvUrl.empty());
    EXPECT_EQ(U8(both.infoUrl), b + "/info/youtube/top-3");

    // Details uses the media and details addresses and fills the info that the fixture's details
    // page gives for top-3.
    DetailsResult d = RunDetails(host.context, {script, u"", U16(b + "/media/youtube/top-3.flv"),
                                                U16(b + "/info/youtube/top-3")});
    ASSERT_EQ(d.status, Status::Ok) << d.error;
    EXPECT_EQ(d.info.title, u"YouTube top #3");
    EXPECT_EQ(d.info.describe, u"details of top-3");
    EXPECT_EQ(d.info.duration, u"63");
    EXPECT_EQ(U8(d.info.url), b + "/watch/youtube/top-3");
    EXPECT_EQ(U8(d.info.vurl), player);
    EXPECT_TRUE(host.shown.empty());

    // Failures of the shown operations reach the reporter.
    AddressResult failedSwf =
        RunPlayerAddress(host.context, {script, u"", U16(b + "/watch/youtube/fail")});
    EXPECT_EQ(failedSwf.status, Status::ScriptError);
    DetailsResult failedDetails =
        RunDetails(host.context, {script, u"", u"", U16(b + "/info/youtube/fail")});
    EXPECT_EQ(failedDetails.status, Status::ScriptError);
    // The two failures were reported in call order, one message each.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_NE(host.shown[0].find("fixture player address failed"), std::string::npos);
    EXPECT_NE(host.shown[1].find("fixture details failed"), std::string::npos);
}

TEST(ScriptOperations, BrokenSiteScriptsAndWhatIsShown) {
    vidlark::test::TempDir dir;
    // A function that runs creates this file, so its existence tells whether any call into the
    // script happened.
    const std::string marker = (dir / "called").string();
    // Top-level code that fails after defining every function; the functions leave a mark.
    const std::string failingTop = "function mark() io.open('" + marker +
                                   "', 'w'):close() end\n"
                                   "function GetInfo() mark() return {} end\n"
                                   "function GetVideoUrl() mark() return L'' end\n"
                                   "function GetFlvUrl() mark() return L'' end\n"
                                   "function GetInfoUrl() return L'' end\n"
                                   "function GetVideoInfo() mark() return 0, {}, L'' end\n"
                                   "error('top level failed')\n";
    const std::string syntaxError = "function GetVideoInfo( oops\n";
    const struct {
        const char* op;
        const std::string* script;
        const char* shown;  // nullptr: nothing shown
        bool called;
    } cases[] = {
        // A script that does not load makes the call fail: the undefined function is shown.
        {"listing", &syntaxError, "attempt to call global 'GetVideoInfo' (a nil value)", false},
        {"search", &syntaxError, "attempt to call global 'GetVideoInfo' (a nil value)", false},
        {"player", &syntaxError, "attempt to call global 'GetVideoUrl' (a nil value)", false},
        {"media", &syntaxError, nullptr, false},
        {"media+details", &syntaxError, nullptr, false},
        // Details shows the load error itself and runs no call.
        {"details", &syntaxError, "[string \"?\"]:2: ')' expected near '<eof>'", false},
        // Failing top-level code is not shown where the call still runs.
        {"listing", &failingTop, nullptr, true},
        {"search", &failingTop, nullptr, true},
        {"player", &failingTop, nullptr, true},
        {"media", &failingTop, nullptr, true},
        {"details", &failingTop, "[string \"?\"]:7: top level failed", false},
    };
    for (auto& c : cases) {
        // The mark is removed before each case so its existence reflects only that case.
        std::filesystem::remove(marker);
        Host host;
        for (const NamedOperation& op : Operations()) {
            // Operations are looked up by name, and exactly one matches each case.
            if (std::string(op.name) == c.op) {
                op.run(host, Bytes(*c.script), u"x");
            }
        }
        // Listing, search and player report the call to the undefined function. Media and
        // media+details report nothing. Details reports the load or top-level error and runs no
        // call, so no mark is left.
        if (c.shown) {
            ASSERT_EQ(host.shown.size(), 1u) << c.op;
            EXPECT_EQ(host.shown[0].find(c.shown) != std::string::npos, true)
                << c.op << ": " << host.shown[0];
        } else {
            EXPECT_TRUE(host.shown.empty()) << c.op << ": " << host.shown[0];
        }
        EXPECT_EQ(std::filesystem::exists(marker), c.called) << c.op;
    }
}

// A GetVideoInfo that returns `results`, with `e` an entry with all ten fields.
std::vector<std::uint8_t> Returning(const std::string& results) {
    // e() returns an entry with all ten fields. without(f) returns one with field f removed, to
    // test one missing field at a time.
    return Bytes(
        "local function e() return { url = L'u', author = L'a', title = L't', describe = L'd', "
        "duration = L'1', thumb = L'th', added = L'ad', views = L'v', rating = L'r', "
        "vurl = L'vu' } end\n"
        "local function without(f) local x = e() x[f] = nil return x end\n"
        "function GetVideoInfo() return " +
        results + " end");
}

TEST(ScriptOperations, ListingResultTypes) {
    // Totals are clamped to the int32 limits, as the cases with 2^31, 1e300 and -1e300 show.
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::string results;
        Status status;
        std::int32_t total;
        size_t videos;
        const char* error;
    } cases[] = {
        {"3, { [0] = e(), e(), e() }, L'n'", Status::Ok, 3, 3, ""},
        {"1, {}, 'bytes'", Status::BadResult, 0, 0, "cNewExt"},
        {"'5', { [0] = e() }, L''", Status::BadResult, 0, 0, "cTotal"},
        {"nil, {}, L''", Status::BadResult, 0, 0, "cTotal"},
        {"3, 'x', L''", Status::BadResult, 3, 0, "cInfos"},
        {"3, { [0] = e(), { url = 'bytes' } }, L''", Status::BadResult, 3, 0, "url"},
        {"3, { [0] = without('vurl') }, L''", Status::BadResult, 3, 0, "vurl"},
        {"3, { [0] = without('added') }, L''", Status::BadResult, 3, 0, "added"},
        // The entries before the bad one are kept for the listing's cache.
        {"3, { [0] = e(), 7 }, L''", Status::ConfigError, 3, 1, "Error config"},
        // Fields are read with metamethods, and a failing one only ends the reading.
        {"3, { [0] = setmetatable({}, { __index = e() }) }, L''", Status::Ok, 3, 1, ""},
        {"3, { [0] = setmetatable({}, { __index = function() error('meta boom') end }) }, L''",
         Status::BadResult, 3, 0, "meta boom"},
        // Totals beyond 32 bits are clamped, not wrapped.
        {"2^31, { [0] = e(), e(), e() }, L''", Status::Ok, kMax, 3, ""},
        {"1e300, { [0] = e() }, L''", Status::Ok, kMax, 1, ""},
        {"-1e300, { [0] = e() }, L''", Status::Ok, kMin, 0, ""},
        {"0/0, { [0] = e() }, L''", Status::Ok, 0, 0, ""},
        // Reading stops once the start index plus the key exceeds cTotal.
        {"2, { [0] = e(), e(), e(), e(), e() }, L''", Status::Ok, 2, 3, ""},
    };
    for (auto& c : cases) {
        Host host;
        VideoPage page = RunListingPage(
            host.context, {Returning(c.results), u"", u"", u"", 0, 20, u"", std::nullopt});
        EXPECT_EQ(page.status, c.status) << c.results << ": " << page.error;
        EXPECT_EQ(page.total, c.total) << c.results;
        EXPECT_EQ(page.videos.size(), c.videos) << c.results;
        // For the Ok cases the expected error is "", and find("") returns 0, never npos, so this
        // check passes for them.
        EXPECT_NE(page.error.find(c.error), std::string::npos) << c.results << ": " << page.error;
        // Only the config error is shown.
        EXPECT_EQ(host.shown.size(), c.status == Status::ConfigError ? 1u : 0u) << c.results;
    }
}

// A page of thousands of videos, their texts alike but in a few characters and some of them
// equal: every video, in order, with its own texts.
TEST(ScriptOperations, ALargePageGivesEveryVideoInOrder) {
    // The script builds keys 0 through maxResults - 1 from Setting, so every index arrives. The
    // ext "'big',100000" becomes the list name and the total.
    const auto script = Bytes(R"lua(
function GetVideoInfo(list, total)
  local infos = {}
  for k = 0, Setting.maxResults - 1 do
    local i = Setting.startIndex + k
    infos[k] = { url = L"http://127.0.0.1/watch/" .. list .. "-" .. i, author = L"author " .. i % 7,
      title = L"Video " .. i .. L" 日本", describe = L"", duration = L"" .. (60 + i),
      thumb = L"t" .. i, added = L"2007-01-01", views = L"" .. (1000 * i), rating = L"4.5",
      vurl = L"v" .. i }
  end
  return total, infos, L"next"
end)lua");
    constexpr int kStart = 100;
    constexpr int kVideos = 4800;
    Host host;
    // Room for 4800 from index 100, with a total of 100000, means no entry is cut by the total
    // check. Exactly 4800 videos are expected.
    const VideoPage page = RunListingPage(
        host.context, {script, u"", u"", u"", kStart, kVideos, u"'big',100000", std::nullopt});
    ASSERT_EQ(page.status, Status::Ok) << page.error;
    ASSERT_EQ(page.videos.size(), static_cast<size_t>(kVideos));
    EXPECT_EQ(page.newExt, u"next");
    for (int k = 0; k < kVideos; ++k) {
        const int i = kStart + k;
        const auto& v = page.videos[static_cast<size_t>(k)];
        // Each expected text is rebuilt from the index, so a video shifted by one position fails
        // on its own row.
        const auto text = [](auto n) { return U16(std::to_string(n)); };
        EXPECT_EQ(v.index, i);
        EXPECT_EQ(v.url, u"http://127.0.0.1/watch/big-" + text(i)) << k;
        EXPECT_EQ(v.author, u"author " + text(i % 7)) << k;
        EXPECT_EQ(v.title, u"Video " + text(i) + u" 日本") << k;
        EXPECT_EQ(v.duration, text(60 + i)) << k;
        EXPECT_EQ(v.views, text(1000 * i)) << k;
        EXPECT_EQ(v.thumb, u"t" + text(i)) << k;
        EXPECT_EQ(v.vurl, u"v" + text(i)) << k;
        EXPECT_EQ(v.added, u"2007-01-01") << k;
        EXPECT_EQ(v.rating, u"4.5") << k;
        EXPECT_EQ(v.describe, u"") << k;
    }
}

TEST(ScriptOperations, AddressAndDetailsResultTypes) {
    const struct {
        const char* script;
        const char* op;
        Status status;
    } cases[] = {
        {"function GetVideoUrl() return 'bytes' end", "player", Status::BadResult},
        {"function GetVideoUrl() return nil end", "player", Status::BadResult},
        {"function GetVideoUrl() return L'' end", "player", Status::Ok},
        {"function GetFlvUrl() return 5 end", "media", Status::BadResult},
        {"function GetFlvUrl() return L'f' end function GetInfoUrl() return {} end",
         "media+details", Status::BadResult},
        {"function GetInfo() return nil end", "details", Status::BadResult},
        {"function GetInfo() return { vurl = L'', author = L'', title = L'', describe = L'', "
         "duration = 60, thumb = L'', url = L'' } end",
         "details", Status::BadResult},
    };
    for (auto& c : cases) {
        for (const NamedOperation& op : Operations()) {
            if (std::string(op.name) != c.op) {
                continue;
            }
            Host host;
            std::u16string answer = op.run(host, Bytes(c.script), u"x");
            // Any result that is not a wide string (or a table of wide fields, for details) gives
            // BadResult. An empty wide string is still Ok. No bad result is ever shown.
            EXPECT_EQ(answer.starts_with(u"error: "), c.status != Status::Ok)
                << c.script << ": " << U8(answer);
            EXPECT_TRUE(host.shown.empty()) << c.script;
        }
    }
}

TEST(ScriptOperations, StatesAreFreshPerOperation) {
    // count starts at nil in a fresh state, so the top-level line sets it to 1 and the answer is
    // wstring.char(49), "1". Any state reused between runs would give "2" or "3".
    const auto script = Bytes(
        "count = (count or 0) + 1\n"
        "function GetVideoUrl() return wstring.char(48 + count) end");
    Host host;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RunPlayerAddress(host.context, {script, u"", u""}).address, u"1");
    }
}

}  // namespace

namespace {

TEST(ScriptOperations, OperationsRunOnSeveralThreadsAtOnce) {
    const std::vector<std::uint8_t> script = FixtureScript("Yahoo! Video");
    // Counted atomically because six threads add to it at the same time.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own Host and starts at its own index t. A first video with index
            // t proves that thread got its own page and not another's.
            Host host;
            for (int i = 0; i < 15; ++i) {
                VideoPage page = RunListingPage(
                    host.context, {script, u"", u"", u"", t, 4, u"'list','most_viewed',30", true});
                if (page.status == Status::Ok && page.videos.size() == 4 &&
                    page.videos[0].index == t) {
                    ++good;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    // 6 threads × 15 runs = 90 good pages.
    EXPECT_EQ(good.load(), 6 * 15);
}

}  // namespace

TEST(ScriptOperations, WithoutAReporterTheErrorGoesToTheMessageBoxWithNoCaption) {
    struct Recorder : vidlark::IMessageBoxService {
        int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
            texts.emplace_back(text);
            captions.emplace_back(caption);
            types.push_back(type);
            return IDOK;
        }
        std::vector<std::u16string> texts, captions;
        std::vector<unsigned> types;
    } recorder;
    // The recorder replaces the process-wide message box service. The previous service is kept to
    // put back.
    auto* previous = vidlark::SetMessageBoxService(&recorder);
    // A HostContext with no reportError, so the failure must go to the message box service.
    HostContext context;
    context.programDir = vidlark::test::BinDir();
    // Level 0 in error() adds no position, so the shown text is exactly the message.
    const auto script = Bytes("function GetVideoUrl(u) error('no player here', 0) end");
    AddressResult a = RunPlayerAddress(context, {script, u"", u"http://127.0.0.1:9/v"});
    // The previous service is restored before any ASSERT can return early, so the local recorder
    // is never left installed.
    vidlark::SetMessageBoxService(previous);
    EXPECT_EQ(a.status, Status::ScriptError);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], u"no player here");
    EXPECT_EQ(recorder.captions[0], u"");
    EXPECT_EQ(recorder.types[0], MB_OK);
}

// Every operation returns whatever its host code throws: the exception ends it as a script
// error with its text, shown where the operation shows its script errors. Here the first
// attempt to show the script's own error fails.
TEST(ScriptOperations, ExceptionsEndTheOperationAsScriptErrors) {
    const auto script = Bytes(
        "function GetVideoInfo() error('boom') end\n"
        "function GetVideoUrl() error('boom') end\n"
        "function GetInfo() error('boom') end\n");
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string text;
    } faults[] = {
        {"std::exception", [] { throw std::runtime_error("reporter broke"); }, "reporter broke"},
        {"allocation", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"anything else", [] { throw 42; }, "unexpected internal error"},
    };
    for (const auto& fault : faults) {
        for (const NamedOperation& op : Operations()) {
            const std::string name = op.name;
            if (name == "media" || name == "media+details")
                continue;  // they show nothing
            SCOPED_TRACE(name + ", " + fault.name);
            Host host;
            bool failed = false;
            // std::exchange returns false only on the first call, so only the first report throws.
            // Later reports are recorded.
            host.context.reportError = [&](std::string_view message) {
                if (!std::exchange(failed, true))
                    fault.fail();
                host.shown.emplace_back(message);
            };
            // The operation ends with the thrown exception's text, for example "not enough memory"
            // for bad_alloc or "unexpected internal error" for anything not derived from
            // std::exception.
            EXPECT_EQ(op.run(host, script, u"x"), U16("error: " + fault.text));
            // The script's "boom" was never recorded because its report threw. The only shown
            // message is the one carrying the exception's text.
            EXPECT_EQ(host.shown, std::vector<std::string>{fault.text});
        }
    }
}

// A worker told to stop (the program's exit, a view that goes) makes the script's network
// waits fail; that failure is shown to nobody and ends as Aborted, whatever the operation. A
// success stays one, and without the abort the same failures are shown as before. (That the
// abort also ends scripts that compute is abort_test.cpp's.)
TEST(ScriptOperations, AFailureOnceTheAbortIsAskedForEndsAsAbortedAndShowsNothing) {
    const auto failing = Bytes(
        "function GetVideoInfo() error('boom') end\n"
        "function GetVideoUrl() error('boom') end\n"
        "function GetFlvUrl() error('boom') end\n"
        "function GetInfoUrl() error('boom') end\n"
        "function GetInfo() error('boom') end\n");
    // An entry that is a wide string instead of a table gives the config error, which is normally
    // shown.
    const auto badEntry = Bytes("function GetVideoInfo() return 1, { [0] = L'x' }, L'' end");
    // Returns at once with no videos, so the run is too short for the abort to be checked.
    const auto quick = Bytes("function GetVideoInfo() return 0, {}, L'' end");
    using Run = std::function<Status(Host&)>;
    const struct {
        const char* name;
        Run run;
        Status alone;       // without the abort
        std::size_t shown;  // boxes without the abort
        Status aborted;     // once the abort is asked for
    } cases[] = {
        {"listing",
         [&](Host& h) {
             return RunListingPage(h.context, {failing, u"", u"", u"", 0, 3, u"'x'", {}}).status;
         },
         Status::ScriptError, 1, Status::Aborted},
        {"listing, config error",
         [&](Host& h) {
             return RunListingPage(h.context, {badEntry, u"", u"", u"", 0, 3, u"'x'", {}}).status;
         },
         Status::ConfigError, 1, Status::Aborted},
        {"search",
         [&](Host& h) {
             return RunSearchPage(h.context, {failing, u"", 0, 20, u"'x','Keywords'", false})
                 .status;
         },
         Status::ScriptError, 1, Status::Aborted},
        {"player",
         [&](Host& h) {
             return RunPlayerAddress(h.context, {failing, u"", u"x"}).status;
         },
         Status::ScriptError, 1, Status::Aborted},
        {"media",
         [&](Host& h) {
             return RunMediaAddress(h.context, {failing, u"", u"x"}).status;
         },
         Status::ScriptError, 0, Status::Aborted},
        {"media+details",
         [&](Host& h) {
             return RunMediaAndDetailsAddresses(h.context, {failing, u"", u"x"}).status;
         },
         Status::ScriptError, 0, Status::Aborted},
        {"details",
         [&](Host& h) {
             return RunDetails(h.context, {failing, u"", u"x", u"x"}).status;
         },
         Status::ScriptError, 1, Status::Aborted},
        {"details, script that does not load",
         [&](Host& h) {
             return RunDetails(h.context, {Bytes("error('top')"), u"", u"x", u"x"}).status;
         },
         Status::ScriptError, 1, Status::Aborted},
        // Its few instructions end before the hook first looks at the abort.
        {"listing that succeeds",
         [&](Host& h) {
             return RunListingPage(h.context, {quick, u"", u"", u"", 0, 3, u"'x'", {}}).status;
         },
         Status::Ok, 0, Status::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, with fresh hosts. The first run has no abort set and shows the
        // usual messages.
        Host alone;
        EXPECT_EQ(c.run(alone), c.alone);
        EXPECT_EQ(alone.shown.size(), c.shown);
        Host stopped;
        // The abort callback always answers true.
        stopped.context.abort = [] { return true; };
        EXPECT_EQ(c.run(stopped), c.aborted);
        // front() is only evaluated when the expectation fails, that is when shown is not empty.
        EXPECT_TRUE(stopped.shown.empty()) << stopped.shown.front();
    }
}
