// A site script run on the user-interface thread gets about a second of that thread's CPU time,
// one on a worker about 20 s: a script that never returns ends there as a failed call, wherever
// it loops, while waiting for a slow server costs nothing and a run without a budget (the script
// tool's) is never cut.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/utf.h"
#include "script/guard/abort_hook.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/site_scripts.h"
#include "support/hang_watch.h"
#include "support/http_server.h"

namespace {

using namespace std::chrono_literals;
using namespace vidlark::script;
using vidlark::test::Bytes;
using vidlark::test::HangWatch;
using vidlark::test::Host;
using vidlark::test::HttpReply;
using vidlark::test::HttpServer;
using Status = OperationStatus;

// The CPU time the calling thread has used.
std::chrono::nanoseconds ThreadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A site script whose GetFlvUrl runs `body`; GetInfoUrl answers at once.
std::string Script(const std::string& body) {
    return "function GetFlvUrl(url)\n" + body +
           "\nend\n"
           "function GetInfoUrl(url) return L'' end\n";
}

const struct Loop {
    const char* name;
    const char* body;
} kLoops[] = {
    {"a plain loop", "while true do end"},
    {"a loop over long texts",
     "local s = string.rep('ab', 50000)\n"
     "while true do s = string.gsub(s, 'a', 'b') .. string.format('%d', #s) end"},
    {"a loop that catches the error with pcall",
     "while true do pcall(function() while true do end end) end"},
    {"a loop in a coroutine, resumed for ever",
     "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
    {"a loop in a coroutine that yields",
     "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
     "while true do pcall(co) end"},
};

// The two operations that run on the user-interface thread; their status and error.
struct Outcome {
    Status status;
    std::string error;
};
const struct UiOperation {
    const char* name;
    std::function<Outcome(const HostContext&, const AddressRequest&)> run;
} kUiOperations[] = {
    {"media address",
     [](const HostContext& c, const AddressRequest& r) {
         const AddressResult result = RunMediaAddress(c, r);
         return Outcome{result.status, result.error};
     }},
    {"media and details addresses",
     [](const HostContext& c, const AddressRequest& r) {
         const MediaDetailsAddresses result = RunMediaAndDetailsAddresses(c, r);
         return Outcome{result.status, result.error};
     }},
};

TEST(ScriptCpuBudget, AScriptThatNeverReturnsEndsAsAFailedCallOnceItsBudgetIsUsed) {
    HangWatch watch(120s, "a script on the user-interface thread ran past its budget");
    for (const UiOperation& op : kUiOperations) {
        for (const Loop& loop : kLoops) {
            SCOPED_TRACE(std::string(op.name) + ", " + loop.name);
            Host host;
            host.context.cpuBudget = kUiThreadCpuBudget;
            const auto script = Bytes(Script(loop.body));
            const auto before = ThreadCpu();
            const Outcome outcome = op.run(host.context, {script, u"", u"http://127.0.0.1:9/x"});
            const auto used = ThreadCpu() - before;
            EXPECT_EQ(outcome.status, Status::ScriptError);
            EXPECT_NE(outcome.error.find(vidlark::lua::kOverBudgetText), std::string::npos)
                << outcome.error;
            EXPECT_TRUE(host.shown.empty()) << host.shown.front();
            // Cut because of its budget, not before it was used.
            EXPECT_GE(used, kUiThreadCpuBudget);
        }
    }
}

// Work that fits in the budget, and waits that use no CPU, are not cut.
TEST(ScriptCpuBudget, HonestWorkAndSlowServersAreNotCut) {
    HangWatch watch(120s, "a script with a budget did not end");
    HttpServer server;
    HttpReply slow = HttpReply::Text("slow answer");
    slow.delay = 2s;
    server.Route("/slow", slow);
    const std::string fetch =
        "local client = net.Init('', '', '', '')\n"
        "local response = assert(client:Open(url))\n"
        "local body = assert(net.ReadBlock(response, 4096))\n"
        "net.Close(response)\n";
    // Half the budget of the process's CPU time, after the wait.
    const std::string work = "local t = os.clock() while os.clock() - t < 0.5 do end\n";
    const struct Case {
        const char* name;
        std::string body;
        std::u16string address;
    } cases[] = {
        {"a short computation", "local n = 0 for i = 1, 200000 do n = n + i end return L'' .. n",
         u"20000100000"},
        {"a wait of 2 s for a slow server", fetch + "return L'' .. body", u"slow answer"},
        {"a wait of 2 s, then half the budget of work", fetch + work + "return L'' .. body",
         u"slow answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.context.cpuBudget = kUiThreadCpuBudget;
        const auto script = Bytes(Script(c.body));
        const AddressResult result =
            RunMediaAddress(host.context, {script, u"", vidlark::Utf8ToUtf16(server.Url("/slow"))});
        EXPECT_EQ(result.status, Status::Ok) << result.error;
        EXPECT_EQ(result.address, c.address);
    }
}

// A run without a budget, as the script tool's, goes on for as long as its script works; an abort
// still ends a run that has a budget at once.
TEST(ScriptCpuBudget, OnlyARunWithABudgetIsCutAndTheAbortStillEndsIt) {
    HangWatch watch(120s, "a script did not end");
    const auto busy =
        Bytes(Script("local t = os.clock() while os.clock() - t < 1.5 do end return L'worked'"));
    AddressResult unlimited;
    std::thread worker([&] {
        Host host;
        unlimited = RunMediaAddress(host.context, {busy, u"", u"x"});
    });
    worker.join();
    EXPECT_EQ(unlimited.status, Status::Ok) << unlimited.error;
    EXPECT_EQ(unlimited.address, u"worked");

    // A budget far beyond the test's patience: only the abort, asked for once the loop has
    // run a while, can end it.
    int asked = 0;
    Host host;
    host.context.cpuBudget = std::chrono::hours(1);
    host.context.abort = [&asked] { return ++asked > 50; };
    const AddressResult stopped =
        RunMediaAddress(host.context, {Bytes(Script("while true do end")), u"", u"x"});
    EXPECT_EQ(stopped.status, Status::Aborted);
    EXPECT_TRUE(host.shown.empty());
}

// The budget counts the CPU time of the thread that runs the operation: a worker waits in
// win.Open while the window's handlers run its state on the user-interface thread, whose clock
// has long passed the worker's. The handlers are not cut, the worker's own code still is.
TEST(ScriptCpuBudget, CodeOfTheStateRunOnAnotherThreadDoesNotCountAgainstTheBudget) {
    HangWatch watch(120s, "a script with a budget did not end");
    constexpr auto kBudget = 200ms;
    ScriptState state{std::filesystem::path()};
    lua_State* L = state.L();
    // The CPU time of the thread that runs it, in seconds.
    lua_pushcfunction(L, [](lua_State* S) {
        lua_pushnumber(S, std::chrono::duration<double>(ThreadCpu()).count());
        return 1;
    });
    lua_setglobal(L, "threadcpu");
    std::string other = "not run";
    RunResult own;
    std::chrono::nanoseconds used{};
    // A worker of its own, whose clock starts near zero.
    std::thread worker([&] {
        state.SetCpuBudget(kBudget);
        // Where this thread's clock stands once the budget is used up, and a bit more.
        lua_pushnumber(L, std::chrono::duration<double>(ThreadCpu() + kBudget + 100ms).count());
        lua_setglobal(L, "past");
        // Meanwhile another thread works until its own clock is past that point.
        std::thread handler([&] {
            const RunResult run = state.RunText(u"while threadcpu() < past do end");
            other = run ? "" : run.error;
        });
        handler.join();
        // The thread that set the budget is cut once it has used it.
        const auto before = ThreadCpu();
        own = state.RunText(u"while true do end");
        used = ThreadCpu() - before;
    });
    worker.join();
    EXPECT_EQ(other, "");
    EXPECT_FALSE(own);
    EXPECT_NE(own.error.find(vidlark::lua::kOverBudgetText), std::string::npos) << own.error;
    EXPECT_GE(used, kBudget - 50ms);
}

// The worker's budget: 20 s, or lower for tests through VIDLARK_WORKER_SCRIPT_CPU_MS; never
// higher, and nothing that is not a whole positive number counts.
TEST(ScriptCpuBudget, AWorkersBudgetIsTwentySecondsUnlessTheEnvironmentLowersIt) {
    constexpr char kName[] = "VIDLARK_WORKER_SCRIPT_CPU_MS";
    const char* was = std::getenv(kName);
    const std::string kept = was ? was : "";
    const struct Case {
        const char* value;  // null: unset
        std::chrono::milliseconds budget;
    } cases[] = {
        {nullptr, 20000ms},
        {"", 20000ms},
        {"500", 500ms},
        {"1", 1ms},
        {"20000", 20000ms},
        {"20001", 20000ms},
        {"0", 20000ms},
        {"-5", 20000ms},
        {"5x", 20000ms},
        {"x", 20000ms},
        {"99999999999999999999", 20000ms},
    };
    EXPECT_EQ(kWorkerCpuBudget, 20000ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv(kName, c.value, 1);
        else
            unsetenv(kName);
        EXPECT_EQ(WorkerCpuBudget(), c.budget);
    }
    if (was)
        setenv(kName, kept.c_str(), 1);
    else
        unsetenv(kName);
}

}  // namespace
