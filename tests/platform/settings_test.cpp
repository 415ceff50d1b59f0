/*
 * Tests Settings, a store of strings, byte arrays and integers kept in an INI-style text file,
 * together with the ini Parse and Format functions. Values are written through one Settings object
 * and read back through a fresh one on the same file, so each check goes through the file and not
 * only through memory. Other cases hand-write files to check user edits and damaged content, that
 * a rewrite keeps everything that was read, and that an unchanged write leaves the file alone.
 * They also check that a failed write keeps the value in memory and that concurrent threads lose
 * nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "platform/settings/Settings.h"
#include "platform/settings/ini_text.h"
#include "support/temp_dir.h"

using vidlark::Settings;
namespace ini = vidlark::ini;
using vidlark::test::TempDir;

namespace {

// Reads in binary mode so line endings and NUL bytes come back exactly. A missing file gives an
// empty string.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes with an explicit size so that NUL bytes inside s are kept.
void WriteAll(const std::filesystem::path& p, std::string_view s) {
    std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A section without values is not written, so it is no part of what a file holds.
ini::Sections WithValues(ini::Sections sections) {
    // Drops every section whose map of values is empty, because such a section never reaches the
    // file.
    std::erase_if(sections, [](const auto& s) { return s.second.empty(); });
    return sections;
}

}  // namespace

TEST(Settings, ValuesSurviveInTheFileForTheNextReader) {
    TempDir dir;
    const auto file = dir / "cfg" / "Vidlark.ini";  // the folder does not exist yet
    // Texts that need escaping: newlines, a CR LF pair, a tab, backslashes, blanks at both ends,
    // INI syntax characters, the hex: prefix that byte values use, and characters outside ASCII,
    // including a surrogate pair.
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"two\nlines\r\nand a tab\t.",
        u"C:\\back\\slash\\n not a newline",
        u"  blanks at both ends  ",
        u"key=value; [not a section]",
        u"hex:00ff",
        u"\u00FCnicode \u4E2D\u6587 \xD83D\xDE00",
    };
    const std::vector<std::uint8_t> bytes[] = {{}, {0}, {0x00, 0x0A, 0xFF, 0x5C, 0x3D}};
    // Both ends of the 32-bit signed range. The minimum is written as an expression because
    // 2147483648 alone does not fit an int literal.
    const int ints[] = {0, 1, -1, 2147483647, -2147483647 - 1};
    {
        // The writer lives only in this block, so the reader below sees only what reached the
        // file.
        Settings s(file);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            // Names come from adding the index to u'a': index 0 gives ta and index 1 gives tb.
            EXPECT_TRUE(s.WriteString(u"Texts", u"t" + std::u16string(1, u'a' + i), texts[i]));
        }
        for (std::size_t i = 0; i < std::size(bytes); ++i) {
            EXPECT_TRUE(s.WriteBinary(u"Bytes", u"b" + std::u16string(1, u'a' + i), bytes[i]));
        }
        for (std::size_t i = 0; i < std::size(ints); ++i) {
            EXPECT_TRUE(s.WriteInt(u"Ints", u"i" + std::u16string(1, u'a' + i), ints[i]));
        }
        // Section and value names holding brackets, equals signs and blanks must come back
        // unchanged as well.
        EXPECT_TRUE(s.WriteString(u"Odd [Section]=", u"Name = with [stuff]", u"x"));
    }
    Settings again(file);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(again.GetString(u"Texts", u"t" + std::u16string(1, u'a' + i), u"?"), texts[i])
            << i;
    }
    for (std::size_t i = 0; i < std::size(bytes); ++i) {
        EXPECT_EQ(again.GetBinary(u"Bytes", u"b" + std::u16string(1, u'a' + i)), bytes[i]) << i;
    }
    for (std::size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(again.GetInt(u"Ints", u"i" + std::u16string(1, u'a' + i), 42), ints[i]) << i;
    }
    EXPECT_EQ(again.GetString(u"Odd [Section]=", u"Name = with [stuff]", u""), u"x");
    // Absent values and sections give the default.
    EXPECT_EQ(again.GetInt(u"Ints", u"none", 5), 5);
    EXPECT_EQ(again.GetString(u"Nope", u"ta", u"dflt"), u"dflt");
    EXPECT_FALSE(again.GetBinary(u"Texts", u"tb").has_value());  // a text is no bytes
    EXPECT_EQ(again.GetInt(u"Texts", u"tb", 9), 9);              // nor a number
}

TEST(Settings, FileIsPlainTextAUserCanEdit) {
    TempDir dir;
    {
        Settings s(dir / "a.ini");
        s.WriteInt(u"Settings", u"Max Connections", 5);
        s.WriteString(u"Settings", u"Agent", u"A\nB");
        s.WriteBinary(u"Settings", u"Window Position", {0x01, 0xAB});
    }
    // The file format is fixed here: a section header line, name=value with no blanks around '=',
    // a newline written as backslash n, and bytes written as hex: followed by lowercase hex
    // digits.
    const std::string content = ReadAll(dir / "a.ini");
    EXPECT_NE(content.find("[Settings]\n"), std::string::npos);
    EXPECT_NE(content.find("Max Connections=5\n"), std::string::npos);
    EXPECT_NE(content.find("Agent=A\\nB\n"), std::string::npos);
    EXPECT_NE(content.find("Window Position=hex:01ab\n"), std::string::npos);

    // Hand edits: blanks around '=', comments, hex numbers.
    WriteAll(dir / "b.ini", "; comment\n[Settings]\n  Max Connections = 0x10 \n# x\nSkin=+3\r\n");
    Settings edited(dir / "b.ini");
    // " 0x10 " reads as 16, so blanks around the value are trimmed and a 0x prefix is read as hex.
    EXPECT_EQ(edited.GetInt(u"Settings", u"Max Connections", 0), 16);
    // A leading plus sign is accepted, and the CR before the last LF does not spoil the number.
    EXPECT_EQ(edited.GetInt(u"Settings", u"Skin", 0), 3);
}

TEST(Settings, DamagedFileGivesDefaults) {
    // Each content must leave Skin and Window Position unreadable. The contents are non-text
    // bytes, a header without ']', a value before any section, lines with no name or value, digits
    // followed by letters, numbers outside the 32-bit range, 0x with no digits, blanks between
    // sign and digit, a hex: value with one digit, and a backslash ending the file.
    const std::string damaged[] = {
        std::string("\x00\x01\x02\xFF\xFE\x89PNG\r\n\x1A\n", 12) + std::string(500, '\x00'),
        "[Settings\nSkin=1\n",                // broken header: the value belongs nowhere
        "Skin=1\n[Settings]\n",               // a value before any section
        "[Settings]\nSkin\n=3\n[]\nSkin=\n",  // lines without name or value
        "[Settings]\nSkin=12abc\n",
        "[Settings]\nSkin=99999999999\n",
        "[Settings]\nSkin=-2147483649\n",
        "[Settings]\nSkin=0x\n",
        "[Settings]\nSkin= - 1\n",
        "[Settings]\nWindow Position=hex:0\nAgent=\\",
    };
    // Each content gets its own folder, so no file of one case is seen by the next.
    for (const auto& content : damaged) {
        // Only the first 30 characters label a failure, which keeps non-text content short in the
        // log.
        SCOPED_TRACE(content.substr(0, 30));
        TempDir dir;
        WriteAll(dir / "s.ini", content);
        Settings s(dir / "s.ini");
        // 7 is the default, so any Skin value read from the damaged content fails this check.
        EXPECT_EQ(s.GetInt(u"Settings", u"Skin", 7), 7);
        EXPECT_FALSE(s.GetBinary(u"Settings", u"Window Position").has_value());
        // The file can still be written and read back.
        EXPECT_TRUE(s.WriteInt(u"Settings", u"Skin", 2));
        // A fresh Settings rereads the rewritten file, showing that the damaged content did not
        // stop a readable file from being written.
        EXPECT_EQ(Settings(dir / "s.ini").GetInt(u"Settings", u"Skin", 7), 2);
    }
    // An unfinished escape is kept as written.
    TempDir dir;
    WriteAll(dir / "s.ini", "[Settings]\nAgent=ab\\\n");
    EXPECT_EQ(Settings(dir / "s.ini").GetString(u"Settings", u"Agent", u""), u"ab\\");
}

// Whatever a hand-edited file holds that the reader takes is still there after the program
// rewrites the file.
TEST(Settings, EveryValueReadSurvivesTheNextRewrite) {
    using namespace std::string_literals;
    // read is what Parse must give for file, after sections without values are dropped.
    struct Case {
        std::string file;
        ini::Sections read;  // sections with their names and raw values
    };
    // The cases fix the parse rules. A blank section name trims to the empty name, and a header
    // without ']' drops the values under it. A header runs to its last ']', and a name ends at its
    // first '='. Parse decodes \x and \t escapes in names only, and unknown or incomplete escapes
    // stay as written. An unescaped ';' starts a comment. Repeated sections merge, and the later
    // value wins. Control bytes and NULs pass through.
    const Case cases[] = {
        {"[ ]\nA=1\n", {{"", {{"A", "1"}}}}},
        {"[\t \t]\r\n A = 1 \r\n", {{"", {{"A", "1"}}}}},
        {"[]\nA=1\n", {{"", {{"A", "1"}}}}},
        {"[Broken\nA=1\n[ ]\nB=2\n[Empty]\n", {{"", {{"B", "2"}}}}},
        {"[ \\x20Odd\\x5d ]\n\\x20b\\t =  v \\n \n", {{" Odd]", {{" b\t", "v \\n"}}}}},
        {"[a]b]\nx\\x3dy=1=2\n[[c]\n\\x5bd=\n", {{"a]b", {{"x=y", "1=2"}}}, {"[c", {{"[d", ""}}}}},
        {"[S]\n\\;c=1\n;c=2\n\\#d=\\x\n[ S ]\ne=3\ne=4\n",
         {{"S", {{"\\;c", "1"}, {"\\#d", "\\x"}, {"e", "4"}}}}},
        {"[\\]\n\\x4=\\\n\\=\\q\n", {{"\\", {{"\\x4", "\\"}, {"\\", "\\q"}}}}},
        {"[\x01\\x00]\nn\x7f\rm=v\x02\x00\r\n"s, {{"\x01\x00"s, {{"n\x7f\rm", "v\x02\x00"s}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Parse alone must give read. WithValues removes sections that Format would not write.
        EXPECT_EQ(WithValues(ini::Parse(c.file)), c.read);
        // A round trip through Format and Parse must also give read, so whatever Format writes for
        // odd names and values reads back the same.
        EXPECT_EQ(WithValues(ini::Parse(ini::Format(ini::Parse(c.file)))), c.read);

        // The same through the program's settings, which rewrite the file on a change.
        TempDir dir;
        WriteAll(dir / "s.ini", c.file);
        // Writing an unrelated value makes Settings rewrite the whole file, and the rewritten file
        // must still hold every value of the hand-written one.
        EXPECT_TRUE(Settings(dir / "s.ini").WriteInt(u"Other", u"n", 1));
        // rewritten is not passed through WithValues, so the rewrite must not keep an empty
        // section such as [Empty].
        ini::Sections rewritten = ini::Parse(ReadAll(dir / "s.ini"));
        EXPECT_EQ(rewritten["Other"], (std::map<std::string, std::string>{{"n", "1"}}));
        rewritten.erase("Other");
        EXPECT_EQ(rewritten, c.read);
    }
    // The section of no name is reachable through the program too.
    TempDir dir;
    EXPECT_TRUE(Settings(dir / "s.ini").WriteString(u"", u"Agent", u"x"));
    EXPECT_EQ(Settings(dir / "s.ini").GetString(u"", u"Agent", u"?"), u"x");
}

TEST(Settings, UnwritableFileKeepsValuesInMemory) {
    TempDir dir;
    // A plain file stands where the folder should be, so neither the folder nor the settings file
    // can be created.
    WriteAll(dir / "blocker", "a file where the folder should be");
    Settings s(dir / "blocker" / "Vidlark.ini");
    EXPECT_FALSE(s.WriteInt(u"Settings", u"Skin", 4));
    // The failed write still updates the value held in memory.
    EXPECT_EQ(s.GetInt(u"Settings", u"Skin", 0), 4);
    // Writing the same value again tries the file again and still says it failed.
    EXPECT_FALSE(s.WriteInt(u"Settings", u"Skin", 4));
}

TEST(Settings, AnUnchangedValueLeavesTheFileAlone) {
    TempDir dir;
    const auto file = dir / "s.ini";
    Settings s(file);
    ASSERT_TRUE(s.WriteInt(u"Settings", u"Skin", 4));
    ASSERT_TRUE(s.WriteString(u"Settings", u"Agent", u"A/1"));
    ASSERT_TRUE(s.WriteBinary(u"Bars", u"State", {1, 2, 3}));
    // A save replaces the file by a new one; the same file means nothing was written.
    const auto id = [&] {
        // The inode number identifies the file: a save that replaces the file changes it, and an
        // untouched file keeps it. A failed stat gives 0.
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = id();
    // The file must exist after the writes above, or the comparisons below would prove nothing.
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(s.WriteInt(u"Settings", u"Skin", 4));
    EXPECT_TRUE(s.WriteString(u"Settings", u"Agent", u"A/1"));
    EXPECT_TRUE(s.WriteBinary(u"Bars", u"State", {1, 2, 3}));
    EXPECT_EQ(id(), before);
    // Also a value read from the file, written back unchanged by the next run.
    Settings next(file);
    EXPECT_TRUE(next.WriteInt(u"Settings", u"Skin", 4));
    EXPECT_EQ(id(), before);

    // A different value must replace the file, which shows that the checks above would have
    // noticed a write.
    EXPECT_TRUE(next.WriteInt(u"Settings", u"Skin", 5));
    EXPECT_NE(id(), before);
    EXPECT_EQ(Settings(file).GetInt(u"Settings", u"Skin", 0), 5);
}

TEST(Settings, WithoutAFileNoWriteClaimsSuccess) {
    // Braces keep this from being parsed as a function declaration. The empty path leaves Settings
    // with no file to save to.
    Settings s{std::filesystem::path()};
    EXPECT_FALSE(s.WriteInt(u"Settings", u"Skin", 4));
    // The second, identical write also reports failure, so skipping an unchanged value does not
    // turn an earlier failed save into success.
    EXPECT_FALSE(s.WriteInt(u"Settings", u"Skin", 4));
    EXPECT_EQ(s.GetInt(u"Settings", u"Skin", 0), 4);
}

TEST(Settings, WritesReplaceTheFileWholeAndLeaveNoTemporaries) {
    TempDir dir;
    Settings s(dir / "s.ini");
    // Twenty writes with names na through nt, each of them a change that saves the file.
    for (int i = 0; i < 20; ++i)
        s.WriteInt(u"Settings", u"n" + std::u16string(1, u'a' + i), i);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(e.path().filename().string());
    }
    // Only s.ini remains in the folder, so the saves leave no other file behind.
    EXPECT_EQ(names, std::vector<std::string>{"s.ini"});
    // Remove takes one value out of the file, and the values beside it stay.
    EXPECT_TRUE(s.Remove(u"Settings", u"na"));
    EXPECT_EQ(Settings(dir / "s.ini").GetInt(u"Settings", u"na", -1), -1);
    EXPECT_EQ(Settings(dir / "s.ini").GetInt(u"Settings", u"nt", -1), 19);
}

TEST(Settings, ConcurrentWritersAndReadersLoseNothing) {
    TempDir dir;
    Settings s(dir / "s.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 50; ++i) {
                // Names look like t0-Aa. i % 26 and i / 26 give a letter pair, so i = 27 gives Bb
                // and all 50 names of a thread differ. The thread digit keeps the threads apart.
                const std::u16string name = u"t" + std::u16string(1, u'0' + t) + u"-" +
                                            std::u16string(1, u'A' + i % 26) +
                                            std::u16string(1, u'a' + i / 26);
                s.WriteInt(u"Settings", name, t * 1000 + i);
                // Each thread reads its own value back at once while the other threads write.
                EXPECT_EQ(s.GetInt(u"Settings", name, -1), t * 1000 + i);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // A fresh reader of the file must see all 200 values, so no concurrent save dropped another
    // thread's value.
    Settings reread(dir / "s.ini");
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            const std::u16string name = u"t" + std::u16string(1, u'0' + t) + u"-" +
                                        std::u16string(1, u'A' + i % 26) +
                                        std::u16string(1, u'a' + i / 26);
            EXPECT_EQ(reread.GetInt(u"Settings", name, -1), t * 1000 + i);
        }
    }
}

TEST(Settings, DefaultFileFollowsXdgConfigHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keepConfig = savedConfig ? savedConfig : "";
    const std::string keepHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* config;  // nullptr: unset
        const char* home;
        const char* expected;  // nullptr: none
    };
    // The rules match the data folder: an absolute XDG_CONFIG_HOME is used, an unset or relative
    // one falls back to HOME/.config, and without HOME there is no file.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/Quorvane/Vidlark.ini"},
        {nullptr, "/home/u", "/home/u/.config/Quorvane/Vidlark.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/Quorvane/Vidlark.ini"},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        const auto file = Settings::DefaultFile();
        if (c.expected) {
            EXPECT_EQ(file, std::filesystem::path(c.expected));
        } else {
            EXPECT_FALSE(file.has_value());
        }
    }
    savedConfig ? setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", keepHome.c_str(), 1);
}
