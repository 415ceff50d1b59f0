// vidlark-script with script windows: the example dialog run as a process on the offscreen
// platform, and scripts without a display.
#include <gtest/gtest.h>

#include <sys/resource.h>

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

// CPU seconds used by the children this process waited for so far.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Large definitions load in time proportional to their size, with a bounded report: a
// quadratic step takes tens of seconds here, and an unbounded note gigabytes of standard error.
// The bound is on the tool's CPU time, which a loaded machine does not stretch as it does the
// time on the clock.
TEST(ScriptWindowTool, LargeDefinitionsOpenInProportionalTime) {
    TempDir dir;
    std::vector<vidlark::test::LargeDefinition> inputs = vidlark::test::LargeDefinitions();
    // A search per radio group membership or per attribute takes seconds at the full sizes;
    // twice as many buttons (past the cap on memberships) and five times as many attributes
    // take several times longer.
    inputs.push_back(vidlark::test::LargeDefinitions(2.0).at(0));
    inputs.push_back(vidlark::test::LargeDefinitions(5.0).at(2));
    for (const auto& d : inputs) {
        SCOPED_TRACE(std::string(d.what) + ", " + std::to_string(d.xml.size()) + " bytes");
        std::ofstream(dir / "big.xml", std::ios::binary) << d.xml;
        std::ofstream(dir / "big.lua")
            << vidlark::test::OpenAndCloseScript((dir / "big.xml").string(), d.windowName);
        const double cpuBefore = ChildCpuSeconds();
        // A load that never ends is killed, so that the case fails instead of hanging.
        const ToolOutcome o = vidlark::test::RunScriptTool(
            {"--script", (dir / "big.lua").string(), "player", "x"},
            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen", "timeout", "-s",
             "KILL", "120"});
        const double cpu = ChildCpuSeconds() - cpuBefore;
        EXPECT_EQ(o.code, 0) << o.err.substr(0, 2000);
        EXPECT_EQ(o.out, "{\"address\":\"7\"}\n");
        EXPECT_LT(cpu, 5.0);
        EXPECT_LT(o.err.size(), 8000u) << o.err.substr(0, 2000);
    }
}

}  // namespace
