/*
 * Handles paths as pure UTF-16 text and never touches the file system. It accepts "\" and "/"
 * alike and recognizes drive roots ("X:", "X:\") and network roots ("\\server\share\"). RootLength
 * and SplitComponents split a path into its root and its non-empty names, and canonicalizing,
 * combining, relative paths and root comparison are built on them. Comparisons go through
 * SameUnit, which folds case and treats any two separators as equal. Functions that can lengthen a
 * path give nothing, or the input unchanged, once the result would reach kMaxPath; separators they
 * add follow SeparatorOf.
 */
#include "script/iox/path_text.h"

#include <vector>

namespace vidlark::iox {

namespace {

constexpr std::size_t npos = TextView::npos;

// Used only by PathMakePretty to detect any lowercase unit in the listed ranges.
bool IsLower(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x430 && c <= 0x45F) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSchemeUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'+' ||
           c == u'-' || c == u'.';
}

// Two units match when they fold to the same unit or are both separators, so "A/b" matches "a\B".
bool SameUnit(char16_t a, char16_t b) {
    return FoldCase(a) == FoldCase(b) || (IsSeparator(a) && IsSeparator(b));
}

bool SameText(TextView a, TextView b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameUnit(a[i], b[i]))
            return false;
    }
    return true;
}

// Length of the root: "\\server\share\", "X:\", "X:", a leading separator, or nothing.
std::size_t RootLength(TextView p) {
    // Examples: "\\srv\share\x" gives 12, "C:\a" gives 3, "C:a" gives 2, "\a" gives 1 and "a"
    // gives 0. A network path without a share gives its whole length.
    const std::size_t n = p.size();
    if (PathIsUNC(p)) {
        std::size_t i = 2;
        while (i < n && !IsSeparator(p[i]))
            ++i;
        if (i < n) {
            ++i;
            while (i < n && !IsSeparator(p[i]))
                ++i;
            if (i < n)
                ++i;
        }
        return i;
    }
    if (n >= 2 && p[1] == u':')
        return (n >= 3 && IsSeparator(p[2])) ? 3 : 2;
    if (n >= 1 && IsSeparator(p[0]))
        return 1;
    return 0;
}

std::vector<TextView> SplitComponents(TextView rest) {
    std::vector<TextView> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || IsSeparator(rest[i])) {
            // Empty names from doubled or trailing separators are dropped, so "a//b/" gives "a"
            // and "b".
            if (i > start)
                parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool Glob(TextView name, TextView mask) {
    // Matching backtracks on a single star. On a mismatch, the last "*" swallows one more unit of
    // the name and matching resumes after it. "?" takes any one unit and other units compare
    // through SameUnit, so "ABC.txt" matches "*.t?t".
    std::size_t n = 0, m = 0, starMask = npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || SameUnit(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

}  // namespace

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

char16_t SeparatorOf(TextView path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (IsSeparator(path[i]))
            return path[i];
    }
    return u'\\';
}

char16_t FoldCase(char16_t c) {
    // Each listed range is shifted by its own fixed offset, and any other unit comes back
    // unchanged. Folding therefore works unit by unit and never changes a length.
    if (c >= u'A' && c <= u'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    return c;
}

bool EqualFolded(TextView a, TextView b) {
    return SameText(a, b);
}

Text PathAddBackslash(TextView path) {
    Text out(path);
    // The separator is added only while the result stays under kMaxPath; otherwise the path comes
    // back unchanged.
    if (!out.empty() && !IsSeparator(out.back()) && out.size() + 1 < kMaxPath) {
        out.push_back(SeparatorOf(path));
    }
    return out;
}

std::optional<Text> PathAddExtension(TextView path, TextView extension) {
    // A path that already has an extension gets nothing added: "a.txt" gives nothing, while "a"
    // with ".txt" gives "a.txt".
    if (PathFindExtension(path) != path.size())
        return std::nullopt;
    if (path.size() + extension.size() >= kMaxPath)
        return std::nullopt;
    return Text(path) + Text(extension);
}

std::optional<Text> PathAppend(TextView path, TextView more) {
    // Leading separators of `more` are dropped so that PathCombine joins it under `path` instead
    // of taking it as rooted. A network path in `more` is kept whole and replaces `path`.
    if (!PathIsUNC(more)) {
        while (!more.empty() && IsSeparator(more.front()))
            more.remove_prefix(1);
    }
    return PathCombine(path, more);
}

std::optional<Text> PathCanonicalize(TextView path) {
    if (path.size() >= kMaxPath)
        return std::nullopt;
    if (path.empty())
        return Text(u"\\");
    const std::size_t rootLen = RootLength(path);
    const TextView root = path.substr(0, rootLen);
    const TextView rest = path.substr(rootLen);
    std::vector<TextView> kept;
    for (TextView part : SplitComponents(rest)) {
        if (part == u".")
            continue;
        // ".." removes the previous name. Above a root it is dropped, so "C:\..\x" gives "C:\x";
        // in a relative path it is kept, so "a\..\..\b\" gives "..\b\".
        if (part == u"..") {
            if (!kept.empty() && kept.back() != u"..") {
                kept.pop_back();
            } else if (root.empty()) {
                kept.push_back(part);  // a relative path keeps what climbs above it
            }
            continue;
        }
        kept.push_back(part);
    }
    const char16_t sep = SeparatorOf(path);
    Text out(root);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out.push_back(sep);
        out += kept[i];
    }
    // A trailing separator survives only when names remain: "a\..\" leaves no names and gives ".".
    if (!kept.empty() && !rest.empty() && IsSeparator(rest.back()))
        out.push_back(sep);
    if (out.empty())
        out = u".";
    return out;
}

std::optional<Text> PathCombine(TextView directory, TextView file) {
    Text joined;
    // An empty file gives the directory. A file with a drive or network root, or any file when the
    // directory is empty, replaces the directory. A file starting with one separator keeps only
    // the directory's root. Otherwise the two are joined with one separator and canonicalized.
    if (file.empty()) {
        joined = directory;
    } else if (directory.empty() || !PathIsRelative(file)) {
        if (directory.empty() || !IsSeparator(file.front()) || PathIsUNC(file)) {
            joined = file;
        } else {
            // A rooted file name keeps only the root of the directory.
            Text root(directory.substr(0, RootLength(directory)));
            while (!file.empty() && IsSeparator(file.front()))
                file.remove_prefix(1);
            // "dir" with "\x" has no root, so the root becomes a single separator and the result
            // is "\x"; "C:\dir" with "\x" gives "C:\x".
            if (root.empty())
                root = Text(1, SeparatorOf(directory));
            joined = PathAddBackslash(root) + Text(file);
        }
    } else {
        joined = directory;
        if (!IsSeparator(joined.back()))
            joined.push_back(SeparatorOf(directory));
        joined += file;
    }
    if (joined.size() >= kMaxPath)
        return std::nullopt;
    return PathCanonicalize(joined);
}

Text PathCommonPrefix(TextView path1, TextView path2) {
    std::size_t i = 0;
    const bool unc1 = PathIsUNC(path1), unc2 = PathIsUNC(path2);
    if (unc1 != unc2)
        return Text();
    if (unc1)
        i = 2;
    std::size_t common = 0;
    bool any = false;
    // `common` records the last index where both paths sit at a separator or at their end, with
    // every earlier unit matching. "C:\a\b" and "c:\A\c" stop at 4, giving "C:\a".
    for (;; ++i) {
        const bool end1 = i >= path1.size(), end2 = i >= path2.size();
        if ((end1 || IsSeparator(path1[i])) && (end2 || IsSeparator(path2[i]))) {
            common = i;
            any = true;
        }
        if (end1 || end2 || !SameUnit(path1[i], path2[i]))
            break;
    }
    if (!any)
        return Text();
    // "C:\x" and "C:\y" share only index 2, which is widened to keep the drive's separator: "C:\".
    if (common == 2 && path1.size() > 2 && path1[1] == u':')
        common = 3;  // keep "X:\"
    if (common == 0 && !unc1 && !path1.empty() && !path2.empty() && IsSeparator(path1[0]) &&
        IsSeparator(path2[0])) {
        common = 1;  // both start at the root separator
    }
    return Text(path1.substr(0, common));
}

std::size_t PathFindExtension(TextView path) {
    std::size_t dot = npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A separator or space after a dot cancels it, so the extension starts at the last dot of
        // the final name with no space after it. "x.tar.gz" gives 5, and "a.b\c" and "a. b" give
        // their length.
        if (IsSeparator(path[i]) || path[i] == u' ') {
            dot = npos;
        } else if (path[i] == u'.') {
            dot = i;
        }
    }
    return dot == npos ? path.size() : dot;
}

std::size_t PathFindFileName(TextView path) {
    std::size_t pos = 0;
    // Only a separator or colon followed by something other than a separator counts, and the last
    // unit never starts a name. "a\b\" gives 2, so the name keeps its trailing separator.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if ((IsSeparator(path[i]) || path[i] == u':') && !IsSeparator(path[i + 1]))
            pos = i + 1;
    }
    return pos;
}

std::optional<std::size_t> PathFindNextComponent(TextView path) {
    if (path.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i])) {
            if (i + 1 < path.size() && IsSeparator(path[i + 1]))
                ++i;
            return i + 1;
        }
    }
    return path.size();
}

std::size_t PathGetArgs(TextView commandLine) {
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        // Spaces inside double quotes do not split. The text "a b" in quotes followed by " c"
        // gives 6, the offset just after the separating space.
        if (commandLine[i] == u' ' && !quoted)
            return i + 1;
        if (commandLine[i] == u'"')
            quoted = !quoted;
    }
    return commandLine.size();
}

bool PathIsFileSpec(TextView path) {
    for (char16_t c : path) {
        if (IsSeparator(c) || c == u':')
            return false;
    }
    return true;
}

bool PathIsHTMLFile(TextView path) {
    const TextView ext = path.substr(PathFindExtension(path));
    return SameText(ext, u".htm") || SameText(ext, u".html") || SameText(ext, u".shtml");
}

bool PathIsLFNFileSpec(TextView name) {
    std::size_t base = 0, ext = 0;
    bool dot = false;
    // True when the name breaks the 8.3 form: a space, a second dot, more than 8 units before the
    // dot or more than 3 after it. "readme.text" is true and "readme.txt" is false.
    for (char16_t c : name) {
        if (c == u' ')
            return true;
        if (c == u'.') {
            if (dot)
                return true;
            dot = true;
        } else if (dot ? ++ext > 3 : ++base > 8) {
            return true;
        }
    }
    return false;
}

bool PathIsNetworkPath(TextView path) {
    return PathIsUNC(path);
}

bool PathIsPrefix(TextView prefix, TextView path) {
    return PathCommonPrefix(path, prefix).size() == prefix.size();
}

bool PathIsRelative(TextView path) {
    if (path.empty())
        return true;
    if (IsSeparator(path[0]))
        return false;
    return !(path.size() >= 2 && path[1] == u':');
}

bool PathIsRoot(TextView path) {
    if (path.empty())
        return false;
    // Under a leading separator, only "\" itself, "\\server" and "\\server\share" are roots.
    // "\\server\share\" has one separator too many.
    if (IsSeparator(path[0])) {
        if (path.size() == 1)
            return true;
        if (!IsSeparator(path[1]))
            return false;
        int seps = 0;
        for (std::size_t i = 2; i < path.size(); ++i) {
            if (IsSeparator(path[i]))
                ++seps;
        }
        return seps <= 1;
    }
    return path.size() == 3 && path[1] == u':' && IsSeparator(path[2]);
}

bool PathIsSameRoot(TextView path1, TextView path2) {
    TextView root1 = path1.substr(0, RootLength(path1));
    TextView root2 = path2.substr(0, RootLength(path2));
    if (root1.empty())
        return false;
    // A trailing separator is dropped from each root, so "C:\a" and "C:b" compare equal.
    if (!root1.empty() && IsSeparator(root1.back()) && root1.size() > 1)
        root1.remove_suffix(1);
    if (!root2.empty() && IsSeparator(root2.back()) && root2.size() > 1)
        root2.remove_suffix(1);
    return SameText(root1, root2);
}

bool PathIsUNC(TextView path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool PathIsUNCServer(TextView path) {
    if (!PathIsUNC(path))
        return false;
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (IsSeparator(path[i]))
            return false;
    }
    return true;
}

bool PathIsUNCServerShare(TextView path) {
    if (!PathIsUNC(path))
        return false;
    int seps = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (IsSeparator(path[i]))
            ++seps;
    }
    return seps == 1;
}

bool PathIsURL(TextView text) {
    // Any scheme counts, known or not: two or more letters, digits, "+", "-" or "." before the
    // first ":". One unit before the colon is a drive letter, not a scheme.
    std::size_t i = 0;
    while (i < text.size() && IsSchemeUnit(text[i]))
        ++i;
    return i >= 2 && i < text.size() && text[i] == u':';
}

std::optional<Text> PathMakePretty(TextView path) {
    if (path.empty())
        return std::nullopt;
    for (char16_t c : path) {
        // Only text with no lowercase unit is changed, and the first unit keeps its case, so
        // "C:\WINDOWS" gives "C:\windows".
        if (IsLower(c))
            return std::nullopt;  // mixed case is left as the user wrote it
    }
    Text out(path);
    for (std::size_t i = 1; i < out.size(); ++i)
        out[i] = FoldCase(out[i]);
    if (out == path)
        return std::nullopt;
    return out;
}

bool PathMatchSpec(TextView file, TextView spec) {
    if (spec == u"*.*")
        return true;
    while (!spec.empty()) {
        // Each ";"-separated mask is tried in turn after its leading spaces are trimmed; trailing
        // spaces stay. "a.txt" matches "*.doc; *.txt" through its second mask.
        while (!spec.empty() && spec.front() == u' ')
            spec.remove_prefix(1);
        const std::size_t end = spec.find(u';');
        if (Glob(file, spec.substr(0, end)))
            return true;
        if (end == npos)
            break;
        spec.remove_prefix(end + 1);
    }
    return false;
}

Text PathQuoteSpaces(TextView path) {
    // Text is quoted only when it has a space and size + 3 stays below kMaxPath.
    if (path.find(u' ') == npos || path.size() + 3 >= kMaxPath)
        return Text(path);
    return u"\"" + Text(path) + u"\"";
}

std::optional<Text> PathRelativePathTo(TextView from, bool fromIsDirectory, TextView to,
                                       bool toIsDirectory) {
    if (from.size() >= kMaxPath || to.size() >= kMaxPath)
        return std::nullopt;
    Text fromDir(from);
    // For a file, its folder is the starting point; if nothing can be removed, the whole text
    // stays.
    if (!fromIsDirectory)
        fromDir = PathRemoveFileSpec(from).value_or(fromDir);
    const std::size_t fromRoot = RootLength(fromDir), toRoot = RootLength(to);
    // The roots must match, ignoring case and separator style, so "C:\a" and "D:\a" give nothing.
    if (!SameText(TextView(fromDir).substr(0, fromRoot), to.substr(0, toRoot))) {
        return std::nullopt;
    }
    const auto fromParts = SplitComponents(TextView(fromDir).substr(fromRoot));
    const auto toParts = SplitComponents(to.substr(toRoot));
    // When `to` is a file, its last name is kept out of the matching, so a file named like a
    // folder of `from` is not consumed.
    const std::size_t toDirCount =
        toIsDirectory || toParts.empty() ? toParts.size() : toParts.size() - 1;
    std::size_t common = 0;
    while (common < fromParts.size() && common < toDirCount &&
           SameText(fromParts[common], toParts[common])) {
        ++common;
    }
    if (fromRoot == 0 && common == 0)
        return std::nullopt;  // nothing shared at all
    const char16_t sep = SeparatorOf(from);
    Text out;
    // Each folder of `from` past the shared ones becomes "..", and then the rest of `to` follows.
    // From folder "C:\a\b", the file "C:\a\c\f.txt" gives "..\c\f.txt" and "C:\a\b\f.txt" gives
    // ".\f.txt".
    for (std::size_t i = common; i < fromParts.size(); ++i) {
        if (!out.empty())
            out.push_back(sep);
        out += u"..";
    }
    if (out.empty())
        out = u".";
    for (std::size_t i = common; i < toParts.size(); ++i) {
        out.push_back(sep);
        out += toParts[i];
    }
    if (out.size() >= kMaxPath)
        return std::nullopt;
    return out;
}

Text PathRemoveArgs(TextView commandLine) {
    const std::size_t args = PathGetArgs(commandLine);
    // The cut also drops the separating space, so "a.exe -x" gives "a.exe". With no arguments, one
    // trailing space is trimmed.
    if (args < commandLine.size())
        return Text(commandLine.substr(0, args - 1));
    if (!commandLine.empty() && commandLine.back() == u' ') {
        return Text(commandLine.substr(0, commandLine.size() - 1));
    }
    return Text(commandLine);
}

Text PathRemoveBackslash(TextView path) {
    if (!path.empty() && IsSeparator(path.back()) && !PathIsRoot(path))
        path.remove_suffix(1);
    return Text(path);
}

Text PathRemoveBlanks(TextView text) {
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return Text(text);
}

Text PathRemoveExtension(TextView path) {
    return Text(path.substr(0, PathFindExtension(path)));
}

std::optional<Text> PathRemoveFileSpec(TextView path) {
    const std::size_t n = path.size();
    std::size_t i = 0, spec = 0;
    // `spec` is where the cut falls: after one or two leading separators, at the last separator,
    // or after a drive colon together with its separator. "C:\a\b" gives "C:\a", "C:\a" gives
    // "C:\", "\a" gives "\", and "a" gives the empty text; "C:\" and "\" give nothing.
    if (i < n && IsSeparator(path[i]))
        spec = ++i;
    if (i < n && IsSeparator(path[i]))
        spec = ++i;
    while (i < n) {
        if (IsSeparator(path[i])) {
            spec = i;
        } else if (path[i] == u':') {
            spec = ++i;
            if (i < n && IsSeparator(path[i]))
                ++spec;
            if (i >= n)
                break;
        }
        ++i;
    }
    if (spec >= n)
        return std::nullopt;
    return Text(path.substr(0, spec));
}

Text PathRenameExtension(TextView path, TextView extension) {
    const std::size_t ext = PathFindExtension(path);
    if (ext + extension.size() >= kMaxPath)
        return Text(path);
    return Text(path.substr(0, ext)) + Text(extension);
}

std::optional<std::size_t> PathSkipRoot(TextView path) {
    if (path.empty())
        return std::nullopt;
    if (PathIsUNC(path)) {
        // A network path needs a separator after its share: "\\srv\share\x" gives 12, while
        // "\\srv\share" gives nothing.
        std::size_t server = 2;
        while (server < path.size() && !IsSeparator(path[server]))
            ++server;
        if (server >= path.size())
            return std::nullopt;
        std::size_t share = server + 1;
        while (share < path.size() && !IsSeparator(path[share]))
            ++share;
        if (share >= path.size())
            return std::nullopt;
        return share + 1;
    }
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]))
        return 3;
    if (IsSeparator(path[0]))
        return 1;
    return std::nullopt;
}

Text PathStripPath(TextView path) {
    return Text(path.substr(PathFindFileName(path)));
}

std::optional<Text> PathStripToRoot(TextView path) {
    Text cur(path);
    // Each step removes one name. A relative path ends at the empty text, which is not a root and
    // from which nothing can be removed, so it gives nothing instead of looping.
    while (!PathIsRoot(cur)) {
        auto shorter = PathRemoveFileSpec(cur);
        if (!shorter)
            return std::nullopt;
        cur = std::move(*shorter);
    }
    return cur;
}

Text PathUndecorate(TextView path) {
    const std::size_t ext = PathFindExtension(path);
    // Removes a "[digits]" mark just before the extension, so "file[12].txt" gives "file.txt". The
    // digits may be absent, but the "[" must follow a unit that is not a separator, so "[1].txt"
    // and "a\[1].txt" stay unchanged.
    if (ext == 0 || path[ext - 1] != u']')
        return Text(path);
    std::size_t digits = ext - 1;
    while (digits > 0 && IsDigit(path[digits - 1]))
        --digits;
    if (digits < 2 || path[digits - 1] != u'[' || IsSeparator(path[digits - 2])) {
        return Text(path);
    }
    return Text(path.substr(0, digits - 1)) + Text(path.substr(ext));
}

Text PathUnquoteSpaces(TextView path) {
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') {
        return Text(path.substr(1, path.size() - 2));
    }
    return Text(path);
}

Text PathMakeBackSlash(TextView path) {
    Text out(path);
    for (auto& c : out) {
        if (c == u'/')
            c = u'\\';
    }
    return out;
}

Text PathMakeForwardSlash(TextView path) {
    Text out(path);
    for (auto& c : out) {
        if (c == u'\\')
            c = u'/';
    }
    return out;
}

bool MatchMask(TextView name, TextView mask) {
    if (mask == u"*" || mask == u"*.*")
        return true;
    if (Glob(name, mask))
        return true;
    // A name without a dot also matches a mask ending in ".*" or "." through the part before them,
    // so "README" matches both "README.*" and "README.".
    if (name.find(u'.') != npos)
        return false;
    if (mask.size() >= 2 && mask.ends_with(u".*"))
        return Glob(name, mask.substr(0, mask.size() - 2));
    if (!mask.empty() && mask.back() == u'.')
        return Glob(name, mask.substr(0, mask.size() - 1));
    return false;
}

bool HasWildcards(TextView text) {
    return text.find_first_of(u"*?") != npos;
}

}  // namespace vidlark::iox
