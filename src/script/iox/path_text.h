#pragma once
// The shell path functions that work on text alone. "\" and "/" are both separators;
// a separator the functions add follows the path's own style ("\" when it has none).
// Positions are 0-based offsets into the argument (the script side adds one).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidlark::iox {

using Text = std::u16string;
using TextView = std::u16string_view;

// Room of a path buffer, terminator included: texts of kMaxPath units or more do not fit.
inline constexpr std::size_t kMaxPath = 260;

bool IsSeparator(char16_t c);
char16_t SeparatorOf(TextView path);
// Case folding for the comparisons that ignore case, as Windows file names do.
char16_t FoldCase(char16_t c);
bool EqualFolded(TextView a, TextView b);

Text PathAddBackslash(TextView path);
std::optional<Text> PathAddExtension(TextView path, TextView extension);
std::optional<Text> PathAppend(TextView path, TextView more);
std::optional<Text> PathCanonicalize(TextView path);
std::optional<Text> PathCombine(TextView directory, TextView file);
Text PathCommonPrefix(TextView path1, TextView path2);
std::size_t PathFindExtension(TextView path);
std::size_t PathFindFileName(TextView path);
std::optional<std::size_t> PathFindNextComponent(TextView path);
std::size_t PathGetArgs(TextView commandLine);
bool PathIsFileSpec(TextView path);
bool PathIsHTMLFile(TextView path);
bool PathIsLFNFileSpec(TextView name);
bool PathIsNetworkPath(TextView path);
bool PathIsPrefix(TextView prefix, TextView path);
bool PathIsRelative(TextView path);
bool PathIsRoot(TextView path);
bool PathIsSameRoot(TextView path1, TextView path2);
bool PathIsUNC(TextView path);
bool PathIsUNCServer(TextView path);
bool PathIsUNCServerShare(TextView path);
bool PathIsURL(TextView text);
std::optional<Text> PathMakePretty(TextView path);
bool PathMatchSpec(TextView file, TextView spec);
Text PathQuoteSpaces(TextView path);
std::optional<Text> PathRelativePathTo(TextView from, bool fromIsDirectory, TextView to,
                                       bool toIsDirectory);
Text PathRemoveArgs(TextView commandLine);
Text PathRemoveBackslash(TextView path);
Text PathRemoveBlanks(TextView text);
Text PathRemoveExtension(TextView path);
std::optional<Text> PathRemoveFileSpec(TextView path);
Text PathRenameExtension(TextView path, TextView extension);
std::optional<std::size_t> PathSkipRoot(TextView path);
Text PathStripPath(TextView path);
std::optional<Text> PathStripToRoot(TextView path);
Text PathUndecorate(TextView path);
Text PathUnquoteSpaces(TextView path);
Text PathMakeBackSlash(TextView path);
Text PathMakeForwardSlash(TextView path);

// Wildcard match of one name against one mask ("*" any run, "?" one unit), with the
// directory-search extras: "*.*" matches every name, and a mask ending in "." or ".*"
// also matches names without a dot.
bool MatchMask(TextView name, TextView mask);
bool HasWildcards(TextView text);

}  // namespace vidlark::iox
