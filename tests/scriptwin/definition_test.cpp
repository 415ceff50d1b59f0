// Reading a script window's definition: the file, the XML and the attribute rules.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <string>

#include "common/utf.h"
#include "script/dialogs/DefinitionFile.h"
#include "script/dialogs/DefinitionXml.h"
#include "support/temp_dir.h"
#include "scriptwin/fixtures.h"

namespace {

using namespace vidlark::script::dialogs;
using vidlark::test::TempDir;
namespace fs = std::filesystem;

// Writes the bytes in binary mode so that no newline translation changes the byte counts the
// reader checks; the temporary stream is flushed and closed at the end of the statement.
void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Puts each UTF-16 code unit low byte first, after the FF FE byte order mark when `mark` is set;
// u"A" with the mark gives FF FE 41 00. The loop works on code units, so a character outside the
// basic plane goes out as its two surrogates.
std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Switches this thread's character set (the system ANSI code page) for the test's duration.
class ThreadLocale {
public:
    // Members initialize in declaration order, so loc_ is stored first and previous_ receives what
    // uselocale returns, the locale the thread used until now; only the calling thread is
    // switched.
    explicit ThreadLocale(locale_t loc) : loc_(loc), previous_(uselocale(loc)) {}
    // The old locale is put back before loc_ is freed, because loc_ is still the thread's current
    // locale until uselocale(previous_) runs.
    ~ThreadLocale() {
        uselocale(previous_);
        freelocale(loc_);
    }

private:
    locale_t loc_;
    locale_t previous_;
};

// A Latin-1 locale generated for the test into a folder of its own (LOCPATH).
locale_t Latin1Locale(const TempDir& dir) {
    // The file name of the compiled locale must equal the name later given to newlocale, which
    // finds it by that name under LOCPATH.
    const fs::path out = dir / "en_US.ISO-8859-1";
    const std::string cmd =
        "localedef -i en_US -f ISO-8859-1 '" + out.string() + "' >/dev/null 2>&1";
    // Only a run that fails and also leaves no output counts as failure; a nonzero status with the
    // locale written is used anyway.
    if (std::system(cmd.c_str()) != 0 && !fs::exists(out)) {
        return nullptr;
    }
    // LOCPATH is set only around newlocale, which reads it while loading, and is removed
    // afterwards so later locale lookups in the process go back to the system folders.
    setenv("LOCPATH", dir.path().c_str(), 1);
    locale_t loc = newlocale(LC_CTYPE_MASK, "en_US.ISO-8859-1", nullptr);
    unsetenv("LOCPATH");
    return loc;
}

// Every character is below U+0100, so the text fits one byte per character in Latin-1 and one code
// unit per character in UTF-16, and one expected value serves both files.
const std::u16string kCaptioned = u"<Window Name=\"W\" Caption=\"Gr\u00fc\u00dfe \u00e9t\u00e9\"/>";

TEST(DefinitionFile, Utf16WithMarkAndAnsiFileLoadAlike) {
    TempDir dir;
    locale_t loc = Latin1Locale(dir);
    if (!loc) {
        GTEST_SKIP()
            << "cannot generate the locale en_US.ISO-8859-1 (localedef of package locales)";
    }
    ThreadLocale latin1(loc);
    // With the mark the file is read as UTF-16; ansi.xml has no mark and must be decoded through
    // the thread's Latin-1 code page to give the same text.
    Write(dir / "wide.xml", Utf16Le(kCaptioned, true));
    std::string ansi;
    for (char16_t c : kCaptioned) {
        ansi += static_cast<char>(c);  // every character is below 0x100: Latin-1 bytes
    }
    Write(dir / "ansi.xml", ansi);
    EXPECT_EQ(ReadDefinitionFile(dir / "wide.xml"), kCaptioned);
    EXPECT_EQ(ReadDefinitionFile(dir / "ansi.xml"), kCaptioned);

    // A UTF-8 file without mark is read in the ANSI code page: each byte one character.
    Write(dir / "utf8.xml", vidlark::U8(kCaptioned));
    // Each UTF-8 byte becomes the code unit of the same value, as Latin-1 decoding does; the
    // two-byte UTF-8 form of u00fc thus becomes two characters, so the expected text is longer
    // than kCaptioned.
    std::u16string asAnsi;
    for (unsigned char b : vidlark::U8(kCaptioned)) {
        asAnsi += static_cast<char16_t>(b);
    }
    EXPECT_EQ(ReadDefinitionFile(dir / "utf8.xml"), asAnsi);
}

TEST(DefinitionFile, MultibyteSystemCodePageFilesPassTheLengthCheck) {
    // ASSERT rather than skip: a missing C.UTF-8 locale fails the test.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    ASSERT_NE(loc, nullptr);
    ThreadLocale utf8(loc);
    TempDir dir;
    // 3 bytes per character: far fewer characters than half the bytes.
    std::u16string text = u"<Window Name=\"W\" Caption=\"";
    // The file holds 26 + 600 + 3 = 629 bytes that decode to 229 characters, well under the 314
    // that half the bytes would be.
    text += std::u16string(200, u'\u4e2d');
    text += u"\"/>";
    Write(dir / "cjk.xml", vidlark::U8(text));
    EXPECT_EQ(ReadDefinitionFile(dir / "cjk.xml"), text);
}

TEST(DefinitionFile, ShortOrUnreadableFilesAreNotRead) {
    TempDir dir;
    // body is 26 + 100 + 3 = 129 bytes. In the first case the zero byte is at offset 9; in the
    // second it is at offset 129 of a 133-byte file, 4 bytes before the end.
    const std::string body = "<Window Name=\"W\" Caption=\"" + std::string(100, 'x') + "\"/>";
    struct Case {
        const char* what;
        std::string bytes;
        // Whether ReadDefinitionFile must return a value (an empty string counts as one).
        bool read;
    } cases[] = {
        {"zero byte early in an ANSI file", "<Window/>" + std::string(1, '\0') + body, false},
        {"zero byte near the end (within 20)", body + std::string(1, '\0') + "abc", true},
        {"UTF-16 with a zero character early",
         Utf16Le(u"<W/>", true) + std::string(2, '\0') + Utf16Le(std::u16string(100, u'x'), false),
         false},
        {"UTF-16 odd last byte", Utf16Le(u"<Window Name=\"W\"/>", true) + "A", true},
        {"empty file", "", true},
    };
    // Every case overwrites the same f.xml, so after the loop it still holds the last case, the
    // empty file.
    for (const Case& c : cases) {
        Write(dir / "f.xml", c.bytes);
        EXPECT_EQ(ReadDefinitionFile(dir / "f.xml").has_value(), c.read) << c.what;
    }
    // An empty file gives an empty string, not the absent value that a refused file gives.
    EXPECT_EQ(ReadDefinitionFile(dir / "f.xml"), u"");
    Write(dir / "odd.xml", Utf16Le(u"<Window Name=\"W\"/>", true) + "A");
    // The lone byte after the UTF-16 text is not dropped: it comes back as a final 'A'.
    EXPECT_EQ(ReadDefinitionFile(dir / "odd.xml"), u"<Window Name=\"W\"/>A");
    // A missing path and a folder both give no value rather than an exception.
    EXPECT_FALSE(ReadDefinitionFile(dir / "missing.xml"));
    EXPECT_FALSE(ReadDefinitionFile(dir.path()));  // a folder
}

TEST(DefinitionFile, OversizedFileIsRefusedUnread) {
    TempDir dir;
    {
        std::ofstream out(dir / "big.xml", std::ios::binary);
        out << "<Window Name=\"W\"/>";
    }
    fs::resize_file(dir / "big.xml", kMaxDefinitionFileBytes + 1);  // sparse
    // The file is one byte over kMaxDefinitionFileBytes and must be refused by its size alone,
    // whatever it holds.
    EXPECT_FALSE(ReadDefinitionFile(dir / "big.xml"));
}

TEST(DefinitionXml, FindsChildrenByExactNameInDocumentOrder) {
    // The declaration naming windows-1252 is accepted on text that is already decoded; the four
    // children are pages, Pages, Pages and x:Pages.
    auto root = ReadXmlDocument(
        u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
        u"<Window Name=\"a&amp;b &lt;&gt; &quot;q&quot; &apos;s&apos; &#65;\">"
        u"<pages/><Pages n=\"1\"/><Pages n=\"2\"/><x:Pages n=\"3\"/></Window>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"Window");
    // The five predefined entities and the decimal reference are all resolved in attribute values:
    // &#65; gives 'A'.
    EXPECT_EQ(*root->Attribute(u"Name"), u"a&b <> \"q\" 's' A");
    // Attribute names match case-sensitively, so "name" does not find Name.
    EXPECT_EQ(root->Attribute(u"name"), nullptr);
    ASSERT_TRUE(root->FirstChild(u"Pages"));
    // Of the elements named exactly Pages, FirstChild returns the earlier one (n="1"); pages and
    // x:Pages do not match.
    EXPECT_EQ(*root->FirstChild(u"Pages")->Attribute(u"n"), u"1");
    EXPECT_EQ(root->children.size(), 4u);
}

TEST(DefinitionXml, HostileDocumentsAreRefusedOrReadWithoutExpansion) {
    // Both fixtures are readable as text, yet neither gives a document tree.
    for (const char* name : {"dialog-unclosed.xml", "dialog-deep-nesting.xml"}) {
        auto text = ReadDefinitionFile(vidlark::test::HostileFixture(name));
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(ReadXmlDocument(*text), nullptr) << name;
    }
    // Their declarations are skipped: the references stay as written, nothing is fetched.
    const std::pair<const char*, const char16_t*> declaring[] = {
        {"dialog-billion-laughs.xml", u"&lol9;"}, {"dialog-external-entity.xml", u"&secret;"}};
    // The declaring fixtures parse, and the Caption keeps the reference text instead of any
    // expansion.
    for (const auto& [name, caption] : declaring) {
        auto text = ReadDefinitionFile(vidlark::test::HostileFixture(name));
        ASSERT_TRUE(text) << name;
        auto root = ReadXmlDocument(*text);
        ASSERT_TRUE(root) << name;
        EXPECT_EQ(*root->Attribute(u"Caption"), caption) << name;
    }
    // Nesting far beyond the limit (no recursion anywhere).
    std::u16string deep;
    for (int i = 0; i < 200000; ++i) {
        deep += u"<a>";
    }
    // 200000 unclosed levels give null without exhausting the stack.
    EXPECT_EQ(ReadXmlDocument(u"<Window>" + deep), nullptr);
    // Exactly at the limit is still a document.
    std::u16string atLimit = u"<Window>";
    // "<Window>" plus kMaxDefinitionDepth - 1 nested <a> elements makes exactly
    // kMaxDefinitionDepth levels.
    for (int i = 1; i < kMaxDefinitionDepth; ++i) {
        atLimit += u"<a>";
    }
    for (int i = 1; i < kMaxDefinitionDepth; ++i) {
        atLimit += u"</a>";
    }
    EXPECT_NE(ReadXmlDocument(atLimit + u"</Window>"), nullptr);
    // substr(8) drops the 8-character "<Window>", so this wraps the same nesting in one more <a>,
    // one level past the limit, and it is refused.
    EXPECT_EQ(ReadXmlDocument(u"<Window><a>" + atLimit.substr(8) + u"</a></Window>"), nullptr);
}

// Hand-written definitions: what a forgiving reader takes, with a note for the author, and the
// broken structures it still refuses.
TEST(DefinitionXml, ForgivingReadingAndItsNotes) {
    // Among the cases: a repeated attribute keeps its first value, unknown entities and a
    // reference to a lone surrogate (&#xD800;) stay as written, and an internal subset is skipped
    // even when its quoted text and comment hold "]" and ">".
    const struct {
        const char* what;
        std::u16string xml;
        const char16_t* caption;  // null: refused
        const char* note;         // null: no note at all
    } cases[] = {
        {"clean", u"<?xml version=\"1.0\"?><!-- c --><Window Name=\"W\" Caption=\"x\"/>", u"x",
         nullptr},
        {"five entities and references",
         u"<Window Name=\"W\" Caption=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F600;\"/>",
         u"<&>\"'AB\U0001F600", nullptr},
        {"line breaks and tabs as written", u"<Window Name=\"W\" Caption=\"a\nb\tc\r\nd  e\"/>",
         u"a\nb\tc\r\nd  e", nullptr},
        {"single quotes", u"<Window Name='W' Caption='say \"hi\"'/>", u"say \"hi\"", nullptr},
        {"bare ampersand", u"<Window Name=\"W\" Caption=\"Tom & Jerry &\"/>", u"Tom & Jerry &",
         "a bare & in the attribute Caption of <Window>"},
        {"unknown entities", u"<Window Name=\"W\" Caption=\"a&nbsp;b&copy;&#xD800;\"/>",
         u"a&nbsp;b&copy;&#xD800;", "the entity &nbsp; in the attribute Caption of <Window>"},
        {"document type", u"<!DOCTYPE Window><Window Name=\"W\" Caption=\"&x;\"/>", u"&x;",
         "the document type declaration is skipped"},
        {"document type with a subset",
         u"<!DOCTYPE Window [ <!ENTITY x \"a>]b\"> <!-- ] > --> ]>\n<Window Name=\"W\" "
         u"Caption=\"&x;\"/>",
         u"&x;", "the document type declaration is skipped"},
        {"trailing content", u"<Window Name=\"W\" Caption=\"c\"/> junk <Other/></Window>", u"c",
         "the content after the element <Window> is ignored"},
        {"trailing comment", u"<Window Name=\"W\" Caption=\"c\"/>\n<!-- end -->\n", u"c", nullptr},
        {"unquoted value", u"<Window Caption=plain Name=\"W\"/>", u"plain", "has no quotes"},
        {"repeated attribute", u"<Window Name=\"W\" Caption=\"1\" Caption=\"2\"/>", u"1",
         "the attribute Caption of <Window> is repeated"},
        {"a value without quotes' end", u"<Window Name=\"W\" Caption=\"c/>", nullptr,
         "the value of the attribute Caption of <Window> is not closed"},
        {"element left open", u"<Window Name=\"W\" Caption=\"c\"><Pages>", nullptr,
         "the element <Pages> is not closed"},
        {"crossed end tags", u"<Window Name=\"W\"><a></b></Window>", nullptr,
         "the end tag </b> does not close <a>"},
        {"tag left open", u"<Window Name=\"W\"", nullptr, "the tag <Window> is not closed"},
        {"no element", u"C:\\dialogs\\dlg.xml ", nullptr, "no element found"},
        {"a < that starts no tag", u"<Window Name=\"W\" Caption=\"c\">a < b <3 <</Window>", u"c",
         nullptr},
        {"attribute without a value", u"<Window Name=\"W\" Hidden Caption=\"c\" Last/>", u"c",
         "the attribute Hidden of <Window> has no value and is ignored"},
        {"stray character in a tag", u"<Window Name=\"W\" = Caption=\"c\"/>", u"c",
         "a stray '=' in the tag <Window> is ignored"},
        {"end tag that closes nothing", u"</Pages><Window Name=\"W\" Caption=\"c\"/>", u"c",
         "the end tag </Pages> closes nothing and is ignored"},
        {"end tag holding more than a name",
         u"<Window Name=\"W\" Caption=\"c\"><Pages></Pages junk='1'></Window>", u"c",
         "the end tag </Pages> holds more than a name: the rest is ignored"},
    };
    // A non-null caption requires a tree with that Caption; a null caption requires a refusal. The
    // notes of every case are collected in a fresh vector.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes;
        auto root = ReadXmlDocument(c.xml, &notes);
        if (c.caption) {
            ASSERT_TRUE(root);
            ASSERT_TRUE(root->Attribute(u"Caption"));
            EXPECT_EQ(*root->Attribute(u"Caption"), c.caption);
        } else {
            EXPECT_EQ(root, nullptr);
        }
        // PrintToString joins all notes into one string, so the expected fragment may appear in
        // any note; a case with a null note requires the vector to be empty, not just free of that
        // text.
        const std::string all = testing::PrintToString(notes);
        if (c.note) {
            EXPECT_NE(all.find(c.note), std::string::npos) << all;
        } else {
            EXPECT_TRUE(notes.empty()) << all;
        }
    }
}

// What a forgiving step leaves out is left out of the tree too.
TEST(DefinitionXml, AttributesLeftOutAreAbsent) {
    // The valueless Hidden, the stray '=' and the second Caption each produce a note and are
    // dropped, so only Name and Caption stay, in document order.
    auto root = ReadXmlDocument(u"<Window Name=\"W\" Hidden Caption=\"c\" = Caption=\"d\"/>");
    ASSERT_TRUE(root);
    std::vector<std::u16string> names;
    for (const auto& [name, value] : root->attributes) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Name", u"Caption"}));
}

// However much a definition gets wrong, its author reads a bounded report.
TEST(DefinitionXml, NotesAreCappedInNumberAndLength) {
    std::u16string xml = u"<Window Name=\"W\"";
    // Each of the 100 attributes holds a bare & and draws a note, and the valueless name adds one
    // more; this is more notes than the cap, so the list ends at kMaxDefinitionNotes plus one
    // closing note.
    for (int i = 0; i < 100; ++i) {
        xml += u" A" + vidlark::U16(std::to_string(i)) + u"=\"&\"";
    }
    xml += u" " + std::u16string(100000, u'n') + u" Caption=\"c\"/>";
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadXmlDocument(xml, &notes));
    ASSERT_EQ(notes.size(), kMaxDefinitionNotes + 1);
    EXPECT_EQ(notes.back(), "further notes left out");

    // A long name is quoted by its start only.
    notes.clear();
    // One valueless attribute with a 100000-character name gives a single note under 200 bytes,
    // quoting only the start of the name before "...".
    ASSERT_TRUE(
        ReadXmlDocument(u"<Window Name=\"W\" " + std::u16string(100000, u'n') + u"/>", &notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_LT(notes[0].size(), 200u) << notes[0].substr(0, 300);
    EXPECT_NE(notes[0].find("nnnn..."), std::string::npos) << notes[0].substr(0, 300);
    // ... and never by half a character.
    EXPECT_EQ(QuotedName(std::u16string(39, u'x') + u"\U0001F600yz"), std::string(39, 'x') + "...");
    EXPECT_EQ(QuotedName(std::u16string(38, u'x') + u"\U0001F600yz"),
              std::string(38, 'x') + "\xF0\x9F\x98\x80...");
}

TEST(DefinitionXml, HugeAttributeIsReadWhole) {
    // 8388608 characters in one value come back whole: attribute values are not cut.
    const std::u16string big(8 * 1024 * 1024, u'x');
    auto root = ReadXmlDocument(u"<Window Name=\"W\" Caption=\"" + big + u"\"/>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Attribute(u"Caption")->size(), big.size());
}

TEST(DefinitionAttributes, IntegersBooleansItemsAndAddresses) {
    const struct {
        const char16_t* text;
        int value;
    } ints[] = {{u"42", 42},
                {u"  -7x", -7},
                {u"+3", 3},
                {u"abc", 0},
                {u"", 0},
                {u"\t\n12", 12},
                {u"- 5", 0},
                {u"99999999999", 2147483647},
                {u"-99999999999", -2147483647 - 1}};
    for (const auto& c : ints) {
        EXPECT_EQ(Wtoi(c.text), c.value) << vidlark::U8(c.text);
    }
    // Only "true" in any letter case counts; "1", "yes" and "true " with its space do not.
    EXPECT_TRUE(IsTrueText(u"true"));
    EXPECT_TRUE(IsTrueText(u"TrUe"));
    EXPECT_FALSE(IsTrueText(u"1"));
    EXPECT_FALSE(IsTrueText(u"true "));
    EXPECT_FALSE(IsTrueText(u"yes"));

    // Items are split at '|' and empty items are dropped, so "a||b|" gives two items and "|" none.
    EXPECT_EQ(SplitItems(u"a||b|"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(SplitItems(u"|"), std::vector<std::u16string>{});

    const struct {
        const char16_t* text;
        const char16_t* ip;
    } ips[] = {{u"10.0.0.300", u"10.0.0.44"},
               {u"1..2", u"1.2.0.0"},
               {u"192.168.1.2.9", u"192.168.1.2"},
               {u"-1.256.x.7", u"255.0.0.7"},
               {u"...", u"0.0.0.0"}};
    for (const auto& c : ips) {
        auto parts = ParseIpText(c.text);
        ASSERT_TRUE(parts) << vidlark::U8(c.text);
        EXPECT_EQ(FormatIp(*parts), c.ip) << vidlark::U8(c.text);
    }
    // Empty text gives no address at all, while "..." still gives 0.0.0.0.
    EXPECT_FALSE(ParseIpText(u""));
}

}  // namespace
