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
        {{"--catalog", Catalog(), "--site", "Nowhere", "player", "x"},
         1,
         "",
         "vidlark-script: no site 'Nowhere' in '" + Catalog() + "'\n"},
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

// How often `what` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A wrong command line says which argument is wrong, once, then shows the usage; nothing runs.
TEST(ScriptRunner, AWrongCommandLineNamesTheArgumentAtFault) {
    TempDir dir;
    std::ofstream(dir / "site.lua") << "io.stdout:write('ran') function GetVideoInfo() end\n";
    const std::string script = (dir / "site.lua").string();
    const std::string range = ": out of range (0 to 2147483647)\n";
    const struct {
        std::vector<std::string> args;  // after --script site.lua
        std::string says;
    } cases[] = {
        {{"list", "'x'", "--start", "abc"}, "--start abc: not a whole number\n"},
        {{"list", "'x'", "--start", "99999999999"}, "--start 99999999999" + range},
        {{"list", "'x'", "--count", "-2147483649"}, "--count -2147483649" + range},
        {{"list", "'x'", "--count", "12x"}, "--count 12x: not a whole number\n"},
        {{"search", "cats", "--start", ""}, "--start : not a whole number\n"},
        {{"search", "cats", "--count", "1e3"}, "--count 1e3: not a whole number\n"},
        {{"search", "cats", "--count", "99999999999999999999999"},
         "--count 99999999999999999999999" + range},
        // No site numbers its videos from below 0 nor asks for fewer than none.
        {{"list", "'x'", "--start", "-5"}, "--start -5" + range},
        {{"search", "cats", "--count", "-1"}, "--count -1" + range},
        // A missing value, an unknown option, a wrong --init.
        {{"list", "'x'", "--start"}, "--start: no value given\n"},
        {{"list", "'x'", "--start", "--count", "5"}, "--start: no value given\n"},
        {{"list", "'x'", "--bogus", "1"}, "unknown option --bogus\n"},
        {{"list", "'x'", "-"}, "list: unexpected argument -\n"},
        {{"list", "'x'", "--init"}, "--init: 0 or 1 expected for a listing\n"},
        {{"list", "'x'", "--init", "2"}, "--init 2: 0 or 1 expected for a listing\n"},
        // The operation and its operands.
        {{}, "no operation given\n"},
        {{"fetch", "x"}, "unknown operation fetch\n"},
        {{"details", "only-one"}, "details: INFO missing\n"},
        {{"player", "a", "b"}, "player: unexpected argument b\n"},
        {{"search", "cats", "--init", "1"}, "search: unexpected argument 1\n"},
        {{"search"}, "search: TEXT missing\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--script", script};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome o = RunTool(args);
        EXPECT_EQ(o.code, 2) << o.err;
        EXPECT_EQ(o.out, "");
        const std::string says = "vidlark-script: " + c.says;
        EXPECT_EQ(o.err.substr(0, says.size()), says) << o.err;
        EXPECT_EQ(o.err.substr(says.size(), 22), "usage: vidlark-script ") << o.err;
        EXPECT_EQ(Count(o.err, "vidlark-script:"), 1u) << o.err;
    }
    // Without a source, or with both ends of the range.
    Outcome none = RunTool({"list", "'x'"});
    EXPECT_EQ(none.code, 2);
    const std::string noScript =
        "vidlark-script: no script: give --script, or --catalog and --site\nusage:";
    EXPECT_EQ(none.err.substr(0, noScript.size()), noScript);
    Outcome edge =
        RunTool({"--script", script, "list", "'x'", "--start", "0", "--count", "+2147483647"});
    EXPECT_EQ(edge.code, 1) << edge.err;  // its GetVideoInfo returns nothing
    EXPECT_EQ(edge.out, "ran");
    EXPECT_EQ(edge.err.find("vidlark-script: --"), std::string::npos) << edge.err;
}

// --init takes 0 or 1 for a listing, wherever it stands; for a search it takes nothing, so the
// search text may be "0".
TEST(ScriptRunner, InitTakesAValueOnlyForAListing) {
    const std::string list = "'list','top_rated',7";
    const struct {
        std::vector<std::string> args;  // after the catalog's YouTube (listings) or Yahoo
        std::string has;
    } cases[] = {
        {{"list", list, "--init", "0"}, "\"describe\":\"category= order= init=0\""},
        {{"--init", "0", "list", list}, "\"describe\":\"category= order= init=0\""},
        {{"list", "--init", "1", list}, "\"describe\":\"category= order= init=1\""},
        {{"list", list}, "\"describe\":\"category= order= init=none\""},
        // A search's Initalize never allows adult content.
        {{"search", "--init", "0"}, "\"title\":\"Yahoo! Video search #0: 0\","},
        {{"search", "--init", "0"}, "init=0\""},
        {{"search", "1", "--init"}, "\"title\":\"Yahoo! Video search #0: 1\","},
        {{"search", "1"}, "init=none\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"--catalog", Catalog(),
                                         "--site",    c.args.front() == "search" ? "3" : "YouTube",
                                         "--count",   "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = RunTool(args);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_NE(o.out.find(c.has), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
}

// A site script's fault is told once, by its file and line; a syntax error ends the run there
// (the program goes on to a call that can only fail for want of the function).
TEST(ScriptRunner, AScriptFaultNamesItsFileAndLineOnce) {
    TempDir dir;
    std::ofstream(dir / "syntax.lua") << "-- a site\nfunction GetVideoInfo(\n  return 1\nend\n";
    std::ofstream(dir / "toplevel.lua")
        << "function GetVideoUrl() return L'x' end\n\nerror('top-level broke')\n"
           "function GetVideoInfo() return 0, {}, L'' end\n";
    std::ofstream(dir / "runtime.lua") << "function GetVideoInfo()\n  error('boom')\nend\n"
                                          "function GetVideoUrl() local t return t.x end\n";
    const std::string syntax =
        "vidlark-script: syntax.lua:3: <name> or '...' expected near 'return'\n";
    const std::string topLevel = "toplevel.lua:3: top-level broke\n";
    const struct {
        std::vector<std::string> args;  // after --script, in the scripts' folder
        int code;
        std::string err;
    } cases[] = {
        {{"syntax.lua", "list", "'x'"}, 1, syntax},
        {{"syntax.lua", "search", "cats"}, 1, syntax},
        {{"syntax.lua", "media", "x"}, 1, syntax},
        {{"syntax.lua", "details", "m", "i"}, 1, syntax},
        // Its top-level code fails: the functions defined before still answer.
        {{"toplevel.lua", "list", "'x'"},
         1,
         "vidlark-script: the site script failed: " + topLevel +
             "vidlark-script: toplevel.lua (call):1: attempt to call global 'GetVideoInfo' (a "
             "nil value)\n"},
        {{"toplevel.lua", "player", "x"}, 0, "vidlark-script: the site script failed: " + topLevel},
        {{"toplevel.lua", "details", "m", "i"}, 1, "vidlark-script: " + topLevel},
        // The calls' own errors.
        {{"runtime.lua", "list", "'x'"}, 1, "vidlark-script: runtime.lua:2: boom\n"},
        {{"runtime.lua", "player", "x"},
         1,
         "vidlark-script: runtime.lua:4: attempt to index local 't' (a nil value)\n"},
        {{"runtime.lua", "details", "m", "i"},
         1,
         "vidlark-script: runtime.lua (call):1: attempt to call global 'GetInfo' (a nil value)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"--script"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = RunTool(args, {"-C", dir.path().string()});
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, c.code == 0 ? "{\"address\":\"x\"}\n" : "");
    }
    // A catalog's site is named by the catalog and the site.
    Outcome site = RunTool({"--catalog", Catalog(), "--site", "YouTube", "list", "'fail'"});
    EXPECT_EQ(site.code, 1);
    EXPECT_EQ(site.err.substr(0, 16), "vidlark-script: ") << site.err;
    EXPECT_NE(site.err.find("Kestos.qzd (YouTube):"), std::string::npos) << site.err;
    EXPECT_NE(site.err.find("fixture listing failed\n"), std::string::npos) << site.err;
    EXPECT_EQ(Count(site.err, "\n"), 1u) << site.err;
}

// Ctrl+C stops the running script wherever it is (a loop, a loop that catches the stop, a
// wait for a server, an open window, a window's handler that loops) and says so, also when the
// script still ended well.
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
        // The stop closes the window and the script returns a page before it notices.
        {"an open window, then a page", "list", window + "win.Open(xml) return 0, {}, L''"},
        {"a window whose handler loops", "player",
         window + "function On_W_Init() while true do end end win.Open(xml)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "site.lua")
            << "local function body()\n  io.stderr:write('looping\\n') io.stderr:flush()\n"
            << c.body << "\nend\n"
            << "function GetVideoInfo() return body() end\n"
               "function GetVideoUrl() return body() end\nfunction GetFlvUrl() return body() end\n";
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
        // One stop, one line (the toolkit may add its own chatter).
        EXPECT_EQ(tool.err().substr(0, 8), "looping\n") << tool.err();
        EXPECT_EQ(Count(tool.err(), "\nvidlark-script: interrupted"), 1u) << tool.err();
        EXPECT_EQ(Count(tool.err(), "\nvidlark"), 1u) << tool.err();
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
