// A script that never returns, told to stop from another thread: every operation ends as
// aborted, shows nothing, wherever the script loops (plain, around pcall, in coroutines, in
// callbacks of C functions, over long texts, in its top-level code, in the results).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "script/guard/abort_hook.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/run_out.h"
#include "script/site_scripts.h"
#include "support/hang_watch.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace vidlark::script;
using vidlark::test::Bytes;
using vidlark::test::Host;
using vidlark::test::TempDir;
using Status = OperationStatus;
using Clock = std::chrono::steady_clock;

// Only how long a broken run may take before it fails; the promise is a fraction of a second.
constexpr auto kPatience = 20s;

// Ways a script can loop for ever; each body runs once the script has said that it runs.
const struct Loop {
    const char* name;
    const char* body;
} kLoops[] = {
    {"a plain loop", "while true do end"},
    {"a loop that catches the stop with pcall",
     "while true do pcall(function() while true do end end) end"},
    {"a loop around xpcall with a traceback handler",
     "while true do xpcall(function() while true do end end, debug.traceback) end"},
    {"a loop that makes and resumes coroutines",
     "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
    {"a coroutine that yields, resumed in pcall for ever",
     "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
     "while true do pcall(co) end"},
    {"a loop over long byte strings",
     "local s = string.rep('ab', 50000)\n"
     "while true do s = string.gsub(s, 'a', 'b') .. string.format('%d', #s) end"},
    {"a loop over long wide strings",
     "local w = wstring.rep(L'ab', 50000)\n"
     "while true do w = wstring.gsub(w, L'a', L'b') .. L'x' end"},
    {"a loop in a wstring.gsub callback",
     "wstring.gsub(L'abc', L'b', function() while true do end end)"},
    {"a loop in a __tostring that LOG calls",
     "LOG('x', setmetatable({}, {__tostring = function() while true do end end}))"},
};

// `text` as a Lua long string (the test's own folder names hold no "]==]").
std::string LongString(const std::string& text) {
    return "[==[" + text + "]==]";
}

// A site script whose every function (or its top-level code) first creates `marker`, then
// runs `body`.
std::string LoopingScript(const std::filesystem::path& marker, const std::string& body,
                          bool atTopLevel) {
    std::string script = "local function started() local f = io.open(" +
                         LongString(marker.string()) +
                         ", 'w') if f then f:close() end end\n"
                         "function spin()\n  started()\n" +
                         body + "\nend\n";
    if (atTopLevel)
        return script + "spin()\n";
    for (const char* f : {"GetVideoInfo", "GetVideoUrl", "GetFlvUrl", "GetInfoUrl", "GetInfo"})
        script += "function " + std::string(f) + "() spin() end\n";
    return script;
}

// One operation, run with `host`; its status.
using Operation = std::function<Status(Host&, const std::vector<std::uint8_t>&)>;

const struct NamedOperation {
    const char* name;
    Operation run;
} kOperations[] = {
    {"listing",
     [](Host& h, const auto& s) {
         return RunListingPage(h.context, {s, u"", u"", u"", 0, 3, u"'x'", {}}).status;
     }},
    {"search",
     [](Host& h, const auto& s) {
         return RunSearchPage(h.context, {s, u"", 0, 20, u"'x','Keywords'", false}).status;
     }},
    {"player address",
     [](Host& h, const auto& s) {
         return RunPlayerAddress(h.context, {s, u"", u"x"}).status;
     }},
    {"media address",
     [](Host& h, const auto& s) {
         return RunMediaAddress(h.context, {s, u"", u"x"}).status;
     }},
    {"media and details addresses",
     [](Host& h, const auto& s) {
         return RunMediaAndDetailsAddresses(h.context, {s, u"", u"x"}).status;
     }},
    {"details",
     [](Host& h, const auto& s) {
         return RunDetails(h.context, {s, u"", u"x", u"y"}).status;
     }},
};

class ScriptAbortTest : public testing::Test {
protected:
    // Runs `op` on a thread of its own; once the script has made its marker, asks for the
    // abort from this thread and waits for the operation's end. Its status, or nothing when
    // it did not end (its thread is then left running: the test has failed).
    std::optional<Status> StopWhileItLoops(const Operation& op, const std::string& script) {
        std::filesystem::remove(marker);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto host = std::make_shared<Host>();
        host->context.abort = [stop] { return stop->load(); };
        const auto bytes = Bytes(script);
        std::packaged_task<Status()> task([host, bytes, op] { return op(*host, bytes); });
        std::future<Status> done = task.get_future();
        std::thread worker(std::move(task));
        const auto until = Clock::now() + kPatience;
        while (!std::filesystem::exists(marker) &&
               done.wait_for(1ms) != std::future_status::ready && Clock::now() < until) {
        }
        EXPECT_TRUE(std::filesystem::exists(marker)) << "the script never started its loop";
        stop->store(true);
        if (done.wait_until(until) != std::future_status::ready) {
            ADD_FAILURE() << "the script went on after its abort";
            worker.detach();
            return std::nullopt;
        }
        worker.join();
        EXPECT_TRUE(host->shown.empty()) << host->shown.front();
        return done.get();
    }

    TempDir dir;
    std::filesystem::path marker = dir / "started";
};

TEST_F(ScriptAbortTest, EveryOperationEndsAsAbortedWhereverItsScriptLoops) {
    for (const NamedOperation& op : kOperations) {
        for (const Loop& loop : kLoops) {
            SCOPED_TRACE(std::string(op.name) + ", " + loop.name);
            EXPECT_EQ(StopWhileItLoops(op.run, LoopingScript(marker, loop.body, false)),
                      Status::Aborted);
        }
        SCOPED_TRACE(std::string(op.name) + ", a loop in the script's top-level code");
        EXPECT_EQ(StopWhileItLoops(op.run, LoopingScript(marker, "while true do end", true)),
                  Status::Aborted);
    }
}

// The results are read with metamethods, which are script code too.
TEST_F(ScriptAbortTest, AListingWhoseResultsLoopWhenReadEndsAsAborted) {
    const std::string script =
        "local function started() local f = io.open(" + LongString(marker.string()) +
        ", 'w') if f then f:close() end end\n"
        "function GetVideoInfo()\n"
        "  local entry = setmetatable({}, {__index = function() started() while true do end end})\n"
        "  return 1, { [0] = entry }, L''\n"
        "end\n";
    EXPECT_EQ(StopWhileItLoops(kOperations[0].run, script), Status::Aborted);
}

// The stop is an error like any other: the state is whole afterwards, and where the error
// came from tells where the script was.
TEST(ScriptAbortHook, TheStopIsAnErrorAtTheScriptsPlace) {
    vidlark::test::HangWatch hang(60s, "a stopped script went on looping");
    TempDir dir;
    ScriptState state(dir.path());
    bool stop = false;
    state.SetAbortCheck([&stop] { return stop; });
    EXPECT_EQ(vidlark::test::RunForOut(state,
                                       "local n = 0 for i = 1, 100000 do n = n + 1 end "
                                       "out = n"),
              "100000");
    stop = true;
    EXPECT_EQ(vidlark::test::RunForOut(state, "out = 1\n\nwhile true do end"),
              std::string("error: [string \"buffer\"]:3: ") + vidlark::lua::kStoppedText);
    // A check that throws stops the script as well.
    state.SetAbortCheck([]() -> bool { throw std::runtime_error("broken check"); });
    EXPECT_EQ(vidlark::test::RunForOut(state, "while true do end"),
              std::string("error: [string \"buffer\"]:1: ") + vidlark::lua::kStoppedText);
    state.SetAbortCheck({});
    EXPECT_EQ(vidlark::test::RunForOut(state, "out = 'on'"), "on");
}

// A scope (a window's handler) stops only the code run inside it; the state then runs on at
// its usual pace, and the outer scope's check is asked again.
TEST(ScriptAbortHook, AScopeStopsOnlyWhatRunsInsideIt) {
    vidlark::test::HangWatch hang(60s, "a scope's stop did not end the script");
    TempDir dir;
    ScriptState state(dir.path());
    lua_State* L = state.L();
    int outerAsked = 0;
    {
        vidlark::lua::AbortHook::Scope outer(L, [&outerAsked] {
            ++outerAsked;
            return false;
        });
        {
            int innerAsked = 0;
            vidlark::lua::AbortHook::Scope inner(L, [&innerAsked] { return ++innerAsked > 3; });
            EXPECT_EQ(vidlark::test::RunForOut(state, "while true do end"),
                      std::string("error: [string \"buffer\"]:1: ") + vidlark::lua::kStoppedText);
            EXPECT_EQ(innerAsked, 4);
        }
        EXPECT_EQ(outerAsked, 0);
        EXPECT_EQ(vidlark::test::RunForOut(state, "for i = 1, 10000 do end out = 'done'"), "done");
        EXPECT_GT(outerAsked, 0);
    }
    EXPECT_EQ(lua_gethookcount(L), vidlark::lua::AbortHook::kInstructions);
    EXPECT_EQ(vidlark::test::RunForOut(state, "for i = 1, 100000 do end out = 'free'"), "free");
}

}  // namespace
