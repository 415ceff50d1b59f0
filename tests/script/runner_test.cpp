// tools/vidlark-script: runs an operation of a fixture site and prints JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "support/content_length_probe.h"
#include "support/http_server.h"
#include "support/script_tool.h"
#include "support/stalled_replies.h"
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

// A wrong number says which option and value it is; nothing runs.
TEST(ScriptRunner, AWrongNumberNamesItsOptionAndValue) {
    TempDir dir;
    std::ofstream(dir / "site.lua") << "function GetVideoInfo() ran = true end\n";
    const std::string script = (dir / "site.lua").string();
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"list", "'x'", "--start", "abc"}, "vidlark-script: --start abc: not a whole number\n"},
        {{"list", "'x'", "--start", "99999999999"},
         "vidlark-script: --start 99999999999: out of range (-2147483648 to 2147483647)\n"},
        {{"list", "'x'", "--count", "-2147483649"},
         "vidlark-script: --count -2147483649: out of range (-2147483648 to 2147483647)\n"},
        {{"list", "'x'", "--count", "12x"}, "vidlark-script: --count 12x: not a whole number\n"},
        {{"search", "cats", "--start", ""}, "vidlark-script: --start : not a whole number\n"},
        {{"search", "cats", "--count", "1e3"}, "vidlark-script: --count 1e3: not a whole number\n"},
        {{"search", "cats", "--count", "99999999999999999999999"},
         "vidlark-script: --count 99999999999999999999999: out of range (-2147483648 to "
         "2147483647)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--script", script};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = RunTool(args);
        EXPECT_EQ(o.code, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, c.says.size()), c.says) << o.err;
        EXPECT_NE(o.err.find("usage:"), std::string::npos) << o.err;
    }
    // The limits themselves are numbers.
    Outcome edge = RunTool(
        {"--script", script, "list", "'x'", "--start", "-2147483648", "--count", "+2147483647"});
    EXPECT_EQ(edge.err.find("vidlark-script: --"), std::string::npos) << edge.err;
}

// A site script that does not load, or whose top-level code fails: the operation fails as in
// the program (its call finds no function), and the tool also says why, with the line.
TEST(ScriptRunner, ASiteScriptThatFailsToLoadIsReportedWithItsLine) {
    TempDir dir;
    std::ofstream(dir / "syntax.lua") << "-- a site\nfunction GetVideoInfo(\n  return 1\nend\n";
    std::ofstream(dir / "toplevel.lua")
        << "function GetVideoUrl() return L'x' end\n\nerror('top-level broke')\n"
           "function GetVideoInfo() return 0, {}, L'' end\n";
    const struct {
        const char* file;
        std::vector<std::string> op;
        std::string why;
        std::string call;
    } cases[] = {
        {"syntax.lua",
         {"list", "'x'"},
         "vidlark-script: the site script failed: [string \"?\"]:3: <name> or '...' expected "
         "near 'return'\n",
         "attempt to call global 'GetVideoInfo' (a nil value)"},
        {"syntax.lua",
         {"search", "cats"},
         "vidlark-script: the site script failed: [string \"?\"]:3:",
         "attempt to call global 'GetVideoInfo' (a nil value)"},
        {"toplevel.lua",
         {"list", "'x'"},
         "vidlark-script: the site script failed: [string \"?\"]:3: top-level broke\n",
         "attempt to call global 'GetVideoInfo' (a nil value)"},
        {"syntax.lua",
         {"media", "x"},
         "vidlark-script: the site script failed: [string \"?\"]:3:",
         "attempt to call global 'GetFlvUrl' (a nil value)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.op.front());
        std::vector<std::string> args = {"--script", (dir / c.file).string()};
        args.insert(args.end(), c.op.begin(), c.op.end());
        Outcome o = RunTool(args);
        EXPECT_EQ(o.code, 1);
        const std::size_t why = o.err.find(c.why);
        EXPECT_NE(why, std::string::npos) << o.err;
        EXPECT_GT(o.err.find(c.call), why) << o.err;
    }
    // The details show the load error themselves, once. A function the script defined before
    // its top-level code failed still answers, and the tool still says what failed.
    Outcome details = RunTool({"--script", (dir / "toplevel.lua").string(), "details", "m", "i"});
    EXPECT_EQ(details.code, 1);
    EXPECT_EQ(details.err, "[string \"?\"]:3: top-level broke\n");
    Outcome defined = RunTool({"--script", (dir / "toplevel.lua").string(), "player", "x"});
    EXPECT_EQ(defined.code, 0) << defined.err;
    EXPECT_EQ(defined.out, "{\"address\":\"x\"}\n");
    EXPECT_EQ(defined.err,
              "vidlark-script: the site script failed: [string \"?\"]:3: top-level broke\n");
}

// Ctrl+C stops the running script wherever it is (a loop, a loop that catches the stop, a
// wait for a server, an open window, a window's handler that loops) and says so.
TEST(ScriptRunner, CtrlCStopsTheScriptAndSaysSo) {
    vidlark::test::HttpServer server;
    server.Route("/never", vidlark::test::NeverAnswers());
    TempDir dir;
    const std::string window =
        "local xml = '<Window Name=\"W\" Caption=\"W\"><Pages><Page Name=\"P\"><Controls/>"
        "</Page></Pages></Window>'\n";
    const struct {
        const char* name;
        const char* op;
        std::string body;  // runs in the operation's function once it has said "looping"
    } cases[] = {
        {"a plain loop", "list", "while true do end"},
        {"a loop that catches the stop", "media",
         "while true do pcall(function() while true do end end) end"},
        {"a wait for a server that never answers", "player",
         "local c = net.Init('', '', '', '') local r = c:Open('" + server.Url("/never") +
             "') while true do end"},
        {"an open window", "list", window + "win.Open(xml) while true do end"},
        {"a window whose handler loops", "player",
         window + "function On_W_Init() while true do end end win.Open(xml)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "site.lua")
            << "local function body()\n  io.stderr:write('looping\\n') io.stderr:flush()\n"
            << c.body << "\nend\n"
            << "function GetVideoInfo() body() end\nfunction GetVideoUrl() body() end\n"
               "function GetFlvUrl() body() end\n";
        const std::size_t before = server.RequestCount("/never");
        vidlark::test::ToolProcess tool({"--script", (dir / "site.lua").string(), c.op, "x"},
                                        {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(tool.WaitForError("looping\n", std::chrono::seconds(60))) << tool.err();
        if (std::string(c.op) == "player" && c.body.find("/never") != std::string::npos) {
            // Once the request is out, the script waits for the answer.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (server.RequestCount("/never") == before &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_GT(server.RequestCount("/never"), before);
        }
        tool.Signal(SIGINT);
        const std::optional<int> code = tool.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(code.has_value()) << "still running after Ctrl+C: " << tool.err();
        EXPECT_EQ(*code, 130) << tool.err();
        EXPECT_NE(tool.err().find("vidlark-script: interrupted: "), std::string::npos)
            << tool.err();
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
