// The path and directory functions of the iox module.
#include "script/iox/iox_lua.h"
#include "script/iox/lua_args.h"
#include "script/iox/path_fs.h"

namespace vidlark::iox::lua {

namespace {

// Each adapter reads argument 1 with CheckText, calls F and pushes the result; TextToText always
// pushes a text.
template <Text (*F)(TextView)>
int TextToText(lua_State* L) {
    return PushText(L, F(CheckText(L, 1)));
}

// The optional result goes straight to the PushText overload for optional text.
template <std::optional<Text> (*F)(TextView)>
int TextToMaybeText(lua_State* L) {
    return PushText(L, F(CheckText(L, 1)));
}

template <bool (*F)(TextView)>
int TextToBool(lua_State* L) {
    return PushBool(L, F(CheckText(L, 1)));
}

// Reads its argument with CheckStrictText instead of CheckText; only the directory create and
// remove entries use it.
template <bool (*F)(TextView)>
int StrictTextToBool(lua_State* L) {
    return PushBool(L, F(CheckStrictText(L, 1)));
}

template <std::size_t (*F)(TextView)>
int TextToPosition(lua_State* L) {
    return PushPosition(L, F(CheckText(L, 1)));
}

template <std::optional<std::size_t> (*F)(TextView)>
int TextToMaybePosition(lua_State* L) {
    return PushPosition(L, F(CheckText(L, 1)));
}

// Both arguments are read in order, first then second, before F runs.
template <typename R, R (*F)(TextView, TextView)>
int TwoTexts(lua_State* L) {
    const TextView first = CheckText(L, 1);
    const TextView second = CheckText(L, 2);
    // Only the branch that matches R is instantiated, so F's result type need only suit that one
    // push.
    if constexpr (std::is_same_v<R, bool>) {
        return PushBool(L, F(first, second));
    } else {
        return PushText(L, F(first, second));
    }
}

int GetCurrentDirectoryL(lua_State* L) {
    return PushText(L, GetCurrentDirectory());
}

int SetCurrentDirectoryL(lua_State* L) {
    // Failure returns no values; success returns true.
    if (!SetCurrentDirectory(CheckText(L, 1)))
        return 0;
    return PushBool(L, true);
}

int PathRelativePathToL(lua_State* L) {
    const TextView from = CheckText(L, 1);
    // The directory flags are arguments 2 and 4, between the two paths.
    const bool fromIsDirectory = CheckFlag(L, 2);
    const TextView to = CheckText(L, 3);
    const bool toIsDirectory = CheckFlag(L, 4);
    return PushText(L, PathRelativePathTo(from, fromIsDirectory, to, toIsDirectory));
}

int PathMakeAbsoluteL(lua_State* L) {
    // The base is used only when argument 2 is given and not nil, and it is read before argument
    // 1.
    std::optional<TextView> base;
    if (!lua_isnoneornil(L, 2))
        base = CheckText(L, 2);
    const TextView path = CheckText(L, 1);
    return PushText(L, PathMakeAbsolute(path, base));
}

}  // namespace

// CreateDirectory and RemoveDirectory are registered here as separate adapters, but luaopen_iox
// replaces them with the values of PathCreate and PathDestroy.
const luaL_Reg kPathFunctions[] = {
    {"PathCreate", StrictTextToBool<PathCreate>},
    {"PathDestroy", StrictTextToBool<PathDestroy>},
    {"CreateDirectory", StrictTextToBool<PathCreate>},
    {"RemoveDirectory", StrictTextToBool<PathDestroy>},
    {"GetCurrentDirectory", GetCurrentDirectoryL},
    {"SetCurrentDirectory", SetCurrentDirectoryL},
    {"PathAddBackslash", TextToText<PathAddBackslash>},
    {"PathAddExtension", TwoTexts<std::optional<Text>, PathAddExtension>},
    {"PathAppend", TwoTexts<std::optional<Text>, PathAppend>},
    {"PathCanonicalize", TextToMaybeText<PathCanonicalize>},
    {"PathCombine", TwoTexts<std::optional<Text>, PathCombine>},
    {"PathCommonPrefix", TwoTexts<Text, PathCommonPrefix>},
    {"PathFileExists", TextToBool<PathFileExists>},
    {"PathFindExtension", TextToPosition<PathFindExtension>},
    {"PathFindFileName", TextToPosition<PathFindFileName>},
    {"PathFindNextComponent", TextToMaybePosition<PathFindNextComponent>},
    {"PathFindOnPath", TextToMaybeText<PathFindOnPath>},
    {"PathGetArgs", TextToPosition<PathGetArgs>},
    {"PathIsDirectory", TextToBool<PathIsDirectory>},
    {"PathIsDirectoryEmpty", TextToBool<PathIsDirectoryEmpty>},
    {"PathIsFileSpec", TextToBool<PathIsFileSpec>},
    {"PathIsHTMLFile", TextToBool<PathIsHTMLFile>},
    {"PathIsLFNFileSpec", TextToBool<PathIsLFNFileSpec>},
    {"PathIsNetworkPath", TextToBool<PathIsNetworkPath>},
    {"PathIsPrefix", TwoTexts<bool, PathIsPrefix>},
    {"PathIsRelative", TextToBool<PathIsRelative>},
    {"PathIsRoot", TextToBool<PathIsRoot>},
    {"PathIsSameRoot", TwoTexts<bool, PathIsSameRoot>},
    {"PathIsSystemFolder", TextToBool<PathIsSystemFolder>},
    {"PathIsUNC", TextToBool<PathIsUNC>},
    {"PathIsUNCServer", TextToBool<PathIsUNCServer>},
    {"PathIsUNCServerShare", TextToBool<PathIsUNCServerShare>},
    {"PathIsURL", TextToBool<PathIsURL>},
    {"PathMakePretty", TextToMaybeText<PathMakePretty>},
    {"PathMakeSystemFolder", TextToBool<PathMakeSystemFolder>},
    {"PathMatchSpec", TwoTexts<bool, PathMatchSpec>},
    {"PathQuoteSpaces", TextToText<PathQuoteSpaces>},
    {"PathRelativePathTo", PathRelativePathToL},
    {"PathRemoveArgs", TextToText<PathRemoveArgs>},
    {"PathRemoveBackslash", TextToText<PathRemoveBackslash>},
    {"PathRemoveBlanks", TextToText<PathRemoveBlanks>},
    {"PathRemoveExtension", TextToText<PathRemoveExtension>},
    {"PathRemoveFileSpec", TextToMaybeText<PathRemoveFileSpec>},
    {"PathRenameExtension", TwoTexts<Text, PathRenameExtension>},
    {"PathSearchAndQualify", TextToMaybeText<PathSearchAndQualify>},
    {"PathSkipRoot", TextToMaybePosition<PathSkipRoot>},
    {"PathStripPath", TextToText<PathStripPath>},
    {"PathStripToRoot", TextToMaybeText<PathStripToRoot>},
    {"PathUndecorate", TextToText<PathUndecorate>},
    {"PathUnExpandEnvStrings", TextToMaybeText<PathUnExpandEnvStrings>},
    {"PathUnmakeSystemFolder", TextToBool<PathUnmakeSystemFolder>},
    {"PathUnquoteSpaces", TextToText<PathUnquoteSpaces>},
    {"PathMakeAbsolute", PathMakeAbsoluteL},
    {"PathMakeBackSlash", TextToText<PathMakeBackSlash>},
    {"PathMakeForwardSlash", TextToText<PathMakeForwardSlash>},
    {nullptr, nullptr},
};

}  // namespace vidlark::iox::lua
