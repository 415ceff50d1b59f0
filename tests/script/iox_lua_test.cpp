// The iox and FileFind modules as scripts see them.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/utf.h"
#include "iox_fs_fixture.h"
#include "script/alloc_limit.h"
#include "script/iox/file_ops.h"
#include "script/iox/iox_module.h"
#include "script/lua_fixture.h"
#include "script/wide/wstring.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vidlark::test::LuaFixture;
using vidlark::test::TempDir;
using Results = std::vector<std::string>;

namespace {

// A state with the base, wide-string, iox and FileFind libraries, the global T holding a
// fresh temp folder as a wide string, and the local time zone fixed to UTC.
class IoxLua : public ::testing::Test {
protected:
    // Sets TZ to UTC before loading the modules, so that time results do not depend on the
    // machine's zone.
    IoxLua() {
        setenv("TZ", "UTC0", 1);
        tzset();
        lua_State* L = lua.L();
        // Each module opener is called for its effect of setting globals, so no results are kept.
        lua_pushcfunction(L, luaopen_iox);
        lua_call(L, 0, 0);
        lua_pushcfunction(L, luaopen_FileFind);
        lua_call(L, 0, 0);
        // T is the temp folder as a wide string, so scripts build paths by joining it with L'...'
        // literals.
        vidlark::lua::PushWString(L, vidlark::test::P(tmp.path()));
        lua_setglobal(L, "T");
    }
    // Runs each chunk and compares its rendered results. In the expectations, n: marks a number,
    // b: a byte string and w: a wide string, while booleans and nil stand bare. An exception from
    // Results becomes a failure for that chunk only, so the remaining chunks still run.
    void ExpectAll(std::initializer_list<std::pair<const char*, Results>> cases) {
        for (const auto& [code, expected] : cases) {
            try {
                EXPECT_EQ(lua.Results(code), expected) << code;
            } catch (const std::exception& e) {
                ADD_FAILURE() << code << ": " << e.what();
            }
        }
    }
    LuaFixture lua;
    TempDir tmp;
};

}  // namespace

// iox holds 76 names. Several are aliases that must be the very same function object, including
// FindClose, which is FileFind's __gc.
TEST_F(IoxLua, RegistersAllNamesAndSharedFunctions) {
    ExpectAll({
        {"local n = 0; for k, v in pairs(iox) do n = n + 1 end; return n", {"n:76"}},
        {"return iox.PathCreate == iox.CreateDirectory, iox.PathDestroy == iox.RemoveDirectory",
         {"true", "true"}},
        {"return iox.FindGetFileName == FileFind.GetFileName,"
         " iox.FindIsDirectory == FileFind.IsDirectory, iox.FindClose == FileFind.__gc",
         {"true", "true", "true"}},
        {"return FileFind.__index == FileFind, type(FileFind.__gc), type(FileFind.IsReadOnly)",
         {"true", "b:function", "b:function"}},
    });
}

// Wrong argument types raise Lua's standard bad-argument error, which names the function and the
// argument position; an absent argument reads "got no value".
TEST_F(IoxLua, ArgumentErrors) {
    ExpectAll({
        {"return pcall(function() return iox.PathCreate(5) end)",
         {"false", "b:[string \"?\"]:1: bad argument #1 to 'PathCreate' (bad argument)"}},
        {"return pcall(function() return iox.RemoveDirectory(5) end)",
         {"false", "b:[string \"?\"]:1: bad argument #1 to 'RemoveDirectory' (bad argument)"}},
        {"return pcall(function() return iox.PathAddBackslash('x') end)",
         {"false",
          "b:[string \"?\"]:1: bad argument #1 to 'PathAddBackslash' (wstring expected, got "
          "string)"}},
        {"return pcall(function() return iox.PathAppend(L'a') end)",
         {"false",
          "b:[string \"?\"]:1: bad argument #2 to 'PathAppend' (wstring expected, got no value)"}},
        {"return pcall(function() return iox.PathIsURL({}) end)",
         {"false",
          "b:[string \"?\"]:1: bad argument #1 to 'PathIsURL' (wstring expected, got table)"}},
        {"return pcall(function() return iox.PathRelativePathTo(L'/a', true, L'/a/b') end)",
         {"false",
          "b:[string \"?\"]:1: bad argument #4 to 'PathRelativePathTo' (boolean expected, got no "
          "value)"}},
        {"return pcall(function() return iox.PathRelativePathTo(L'/a', 1, L'/a/b', nil) end)",
         {"false",
          "b:[string \"?\"]:1: bad argument #2 to 'PathRelativePathTo' (boolean expected, got "
          "number)"}},
        // The base is checked first, and a failed check leaves the current directory alone.
        {"local before = iox.GetCurrentDirectory()"
         " local ok, msg = pcall(function() return iox.PathMakeAbsolute({}, {}) end)"
         " return ok, msg, iox.GetCurrentDirectory() == before",
         {"false",
          "b:[string \"?\"]:1: bad argument #2 to 'PathMakeAbsolute' (wstring expected, got table)",
          "true"}},
    });
}

// Path functions return a wide string, a 1-based position into their argument, or nothing. Numbers
// are taken as text, so 1e20 becomes 1e+20. PathFindExtension gives one past the end when there is
// no extension (5 for 'file') and 2 for 'a.txt'. PathFindFileName gives 4 for '/x/y.flv', and
// PathSkipRoot gives 4 for 'C:\a', the position just after the root. PathMakePretty changes only
// an all-uppercase path.
TEST_F(IoxLua, PathResults) {
    ExpectAll({
        {"return iox.PathAddBackslash(5), iox.PathAddBackslash(1.5), iox.PathAddBackslash(1e20)",
         {"w:5\\", "w:1.5\\", "w:1e+20\\"}},
        {"return iox.PathFindExtension(L'file'), iox.PathFindExtension(L'a.txt'),"
         " iox.PathFindFileName(L'file'), iox.PathFindFileName(L'/x/y.flv')",
         {"n:5", "n:2", "n:1", "n:4"}},
        {"return select('#', iox.PathMakePretty(L'C:\\\\Dir')), iox.PathMakePretty(L'C:\\\\DIR')",
         {"n:0", "w:C:\\dir"}},
        {"return select('#', iox.PathRemoveFileSpec(L'C:\\\\')), iox.PathRemoveFileSpec(L'/a/b')",
         {"n:0", "w:/a"}},
        {"return iox.PathRelativePathTo(L'C:\\\\a', true, L'C:\\\\a\\\\b.txt', nil),"
         " iox.PathRelativePathTo(L'C:\\\\a', false, L'C:\\\\a\\\\b.txt', false)",
         {"w:.\\b.txt", "w:.\\a\\b.txt"}},
        {"return iox.PathSkipRoot(L'C:\\\\a'), select('#', iox.PathSkipRoot(L'rel')),"
         " select('#', iox.PathFindNextComponent(L''))",
         {"n:4", "n:0", "n:0"}},
        {"return iox.PathCombine(L'/a/b', L'../c'), select('#', iox.PathAddExtension(L'a.b', "
         "L'.c'))",
         {"w:/a/c", "n:0"}},
        {"return iox.PathCommonPrefix(L'C:\\\\a', L'D:\\\\a'), iox.PathIsPrefix(L'/a', L'/a/b'),"
         " iox.PathMatchSpec(L'x.FLV', L'*.flv')",
         {"w:", "true", "true"}},
        {"local s = L'a/b/c' return iox.PathMakeForwardSlash(iox.PathMakeBackSlash(s)) == s",
         {"true"}},
        {"return iox.PathRenameExtension(L'a.txt', L'.flv'), iox.PathGetArgs(L'p -x')",
         {"w:a.flv", "n:3"}},
    });
}

// A trailing separator makes the last part a folder too; without one only the parents are made, so
// /c exists but /c/d does not. PathDestroy fails on a folder already removed and succeeds on an
// empty path. PathMakeAbsolute falls back to the current directory when the base does not exist,
// and neither call changes it.
TEST_F(IoxLua, DirectoriesAndTheCurrentDirectory) {
    // The canonical temp path is expected because GetCurrentDirectory reports the directory fully
    // resolved.
    const std::string real = fs::canonical(tmp.path()).string();
    fs::create_directory(tmp / "base");
    // The fixture does not restore the current directory, so it is saved here and put back at the
    // end.
    const auto saved = fs::current_path();
    ExpectAll({
        {"return iox.PathCreate(T .. L'/a/b/'), iox.PathIsDirectory(T .. L'/a/b'),"
         " iox.PathIsDirectoryEmpty(T .. L'/a'), iox.PathCreate(T .. L'/c/d')",
         {"true", "true", "false", "true"}},
        {"return iox.PathIsDirectory(T .. L'/c'), iox.PathFileExists(T .. L'/c/d')",
         {"true", "false"}},
        {"return iox.PathDestroy(T .. L'\\\\a'), iox.PathFileExists(T .. L'/a'),"
         " iox.PathDestroy(T .. L'/a'), iox.PathDestroy(L'')",
         {"true", "false", "false", "true"}},
        {"return iox.SetCurrentDirectory(T), select('#', iox.SetCurrentDirectory(T .. L'/none'))",
         {"true", "n:0"}},
        {"return iox.GetCurrentDirectory()", {"w:" + real}},
        {"return iox.PathMakeAbsolute(L'x.flv', T .. L'/base'), iox.GetCurrentDirectory()",
         {"w:" + real + "/base/x.flv", "w:" + real}},
        {"return iox.PathMakeAbsolute(L'x.flv', T .. L'/nowhere'), iox.PathMakeAbsolute(L'y')",
         {"w:" + real + "/x.flv", "w:" + real + "/y"}},
    });
    fs::current_path(saved);
}

// The low half of a 3 GiB size reaches the script as -1073741824. Write times travel as two
// numbers, low half then high half. FileTimeToTime_t takes them as numbers, signed or unsigned, or
// as decimal texts, or as a single wide text holding the whole 64-bit value.
TEST_F(IoxLua, FileServices) {
    { std::ofstream(tmp / "big", std::ios::binary); }
    fs::resize_file(tmp / "big", 3ull << 30);
    vidlark::test::WriteFile(tmp / "ro", "read only");
    vidlark::test::WriteFile(tmp / "src", "source");
    vidlark::test::WriteFile(tmp / "dst", "old");
    vidlark::test::WriteFile(tmp / "t", "time");
    vidlark::test::SetMode(tmp / "ro", 0444);
    // A last-write time whose low half has its top bit set, with an odd second.
    const std::uint64_t odd = 132223104010000000ull + 0x80000000ull;
    ASSERT_TRUE(vidlark::iox::SetWriteTime(vidlark::test::P(tmp / "t"), odd));
    // FindGetLastWriteTime returns the same halves as GetWriteTime, and h:GetLastWriteTime already
    // gives seconds. Taking 10^7 ticks, one second, off the odd time maps to the same even second.
    // The texts give 30785590 * 2^32 + 1761935360 = 132223104000000000. -385548288 and 3909419008
    // differ by exactly 2^32, so both name the same low half, 214.7 s later, which rounds to
    // 1577837014. A mode given as a byte string counts as no mode, so the read-only file gives 0.
    // Wrong argument types give false or nothing. A library that fails to load still yields a
    // userdata, and freeing it twice raises no error.
    ExpectAll({
        {"return iox.GetFileSize(T .. L'/big'), select('#', iox.GetFileSize(T .. L'/none')),"
         " select('#', iox.GetFileSize({}))",
         {"n:-1073741824", "n:0", "n:0"}},
        {"local lo, hi = iox.GetWriteTime(T .. L'/t')"
         " iox.SetWriteTime(T .. L'/t', lo, hi)"
         " local lo2, hi2 = iox.GetWriteTime(T .. L'/t')"
         " return lo < 0, lo == lo2, hi == hi2",
         {"true", "true", "true"}},
        {"local lo, hi = iox.GetWriteTime(T .. L'/t')"
         " local h = FileFind.First(T .. L'/t')"
         " local flo, fhi = iox.FindGetLastWriteTime(h)"
         " return iox.FileTimeToTime_t(lo, hi) == h:GetLastWriteTime(), flo == lo, fhi == hi,"
         "  iox.FileTimeToTime_t(lo, hi) == iox.FileTimeToTime_t(lo - 10000000, hi)",
         {"true", "true", "true", "true"}},
        // 2020-01-01 00:00:00, its halves given as texts; then 214.7 s later, whose low half
        // has its top bit set and works in its signed and unsigned form alike.
        {"iox.SetWriteTime(T .. L'/src', '1761935360', '30785590')"
         " return iox.FileTimeToTime_t(iox.GetWriteTime(T .. L'/src')),"
         "  iox.FileTimeToTime_t(L'132223104000000000'), iox.FileTimeToTime_t(-385548288, "
         "30785590),"
         "  iox.FileTimeToTime_t(3909419008, '30785590'), select('#', "
         "iox.FileTimeToTime_t(1761935360, {}))",
         {"n:1577836800", "n:1577836800", "n:1577837014", "n:1577837014", "n:0"}},
        {"return select('#', iox.FileTimeToTime_t(L'0')), select('#', iox.FileTimeToTime_t(L'x1')),"
         " select('#', iox.FileTimeToTime_t({}))",
         {"n:0", "n:0", "n:0"}},
        {"return iox.access(T .. L'/ro', L'w'), iox.access(T .. L'/ro', L'r'),"
         " iox.access(T .. L'/ro'), iox.access(T .. L'/ro', 'w'), iox.access(T .. L'/none'),"
         " select('#', iox.access({}))",
         {"n:-1", "n:0", "n:0", "n:0", "n:-1", "n:0"}},
        {"return iox.CopyFile(T .. L'/src', T .. L'/dst'), iox.GetFileSize(T .. L'/dst'),"
         " iox.CopyFile({}, T .. L'/x'), iox.CopyFile(T .. L'/src', 'x')",
         {"true", "n:6", "false", "false"}},
        {"return iox.DeleteFile(T .. L'/ro'), iox.PathFileExists(T .. L'/ro'),"
         " iox.DeleteFile(T .. L'/ro'), iox.DeleteFile({})",
         {"true", "false", "false", "false"}},
        {"iox.MakeWritable(T .. L'/dst') return iox.access(T .. L'/dst', L'rw')", {"n:0"}},
        {"return iox.TrimStr(' \\t\\r\\n x y \\n'), iox.TrimStr(' \\t\\n '), "
         "iox.TrimStr('\\vx\\v'),"
         " iox.TrimStr(5), select('#', iox.TrimStr(L'x'))",
         {"b:x y", "b:", "b:\vx\v", "b:5", "n:0"}},
        {"local h = iox.LoadLibrary(L'/nonexistent/libnone.so')"
         " return type(h), h ~= nil, select('#', iox.FreeLibrary(h)), select('#', "
         "iox.LoadLibrary({}))",
         {"b:userdata", "true", "n:0", "n:0"}},
        {"local h = iox.LoadLibrary(L'libm.so.6') iox.FreeLibrary(h) iox.FreeLibrary(h)"
         " iox.FreeLibrary(FileFind) return type(h), h ~= nil",
         {"b:userdata", "true"}},
    });
}

// DetectCodePage reports Unicode for anything that is not a byte string, nil for plain ASCII or
// for text with a zero byte in front, and UTF-8 for valid multibyte text. Str2WStr reads bytes as
// UTF-8 unless the code page is given as a number. With 1252 it maps each byte to one character,
// an unknown code page gives nil, and conversion stops at a zero byte. WStr2Str writes UTF-8 by
// default or for 65001.
TEST_F(IoxLua, CodePagesAndDetection) {
    const std::string russian =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
        "\xD0\xAD\xD1\x82\xD0\xBE \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0 "
        "\xD0\xBA\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x80\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB8 "
        "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\xD0\xB0.";
    lua_pushlstring(lua.L(), russian.data(), russian.size());
    lua_setglobal(lua.L(), "RU");
    ExpectAll({
        {"return iox.DetectCodePage(L'x'), iox.DetectCodePage(5), iox.DetectCodePage('plain text'),"
         " select('#', iox.DetectCodePage())",
         {"b:Unicode", "b:Unicode", "nil", "n:0"}},
        {"return iox.DetectCodePage(RU), iox.DetectCodePage('\\0' .. RU)", {"b:UTF-8", "nil"}},
        {"return iox.Str2WStr('caf\\195\\169'), iox.Str2WStr('caf\\195\\169', '1252'),"
         " iox.Str2WStr('caf\\195\\169', 1252), iox.Str2WStr('caf\\233', 12345), iox.Str2WStr({})",
         {"w:caf\xC3\xA9", "w:caf\xC3\xA9", "w:caf\xC3\x83\xC2\xA9", "nil", "nil"}},
        {"return iox.Str2WStr('a\\0b'), iox.Str2WStr(12)", {"w:a", "w:12"}},
        {"local w = iox.Str2WStr('caf\\195\\169')"
         " return iox.WStr2Str(w, 65001), iox.WStr2Str(w, 1252), iox.WStr2Str(w),"
         "  iox.WStr2Str(w, 12345), select('#', iox.WStr2Str({}))",
         {"b:caf\xC3\xA9", "b:caf\xE9", "b:caf\xC3\xA9", "nil", "n:0"}},
    });
}

namespace {

// Counts this process's open descriptors through /proc/self/fd. The listing's own descriptor is
// included in every count alike, so differences between counts stay exact.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

}  // namespace

// A search yields '.', '..' and the file. After it ends, Next keeps giving nothing while the
// handle still reports its last entry. Close also stops the search but keeps the entry, whereas
// FindClose, which is __gc, drops it, so later calls return nothing. FindNextFile returns true
// while entries remain. Wrong argument types and handles of another kind give nothing rather than
// an error.
TEST_F(IoxLua, FileFindListsAndKeepsTheLastEntry) {
    vidlark::test::WriteFile(tmp / "only.txt", "x");
    ExpectAll({
        {"local h, names, dirs, last = FileFind.First(T .. L'/*.*'), {}, {}"
         " while h do"
         "  names[#names + 1] = tostring(h:GetFileName())"
         "  if h:IsDirectory() then dirs[#dirs + 1] = tostring(h:GetFileName()) end"
         "  last = h; h = h:Next()"
         " end"
         " table.sort(names) table.sort(dirs)"
         " return table.concat(names, ','), table.concat(dirs, ','), select('#', last:Next()),"
         "  last:GetFileName() ~= nil, select('#', last:Next())",
         {"b:.,..,only.txt", "b:.,..", "n:0", "true", "n:0"}},
        {"local h = FileFind.First(T .. L'/*') h:Close()"
         " return select('#', h:Next()), type(h:GetFileName())",
         {"n:0", "b:wstring"}},
        {"local h = iox.FindFirstFile(T .. L'/*.txt')"
         " return tostring(iox.FindGetFileName(h)), h:GetFileName() == iox.FindGetFileName(h),"
         "  select('#', iox.FindNextFile(h)), iox.FindIsDirectory(h)",
         {"b:only.txt", "true", "n:0", "false"}},
        {"local h = FileFind.First(T .. L'/*') return iox.FindNextFile(h), iox.FindNextFile(h),"
         " select('#', iox.FindNextFile(h))",
         {"true", "true", "n:0"}},
        {"return select('#', FileFind.First(T .. L'/none*')), select('#', FileFind.First({})),"
         " select('#', FileFind.First(T .. L'/missing/*.*'))",
         {"n:0", "n:0", "n:0"}},
        {"return select('#', FileFind.GetFileName(5)), select('#', FileFind.GetFileName({})),"
         " select('#', FileFind.GetFileSize(L'x')),"
         " select('#', FileFind.GetFileName(iox.LoadLibrary(L'/nonexistent.so')))",
         {"n:0", "n:0", "n:0", "n:0"}},
        {"local h = FileFind.First(T .. L'/only.txt') iox.FindClose(h)"
         " return select('#', h:GetFileName()), select('#', h:Next()), select('#', "
         "iox.FindClose(h))",
         {"n:0", "n:0", "n:0"}},
    });
}

// The size comes through as a full 64-bit number, here 5 GiB = 5368709120, and IsReadOnly follows
// the missing write permission.
TEST_F(IoxLua, FileFindProperties) {
    vidlark::test::WriteFile(tmp / "ro", "12345");
    vidlark::test::SetMode(tmp / "ro", 0444);
    { std::ofstream(tmp / "huge", std::ios::binary); }
    fs::resize_file(tmp / "huge", 5ull << 30);
    ExpectAll({
        {"local h = FileFind.First(T .. L'/huge') return h:GetFileSize(), h:IsReadOnly()",
         {"n:5368709120", "false"}},
        {"local h = FileFind.First(T .. L'/ro') return h:GetFileSize(), h:IsReadOnly(),"
         " h:IsDirectory()",
         {"n:5", "true", "false"}},
    });
}

// A name without wildcards finds an entry spelled in another case, for searches, sizes and write
// times alike, but a different name finds nothing.
TEST_F(IoxLua, PlainPathsFindANameSpelledInAnotherCase) {
    vidlark::test::WriteFile(tmp / "Movie.FLV", "1234567");
    ExpectAll({
        {"local h = FileFind.First(T .. L'/movie.flv')"
         " return tostring(h:GetFileName()), h:GetFileSize(), select('#', h:Next())",
         {"b:Movie.FLV", "n:7", "n:0"}},
        {"return tostring(iox.FindGetFileName(iox.FindFirstFile(T .. L'\\\\MOVIE.flv')))",
         {"b:Movie.FLV"}},
        {"local lo, hi = iox.GetWriteTime(T .. L'/Movie.FLV')"
         " local lo2, hi2 = iox.GetWriteTime(T .. L'/MOVIE.FLV')"
         " return iox.GetFileSize(T .. L'/movie.FLV'), lo == lo2, hi == hi2",
         {"n:7", "true", "true"}},
        {"return select('#', FileFind.First(T .. L'/movie.mp4')),"
         " select('#', iox.GetFileSize(T .. L'/movies.flv'))",
         {"n:0", "n:0"}},
    });
}

// Each dropped search handle holds one descriptor until the collector runs its __gc. Collecting
// before the first count keeps earlier garbage from closing descriptors during the measurement.
TEST_F(IoxLua, DroppedHandlesAreClosedWhenCollected) {
    vidlark::test::WriteFile(tmp / "a", "x");
    ASSERT_EQ(lua.Run("collectgarbage('collect')"), "");
    const int before = OpenDescriptors();
    ASSERT_EQ(lua.Run("for i = 1, 20 do local h = FileFind.First(T .. L'/*') end"), "");
    EXPECT_EQ(OpenDescriptors(), before + 20);
    ASSERT_EQ(lua.Run("collectgarbage('collect') collectgarbage('collect')"), "");
    EXPECT_EQ(OpenDescriptors(), before);
}

// A failed allocation inside an iox or FileFind function is the script error "not enough
// memory" that the script's pcall catches, as stock Lua gives; the state goes on.
TEST_F(IoxLua, FailedAllocationsAreScriptErrors) {
    // bytes is 2,100,000 bytes and wide is a million wide characters, so the work on them needs
    // large blocks. try keeps only the second value pcall returns, the error message.
    ASSERT_EQ(lua.Run("bytes = string.rep(' x ', 700000)\n"
                      "wide = wstring.rep(L'a', 1000000)\n"
                      "function try(f, ...) return select(2, pcall(f, ...)) end"),
              "");
    const char* cases[] = {
        "return try(iox.TrimStr, bytes)",          "return try(iox.PathAddBackslash, wide)",
        "return try(iox.PathCombine, wide, L'x')", "return try(iox.GetFileSize, wide)",
        "return try(iox.FindFirstFile, wide)",     "return try(FileFind.First, wide)",
    };
    {
        // The guard lives only in this block, so the check after it runs with normal allocation.
        const vidlark::test::LargeAllocationsFail failing(1 << 20);
        for (const char* code : cases) {
            try {
                EXPECT_EQ(lua.Results(code), Results{"b:not enough memory"}) << code;
            } catch (const std::exception& e) {
                ADD_FAILURE() << code << ": " << e.what();
            }
        }
    }
    // The same state still works afterwards. Trimming the 2,100,000 bytes drops one leading and
    // one trailing space, giving 2,099,998.
    ExpectAll({{"return #iox.TrimStr(bytes), iox.PathAddBackslash(L'a')", {"n:2099998", "w:a\\"}}});
}
