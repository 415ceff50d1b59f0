// The file, time, code-page, string, library and sleep functions of the iox module. A
// wrong argument type never raises here: each function gives its fixed result instead.
#include "platform/codepage/charset_detect.h"
#include "platform/codepage/text_convert.h"
#include "script/iox/file_ops.h"
#include "script/iox/iox_lua.h"
#include "script/iox/lua_args.h"
#include "script/wide/wstring.h"

namespace vidlark::iox::lua {

namespace {

// Used whenever argument 2 of Str2WStr or WStr2Str is not a number.
constexpr std::uint32_t kDefaultCodePage = 65001;

std::uint32_t HalfAt(lua_State* L, int arg) {
    // A missing or non-numeric argument counts as 0.
    return HalfFromNumber(NumberOrNumericText(L, arg).value_or(0));
}

std::uint32_t CodePageAt(lua_State* L, int arg) {
    // Only a real number selects a code page; numeric text does not, unlike HalfAt.
    if (lua_type(L, arg) != LUA_TNUMBER)
        return kDefaultCodePage;
    return HalfFromNumber(lua_tonumber(L, arg));
}

int PushHalves(lua_State* L, std::uint64_t value) {
    lua_pushnumber(L, SignedLow(value));
    lua_pushnumber(L, SignedHigh(value));
    return 2;
}

int GetFileSizeL(lua_State* L) {
    const auto path = GuardText(L, 1);
    const auto size = path ? GetFileSize(*path) : std::nullopt;
    if (!size)
        return 0;
    // Only the low half is pushed, as signed: a size of 3,000,000,000 reads as -1,294,967,296, and
    // 0x100000005 reads as 5.
    lua_pushnumber(L, SignedLow(*size));
    return 1;
}

int GetWriteTimeL(lua_State* L) {
    const auto path = GuardText(L, 1);
    const auto time = path ? GetWriteTime(*path) : std::nullopt;
    return time ? PushHalves(L, *time) : 0;
}

int SetWriteTimeL(lua_State* L) {
    if (const auto path = GuardText(L, 1)) {
        // Missing halves count as 0, and the result of SetWriteTime is dropped, so the script gets
        // nothing either way.
        SetWriteTime(*path, JoinHalves(HalfAt(L, 2), HalfAt(L, 3)));
    }
    return 0;
}

int MakeWritableL(lua_State* L) {
    if (const auto path = GuardText(L, 1))
        MakeWritable(*path);
    return 0;
}

int AccessL(lua_State* L) {
    const auto path = GuardText(L, 1);
    if (!path)
        return 0;
    // A missing or non-text mode gives 0, the existence test.
    const int mode = AccessModeOf(GuardText(L, 2));
    // Pushes the 0 or -1 from Access.
    lua_pushnumber(L, Access(*path, mode));
    return 1;
}

int CopyFileL(lua_State* L) {
    const auto source = GuardText(L, 1);
    const auto target = GuardText(L, 2);
    // A missing argument gives false without any copy being tried.
    return PushBool(L, source && target && CopyFile(*source, *target));
}

int DeleteFileL(lua_State* L) {
    const auto path = GuardText(L, 1);
    return PushBool(L, path && DeleteFile(*path));
}

int SleepL(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER)
        SleepMilliseconds(lua_tonumber(L, 1));
    return 0;
}

int FileTimeToTime_tL(lua_State* L) {
    std::optional<std::uint64_t> fileTime;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // The number form takes two halves, low then high; text is read as one decimal file time.
        fileTime = JoinHalves(HalfFromNumber(lua_tonumber(L, 1)), HalfAt(L, 2));
    } else if (const auto text = GuardText(L, 1)) {
        fileTime = ParseFileTime(*text);
    }
    const auto seconds = fileTime ? FileTimeToTime_t(*fileTime) : std::nullopt;
    if (!seconds)
        return 0;
    lua_pushnumber(L, *seconds);
    return 1;
}

int DetectCodePageL(lua_State* L) {
    const int type = lua_type(L, 1);
    // Numbers and wide strings are reported as Unicode without their contents being examined.
    if (type == LUA_TNUMBER || vidlark::lua::IsWString(L, 1)) {
        lua_pushliteral(L, "Unicode");
        return 1;
    }
    if (type != LUA_TSTRING)
        return 0;
    std::size_t n = 0;
    const char* bytes = lua_tolstring(L, 1, &n);
    const std::string_view text(bytes, n);
    // Only the bytes before the first zero are examined; a null charset gives nil.
    const char* charset = DetectCharset(text.substr(0, text.find('\0')));
    if (charset) {
        lua_pushstring(L, charset);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int LoadLibraryL(lua_State* L) {
    const auto path = GuardText(L, 1);
    if (!path)
        return 0;
    // A failed load still pushes a light userdata, holding null, rather than nothing.
    lua_pushlightuserdata(L, LoadLibrary(*path));
    return 1;
}

int FreeLibraryL(lua_State* L) {
    // FreeLibrary ignores handles it did not count, so any light userdata may be passed.
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA)
        FreeLibrary(lua_touserdata(L, 1));
    return 0;
}

int Str2WStrL(lua_State* L) {
    const auto bytes = GuardBytes(L, 1);
    const auto text = bytes ? MultiByteToWideAlloc(*bytes, CodePageAt(L, 2)) : std::nullopt;
    // Both a non-text argument and a failed conversion give nil here, whereas WStr2Str gives
    // nothing for a non-text argument.
    if (!text) {
        lua_pushnil(L);
        return 1;
    }
    return PushText(L, *text);
}

int WStr2StrL(lua_State* L) {
    const auto text = GuardText(L, 1);
    if (!text)
        return 0;
    const auto bytes = WideToMultiByteAlloc(*text, CodePageAt(L, 2));
    if (bytes) {
        lua_pushlstring(L, bytes->data(), bytes->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int TrimStrL(lua_State* L) {
    const auto bytes = GuardBytes(L, 1);
    if (!bytes)
        return 0;
    const std::string trimmed = TrimStr(*bytes);
    lua_pushlstring(L, trimmed.data(), trimmed.size());
    return 1;
}

}  // namespace

const luaL_Reg kFileFunctions[] = {
    {"GetFileSize", GetFileSizeL},
    {"access", AccessL},
    {"CopyFile", CopyFileL},
    {"DeleteFile", DeleteFileL},
    {"GetWriteTime", GetWriteTimeL},
    {"SetWriteTime", SetWriteTimeL},
    {"MakeWritable", MakeWritableL},
    {"Sleep", SleepL},
    {"FileTimeToTime_t", FileTimeToTime_tL},
    {"DetectCodePage", DetectCodePageL},
    {"LoadLibrary", LoadLibraryL},
    {"FreeLibrary", FreeLibraryL},
    {"Str2WStr", Str2WStrL},
    {"WStr2Str", WStr2StrL},
    {"TrimStr", TrimStrL},
    {nullptr, nullptr},
};

}  // namespace vidlark::iox::lua
