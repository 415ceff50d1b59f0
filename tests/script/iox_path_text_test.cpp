/*
 * Checks the iox path text functions against fixed tables of inputs and expected outputs. Each
 * test declares a local Case struct holding a function pointer, an input and an expected value,
 * and then loops over the table, tagging every failure with the case's text. The tables cover
 * Windows drive, rooted and UNC paths as well as forward-slash paths, so each function is shown
 * handling both separator kinds. Optional results are compared through Show, which keeps a refusal
 * (none) apart from an empty string.
 */
#include <gtest/gtest.h>

#include "common/utf.h"
#include "script/iox/path_text.h"

namespace iox = vidlark::iox;
using vidlark::U8;

namespace {

// A named nullopt of the exact result type, so table entries expecting refusal can be written in
// the same brace list as string results.
constexpr std::optional<std::u16string> kNone = std::nullopt;
// 300 units of 'a'. Every function given this text refuses: the optional-returning ones give none,
// and PathRenameExtension gives back its input unchanged.
const std::u16string kLong(300, u'a');

// Quoting the value makes none and the empty string print differently. For example,
// PathRemoveFileSpec of "file" must show "" while PathRemoveFileSpec of "" must show none.
std::string Show(const std::optional<std::u16string>& t) {
    return t ? "\"" + U8(*t) + "\"" : "none";
}

}  // namespace

// Functions that always return text. A case with nothing to do expects the input back unchanged.
// Examples are a 259-unit name for PathAddBackslash, a drive root for PathRemoveBackslash, and
// "file[a].htm" for PathUndecorate.
TEST(IoxPathText, TextToTextFunctions) {
    struct Case {
        const char* what;
        // Because of this pointer type, only functions whose signature is exactly
        // u16string(u16string_view) can go in this table.
        std::u16string (*fn)(std::u16string_view);
        std::u16string in, out;
    } cases[] = {
        {"add backslash", iox::PathAddBackslash, u"C:\\dir", u"C:\\dir\\"},
        {"add backslash, already there", iox::PathAddBackslash, u"C:\\dir\\", u"C:\\dir\\"},
        {"add backslash, forward style", iox::PathAddBackslash, u"/tmp/dir", u"/tmp/dir/"},
        {"add backslash, forward end", iox::PathAddBackslash, u"/tmp/", u"/tmp/"},
        {"add backslash, bare name", iox::PathAddBackslash, u"dir", u"dir\\"},
        {"add backslash, empty", iox::PathAddBackslash, u"", u""},
        {"add backslash, no room", iox::PathAddBackslash, std::u16string(259, u'a'),
         std::u16string(259, u'a')},
        {"remove backslash", iox::PathRemoveBackslash, u"C:\\dir\\", u"C:\\dir"},
        {"remove backslash, only one", iox::PathRemoveBackslash, u"a\\\\", u"a\\"},
        {"remove backslash, drive root", iox::PathRemoveBackslash, u"C:\\", u"C:\\"},
        {"remove backslash, root", iox::PathRemoveBackslash, u"/", u"/"},
        {"remove backslash, forward", iox::PathRemoveBackslash, u"/tmp/x/", u"/tmp/x"},
        {"remove blanks", iox::PathRemoveBlanks, u"  a b  ", u"a b"},
        {"remove blanks keeps tabs", iox::PathRemoveBlanks, u"\ta ", u"\ta"},
        {"remove extension", iox::PathRemoveExtension, u"C:\\a.b\\file.txt", u"C:\\a.b\\file"},
        {"remove extension, none in name", iox::PathRemoveExtension, u"C:\\a.b\\file",
         u"C:\\a.b\\file"},
        {"remove extension, last dot", iox::PathRemoveExtension, u"x.tar.gz", u"x.tar"},
        {"strip path", iox::PathStripPath, u"C:\\dir\\file.txt", u"file.txt"},
        {"strip path, trailing separator", iox::PathStripPath, u"C:\\dir\\sub\\", u"sub\\"},
        {"strip path, bare", iox::PathStripPath, u"file", u"file"},
        {"strip path, forward", iox::PathStripPath, u"/home/u/v.flv", u"v.flv"},
        {"quote spaces", iox::PathQuoteSpaces, u"C:\\my dir\\a", u"\"C:\\my dir\\a\""},
        {"quote spaces, none", iox::PathQuoteSpaces, u"C:\\dir", u"C:\\dir"},
        {"unquote spaces", iox::PathUnquoteSpaces, u"\"C:\\my dir\"", u"C:\\my dir"},
        {"unquote spaces, one quote", iox::PathUnquoteSpaces, u"\"abc", u"\"abc"},
        {"unquote spaces, lone quote", iox::PathUnquoteSpaces, u"\"", u"\""},
        {"remove args", iox::PathRemoveArgs, u"prog.exe -a -b", u"prog.exe"},
        {"remove args, quoted", iox::PathRemoveArgs, u"\"C:\\my prog.exe\" -a",
         u"\"C:\\my prog.exe\""},
        {"remove args, trailing blank", iox::PathRemoveArgs, u"prog.exe ", u"prog.exe"},
        {"remove args, none", iox::PathRemoveArgs, u"prog.exe", u"prog.exe"},
        {"undecorate", iox::PathUndecorate, u"C:\\dir\\file[12].txt", u"C:\\dir\\file.txt"},
        {"undecorate, no extension", iox::PathUndecorate, u"file[2]", u"file"},
        {"undecorate, empty brackets", iox::PathUndecorate, u"file[].htm", u"file.htm"},
        {"undecorate, letters kept", iox::PathUndecorate, u"file[a].htm", u"file[a].htm"},
        {"undecorate, whole name kept", iox::PathUndecorate, u"C:\\[1].txt", u"C:\\[1].txt"},
        {"to back slashes", iox::PathMakeBackSlash, u"a/b\\c/", u"a\\b\\c\\"},
        {"to forward slashes", iox::PathMakeForwardSlash, u"a/b\\c\\", u"a/b/c/"},
    };
    // Both sides go through U8, so a mismatch is reported as two UTF-8 strings, followed by the
    // case name.
    for (const auto& c : cases)
        EXPECT_EQ(U8(c.fn(c.in)), U8(c.out)) << c.what;
}

// Functions that may refuse by returning none. PathCanonicalize refuses kLong. PathRemoveFileSpec
// refuses a root or empty text. PathStripToRoot refuses a relative path. PathMakePretty only
// changes text whose letters are all upper case, so mixed case, no letters or empty text give
// none.
TEST(IoxPathText, OptionalTextFunctions) {
    struct Case {
        const char* what;
        // The expected value is optional too, so a refusal case and a text case can share one
        // table.
        std::optional<std::u16string> (*fn)(std::u16string_view);
        std::u16string in;
        std::optional<std::u16string> out;
    } cases[] = {
        {"canonicalize dot", iox::PathCanonicalize, u"C:\\a\\.\\b", u"C:\\a\\b"},
        {"canonicalize dotdot", iox::PathCanonicalize, u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
        {"canonicalize above root", iox::PathCanonicalize, u"C:\\..\\..\\x", u"C:\\x"},
        {"canonicalize trailing dotdot", iox::PathCanonicalize, u"/a/b/..", u"/a"},
        {"canonicalize keeps trailing sep", iox::PathCanonicalize, u"C:\\a\\b\\..\\", u"C:\\a\\"},
        {"canonicalize relative climbs", iox::PathCanonicalize, u"../x/./y", u"../x/y"},
        {"canonicalize relative to nothing", iox::PathCanonicalize, u"a\\..", u"."},
        {"canonicalize empty", iox::PathCanonicalize, u"", u"\\"},
        {"canonicalize UNC", iox::PathCanonicalize, u"\\\\srv\\share\\..\\x", u"\\\\srv\\share\\x"},
        {"canonicalize too long", iox::PathCanonicalize, kLong, kNone},
        {"remove file spec", iox::PathRemoveFileSpec, u"C:\\dir\\file.txt", u"C:\\dir"},
        {"remove file spec to drive root", iox::PathRemoveFileSpec, u"C:\\dir", u"C:\\"},
        {"remove file spec of drive root", iox::PathRemoveFileSpec, u"C:\\", kNone},
        {"remove file spec to root", iox::PathRemoveFileSpec, u"/home", u"/"},
        {"remove file spec of root", iox::PathRemoveFileSpec, u"/", kNone},
        {"remove file spec, bare name", iox::PathRemoveFileSpec, u"file", u""},
        {"remove file spec, empty", iox::PathRemoveFileSpec, u"", kNone},
        {"remove file spec, trailing sep", iox::PathRemoveFileSpec, u"/a/b/", u"/a/b"},
        {"remove file spec, UNC share", iox::PathRemoveFileSpec, u"\\\\srv\\share", u"\\\\srv"},
        {"strip to root", iox::PathStripToRoot, u"C:\\a\\b\\c.txt", u"C:\\"},
        {"strip to root, forward", iox::PathStripToRoot, u"/usr/lib", u"/"},
        {"strip to root, UNC", iox::PathStripToRoot, u"\\\\srv\\share\\a\\b", u"\\\\srv\\share"},
        {"strip to root, relative", iox::PathStripToRoot, u"a\\b", kNone},
        {"make pretty", iox::PathMakePretty, u"C:\\DIR\\FILE.TXT", u"C:\\dir\\file.txt"},
        {"make pretty, mixed case", iox::PathMakePretty, u"C:\\Dir", kNone},
        {"make pretty, nothing to lower", iox::PathMakePretty, u"C:\\123", kNone},
        {"make pretty, Latin-1", iox::PathMakePretty, u"\u00C9T\u00C9", u"\u00C9t\u00E9"},
        {"make pretty, empty", iox::PathMakePretty, u"", kNone},
    };
    // Comparing the Show forms makes a none-versus-empty mismatch visible in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(Show(c.fn(c.in)), Show(c.out)) << c.what;
}

// Functions that return an index into the input. When nothing is found they return the input's
// length. For example, "C:\\a.d\\file" gives 11, because the dot sits in a folder name. "file.a b"
// gives 8, because the blank ends any extension. A leading dot counts: "/x/.profile" gives 3.
TEST(IoxPathText, Positions) {
    struct Case {
        const char* what;
        // PathGetArgs gives the index just after the blank that ends the program part. A quoted
        // program such as "\"a b\" -x" is skipped whole, giving 6.
        std::size_t (*fn)(std::u16string_view);
        std::u16string in;
        std::size_t pos;
    } cases[] = {
        {"extension", iox::PathFindExtension, u"C:\\a\\file.txt", 9},
        {"no extension gives the end", iox::PathFindExtension, u"C:\\a.d\\file", 11},
        {"extension cut by a blank", iox::PathFindExtension, u"file.a b", 8},
        {"extension of a dot file", iox::PathFindExtension, u"/x/.profile", 3},
        {"file name", iox::PathFindFileName, u"C:\\a\\file.txt", 5},
        {"file name, bare", iox::PathFindFileName, u"file.txt", 0},
        {"file name after drive", iox::PathFindFileName, u"C:file", 2},
        {"file name, trailing sep", iox::PathFindFileName, u"/a/b/", 3},
        {"args", iox::PathGetArgs, u"prog -x y", 5},
        {"args after quotes", iox::PathGetArgs, u"\"a b\" -x", 6},
        {"no args gives the end", iox::PathGetArgs, u"prog", 4},
    };
    // Plain size_t comparison; gtest prints both numbers on mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in), c.pos) << c.what;

    // Positions that can be missing. PathSkipRoot gives none for relative text, and also for a UNC
    // share with no separator after it. With a separator, "\\\\srv\\share\\a" gives 12: two
    // leading separators, 3 for srv, 1 separator, 5 for share, 1 separator.
    struct OptCase {
        const char* what;
        std::optional<std::size_t> (*fn)(std::u16string_view);
        std::u16string in;
        std::optional<std::size_t> pos;
    } optCases[] = {
        {"next component", iox::PathFindNextComponent, u"C:\\a\\b", 3},
        {"next component, UNC", iox::PathFindNextComponent, u"\\\\srv\\x", 2},
        {"next component, last", iox::PathFindNextComponent, u"file", 4},
        {"next component, empty", iox::PathFindNextComponent, u"", std::nullopt},
        {"skip root, drive", iox::PathSkipRoot, u"C:\\a\\b", 3},
        {"skip root, UNC", iox::PathSkipRoot, u"\\\\srv\\share\\a", 12},
        {"skip root, UNC without share end", iox::PathSkipRoot, u"\\\\srv\\share", std::nullopt},
        {"skip root, slash", iox::PathSkipRoot, u"/usr/lib", 1},
        {"skip root, relative", iox::PathSkipRoot, u"a\\b", std::nullopt},
    };
    // Optional sizes compare directly, so an expected none differs from every index, including 0.
    for (const auto& c : optCases)
        EXPECT_EQ(c.fn(c.in), c.pos) << c.what;
}

TEST(IoxPathText, Predicates) {
    struct Case {
        const char* what;
        bool (*fn)(std::u16string_view);
        std::u16string in;
        bool expected;
    } cases[] = {
        {"relative name", iox::PathIsRelative, u"a\\b", true},
        {"relative empty", iox::PathIsRelative, u"", true},
        {"relative drive", iox::PathIsRelative, u"C:\\a", false},
        {"relative rooted", iox::PathIsRelative, u"\\a", false},
        {"relative slash", iox::PathIsRelative, u"/usr", false},
        {"root backslash", iox::PathIsRoot, u"\\", true},
        {"root slash", iox::PathIsRoot, u"/", true},
        {"root drive", iox::PathIsRoot, u"C:\\", true},
        {"root drive without sep", iox::PathIsRoot, u"C:", false},
        {"root UNC server", iox::PathIsRoot, u"\\\\srv", true},
        {"root UNC share", iox::PathIsRoot, u"\\\\srv\\share", true},
        {"root UNC deeper", iox::PathIsRoot, u"\\\\srv\\share\\a", false},
        {"root folder", iox::PathIsRoot, u"/usr", false},
        {"file spec", iox::PathIsFileSpec, u"file.txt", true},
        {"file spec with sep", iox::PathIsFileSpec, u"a/b", false},
        {"file spec with drive", iox::PathIsFileSpec, u"C:x", false},
        {"html", iox::PathIsHTMLFile, u"C:\\a\\page.HTM", true},
        {"html long", iox::PathIsHTMLFile, u"/x/page.html", true},
        {"not html", iox::PathIsHTMLFile, u"/x/page.txt", false},
        {"8.3 name", iox::PathIsLFNFileSpec, u"FILE.TXT", false},
        {"long base", iox::PathIsLFNFileSpec, u"LONGFILENAME.TXT", true},
        {"long extension", iox::PathIsLFNFileSpec, u"FILE.HTML", true},
        {"two dots", iox::PathIsLFNFileSpec, u"A.B.C", true},
        {"blank", iox::PathIsLFNFileSpec, u"A B", true},
        {"UNC", iox::PathIsUNC, u"\\\\srv\\share", true},
        {"UNC forward", iox::PathIsUNC, u"//srv/share", true},
        {"not UNC", iox::PathIsUNC, u"\\srv", false},
        {"network", iox::PathIsNetworkPath, u"\\\\srv\\x", true},
        {"not network", iox::PathIsNetworkPath, u"/srv/x", false},
        {"UNC server", iox::PathIsUNCServer, u"\\\\srv", true},
        {"UNC server with share", iox::PathIsUNCServer, u"\\\\srv\\share", false},
        {"UNC server share", iox::PathIsUNCServerShare, u"\\\\srv\\share", true},
        {"UNC server share deeper", iox::PathIsUNCServerShare, u"\\\\srv\\share\\a", false},
        {"UNC server share, server only", iox::PathIsUNCServerShare, u"\\\\srv", false},
        {"URL http", iox::PathIsURL, u"http://127.0.0.1/x", true},
        {"URL upper case", iox::PathIsURL, u"HTTPS://a", true},
        {"URL file", iox::PathIsURL, u"file:///tmp/x", true},
        {"URL unknown scheme", iox::PathIsURL, u"foo://a", true},
        {"URL drive", iox::PathIsURL, u"C:\\x", false},
        {"URL none", iox::PathIsURL, u"just text", false},
    };
    // Each expected bool is checked on its own, with the case name attached.
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in), c.expected) << c.what;
}

// The scheme rules these cases pin down are as follows. The scheme needs at least two units before
// the colon, and any of those units may be an ASCII letter, digit, '+', '-' or '.', including the
// first. A single unit is read as a drive letter. A blank, '$', '?', a non-ASCII letter or an
// empty scheme rejects the text. Nothing has to follow the colon.
TEST(IoxPathText, UrlTakesAnyWellFormedScheme) {
    struct Case {
        std::u16string text;
        bool expected;
    } cases[] = {
        {u"rtmp://127.0.0.1/app/stream", true},
        {u"mms://media.example/x", true},
        {u"rtmpe://h/a", true},
        {u"foo://foo/bar", true},
        {u"bogusscheme:", true},  // nothing needs to follow the colon
        {u"http:partial", true},
        {u"about:blank", true},
        {u"xx:c:\\foo", true},
        {u"svn+ssh://h/r", true},
        {u"a+-.://h", true},
        {u"ab-://h", true},
        {u"xx0://h", true},
        {u"1xx://h", true},  // a digit or sign may lead, as the shell allows
        {u"-xx://h", true},
        {u"x://h", false},  // one unit is a drive letter
        {u"c:/foo/bar", false},
        {u"C:\\x", false},
        {u"xx$://h", false},
        {u"htt?p://h", false},
        {u"ht tp://h", false},
        {u" http://h", false},  // no blank before the scheme
        {u"://h", false},
        {u"www.example.org", false},
        {u"foo.bar", false},
        {u"foo\\bar", false},
        {u"\\\\srv\\share", false},
        {u"about", false},
        {u"", false},
        {u"h\u00e9t://x", false},  // schemes are ASCII
    };
    // The text itself is the failure tag, since these cases carry no description.
    for (const auto& c : cases)
        EXPECT_EQ(iox::PathIsURL(c.text), c.expected) << U8(c.text);
}

// Two-input functions. PathCombine resolves "." and "..". An absolute second input replaces the
// first. A second input with only a leading separator keeps the first input's drive: "C:\\a\\b"
// plus "\\x" gives "C:\\x". PathAppend drops one leading separator but lets a UNC path replace the
// directory. PathAddExtension refuses when the file name already has an extension, but a dot in a
// folder name does not count as one.
TEST(IoxPathText, TwoArgumentFunctions) {
    struct Case {
        const char* what;
        std::optional<std::u16string> (*fn)(std::u16string_view, std::u16string_view);
        std::u16string a, b;
        std::optional<std::u16string> out;
    } cases[] = {
        {"combine", iox::PathCombine, u"C:\\dir", u"file.txt", u"C:\\dir\\file.txt"},
        {"combine dotdot", iox::PathCombine, u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
        {"combine absolute file", iox::PathCombine, u"C:\\a", u"D:\\x", u"D:\\x"},
        {"combine rooted file", iox::PathCombine, u"C:\\a\\b", u"\\x", u"C:\\x"},
        {"combine forward", iox::PathCombine, u"/home/u", u"v.flv", u"/home/u/v.flv"},
        {"combine forward rooted", iox::PathCombine, u"/home/u", u"/etc/x", u"/etc/x"},
        {"combine empty file", iox::PathCombine, u"C:\\a\\.\\b", u"", u"C:\\a\\b"},
        {"combine empty dir", iox::PathCombine, u"", u"x\\y", u"x\\y"},
        {"combine too long", iox::PathCombine, u"C:\\dir", kLong, kNone},
        {"append", iox::PathAppend, u"C:\\dir", u"sub\\f", u"C:\\dir\\sub\\f"},
        {"append strips a leading sep", iox::PathAppend, u"C:\\dir", u"\\sub", u"C:\\dir\\sub"},
        {"append keeps a UNC path", iox::PathAppend, u"C:\\dir", u"\\\\srv\\x", u"\\\\srv\\x"},
        {"append dotdot", iox::PathAppend, u"/a/b", u"../c", u"/a/c"},
        {"append too long", iox::PathAppend, u"/a", kLong, kNone},
        {"add extension", iox::PathAddExtension, u"C:\\file", u".txt", u"C:\\file.txt"},
        {"add extension, has one", iox::PathAddExtension, u"C:\\file.doc", u".txt", kNone},
        {"add extension, dotted folder", iox::PathAddExtension, u"C:\\a.b\\file", u".txt",
         u"C:\\a.b\\file.txt"},
    };
    // Both inputs are passed in table order. Show again separates an expected refusal from a
    // result.
    for (const auto& c : cases)
        EXPECT_EQ(Show(c.fn(c.a, c.b)), Show(c.out)) << c.what;

    // PathRenameExtension returns plain text rather than an optional, so it gets its own table. It
    // replaces an existing extension or appends one, and on refusal it returns its input
    // unchanged.
    struct RenameCase {
        std::u16string path, ext, out;
    } renames[] = {
        {u"C:\\a\\file.txt", u".doc", u"C:\\a\\file.doc"},
        {u"C:\\a\\file", u".doc", u"C:\\a\\file.doc"},
        {u"file.txt", kLong, u"file.txt"},  // refused: the copy comes back unchanged
    };
    // No description field here, so failures only show the two strings.
    for (const auto& c : renames)
        EXPECT_EQ(U8(iox::PathRenameExtension(c.path, c.ext)), U8(c.out));
}

// Three functions are checked on the same pairs. The common prefix is built from whole components:
// "C:\\winx" and "C:\\win\\x" share only "C:\\". Matching ignores case and keeps the first input's
// spelling. Two relative paths never share a root, even when their first component is the same.
TEST(IoxPathText, PrefixesAndRoots) {
    struct Case {
        std::u16string a, b, common;
        bool aIsPrefixOfB, sameRoot;
    } cases[] = {
        {u"C:\\win\\desktop\\temp.txt", u"c:\\win\\tray\\sample.txt", u"C:\\win", false, true},
        {u"C:\\win", u"C:\\win\\x", u"C:\\win", true, true},
        {u"C:\\winx", u"C:\\win\\x", u"C:\\", false, true},
        {u"C:\\a", u"D:\\a", u"", false, false},
        {u"/home/u", u"/home/v", u"/home", false, true},
        {u"/a", u"/b", u"/", false, true},
        {u"\\\\srv\\share\\a", u"\\\\srv\\share\\b", u"\\\\srv\\share", false, true},
        {u"\\\\srv\\a", u"C:\\a", u"", false, false},
        {u"rel\\a", u"rel\\b", u"rel", false, false},
    };
    // Each assertion is tagged with both inputs, so a failure can be traced to its pair.
    for (const auto& c : cases) {
        EXPECT_EQ(U8(iox::PathCommonPrefix(c.a, c.b)), U8(c.common)) << U8(c.a) << " / " << U8(c.b);
        EXPECT_EQ(iox::PathIsPrefix(c.a, c.b), c.aIsPrefixOfB) << U8(c.a) << " / " << U8(c.b);
        EXPECT_EQ(iox::PathIsSameRoot(c.a, c.b), c.sameRoot) << U8(c.a) << " / " << U8(c.b);
    }
}

// The flags say whether each side names a directory. When from is a file, its last component is
// dropped first: "C:\\a" as a file is taken from C:\\, giving ".\\a\\b.txt". One ".." is emitted
// for each remaining from-component past the common prefix, and separators follow the inputs.
// Different drives or relative inputs give none.
TEST(IoxPathText, RelativePathTo) {
    struct Case {
        std::u16string from;
        bool fromDir;
        std::u16string to;
        bool toDir;
        std::optional<std::u16string> out;
    } cases[] = {
        {u"C:\\a", true, u"C:\\a\\b.txt", false, u".\\b.txt"},
        {u"C:\\a", false, u"C:\\a\\b.txt", false, u".\\a\\b.txt"},
        {u"C:\\a\\x.txt", false, u"C:\\a\\b.txt", false, u".\\b.txt"},
        {u"C:\\a\\b\\c", true, u"C:\\a\\d", true, u"..\\..\\d"},
        {u"/home/u/music", true, u"/home/u/video/v.flv", false, u"../video/v.flv"},
        {u"C:\\A", true, u"c:\\a", true, u"."},
        {u"C:\\a", true, u"D:\\a", true, kNone},
        {u"rel\\a", true, u"other\\b", true, kNone},
    };
    // The call passes from, fromDir, to and toDir in that order, matching the struct.
    for (const auto& c : cases) {
        EXPECT_EQ(Show(iox::PathRelativePathTo(c.from, c.fromDir, c.to, c.toDir)), Show(c.out))
            << U8(c.from) << " -> " << U8(c.to);
    }
}

// Converting to one kind and back only restores text that used a single separator kind to begin
// with. Mixed text such as "a/b\\c/" comes back with all separators of one kind.
TEST(IoxPathText, SlashConversionsAreInverseOnOneKind) {
    for (std::u16string text : {u"a/b/c", u"/x/", u"plain"}) {
        EXPECT_EQ(iox::PathMakeForwardSlash(iox::PathMakeBackSlash(text)), text);
    }
    for (std::u16string text : {u"a\\b\\c", u"\\\\srv\\x\\"}) {
        EXPECT_EQ(iox::PathMakeBackSlash(iox::PathMakeForwardSlash(text)), text);
    }
}

// PathMatchSpec and MatchMask are checked on the same pairs. Both ignore case, including Latin-1
// letters. Only PathMatchSpec splits a ';' list. Only MatchMask lets a pattern ending in ".*" or
// "." match a name with no dot, as "README" against "README.*" shows.
TEST(IoxPathText, MatchSpecAndMasks) {
    struct Case {
        std::u16string name, spec;
        bool spec_, mask;
    } cases[] = {
        {u"video.flv", u"*.flv", true, true},
        {u"VIDEO.FLV", u"*.flv", true, true},
        {u"video.flv", u"*.mp4", false, false},
        {u"video.flv", u"*.mp4; *.flv", true, false},  // lists are for the spec only
        {u"noext", u"*.*", true, true},
        {u"a.b", u"?.?", true, true},
        {u"ab.b", u"?.?", false, false},
        {u"abc", u"a*c", true, true},
        {u"abcd", u"a*c", false, false},
        {u"README", u"README.*", false, true},  // a search also takes names without a dot
        {u"README", u"*.", false, true},
        {u"a.txt", u"*.", false, false},
        {u".", u"*", true, true},
        {u"\u00E9t\u00E9.txt", u"\u00C9T\u00C9.*", true, true},
    };
    // Two assertions per row. Tagging each with name and spec shows which function disagreed.
    for (const auto& c : cases) {
        EXPECT_EQ(iox::PathMatchSpec(c.name, c.spec), c.spec_) << U8(c.name) << " ~ " << U8(c.spec);
        EXPECT_EQ(iox::MatchMask(c.name, c.spec), c.mask) << U8(c.name) << " ~ " << U8(c.spec);
    }
}
