// The script state: library list and order, host globals, module folders, panics, numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "script/host/library_registry.h"
#include "script/host/script_state.h"
#include "script/wide/wstring.h"
#include "support/temp_dir.h"

namespace {

using vidlark::script::FindLibraryOpener;
using vidlark::script::InitScriptEnvironment;
using vidlark::script::LibraryOrder;
using vidlark::script::RegisterLibraryOpener;
using vidlark::script::RunResult;
using vidlark::script::ScriptState;
using vidlark::test::TempDir;

// Each byte becomes one UTF-16 unit without transcoding, so this is only right for ASCII text.
std::u16string U(std::string_view s) {
    return {s.begin(), s.end()};
}

// Runs `code` and returns the byte string it leaves in the global `out`.
std::string Eval(ScriptState& state, std::string_view code) {
    RunResult r = state.RunText(U(code));
    EXPECT_TRUE(r.ok) << r.error << " in: " << code;
    lua_getglobal(state.L(), "out");
    // lua_isstring is also true for numbers, so a numeric `out` comes back as its text; any other
    // value gives "<not text>".
    std::string out = lua_isstring(state.L(), -1) ? lua_tostring(state.L(), -1) : "<not text>";
    lua_pop(state.L(), 1);
    return out;
}

// Stands in for a module that is not linked into this test: records the name it was opened
// with and the libraries open before it.
bool IsOpen(lua_State* L, const char* global) {
    // A library counts as open when its global is not nil.
    lua_getglobal(L, global);
    bool open = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return open;
}

// The opener is called with the module name as its first argument; it appends
// "name(string=…,wstring=…)" to the global table `openLog`, created on first use.
int FakeOpener(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "openLog");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // Duplicated so one copy becomes the global and the other stays on the stack for the
        // append below.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "openLog");
    }
    lua_pushfstring(L, "%s(string=%s,wstring=%s)", name, IsOpen(L, "string") ? "yes" : "no",
                    IsOpen(L, "wstring") ? "yes" : "no");
    // Appends at index length + 1, keeping the log in the order openers ran.
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    lua_newtable(L);
    // The empty table is returned as the module's value.
    return 1;
}

TEST(ScriptState, OpensLibrariesInTheirFixedOrder) {
    // The fixed order every state opens its libraries in; this test pins it.
    const std::vector<std::string> order(LibraryOrder().begin(), LibraryOrder().end());
    EXPECT_EQ(order,
              (std::vector<std::string>{"", "package", "table", "io", "win", "iox", "FileFind",
                                        "rex", "net", "os", "string", "math", "debug", "wstring"}));
    TempDir dir;
    std::vector<std::string> missing;
    {
        ScriptState state(dir.path());
        const std::vector<std::string>& opened = state.libraries();
        std::vector<std::string> inOrder;
        // Splits the fixed order into libraries this build opened and ones with no opener linked
        // in.
        for (const std::string& name : order) {
            if (std::find(opened.begin(), opened.end(), name) != opened.end()) {
                inOrder.push_back(name);
            } else {
                missing.push_back(name);
            }
        }
        // What was opened must be exactly the fixed order with only the missing names left out.
        EXPECT_EQ(opened, inOrder);
        // Only net plugs in from outside the host.
        EXPECT_TRUE(missing.empty() || missing == std::vector<std::string>{"net"});
    }
    // A registered opener takes its fixed place and gets its name; modules before string are
    // opened before it.
    for (const std::string& name : missing) {
        // Fills each gap with FakeOpener so the second state opens the complete list.
        RegisterLibraryOpener(name, FakeOpener);
    }
    {
        ScriptState state(dir.path());
        EXPECT_EQ(state.libraries(), order);
        std::string log;
        for (const std::string& name : missing) {
            // In the fixed order, net comes before string and wstring, so each fake must log both
            // as not yet open.
            log += (log.empty() ? "" : " ") + name + "(string=no,wstring=no)";
        }
        if (!missing.empty()) {
            EXPECT_EQ(Eval(state, "out = table.concat(openLog, ' ')"), log);
        }
    }
    // Registering nullptr removes the opener, so later states in this process do not pick up the
    // fake.
    for (const std::string& name : missing) {
        RegisterLibraryOpener(name, nullptr);
        EXPECT_EQ(FindLibraryOpener(name), nullptr);
    }
}

TEST(ScriptState, OffersTheGlobalsScriptsUse) {
    TempDir dir;
    ScriptState state(dir.path());
    // Each global a script relies on, with the name that Lua's type() must return for it.
    const char* globals[][2] = {
        {"string", "table"},
        {"table", "table"},
        {"io", "table"},
        {"os", "table"},
        {"math", "table"},
        {"debug", "table"},
        {"package", "table"},
        {"win", "table"},
        {"rex", "table"},
        {"wstring", "table"},
        {"iox", "table"},
        {"FileFind", "table"},
        {"GetTickCount", "function"},
        {"LOG", "function"},
        {"_ALERT", "function"},
        {"LuaDumpGlobals", "function"},
        {"LuaDumpObject", "function"},
        {"LuaDumpFile", "function"},
        {"MetaWindow", "table"},
        {"MetaWebBrowser", "table"},
        {"print", "function"},
        {"require", "function"},
    };
    for (auto& g : globals) {
        EXPECT_EQ(Eval(state, std::string("out = type(") + g[0] + ")"), g[1]) << g[0];
    }
}

TEST(ScriptState, MainWndIsALightUserdata) {
    TempDir dir;
    ScriptState state(dir.path());
    int window = 0;
    state.SetMainWnd(&window);
    lua_getglobal(state.L(), "mainWnd");
    EXPECT_EQ(lua_type(state.L(), -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(state.L(), -1), &window);
    lua_pop(state.L(), 1);
    // After clearing, type() still says "userdata": mainWnd stays a light userdata (null) rather
    // than becoming nil.
    state.SetMainWnd(nullptr);
    EXPECT_EQ(Eval(state, "out = type(mainWnd)"), "userdata");
}

TEST(ScriptState, RexIsThePcreFlavourOfLrexlib) {
    TempDir dir;
    ScriptState state(dir.path());
    // The patterns are escaped twice: `\\\\w` in C++ is `\\w` in Lua source and `\w` for PCRE.
    // gsub returns the count 2, find returns the start position 3, and compiling '(' fails, so
    // pcall gives false.
    const char* cases[][2] = {
        {"out = rex.match('video_id=abc123&t=9', 'video_id=(\\\\w+)')", "abc123"},
        {"local s, n = rex.gsub('a-b--c', '-+', '+'); out = s .. n", "a+b+c2"},
        {"out = tostring(rex.match('ABC', 'abc', 1, 'i'))", "ABC"},
        {"local t = {} for w in rex.gmatch('one two  three', '\\\\S+') do t[#t+1] = w end "
         "out = table.concat(t, ',')",
         "one,two,three"},
        {"out = tostring(rex.find('xxabc', 'abc'))", "3"},
        {"out = tostring(pcall(rex.new, '('))", "false"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Eval(state, c[0]), c[1]) << c[0];
    }
}

TEST(ScriptState, RequireFindsModulesInTheProgramsModulesFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "modules");
    std::ofstream(dir / "modules" / "helper.lua")
        << "return { twice = function(x) return 2*x end }";
    // States leave the environment alone: workers make them while other threads read it.
    const char* before = std::getenv("LUA_SOPATH");
    const std::string sopathBefore = before ? before : "(unset)";
    ScriptState state(dir.path());
    EXPECT_EQ(Eval(state, "out = tostring(require('helper').twice(21))"), "42");
    const char* after = std::getenv("LUA_SOPATH");
    EXPECT_EQ(after ? after : "(unset)", sopathBefore);
    const std::string folder = (dir / "modules").string() + "/";
    // Lua modules there after the standard places, native ones there first.
    std::string path = Eval(state, "out = package.path");
    // Lua modules in the folder are searched after the standard places, native `.so` modules there
    // before them.
    EXPECT_TRUE(path.ends_with(";" + folder + "?.lua")) << path;
    EXPECT_TRUE(Eval(state, "out = package.cpath").starts_with(folder + "?.so;"));
}

// The program sets the environment once at start; a second call, with any folder, changes
// nothing. Checked in a child process, whose environment is its own.
TEST(ScriptState, TheProgramSetsTheModulesEnvironmentOnce) {
    TempDir dir;
    // Runs in a child process; it exits 0 only if both variables hold the first folder, proving
    // the second call with "elsewhere" changed nothing.
    EXPECT_EXIT(
        {
            unsetenv("LUA_SOPATH");
            unsetenv("LUA_CPATH");
            InitScriptEnvironment(dir.path());
            InitScriptEnvironment(dir / "elsewhere");
            const char* sopath = std::getenv("LUA_SOPATH");
            const char* cpath = std::getenv("LUA_CPATH");
            const std::string folder = (dir / "modules").string() + "/";
            std::exit(sopath && cpath && sopath == folder && std::string(cpath) == folder + "?.so"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScriptState, GetTickCountCountsSecondsOfAMonotonicClock) {
    TempDir dir;
    ScriptState state(dir.path());
    using Seconds = std::chrono::duration<double>;
    // Seconds since steady_clock's epoch; GetTickCount must read the same clock, so t1 is at or
    // after this and within 5 s of it.
    double before =
        std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    ASSERT_TRUE(state
                    .RunText(u"t1 = GetTickCount() local x = 0 for i = 1, 200000 do x = x + i "
                             u"end t2 = GetTickCount()")
                    .ok);
    lua_getglobal(state.L(), "t1");
    lua_getglobal(state.L(), "t2");
    double t1 = lua_tonumber(state.L(), -2);
    double t2 = lua_tonumber(state.L(), -1);
    lua_pop(state.L(), 2);
    EXPECT_GE(t1, before);
    EXPECT_LT(t1 - before, 5.0);
    // Only the short loop separates t1 and t2, so a clock counting whole seconds would usually
    // give equal values.
    EXPECT_GT(t2, t1);  // sub-second resolution
}

TEST(ScriptState, LogAndAlertWriteLinesToStderr) {
    TempDir dir;
    ScriptState state(dir.path());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(
        state.RunText(u"LOG(1, 'a', L'w\\233', nil, true) _ALERT('alert!') _ALERT(L'w\\233!')").ok);
    // LOG joins its arguments with tabs, writes wide strings as UTF-8 (\233 is é) and nil and true
    // by name; each call writes one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1\ta\twé\tnil\ttrue\nalert!\nwé!\n");
}

TEST(ScriptState, DumpsWriteLuaThatReadsBack) {
    TempDir dir;
    ScriptState state(dir.path());
    const std::string file = (dir / "dump.lua").string();
    const std::string objFile = (dir / "obj.lua").string();
    lua_pushstring(state.L(), file.c_str());
    lua_setglobal(state.L(), "file");
    lua_pushstring(state.L(), objFile.c_str());
    lua_setglobal(state.L(), "objFile");
    // Round trip: the self reference comes back nil, the wide string keeps its wstring type and
    // 300 units (150 × "ab"), and LuaDumpObject's file defines the global `copy`.
    EXPECT_EQ(
        Eval(state,
             "local t = { 1, 'two\\n\"q\"', w = L'wide', n = { x = false }, "
             "long = wstring.rep(L'ab', 150) } t.self = t "
             "LuaDumpFile(file, t) local r = dofile(file) "
             "LuaDumpObject(objFile, 'copy', r) dofile(objFile) "
             "out = table.concat({ r[1], r[2], tostring(r.w), type(r.w), "
             "tostring(r.n.x), tostring(r.self), copy[2], #r.long, tostring(r.long == t.long) "
             "}, '|')"),
        "1|two\n\"q\"|wide|wstring|false|nil|two\n\"q\"|300|true");
    testing::internal::CaptureStderr();
    // LuaDumpGlobals writes each global as an assignment to stderr.
    ASSERT_TRUE(state.RunText(u"answer = 42 LuaDumpGlobals()").ok);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("answer = 42\n"), std::string::npos);
}

TEST(ScriptState, PanicThrowsLuaException) {
    TempDir dir;
    ScriptState state(dir.path());
    testing::internal::CaptureStderr();
    lua_pushstring(state.L(), "unprotected failure");
    try {
        // Raised outside any protected call, the error reaches the panic handler, which writes the
        // message to stderr and throws LuaPlus::LuaException; reaching the next line means it
        // returned instead.
        lua_error(state.L());
        FAIL() << "lua_error returned";
    } catch (const LuaPlus::LuaException& e) {
        EXPECT_STREQ(e.what(), "unprotected failure");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unprotected failure\n");
}

TEST(ScriptState, RunResultsCarryTheErrorMessage) {
    TempDir dir;
    ScriptState state(dir.path());
    const struct {
        std::string code;
        bool ok;
        std::string error;
    } cases[] = {
        {"x = 1", true, ""},
        {"x = = 1", false, "[string \"buffer\"]:1: unexpected symbol near '='"},
        {"error('boom')", false, "[string \"buffer\"]:1: boom"},
        {"error(L'wide boom', 0)", false, "wide boom"},
        {"error({}, 0)", false, "(error object is a table value)"},
    };
    for (auto& c : cases) {
        RunResult r = state.RunText(U(c.code));
        EXPECT_EQ(r.ok, c.ok) << c.code;
        EXPECT_EQ(r.error, c.error) << c.code;
    }
    const std::string script = "function f() return 1 end\nlocal = 2";
    RunResult r =
        state.RunScript({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
    EXPECT_FALSE(r.ok);
    // RunScript names its chunk "?", unlike RunText.
    EXPECT_EQ(r.error, "[string \"?\"]:2: '<name>' expected near '='");
    // The failed run must leave nothing on the stack.
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(ScriptState, NumbersBecome32BitIntegersSanely) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {0, 0},
        {45, 45},
        {5.9, 5},
        {-5.9, -5},
        {2147483647.0, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {-2147483648.0, kMin},
        {-2147483649.0, kMin},
        {-1e300, kMin},
        {HUGE_VAL, kMax},
        {-HUGE_VAL, kMin},
        {std::nan(""), 0},
    };
    for (auto& c : cases) {
        // ToInt32 truncates toward zero, saturates at the 32-bit bounds (infinities included), and
        // maps NaN to 0.
        EXPECT_EQ(vidlark::script::ToInt32(c.in), c.out) << c.in;
    }
}

}  // namespace
