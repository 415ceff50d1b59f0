/*
 * Tests the path and file-system services behind iox against real folders: creating and destroying
 * folder trees, existence and emptiness checks, the system-folder mark, the current directory,
 * making paths absolute, PATH and environment lookups, and FileSearch and FindFirst enumeration
 * with their wildcard and case rules. Paths are wide strings built with P or U16 from a TempDir.
 * Tests that change the current directory hold a CurrentDirectoryGuard, so the directory is
 * restored even when an assertion returns early. ListAll drives a FileSearch from First through
 * Next and collects each name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "iox_fs_fixture.h"
#include "script/iox/file_find.h"
#include "script/iox/native.h"
#include "script/iox/path_fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace iox = vidlark::iox;
using vidlark::U16;
using vidlark::U8;
using vidlark::test::P;
using vidlark::test::TempDir;
using vidlark::test::WriteFile;

// PathCreate makes every prefix that ends at a separator of either kind, and treats an existing
// folder as success. The part after the last separator is not created. A regular file in the way
// makes it fail, with nothing created below it.
TEST(IoxPathCreate, CreatesEachPrefixEndingAtASeparator) {
    TempDir tmp;
    const auto base = tmp.path().string();
    struct Case {
        std::string path;  // relative to the temp folder
        bool result;
        std::string exists, missing;
    } cases[] = {
        {"/a/b/c/", true, "a/b/c", ""},
        {"/d/e/f", true, "d/e", "d/e/f"},           // the last part is not a directory to make
        {"\\g\\h\\", true, "g/h", ""},              // back slashes work the same
        {"/a/b/c/", true, "a/b/c", ""},             // existing ones are no failure
        {"//i//j/", true, "i/j", ""},               // doubled separators
        {"/file.txt/x/", false, "", "file.txt/x"},  // a file is in the way
    };
    // The file is written before the loop so that the last case finds a file where a folder should
    // be.
    WriteFile(tmp / "file.txt", "x");
    for (const auto& c : cases) {
        EXPECT_EQ(iox::PathCreate(U16(base + c.path)), c.result) << c.path;
        if (!c.exists.empty()) {
            EXPECT_TRUE(fs::is_directory(tmp / c.exists)) << c.path;
        }
        if (!c.missing.empty()) {
            EXPECT_FALSE(fs::exists(tmp / c.missing)) << c.path;
        }
    }
    // An empty path counts as success.
    EXPECT_TRUE(iox::PathCreate(u""));
}

// Read-only and dot-named files at any depth are removed too, while the temp folder above the tree
// stays.
TEST(IoxPathDestroy, RemovesATreeWithReadOnlyAndHiddenFiles) {
    TempDir tmp;
    const fs::path root = tmp / "tree";
    fs::create_directories(root / "sub" / "deeper");
    WriteFile(root / "plain.txt", "1");
    WriteFile(root / ".hidden", "2");
    WriteFile(root / "sub" / "ro.txt", "3");
    WriteFile(root / "sub" / "deeper" / ".ro-hidden", "4");
    vidlark::test::SetMode(root / "sub" / "ro.txt", 0444);
    vidlark::test::SetMode(root / "sub" / "deeper" / ".ro-hidden", 0400);
    EXPECT_TRUE(iox::PathDestroy(iox::PathMakeBackSlash(P(root))));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(tmp.path()));
}

// An empty path succeeds, a trailing separator is accepted, and a missing path or a file fails
// with the file left in place.
TEST(IoxPathDestroy, EdgeCases) {
    TempDir tmp;
    WriteFile(tmp / "file", "x");
    fs::create_directory(tmp / "empty");
    EXPECT_TRUE(iox::PathDestroy(u""));
    EXPECT_FALSE(iox::PathDestroy(P(tmp / "missing")));
    EXPECT_FALSE(iox::PathDestroy(P(tmp / "file")));  // not a directory
    EXPECT_TRUE(fs::exists(tmp / "file"));
    EXPECT_TRUE(iox::PathDestroy(P(tmp / "empty") + u"/"));
    EXPECT_FALSE(fs::exists(tmp / "empty"));
}

// A symbolic link inside the tree is removed as a link, so the folder it points to keeps its file.
// A link passed as the root itself is refused.
TEST(IoxPathDestroy, RemovesLinksWithoutFollowingThem) {
    TempDir tmp;
    fs::create_directories(tmp / "keep");
    WriteFile(tmp / "keep" / "precious", "x");
    fs::create_directories(tmp / "tree");
    fs::create_directory_symlink(tmp / "keep", tmp / "tree" / "link");
    EXPECT_TRUE(iox::PathDestroy(P(tmp / "tree")));
    EXPECT_FALSE(fs::exists(tmp / "tree"));
    EXPECT_TRUE(fs::exists(tmp / "keep" / "precious"));
    // A link given as the folder itself is not emptied either.
    fs::create_directory_symlink(tmp / "keep", tmp / "alias");
    EXPECT_FALSE(iox::PathDestroy(P(tmp / "alias")));
    EXPECT_TRUE(fs::exists(tmp / "keep" / "precious"));
}

// A dot-named file makes a folder non-empty. A file or a missing path is not an empty directory,
// and an empty path is neither present nor a folder.
TEST(IoxPathFs, Predicates) {
    TempDir tmp;
    fs::create_directories(tmp / "full");
    fs::create_directories(tmp / "empty");
    WriteFile(tmp / "full" / ".dot", "x");
    struct Case {
        std::u16string path;
        bool exists, isDir, isEmptyDir;
    } cases[] = {
        {P(tmp / "full"), true, true, false},
        {P(tmp / "empty"), true, true, true},
        {iox::PathMakeBackSlash(P(tmp / "full" / ".dot")), true, false, false},
        {P(tmp / "nothing"), false, false, false},
        {u"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iox::PathFileExists(c.path), c.exists) << U8(c.path);
        EXPECT_EQ(iox::PathIsDirectory(c.path), c.isDir) << U8(c.path);
        EXPECT_EQ(iox::PathIsDirectoryEmpty(c.path), c.isEmptyDir) << U8(c.path);
    }
}

// A folder can be marked and unmarked as a system folder; a file or a missing path cannot be
// marked.
TEST(IoxPathFs, SystemFolderIsAReadOnlyDirectory) {
    TempDir tmp;
    const auto dir = P(tmp / "sys");
    fs::create_directory(tmp / "sys");
    WriteFile(tmp / "file", "x");
    EXPECT_FALSE(iox::PathIsSystemFolder(dir));
    EXPECT_TRUE(iox::PathMakeSystemFolder(dir));
    EXPECT_TRUE(iox::PathIsSystemFolder(dir));
    EXPECT_TRUE(iox::PathUnmakeSystemFolder(dir));
    EXPECT_FALSE(iox::PathIsSystemFolder(dir));
    EXPECT_FALSE(iox::PathMakeSystemFolder(P(tmp / "file")));
    EXPECT_FALSE(iox::PathMakeSystemFolder(P(tmp / "missing")));
}

// Saves the current directory on construction and restores it on destruction, so a failing
// assertion cannot leave later tests inside a removed temp folder.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() : saved_(fs::current_path()) {}
    ~CurrentDirectoryGuard() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// Only this system's own absolute form, a single '/', is accepted as a root. A leading back slash,
// or two leading separators of either kind, is a root without a drive or a share name and is
// refused before anything is made.
TEST(IoxPathCreate, RefusesPathsRootedWithoutADriveOrNamingAShare) {
    CurrentDirectoryGuard guard;
    TempDir tmp;
    fs::current_path(tmp.path());
    // The temp folder without its leading "/", so that each case puts its own root before it.
    const std::string t = tmp.path().string().substr(1);
    struct Case {
        std::string path;
        bool result;
        std::string made;  // relative to the temp folder
    } cases[] = {
        {"\\" + t + "\\a\\", false, ""},
        {"\\" + t + "/b/", false, ""},
        {"//" + t + "/c/", false, ""},
        {"\\\\" + t + "\\d\\", false, ""},
        {"/\\" + t + "/e/", false, ""},
        {"/" + t + "/f/", true, "f"},  // this system's own absolute path
        {"rel\\g\\", true, "rel/g"},
        {"./h/", true, "h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iox::PathCreate(U16(c.path)), c.result) << c.path;
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(tmp / c.made)) << c.path;
        }
    }
    // Walks the whole temp folder to show that the refused paths made nothing, not even a folder
    // whose name holds back slashes under the current directory.
    std::set<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
        made.insert(fs::relative(entry.path(), tmp.path()).string());
    EXPECT_EQ(made, (std::set<std::string>{"f", "rel", "rel/g", "h"}));
}

// Marking keeps the folder's permission bits, reports no read-only attribute and still lets files
// be created inside. Marking twice is no failure. Unmarking restores the exact mode, every bit of
// 07777 included.
TEST(IoxPathFs, MakingASystemFolderKeepsItWritable) {
    TempDir tmp;
    fs::create_directory(tmp / "sys");
    const auto dir = P(tmp / "sys");
    const auto mode = [&] {
        struct stat st {};
        stat((tmp / "sys").c_str(), &st);
        return st.st_mode & 07777;
    };
    vidlark::test::SetMode(tmp / "sys", 0750);
    ASSERT_TRUE(iox::PathMakeSystemFolder(dir));
    EXPECT_TRUE(iox::PathIsSystemFolder(dir));
    EXPECT_EQ(mode() & 0777, 0750u);  // every permission as it was
    iox::FindData data;
    ASSERT_TRUE(iox::FindFirst(dir, data));
    EXPECT_EQ(data.attributes & iox::kAttrReadOnly, 0u);
    WriteFile(tmp / "sys" / "inside", "x");
    EXPECT_TRUE(fs::exists(tmp / "sys" / "inside"));
    EXPECT_TRUE(iox::PathMakeSystemFolder(dir));  // twice is no failure
    ASSERT_TRUE(iox::PathUnmakeSystemFolder(dir));
    EXPECT_FALSE(iox::PathIsSystemFolder(dir));
    EXPECT_EQ(mode(), 0750u);

    // A folder nobody may write counts as well; unmaking it lets the owner write again.
    vidlark::test::SetMode(tmp / "sys", 0555);
    EXPECT_TRUE(iox::PathIsSystemFolder(dir));
    ASSERT_TRUE(iox::PathUnmakeSystemFolder(dir));
    EXPECT_EQ(mode(), 0755u);
    EXPECT_FALSE(iox::PathIsSystemFolder(dir));

    // In a folder that others may write, like /tmp, the bit protects their files and stays.
    for (const mode_t shared : {01777, 01770}) {
        vidlark::test::SetMode(tmp / "sys", shared);
        EXPECT_FALSE(iox::PathUnmakeSystemFolder(dir)) << std::oct << shared;
        EXPECT_EQ(mode(), static_cast<unsigned>(shared)) << std::oct << shared;
    }
}

// Setting a missing folder fails and leaves the current directory as it was. The canonical path is
// compared because GetCurrentDirectory returns the directory resolved.
TEST(IoxPathFs, CurrentDirectory) {
    CurrentDirectoryGuard guard;
    TempDir tmp;
    const auto real = P(fs::canonical(tmp.path()));
    EXPECT_TRUE(iox::SetCurrentDirectory(real));
    EXPECT_EQ(iox::GetCurrentDirectory(), real);
    EXPECT_FALSE(iox::SetCurrentDirectory(real + u"/missing"));
    EXPECT_EQ(iox::GetCurrentDirectory(), real);
}

// An existing base is joined with a relative path, and a relative base is taken from the current
// directory. A base that does not exist falls back to the current directory, as does no base. Back
// slashes become '/', '.' and '..' are collapsed, and an absolute path ignores the base. A
// 300-character name is too long and gives nothing.
TEST(IoxPathFs, MakeAbsolute) {
    CurrentDirectoryGuard guard;
    TempDir tmp;
    const auto cwd = P(fs::canonical(tmp.path()));
    fs::create_directories(tmp / "base" / "in");
    fs::current_path(tmp.path());
    struct Case {
        std::u16string path;
        std::optional<std::u16string> base;
        std::u16string out;
    } cases[] = {
        {u"name.txt", cwd + u"/base", cwd + u"/base/name.txt"},
        {u"in\\..\\x", cwd + u"\\base", cwd + u"/base/x"},
        {u"name.txt", u"base", cwd + u"/base/name.txt"},  // a relative base
        {u"name.txt", cwd + u"/nowhere", cwd + u"/name.txt"},
        {u"name.txt", std::nullopt, cwd + u"/name.txt"},
        {u"/etc/./hosts", cwd + u"/base", u"/etc/hosts"},
    };
    for (const auto& c : cases) {
        const auto out = iox::PathMakeAbsolute(c.path, c.base);
        ASSERT_TRUE(out.has_value()) << U8(c.path);
        EXPECT_EQ(U8(*out), U8(c.out)) << U8(c.path);
        // No call may leave the current directory changed, even when a base was used.
        EXPECT_EQ(iox::GetCurrentDirectory(), cwd);
    }
    EXPECT_FALSE(iox::PathMakeAbsolute(std::u16string(300, u'a'), std::nullopt).has_value());
}

TEST(IoxPathFs, FindOnPathAndQualify) {
    CurrentDirectoryGuard guard;
    TempDir tmp;
    fs::create_directories(tmp / "bin");
    WriteFile(tmp / "bin" / "vidlark-tool", "#!/bin/sh\n");
    WriteFile(tmp / "local.txt", "x");
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH holds a relative entry that names no existing folder, followed by the bin folder.
    setenv("PATH", ("relative:" + (tmp / "bin").string()).c_str(), 1);
    fs::current_path(tmp.path());
    const auto cwd = P(fs::canonical(tmp.path()));
    EXPECT_EQ(iox::PathFindOnPath(u"vidlark-tool"), P(tmp / "bin" / "vidlark-tool"));
    EXPECT_FALSE(iox::PathFindOnPath(u"no-such-tool").has_value());
    EXPECT_FALSE(iox::PathFindOnPath(u"bin/vidlark-tool").has_value());  // names only
    // PathSearchAndQualify looks on PATH first. Otherwise it makes the name absolute against the
    // current directory, collapsing '..' and turning back slashes into '/'.
    EXPECT_EQ(iox::PathSearchAndQualify(u"vidlark-tool"), P(tmp / "bin" / "vidlark-tool"));
    EXPECT_EQ(iox::PathSearchAndQualify(u"local.txt"), cwd + u"/local.txt");
    EXPECT_EQ(iox::PathSearchAndQualify(u"sub\\..\\x"), cwd + u"/x");
    setenv("PATH", savedPath.c_str(), 1);
}

// A path under a variable's value is rewritten as %NAME% followed by the rest. HOME is set with a
// trailing '/' yet still matches /home/tester exactly. The match must end at a separator, so
// /home/testers does not match. When values nest, the longer one, XDG_CONFIG_HOME, wins. The
// separator that follows the variable is kept as given.
TEST(IoxPathFs, UnExpandEnvStrings) {
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("HOME", "/home/tester/", 1);
    setenv("XDG_CONFIG_HOME", "/home/tester/.config", 1);
    struct Case {
        std::u16string in;
        std::optional<std::u16string> out;
    } cases[] = {
        {u"/home/tester/Videos/a.flv", u"%HOME%/Videos/a.flv"},
        {u"\\home\\tester\\x", u"%HOME%\\x"},
        {u"/home/tester/.config/vidlark", u"%XDG_CONFIG_HOME%/vidlark"},  // the longest wins
        {u"/home/tester", u"%HOME%"},
        {u"/home/testers/x", std::nullopt},
        {u"/srv/x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto out = iox::PathUnExpandEnvStrings(c.in);
        EXPECT_EQ(out ? U8(*out) : "none", c.out ? U8(*c.out) : "none") << U8(c.in);
    }
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
}

namespace {

// Gives the names in enumeration order, or an empty list when First finds nothing. Next returns
// false once no entry is left.
std::vector<std::string> ListAll(const std::u16string& pattern) {
    std::vector<std::string> names;
    auto search = iox::FileSearch::First(pattern);
    if (!search)
        return names;
    do {
        names.push_back(U8(search->Data().name));
    } while (search->Next());
    return names;
}

// Enumeration order is not fixed, so cases compare sets.
std::set<std::string> Sorted(std::vector<std::string> v) {
    return {v.begin(), v.end()};
}

}  // namespace

// Wildcards ignore case, and '*.*' and 'README.*' both match a name with no dot. A plain name
// gives its own entry. A missing folder, or a pattern ending in a separator, gives nothing.
TEST(IoxFileSearch, WildcardsOverOneFolder) {
    TempDir tmp;
    WriteFile(tmp / "a.txt", "aaa");
    WriteFile(tmp / "B.FLV", "b");
    WriteFile(tmp / "README", "r");
    fs::create_directory(tmp / "sub");
    const auto dir = P(tmp.path());
    struct Case {
        std::u16string pattern;
        std::set<std::string> names;
    } cases[] = {
        {dir + u"/*.*", {".", "..", "a.txt", "B.FLV", "README", "sub"}},
        {dir + u"\\*", {".", "..", "a.txt", "B.FLV", "README", "sub"}},
        {dir + u"/*.flv", {"B.FLV"}},
        {dir + u"/?.txt", {"a.txt"}},
        {dir + u"/README.*", {"README"}},
        {dir + u"/sub", {"sub"}},  // a plain name gives its own entry
        {dir + u"/none*", {}},
        {dir + u"/missing/*.*", {}},
        {dir + u"/", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sorted(ListAll(c.pattern)), c.names) << U8(c.pattern);
}

// A plain name matches ignoring case beyond ASCII as well. When a file has exactly that spelling,
// that file alone is returned. Both separators give the same result.
TEST(IoxFileSearch, PlainNameIgnoresCaseAsTheWildcardsDo) {
    TempDir tmp;
    WriteFile(tmp / "Clip.FLV", "12345");
    WriteFile(tmp / "\xC3\xA9t\xC3\xA9.txt", "e");         // "été.txt"
    WriteFile(tmp / "\xD0\x92\xD0\xB8\xD0\xB4.flv", "v");  // "Вид.flv"
    WriteFile(tmp / "twin.txt", "lower");
    WriteFile(tmp / "TWIN.TXT", "UPPER");
    fs::create_directory(tmp / "Sub");
    const auto dir = P(tmp.path());
    struct Case {
        std::u16string name;  // as the script spells it
        std::vector<std::string> found;
    } cases[] = {
        {u"Clip.FLV", {"Clip.FLV"}},
        {u"clip.flv", {"Clip.FLV"}},
        {u"CLIP.FLV", {"Clip.FLV"}},
        {u"\u00c9T\u00c9.TXT", {"\xC3\xA9t\xC3\xA9.txt"}},
        {u"\u0432\u0418\u0414.FLV", {"\xD0\x92\xD0\xB8\xD0\xB4.flv"}},
        {u"sub", {"Sub"}},
        {u"twin.txt", {"twin.txt"}},  // a name spelled exactly wins over its twin
        {u"TWIN.TXT", {"TWIN.TXT"}},
        {u"clip.mp4", {}},
        {u"clip.flv.x", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListAll(dir + u"/" + c.name), c.found) << U8(c.name);
        EXPECT_EQ(ListAll(dir + u"\\" + c.name), c.found) << U8(c.name);
    }
    iox::FindData data;
    ASSERT_TRUE(iox::FindFirst(dir + u"/cLIP.fLV", data));
    EXPECT_EQ(data.size, 5u);
    // A regular file carries only the archive attribute.
    EXPECT_EQ(data.attributes, iox::kAttrArchive);
}

// Attributes come from the mode: a read-only file adds kAttrReadOnly, and folders are
// kAttrDirectory with size 0. The size of a sparse 5 GiB file is reported in full.
TEST(IoxFileSearch, EntryProperties) {
    TempDir tmp;
    WriteFile(tmp / "ro.txt", "12345");
    vidlark::test::SetMode(tmp / "ro.txt", 0444);
    fs::create_directory(tmp / "dir");
    { std::ofstream big(tmp / "big", std::ios::binary); }
    fs::resize_file(tmp / "big", 5ull << 30);  // sparse: takes no room
    struct Case {
        std::string name;
        std::uint32_t attributes;
        std::uint64_t size;
    } cases[] = {
        {"ro.txt", iox::kAttrReadOnly | iox::kAttrArchive, 5},
        {"dir", iox::kAttrDirectory, 0},
        {"big", iox::kAttrArchive, 5ull << 30},
        {".", iox::kAttrDirectory, 0},
    };
    for (const auto& c : cases) {
        iox::FindData data;
        ASSERT_TRUE(iox::FindFirst(P(tmp / c.name), data)) << c.name;
        EXPECT_EQ(U8(data.name), c.name);
        EXPECT_EQ(data.attributes, c.attributes) << c.name;
        EXPECT_EQ(data.size, c.size) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(stat((tmp / "ro.txt").c_str(), &st), 0);
    iox::FindData data;
    ASSERT_TRUE(iox::FindFirst(P(tmp / "ro.txt"), data));
    // The last-write time is the stat modification time as a file time: the seconds moved to the
    // 1601 origin and multiplied by 10^7, plus the nanoseconds in 100 ns steps.
    EXPECT_EQ(data.lastWriteTime, iox::ToFileTime(st.st_mtim));
    EXPECT_EQ(data.lastWriteTime,
              (std::uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                  st.st_mtim.tv_nsec / 100);
}

// After Next returns false, the search is closed, yet Data still holds the last entry and further
// Next calls keep returning false. Calling Close on a search that is still open also keeps its
// current entry.
TEST(IoxFileSearch, FinishedSearchKeepsItsLastEntry) {
    TempDir tmp;
    WriteFile(tmp / "only", "x");
    auto search = iox::FileSearch::First(P(tmp / "*"));
    ASSERT_TRUE(search);
    std::vector<std::string> names;
    do {
        names.push_back(U8(search->Data().name));
    } while (search->Next());
    EXPECT_EQ(Sorted(names), (std::set<std::string>{".", "..", "only"}));
    EXPECT_EQ(U8(search->Data().name), names.back());
    EXPECT_FALSE(search->IsOpen());
    EXPECT_FALSE(search->Next());
    EXPECT_EQ(U8(search->Data().name), names.back());

    auto early = iox::FileSearch::First(P(tmp / "*"));
    ASSERT_TRUE(early);
    const auto first = early->Data().name;
    early->Close();
    EXPECT_FALSE(early->Next());
    EXPECT_EQ(early->Data().name, first);
}
