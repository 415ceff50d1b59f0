// Looking for a library as the dynamic loader would, without loading it: the answer must be
// the file dlopen then opens, and nothing where dlopen would fail to find one.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/mpv/LibrarySearch.h"
#include "platform/mpv/MpvLibrary.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using mpvlib::CachedLibraryFiles;
using mpvlib::FindLibraryFile;
using mpvlib::IsLibraryForThisMachine;

// The file the loader opened for `name`, or empty when dlopen fails. The library stays, as
// the program's engine does: the engine's libraries leak what their set-up made when unloaded.
std::string LoadedFile(const std::string& name) {
    // RTLD_NODELETE keeps the library mapped after the dlclose below, as the comment above needs.
    // RTLD_LAZY defers binding functions until they are first called.
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return {};
    link_map* map = nullptr;
    std::string file;
    // RTLD_DI_LINKMAP gives the loader's own entry for this handle, and its l_name is the path the
    // loader opened. The null check covers an entry that was not filled.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        file = map->l_name;
    ::dlclose(handle);
    return file;
}

// What `command` printed; `status`, when given, gets its exit code (-1 when it did not exit).
std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    int result = -1;
    // popen runs the command through the shell. The output is read to its end in pieces of up to
    // 4096 bytes and appended in order.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        // pclose gives a wait status. It is -1 on failure, and a command killed by a signal is not
        // WIFEXITED, so both cases leave result at -1, as does a failed popen.
        const int raw = ::pclose(p);
        if (raw != -1 && WIFEXITED(raw))
            result = WEXITSTATUS(raw);
    }
    if (status)
        *status = result;
    return out;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // istreambuf_iterator copies raw bytes without skipping whitespace. For a file that cannot be
    // opened the stream is failed, and the string comes back empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LibrarySearch, AnEngineThatIsFoundIsNotLoadedByTheLook) {
    // A NOLOAD dlopen returns a handle only for a library already in the process. If a test before
    // this one loaded the engine, the later check could not tell whether Available loaded it.
    if (::dlopen(mpvlib::kLibraryName, RTLD_LAZY | RTLD_NOLOAD))
        GTEST_SKIP() << "an earlier test of this process loaded the engine";
    mpvlib::MpvLibrary engine(mpvlib::kLibraryName);
    EXPECT_TRUE(engine.Available());
    // Available must have said yes without loading anything: the engine is still absent from the
    // process and no functions were resolved.
    EXPECT_EQ(::dlopen(mpvlib::kLibraryName, RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(engine.functions(), nullptr);
}

TEST(LibrarySearch, TheFileFoundIsTheFileTheLoaderOpens) {
    // For each name the path the search reports must be the very file the loader maps.
    // filesystem::equivalent compares the files themselves, so a symlink and its target, or two
    // spellings of one path, still match.
    for (const char* name : {"libz.so.1", "libc.so.6", mpvlib::kLibraryName}) {
        SCOPED_TRACE(name);
        const std::string found = FindLibraryFile(name);
        ASSERT_FALSE(found.empty());
        const std::string loaded = LoadedFile(name);
        ASSERT_FALSE(loaded.empty());
        EXPECT_TRUE(std::filesystem::equivalent(found, loaded)) << found << " " << loaded;
        // By its path it is the same file.
        EXPECT_EQ(FindLibraryFile(found), found);
    }
}

TEST(LibrarySearch, WhatTheLoaderCannotOpenIsNotFound) {
    TempDir dir;
    // A text file and a folder that both carry library names. Each exists under its name, but
    // neither is an ELF file, so the loader turns both down.
    std::ofstream(dir / "libtext.so.1") << "not a library";
    std::filesystem::create_directories(dir / "libfolder.so.1");
    // Cases: an empty name, a name that is on no search path, an absolute path in a missing
    // folder, the two fakes above, and a name ending in a slash. Each must give an empty answer
    // from both the search and the loader.
    for (const std::string& name :
         {std::string(), std::string("libvidlark-no-such-engine.so.2"),
          std::string("/nonexistent/libz.so.1"), (dir / "libtext.so.1").string(),
          (dir / "libfolder.so.1").string(), std::string("libz.so.1/")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindLibraryFile(name), "");
        EXPECT_EQ(LoadedFile(name), "");
    }
}

// Copies of a real library with one field changed: the look and the loader agree on each.
TEST(LibrarySearch, OnlyALibraryForThisMachineCounts) {
    TempDir dir;
    // The copies are made from whatever libz the search finds. The size check makes sure every
    // offset patched below lies inside the header.
    const std::string original = ReadAll(FindLibraryFile("libz.so.1"));
    ASSERT_GT(original.size(), sizeof(Elf64_Ehdr));
    // Each case names a header field by its byte offset, gives the value to write there, and says
    // whether the copy must still count as a library for this machine.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint16_t value;  // 0xFFFF: unchanged
        bool counts;
    } const cases[] = {
        {"the library", 0, 0xFFFF, true},
        {"another processor", offsetof(Elf64_Ehdr, e_machine), EM_ARM, false},
        {"another word size", EI_CLASS, ELFCLASS32, false},
        {"another byte order", EI_DATA, ELFDATA2MSB, false},
        {"a program", offsetof(Elf64_Ehdr, e_type), ET_EXEC, false},
        {"no ELF file", 1, 'X', false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        if (c.value != 0xFFFF) {
            // Offsets below EI_NIDENT fall in e_ident, where each field is one byte, so only the
            // value's low byte is stored; for example, "no ELF file" writes 'X' at offset 1 and
            // breaks the magic. e_machine and e_type are 16-bit fields, so they are copied in host
            // byte order, which is the order of a library built for this machine.
            if (c.offset < EI_NIDENT)
                bytes[c.offset] = static_cast<char>(c.value);
            else
                std::memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
        }
        // Every case gets a fresh name (libcopy1.so up to libcopy6.so). LoadedFile never unloads a
        // library, so reusing one path could have the loader answer with a copy it already holds.
        const auto file = dir / ("libcopy" + std::to_string(++n) + ".so");
        std::ofstream(file, std::ios::binary) << bytes;
        // The three answers must agree for every case: the header check, the search, and the
        // loader itself.
        EXPECT_EQ(IsLibraryForThisMachine(file.string()), c.counts);
        EXPECT_EQ(!FindLibraryFile(file.string()).empty(), c.counts);
        EXPECT_EQ(!LoadedFile(file.string()).empty(), c.counts);
    }
}

TEST(LibrarySearch, TheCacheListsWhatLdconfigShows) {
    if (!std::filesystem::exists("/etc/ld.so.cache"))
        GTEST_SKIP() << "no loader cache on this system";
    for (const char* name : {"libz.so.1", mpvlib::kLibraryName}) {
        SCOPED_TRACE(name);
        std::set<std::string> shown;
        // Each cache line of ldconfig -p starts with a tab and the name, followed by " (", and
        // ends with " => " and the path. Matching the tab, name and " (" at the start keeps out
        // longer names that begin with the same text.
        std::istringstream lines(Output("/sbin/ldconfig -p"));
        for (std::string line; std::getline(lines, line);) {
            const auto arrow = line.find(" => ");
            if (line.find(std::string("\t") + name + " (") == 0 && arrow != std::string::npos)
                shown.insert(line.substr(arrow + 4));
        }
        ASSERT_FALSE(shown.empty());
        // The lists are compared as sets, so order and repeated entries do not count here. The
        // broken-cache test checks duplicates.
        const auto listed = CachedLibraryFiles("/etc/ld.so.cache", name);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), shown);
    }
}

// A cache of glibc's format with the given entries (key, value offsets) and strings.
std::string Cache(std::uint32_t count,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries,
                  const std::string& strings) {
    // The header is the 20-byte magic, the entry count, the string table's length, 4 bytes of
    // flags and padding, the extension offset and 12 unused bytes: 48 bytes in all, which is where
    // `at` in the next test starts.
    std::string data = "glibc-ld.so.cache1.1";
    // Appends v's four bytes in host byte order.
    auto put32 = [&data](std::uint32_t v) { data.append(reinterpret_cast<char*>(&v), 4); };
    put32(count);
    put32(static_cast<std::uint32_t>(strings.size()));
    data.append(4, '\0');   // flags, padding
    put32(0);               // extension offset
    data.append(12, '\0');  // unused
    // Each entry takes 24 bytes: a flag word, the key and value string offsets, a zero word and 8
    // hwcap bytes.
    for (const auto& [key, value] : entries) {
        put32(0x0303);
        put32(key);
        put32(value);
        put32(0);
        data.append(8, '\0');  // hwcap
    }
    // The strings follow the entries directly, so the first string sits at 48 + 24 × the number of
    // entries written.
    return data + strings;
}

TEST(LibrarySearch, ABrokenCacheListsNothingItCannotRead) {
    TempDir dir;
    // Strings after a header and two entries: offsets count from the start of the file.
    const std::uint32_t at = 48 + 2 * 24;
    // A 10-byte key "libe.so.1\0" at `at`, then the 15-byte path at at + 10; 25 bytes in all.
    const std::string strings = std::string("libe.so.1\0/lib/libe.so.1\0", 25);
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::string> listed;
    } const cases[] = {
        {"two good entries",
         Cache(2, {{at, at + 10}, {at, at + 10}}, strings),
         {"/lib/libe.so.1", "/lib/libe.so.1"}},
        {"a value beyond the end",
         Cache(2, {{at, 100000}, {at, at + 10}}, strings),
         {"/lib/libe.so.1"}},
        {"a text without its end", Cache(1, {{at, at + 10}}, strings.substr(0, 20)), {}},
        {"more entries than the file holds", Cache(3, {{at, at + 10}, {at, at + 10}}, strings), {}},
        {"another format", "ld.so-1.7.0" + Cache(1, {{at, at + 10}}, strings), {}},
        {"a cut header", Cache(1, {}, "").substr(0, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // trunc overwrites the same file for each case, so no bytes are left over from a longer
        // earlier case.
        std::ofstream(dir / "ld.so.cache", std::ios::binary | std::ios::trunc) << c.data;
        EXPECT_EQ(CachedLibraryFiles(dir / "ld.so.cache", "libe.so.1"), c.listed);
    }
    // A cache file that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(CachedLibraryFiles(dir / "missing.cache", "libe.so.1").empty());
}

// The process LooksInTheFoldersOfLdLibraryPath starts (the loader reads LD_LIBRARY_PATH only
// when a process starts): it looks, prints what it found and ends before any test runs.
const bool kProbeRan = [] {
    // Only the child started by LooksInTheFoldersOfLdLibraryPath has this variable set. In every
    // other run the initialiser returns false and the tests go on.
    const char* expected = std::getenv("VIDLARK_PROBE_FILE");
    if (!expected)
        return false;
    const std::string found = FindLibraryFile("libvidlark-probe.so.1");
    const std::string loaded = LoadedFile("libvidlark-probe.so.1");
    std::printf("found=%s loaded=%s\n", found.c_str(), loaded.c_str());
    std::fflush(stdout);
    // _Exit ends the child at once, without static destructors or atexit handlers. The parent sees
    // only the printed line and this status, and no test runs in the child.
    std::_Exit(found == expected && loaded == expected ? 0 : 1);
}();

TEST(LibrarySearch, LooksInTheFoldersOfLdLibraryPath) {
    ASSERT_FALSE(kProbeRan);
    TempDir dir;
    const auto probe = dir / "libvidlark-probe.so.1";
    // A real library under a name found in no default folder, so it can only be found through
    // LD_LIBRARY_PATH.
    std::filesystem::copy_file(FindLibraryFile("libz.so.1"), probe);
    EXPECT_EQ(FindLibraryFile("libvidlark-probe.so.1"), "");  // not in this process's path
    // Starts this same test binary again through /proc/<pid>/exe. LD_LIBRARY_PATH begins with a
    // missing folder, so the search must skip it and go on to the temporary one. stderr is merged
    // into the output, so any error text breaks the exact match below.
    const std::string command = "env LD_LIBRARY_PATH='/nonexistent:" + dir.path().string() +
                                "' VIDLARK_PROBE_FILE='" + probe.string() + "' /proc/" +
                                std::to_string(::getpid()) + "/exe 2>&1";
    int status = -1;
    const std::string out = Output(command, &status);
    EXPECT_EQ(out, "found=" + probe.string() + " loaded=" + probe.string() + "\n");
    EXPECT_EQ(status, 0) << out;
}

TEST(MpvLibrary, AvailableLooksBeforeALoadAndAnswersWithItAfter) {
    struct Case {
        const char* file;
        bool before;
        bool after;
    } const cases[] = {
        {mpvlib::kLibraryName, true, true},
        {"libz.so.1", true, false},  // there, but not the engine
        {"libvidlark-no-such-engine.so.2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        mpvlib::MpvLibrary lib(c.file);
        EXPECT_EQ(lib.Available(), c.before);
        EXPECT_EQ(lib.Load(), c.after);
        EXPECT_EQ(lib.Available(), c.after);
    }
}

}  // namespace
}  // namespace vidlark::test
