#pragma once
// The debugging globals every state offers: LOG, _ALERT and the three dumps. Their output goes
// to stderr (the debugger output of this platform) or, for the dumps, to a file.
//
//   LOG(...)                          arguments as by tostring, tab-separated, one line
//   _ALERT(text)                      the text and a line end
//   LuaDumpGlobals([file])            every global as `name = value`
//   LuaDumpObject(file, name, value)  `name = value`
//   LuaDumpFile(file, value)          `return value`, so dofile(file) gives it back
// A file name of nil or "" means stderr. Values are written as Lua source where they can be
// (nil, booleans, numbers, byte and wide strings, tables without cycles); others as comments.
// Wide strings are written as wstring.char(...) calls.
#include <lua.hpp>

namespace vidlark::script {

void RegisterHostGlobals(lua_State* L);

}  // namespace vidlark::script
