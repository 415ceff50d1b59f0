// The catalog tool as a build step: clean failures, byte-exact scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "catalog/catalog_files.h"
#include "common/script_blob.h"
#include "common/script_key.h"
#include "support/temp_dir.h"

using vidlark::test::CatalogTool;
using vidlark::test::OpenCatalog;
using vidlark::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The tool's exit code, or -1 when it did not exit normally, together with its captured stdout and
// stderr.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives a failed stream, which reads as an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Wraps an argument in single quotes for the shell. Each inner single quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool through the shell with its output redirected to files in dir. Those files are read
// and then removed, so Leftovers sees only what the tool itself wrote.
ToolResult RunTool(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = Quote(CatalogTool().string());
    for (const auto& a : args)
        command += " " + Quote(a);
    const fs::path out = dir / "tool.out", err = dir / "tool.err";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    ToolResult r;
    // WEXITSTATUS only has meaning after a normal exit, so a process killed by a signal reports
    // -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Everything in the folder but the given sources: what a build left behind.
std::vector<std::string> Leftovers(const TempDir& dir, const std::vector<std::string>& sources) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const auto name = e.path().filename().string();
        if (std::find(sources.begin(), sources.end(), name) == sources.end()) {
            found.push_back(name);
        }
    }
    return found;
}

// A minimal t_site holding only a name and a run blob, which is enough for build and extract.
constexpr const char* kSiteTable = "create table t_site (sname text, run blob);\n";

}  // namespace

// The script includes a zero byte, 0xFF and the key itself, whose xor gives 0. Descrambling must
// reverse the transform exactly.
TEST(ScriptBlob, HeaderThenEveryByteXoredWithTheKey) {
    const std::vector<std::uint8_t> script = {'a', 0, 0xFF, vidlark::kScriptKey};
    const auto blob = vidlark::ScrambleScript(script);
    ASSERT_EQ(blob.size(), 128u + script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(blob[128 + i], script[i] ^ vidlark::kScriptKey) << i;
    }
    EXPECT_EQ(vidlark::DescrambleScript(blob), script);
}

// Exactly 128 bytes is a header with an empty script. 127 bytes, or none at all, is too short and
// gives no value.
TEST(ScriptBlob, ShortBlobHasNoScriptAndHeaderAloneIsEmpty) {
    const std::vector<std::uint8_t> header(128, 0x55), shorter(127, 0);
    ASSERT_TRUE(vidlark::DescrambleScript(header).has_value());
    EXPECT_TRUE(vidlark::DescrambleScript(header)->empty());
    EXPECT_FALSE(vidlark::DescrambleScript(shorter).has_value());
    EXPECT_FALSE(vidlark::DescrambleScript({}).has_value());
}

TEST(CatalogTool, EveryByteValueSurvivesBuildAndExtract) {
    TempDir dir;
    std::string script;
    for (int i = 0; i < 256; ++i)
        script += static_cast<char>(i);
    script += script;  // twice, so each value also follows every other
    WriteText(dir / "all.lua", script);
    WriteText(dir / "a.sql",
              std::string(kSiteTable) + "insert into t_site values ('S', script('all.lua'));\n");
    const auto built = RunTool(dir, {"build", (dir / "a.sql").string(), (dir / "a.qzd").string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    auto db = OpenCatalog(dir / "a.qzd");
    const auto blob = db.execQuery("select run from t_site").getBlobField(0);
    ASSERT_EQ(blob.size(), 128 + script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        ASSERT_EQ(blob[128 + i], static_cast<std::uint8_t>(script[i]) ^ vidlark::kScriptKey) << i;
    }
    // Extract accepts a site name or a rowid; "1" names the only row.
    for (const char* site : {"S", "1"}) {
        const auto extracted = RunTool(dir, {"extract", (dir / "a.qzd").string(), site});
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        EXPECT_EQ(extracted.out, script) << site;
    }
}

// script() joins its files in the order given, and .read pulls in another SQL file. The extra
// sub/two.lua holds different text, so the extracted output shows the listed path was read. The
// depfile must name every input.
TEST(CatalogTool, ScriptJoinsItsFilesAndReadRunsRelativeSources) {
    TempDir dir;
    fs::create_directories(dir / "sub/sites");
    WriteText(dir / "sub/schema.sql", kSiteTable);
    WriteText(dir / "sub/sites/one.lua", "one\n");
    WriteText(dir / "sub/sites/two.lua", "two\n");
    WriteText(dir / "sub/two.lua", "not this one\n");
    WriteText(
        dir / "a.sql",
        "-- comment before a dot command\n.read sub/schema.sql\n"
        "insert into t_site values ('S', script('sub/sites/one.lua','sub/sites/two.lua'));\n");
    const auto built = RunTool(dir, {"build", (dir / "a.sql").string(), (dir / "a.qzd").string(),
                                     "--depfile", (dir / "a.d").string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(RunTool(dir, {"extract", (dir / "a.qzd").string(), "S"}).out, "one\ntwo\n");
    const std::string dep = ReadText(dir / "a.d");
    for (const char* f : {"a.sql", "sub/schema.sql", "sub/sites/one.lua", "sub/sites/two.lua"}) {
        EXPECT_NE(dep.find((dir / f).string()), std::string::npos) << f << " in " << dep;
    }
}

// Each bad input must exit nonzero and name the problem, with file:line for SQL errors. It must
// leave no file besides the source, so a stale output written beforehand has to be removed as
// well.
TEST(CatalogTool, FailsCleanlyWithoutLeavingAnOutput) {
    struct Case {
        const char* what;
        std::string sql;
        const char* message;  // part of the error text
    };
    const std::vector<Case> cases = {
        {"missing script",
         std::string(kSiteTable) + "insert into t_site values ('S', "
                                   "script('sites/missing.lua'));\n",
         "missing.lua"},
        {"bad statement on line 3", std::string(kSiteTable) + "\ninsert into t_sit values (1);\n",
         "a.sql:3: no such table: t_sit"},
        {"syntax error", "create table t (a text);\ncreat table u (b);\n", "a.sql:2:"},
        {"missing .read file", ".read nothing.sql\n", "nothing.sql"},
        {"unknown dot command", ".import x y\n", "a.sql:1: unknown command"},
        {"script without a name", std::string(kSiteTable) + "select script();\n", "script()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteText(dir / "a.sql", c.sql);
        WriteText(dir / "a.qzd", "an older catalog");  // a stale output must not survive
        const auto r = RunTool(dir, {"build", (dir / "a.sql").string(), (dir / "a.qzd").string()});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Leftovers(dir, {"a.sql"}), std::vector<std::string>{});
    }
}

// A missing source exits with 1 and writes no output. Bad usage (no arguments, too few arguments,
// or an unknown command) exits with 2.
TEST(CatalogTool, MissingSourceAndBadUsageFail) {
    TempDir dir;
    const auto missing =
        RunTool(dir, {"build", (dir / "none.sql").string(), (dir / "a.qzd").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.sql"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "a.qzd"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"build", "only-one"}, {"frobnicate", "x"}}) {
        EXPECT_EQ(RunTool(dir, args).exitCode, 2);
    }
}

// A 128-byte zero blob extracts as empty output. A 100-byte blob is shorter than the header, and
// an unknown name or rowid reports no site.
TEST(CatalogTool, ExtractReportsUnknownSitesAndShortBlobs) {
    TempDir dir;
    WriteText(dir / "a.sql", std::string(kSiteTable) +
                                 "insert into t_site values ('Short', zeroblob(100));\n"
                                 "insert into t_site values ('Empty', zeroblob(128));\n");
    ASSERT_EQ(RunTool(dir, {"build", (dir / "a.sql").string(), (dir / "a.qzd").string()}).exitCode,
              0);
    const auto empty = RunTool(dir, {"extract", (dir / "a.qzd").string(), "Empty"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "");
    struct Case {
        const char* site;
        const char* message;
    };
    for (const auto& c : {Case{"Short", "shorter than its header"}, Case{"Nobody", "no site"},
                          Case{"7", "no site"}}) {
        const auto r = RunTool(dir, {"extract", (dir / "a.qzd").string(), c.site});
        EXPECT_EQ(r.exitCode, 1) << c.site;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.site << ": " << r.err;
    }
}
