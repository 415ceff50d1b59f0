// vidlark-script with script windows: the example dialog run as a process on the offscreen
// platform, and scripts without a display.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scriptwin/fixtures.h"
#include "support/large_definitions.h"
#include "support/script_tool.h"
#include "support/temp_dir.h"

namespace {

using vidlark::test::SourceDir;
using vidlark::test::TempDir;

using vidlark::test::ReadWholeFile;
using vidlark::test::ToolOutcome;

// Runs the tool with `args`; `display` false takes every display away from it.
ToolOutcome RunTool(const std::vector<std::string>& args, bool display) {
    std::vector<std::string> env = {"-u", "DISPLAY",        "-u", "WAYLAND_DISPLAY",
                                    "-u", "QT_QPA_PLATFORM"};
    if (display) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    return vidlark::test::RunScriptTool(args, env);
}

// The example script with a driver after it: its "_Init" plays the user and ends the window.
std::string DrivenExample(const std::string& driver) {
    const auto examples = SourceDir() / "docs" / "examples";
    return "DialogFile = [[" + (examples / "dialog-example.xml").string() + "]]\n" +
           ReadWholeFile(examples / "dialog-example.lua") + "\n" +
           "local exampleInit = On_Search_Init\n"
           "function On_Search_Init()\n"
           "    exampleInit()\n" +
           driver + "end\n";
}

std::string Title(const std::string& json) {
    const std::string key = "\"title\":\"";
    const auto at = json.find(key);
    if (at == std::string::npos) {
        return "(no title)";
    }
    return json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
}

TEST(ScriptWindowTool, ExampleDialogRunsAndReportsTheChoices) {
    TempDir dir;
    std::ofstream(dir / "site.lua") << DrivenExample(
        "    Search.txtQuery:SetText(Search.txtQuery:GetText() .. ' more')\n"
        "    Search.cboOrder:SetSelectedIndex(2)\n"
        "    Search.chkHD:SetChecked(true)\n"
        "    Search.rbLong:SetChecked(true)\n"
        "    Search.trkCount:SetValue(35)\n"
        "    On_Search_OK_Click()\n");
    const ToolOutcome o =
        RunTool({"--script", (dir / "site.lua").string(), "search", "cats"}, true);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Title(o.out), "cats more | Most viewed | hd=true | long | 35") << o.out;
    EXPECT_NE(o.out.find("\"total\":1"), std::string::npos) << o.out;
}

TEST(ScriptWindowTool, CancelFromInitReturnsAtOnceWithNothing) {
    TempDir dir;
    std::ofstream(dir / "site.lua") << DrivenExample("    On_Search_Cancel_Click()\n");
    const ToolOutcome o =
        RunTool({"--script", (dir / "site.lua").string(), "search", "cats"}, true);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "{\"total\":0,\"newExt\":\"\",\"videos\":[]}\n");
}

TEST(ScriptWindowTool, WithoutADisplayOnlyWindowsFail) {
    TempDir dir;
    std::ofstream(dir / "plain.lua") << "function GetVideoUrl(u) return L'player for ' .. u end\n";
    ToolOutcome o = RunTool({"--script", (dir / "plain.lua").string(), "player", "x"}, false);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "{\"address\":\"player for x\"}\n");

    std::ofstream(dir / "window.lua")
        << "function GetVideoUrl(u) return L'' .. win.Open('<Window Name=\"W\"/>') end\n";
    o = RunTool({"--script", (dir / "window.lua").string(), "player", "x"}, false);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "{\"address\":\"-1\"}\n");
    EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
}

// The example as its header says to try it: from its own folder, where its DialogFile is.
TEST(ScriptWindowTool, ExampleFindsItsWindowFromItsOwnFolder) {
    TempDir dir;
    const auto examples = SourceDir() / "docs" / "examples";
    std::ofstream(dir / "site.lua") << ReadWholeFile(examples / "dialog-example.lua")
                                    << "\nlocal exampleInit = On_Search_Init\n"
                                       "function On_Search_Init()\n"
                                       "    exampleInit()\n"
                                       "    On_Search_OK_Click()\n"
                                       "end\n";
    const ToolOutcome o = vidlark::test::RunScriptTool(
        {"--script", (dir / "site.lua").string(), "search", "some words"},
        {"-C", examples.string(), "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
         "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Title(o.out), "some words | Relevance | hd=false | any | 20") << o.out;
    EXPECT_EQ(o.err.find("vidlark-script:"), std::string::npos) << o.err;
}

// A definition file that is not there or cannot be read: the window opens empty, as in the
// program, and the tool says which file it looked for where.
TEST(ScriptWindowTool, ADefinitionFileNotFoundIsNamedWithTheFolderLookedIn) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.xml");
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        std::string source;
        std::string says;
    } cases[] = {
        {"no-such-window.xml",
         "no-such-window.xml not found in the current folder " + cwd + "; the window is empty\n"},
        {(dir / "gone" / "w.XML").string(),
         (dir / "gone" / "w.XML").string() + " not found; the window is empty\n"},
        {(dir / "folder.xml").string(), (dir / "folder.xml").string() +
                                            " cannot be read as a window definition; the window "
                                            "is empty\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::ofstream(dir / "site.lua")
            << "function GetVideoUrl() win.Open([[" << c.source << "]]) return L'' end\n";
        vidlark::test::ToolProcess tool({"--script", (dir / "site.lua").string(), "player", "x"},
                                        {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(tool.WaitForError("the window is empty\n", std::chrono::seconds(60)))
            << tool.err();
        tool.Signal(SIGINT);  // the empty window waits for its user
        ASSERT_TRUE(tool.Wait(std::chrono::seconds(60)).has_value()) << tool.err();
        const std::string says = "vidlark-script: dialog file " + c.says;
        const std::size_t at = tool.err().find(says);
        EXPECT_NE(at, std::string::npos) << tool.err();
        EXPECT_EQ(tool.err().find("dialog file", at + says.size()), std::string::npos)
            << tool.err();
    }
}

// CPU seconds used by the children this process waited for so far.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the tool wrote for opening a large definition (and closing it from its "_Init"
// handler), and the CPU seconds it took.
struct Opened {
    ToolOutcome outcome;
    double cpu;
};

// A load that never ends is killed, so that the case fails instead of hanging; so is one that
// takes more than `cpuLimit` CPU seconds (0: no limit).
Opened OpenLarge(const TempDir& dir, const vidlark::test::LargeDefinition& d, int cpuLimit = 0) {
    std::ofstream(dir / "big.xml", std::ios::binary) << d.xml;
    std::ofstream(dir / "big.lua")
        << vidlark::test::OpenAndCloseScript((dir / "big.xml").string(), d.windowName);
    std::vector<std::string> env = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                    "QT_QPA_PLATFORM=offscreen"};
    env.insert(env.end(), {"timeout", "-s", "KILL", "120"});
    if (cpuLimit > 0) {
        env.insert(env.end(), {"prlimit", "--cpu=" + std::to_string(cpuLimit)});
    }
    const double cpuBefore = ChildCpuSeconds();
    ToolOutcome o =
        vidlark::test::RunScriptTool({"--script", (dir / "big.lua").string(), "player", "x"}, env);
    return {std::move(o), ChildCpuSeconds() - cpuBefore};
}

// The window opened and closed, with a bounded report: an unbounded note is gigabytes of
// standard error at these sizes.
void ExpectOpenedAndClosed(const Opened& o) {
    EXPECT_EQ(o.outcome.code, 0) << "(137: killed) " << o.outcome.err.substr(0, 2000);
    EXPECT_EQ(o.outcome.out, "{\"address\":\"7\"}\n");
    EXPECT_LT(o.outcome.err.size(), 8000u) << o.outcome.err.substr(0, 2000);
}

// Large definitions load in time proportional to their size: each shape at a size and at four
// times it, the larger one of a size at which a quadratic step once took seconds. A
// proportional load takes at most four times as long (less, with the tool's start-up); a
// quadratic step sixteen times. The time is the tool's CPU time, which a loaded machine does
// not stretch as it does the time on the clock, and only its growth is compared, so that a
// slower build (sanitizers, no optimisation) or machine does not change the outcome.
TEST(ScriptWindowTool, LargeDefinitionsOpenInProportionalTime) {
    using vidlark::test::LargeShape;
    struct Growth {
        LargeShape shape;
        double larger;  // scale of the larger input
    };
    const Growth growths[] = {
        {LargeShape::LongPageNameAndUnknownElements, 1.0},
        // A search among the earlier attributes per attribute takes seconds at the full size.
        {LargeShape::OneElementWithManyAttributes, 5.0},
        {LargeShape::LongWindowNameAndManyLabels, 1.0},
        {LargeShape::FewRadioGroupsOfManyMembers, 1.0},
    };
    constexpr double kMaxGrowth = 6;
    TempDir dir;
    for (const Growth& g : growths) {
        const auto smaller = vidlark::test::MakeLargeDefinition(g.shape, g.larger / 4);
        const auto larger = vidlark::test::MakeLargeDefinition(g.shape, g.larger);
        SCOPED_TRACE(std::string(larger.what) + ", " + std::to_string(smaller.xml.size()) +
                     " and " + std::to_string(larger.xml.size()) + " bytes");
        const Opened small = OpenLarge(dir, smaller);
        ExpectOpenedAndClosed(small);
        // Past the bound the larger load is stopped: it fails either way.
        const Opened large = OpenLarge(dir, larger, static_cast<int>(kMaxGrowth * small.cpu) + 2);
        ExpectOpenedAndClosed(large);
        EXPECT_LT(large.cpu, kMaxGrowth * small.cpu)
            << "CPU seconds " << small.cpu << " and " << large.cpu;
    }
}

// The radio group memberships of a window are capped (each costs memory, and their number
// grows with the square of the buttons): twice the full size, 32 million memberships without
// the cap, passes it, and the buttons past it join no group, with a note.
TEST(ScriptWindowTool, RadioButtonsPastTheCapOnMembershipsJoinNoGroup) {
    TempDir dir;
    const Opened o = OpenLarge(dir, vidlark::test::MakeLargeDefinition(
                                        vidlark::test::LargeShape::RadioButtonsOfOneName, 2));
    ExpectOpenedAndClosed(o);
    EXPECT_NE(o.outcome.err.find("joins no group: the window's radio groups are too large"),
              std::string::npos)
        << o.outcome.err.substr(0, 2000);
}

}  // namespace
