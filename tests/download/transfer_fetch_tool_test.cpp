// vidlark-fetch end to end: its output lines, exit codes, the agent from the user's settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "download/transfer_fixture.h"
#include "platform/settings/Settings.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

// Runs the fetch tool as a child process against a local HTTP server and checks its stdout lines,
// its stderr, its exit code and the file it writes. SetUp points XDG_CONFIG_HOME at a fresh folder
// and writes an agent into the default settings there; the child inherits that environment through
// environ. Start spawns the tool with stdout and stderr sent to files in dir_, and Finish waits
// for the child before reading both files back, so output is complete only after Finish. The
// interrupt test calls Start and Finish apart so it can signal in between.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using vidlark::test::FileBytes;
using vidlark::test::HttpReply;
using vidlark::test::HttpServer;
using vidlark::test::Pattern;
using vidlark::test::TempDir;
namespace fs = std::filesystem;

// exitCode stays -1 when the child did not exit normally, as when a signal ended it.
struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;
};

// Splits on newlines with getline, so a final newline adds no empty line and empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The tool reads its agent from the settings under this test's own configuration folder.
class FetchTool : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (config_ / "").c_str(), 1);
        vidlark::Settings settings(*vidlark::Settings::DefaultFile());
        ASSERT_TRUE(settings.WriteString(u"Settings", u"Agent", u"FetchToolTest/3.1"));
    }

    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all{VIDLARK_FETCH_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, which must stay alive until posix_spawn returns.
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 are reopened in the child only; O_TRUNC makes each run start with
        // empty files even when a test runs the tool several times.
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // EXPECT rather than ASSERT because the function returns a value; on failure pid stays -1
        // and the test's checks on the run fail.
        EXPECT_EQ(rc, 0);
        return pid;
    }

    ToolRun Finish(pid_t pid) {
        int status = 0;
        ToolRun run;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.lines = Lines(FileBytes(dir_ / "out.txt"));
        run.err = FileBytes(dir_ / "err.txt");
        return run;
    }

    ToolRun Run(const std::vector<std::string>& args) { return Finish(Start(args)); }

    TempDir config_;
    TempDir dir_;
};

TEST_F(FetchTool, CompletedTransferPrintsRowTextsAndExitsZero) {
    HttpServer server;
    const std::string body = Pattern(40 * 4096);
    server.Route("/v.flv", HttpReply::Text(body).Pieces(4096, 1ms));
    const fs::path file = dir_ / "v.flv";
    const ToolRun run =
        Run({"--player", "http://example.invalid/player.swf", server.Url("/v.flv"), file});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FileBytes(file), body);
    ASSERT_GE(run.lines.size(), 4u);
    EXPECT_EQ(run.lines.front(), "Downloading...");
    EXPECT_EQ(run.lines[run.lines.size() - 2], "100%");
    EXPECT_EQ(run.lines.back(), "Completed!");
    // Every caption between is a percentage, each printed once as it changes.
    int last = -1;
    // Covers every line from after "Downloading..." up to and including "100%", each strictly
    // above the one before.
    for (std::size_t i = 1; i + 1 < run.lines.size(); ++i) {
        ASSERT_TRUE(run.lines[i].ends_with("%")) << run.lines[i];
        const int p = std::stoi(run.lines[i]);
        EXPECT_GT(p, last);
        last = p;
    }
    EXPECT_EQ(server.LastRequest().Header("User-Agent").value_or(""), "FetchToolTest/3.1");
}

TEST_F(FetchTool, FailuresPrintInternetErrorAndExitOne) {
    HttpServer server;
    server.Route("/missing.flv", HttpReply::Status(404));
    HttpReply cut = HttpReply::Text(Pattern(10000));
    // The server stops after 4000 of the 10000 bytes, so the tool must keep exactly those 4000 in
    // the file.
    cut.cutAfter = 4000;
    server.Route("/cut.flv", cut);
    struct Case {
        std::string path;
        bool withText;  // a 404 has no error text after the prefix
        std::size_t fileSize;
    } cases[] = {
        {"/missing.flv", false, 0},
        {"/cut.flv", true, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path file = dir_ / "f.flv";
        const ToolRun run = Run({server.Url(c.path), file});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_TRUE(run.lines.back().starts_with("Internet Error: ")) << run.lines.back();
        // The last line is longer than the prefix exactly when the case expects error text.
        EXPECT_EQ(run.lines.back().size() > std::string("Internet Error: ").size(), c.withText)
            << run.lines.back();
        EXPECT_EQ(fs::file_size(file), c.fileSize);
    }
}

TEST_F(FetchTool, InterruptCancelsAndKeepsThePartialFile) {
    HttpServer server;
    const std::string body = Pattern(200 * 1024);
    // 200 pieces of 1024 bytes, 20 ms apart, take about four seconds, leaving time to interrupt
    // mid-transfer.
    HttpReply reply = HttpReply::Text(body).Pieces(1024, 20ms);
    reply.framing = HttpReply::Framing::kClose;
    server.Route("/slow.flv", reply);
    const fs::path file = dir_ / "slow.flv";
    const pid_t pid = Start({server.Url("/slow.flv"), file});
    ASSERT_GT(pid, 0);
    // Wait for the first caption, so the transfer is under way.
    const bool started = HttpServer::WaitUntil(
        [&] { return FileBytes(dir_ / "out.txt").find(" Kb") != std::string::npos; }, 10s);
    ::kill(pid, SIGINT);
    const ToolRun run = Finish(pid);
    ASSERT_TRUE(started);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "Cancelled by user.");
    const std::string partial = FileBytes(file);
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), body.size());
    // The partial file must be an exact prefix of the body, not just some bytes of the right size.
    EXPECT_EQ(partial, body.substr(0, partial.size()));
}

TEST_F(FetchTool, WrongArgumentsShowTheUsage) {
    // Each of these must print the usage to stderr, exit with 2 and write nothing to stdout.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://127.0.0.1/a.flv"},
        {"--player"},
        {"--player", "p", "http://127.0.0.1/a.flv"},
        {"a", "b", "c"},
    };
    for (const auto& args : cases) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: vidlark-fetch"), std::string::npos);
        EXPECT_TRUE(run.lines.empty());
    }
}

}  // namespace
