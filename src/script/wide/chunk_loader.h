#pragma once
// Loading script chunks that may hold wide literals or be UTF-16 text.
//
// A chunk given as bytes is read
//  - as a precompiled chunk when its first byte is 27 (ESC): handed to Lua unchanged;
//  - as UTF-16LE text when it starts with FF FE (see LoadUtf16Text);
//  - as byte text otherwise.
// In text, L"..." and L'...' (the letter L right before the quote) are wide-string literals with
// Lua's escapes. In a byte chunk their bytes are UTF-8. In a UTF-16 chunk a wide literal keeps
// every unit, while a byte-string literal (quoted or long) keeps the low byte of each unit.
// A wide literal parses as the same literal without the L would. Everything else means what it
// means to stock Lua, and line numbers in error messages are those of the source. The chunk is
// left on the stack as lua_load leaves it; the return value is lua_load's (0, LUA_ERRSYNTAX or
// LUA_ERRMEM). Running a chunk with wide literals needs the `wstring` library to be open in the
// state.
#include <lua.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vidlark::lua {

int LoadWideAwareBuffer(lua_State* L, const char* bytes, size_t n, const char* chunkName);

// Loads UTF-16 text (without a byte-order mark).
int LoadUtf16Text(lua_State* L, std::u16string_view text, const char* chunkName);

// A single-quoted byte-string literal for a UTF-16 chunk that gives the script exactly the low
// byte of each unit of `value`. Only printable ASCII other than quotes and backslash is written
// as itself; every other unit becomes a \ddd escape of its low byte, so no value can end the
// literal, start a new line or add code, whatever its units.
std::u16string QuoteLuaByteLiteral(std::u16string_view value);

}  // namespace vidlark::lua
