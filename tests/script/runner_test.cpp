// tools/vidlark-script: runs an operation of a fixture site and prints JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/content_length_probe.h"
#include "support/http_server.h"
#include "support/script_tool.h"
#include "support/temp_dir.h"

namespace {

using vidlark::test::BinDir;
using vidlark::test::TempDir;

using Outcome = vidlark::test::ToolOutcome;

// `env` holds NAME=VALUE settings for the tool's environment.
Outcome RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> words = {"-u", "VIDLARK_FIXTURE_BASE"};
    words.insert(words.end(), env.begin(), env.end());
    return vidlark::test::RunScriptTool(args, words);
}

std::string Catalog() {
    return (BinDir() / ".." / "fixtures" / "Kestos.qzd").string();
}

TEST(ScriptRunner, PrintsAListingPageAsJson) {
    Outcome o = RunTool({"--catalog", Catalog(), "--site", "YouTube", "list",
                         "'list','top_rated',7", "--start", "5", "--count", "5", "--category",
                         "Comedy", "--order", "Today", "--init", "1"});
    const std::string b = "http://127.0.0.1:9";
    auto video = [&](int i, const std::string& added, const std::string& views,
                     const std::string& rating) {
        const std::string id = "top_rated-" + std::to_string(i);
        return "{\"index\":" + std::to_string(i) + ",\"url\":\"" + b + "/watch/youtube/" + id +
               "\",\"author\":\"youtube author " + std::to_string(i % 3) +
               "\",\"title\":\"YouTube top_rated #" + std::to_string(i) +
               "\",\"describe\":\"category=Comedy order=Today init=1\",\"duration\":\"" +
               std::to_string(60 + i) + "\",\"thumb\":\"" + b + "/thumb/youtube/" + id +
               ".jpg\",\"added\":\"" + added + "\",\"views\":\"" + views + "\",\"rating\":\"" +
               rating + "\",\"vurl\":\"" + b + "/player/youtube.swf?file=" + b + "/media/youtube/" +
               id + ".flv\"}";
    };
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "{\"total\":7,\"newExt\":\"'list',\\\"top_rated\\\",7,2\",\"videos\":[" +
                         video(5, "2007-06-06", "6000", "0.5") + "," +
                         video(6, "2007-07-07", "7000", "1.5") + "]}\n");
    EXPECT_EQ(o.err, "");
}

TEST(ScriptRunner, OtherOperationsAndFailures) {
    TempDir dir;
    std::ofstream(dir / "site.lua") << "function GetVideoUrl(u) return L'player for ' .. u end\n"
                                       "function GetFlvUrl(u) error('no media here') end\n";
    const std::string script = (dir / "site.lua").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string errHas;
    } cases[] = {
        {{"--script", script, "player", "http://127.0.0.1:9/v\"1\""},
         0,
         "{\"address\":\"player for http://127.0.0.1:9/v\\\"1\\\"\"}\n",
         ""},
        // The media address is silent in the program; the tool still reports why it failed.
        {{"--script", script, "media", "x"}, 1, "", "no media here"},
        {{"--catalog", Catalog(), "--site", "3", "search", "cats", "--count", "1"}, 0, "", ""},
        {{"--catalog", Catalog(), "--site", "YouTube", "list", "'fail'"},
         1,
         "",
         "fixture listing failed"},
        {{"--catalog", Catalog(), "--site", "Nowhere", "player", "x"}, 1, "", "Nowhere"},
        {{"--catalog", Catalog(), "--site", "YouTube", "details", "only-one"}, 2, "", "usage"},
        {{"player", "x"}, 2, "", "usage"},
    };
    for (auto& c : cases) {
        Outcome o = RunTool(c.args);
        EXPECT_EQ(o.code, c.code) << c.args.back() << ": " << o.err;
        if (!c.out.empty()) {
            EXPECT_EQ(o.out, c.out);
        }
        if (c.code != 0) {
            EXPECT_EQ(o.out, "");
        }
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    }
    Outcome search =
        RunTool({"--catalog", Catalog(), "--site", "3", "search", "cats", "--count", "1"});
    EXPECT_NE(search.out.find("\"title\":\"Yahoo! Video search #0: cats\""), std::string::npos)
        << search.out;
    EXPECT_NE(search.out.find("\"newExt\":\"\\\"cats\\\",'Keywords',2\""), std::string::npos)
        << search.out;
}

// Whatever Content-Length a server sends, the script sees a length or the client's error, and
// its own pcall and the tool's process both go on.
TEST(ScriptRunner, ContentLengthFromTheServerNeverEndsTheProcess) {
    vidlark::test::HttpServer server;
    const auto cases = vidlark::test::ContentLengthCases();
    vidlark::test::RouteContentLengthCases(server, cases);
    TempDir dir;
    std::ofstream(dir / "site.lua")
        << vidlark::test::kProbeLengthLua << "function GetVideoUrl(u) return ProbeLength(u) end\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Outcome o = RunTool({"--script", (dir / "site.lua").string(), "player",
                             vidlark::test::ContentLengthUrl(server, i)});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, "{\"address\":\"" + cases[i].seen + "\"}\n");
        EXPECT_EQ(o.err, "");
    }
}

// CP_ACP is the charset of the locale the tool runs under, as in the program.
TEST(ScriptRunner, TakesTheAnsiCodePageFromTheLocale) {
    TempDir dir;
    std::ofstream(dir / "site.lua")
        << "function GetVideoUrl(u)\n"
           "  local bytes = iox.WStr2Str(iox.Str2WStr('\\195\\169'), 0)\n"
           "  local wide = iox.Str2WStr('\\195\\169', 0)\n"
           "  return iox.Str2WStr((bytes and #bytes or 'nil') .. ' ' .. (wide and #wide or "
           "'nil'))\n"
           "end\n";
    const struct {
        const char* locale;
        std::string address;
    } cases[] = {
        {"C.UTF-8", "2 1"},  // U+00E9 is two bytes in UTF-8
        {"C", "1 2"},        // in ASCII it becomes "?", and each byte a unit of its own
    };
    for (const auto& c : cases) {
        Outcome o = RunTool({"--script", (dir / "site.lua").string(), "player", "x"},
                            {std::string("LC_ALL=") + c.locale});
        EXPECT_EQ(o.code, 0) << c.locale << ": " << o.err;
        EXPECT_EQ(o.out, "{\"address\":\"" + c.address + "\"}\n") << c.locale;
    }
}

}  // namespace
