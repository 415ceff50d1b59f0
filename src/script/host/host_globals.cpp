#include "script/host/host_globals.h"

#include <cstdio>
#include <set>
#include <string>

#include "common/utf.h"
#include "script/guard/lua_guard.h"
#include "script/wide/wstring.h"

namespace vidlark::script {
namespace {

constexpr int kMaxDepth = 16;

// Pushes what `tostring` makes of the value at `idx` (the type's name where that is no text).
// Script code may run here, and its error (the stop of an aborted script too) jumps out of
// this frame, so nothing in it needs a destructor.
void PushText(lua_State* L, int idx) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, lua::TypeName(L, idx));
    }
}

// The number at `idx` as Lua writes it, without running script code.
std::string NumberText(lua_State* L, int idx) {
    lua_pushvalue(L, idx);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string text(s, n);
    lua_pop(L, 1);
    return text;
}

int Log(lua_State* L) {
    const int n = lua_gettop(L);
    // Every argument is converted before the line is made: no C++ text is alive while script
    // code runs.
    luaL_checkstack(L, n + 2, "too many arguments");
    for (int i = 1; i <= n; ++i) {
        PushText(L, i);
    }
    std::string line;
    for (int i = n + 1; i <= 2 * n; ++i) {
        if (i > n + 1) {
            line += '\t';
        }
        size_t length = 0;
        const char* s = lua_tolstring(L, i, &length);
        line.append(s, length);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 0;
}

// The text may be a wide string (written as UTF-8) or bytes.
int Alert(lua_State* L) {
    std::string line;
    if (lua::IsWString(L, 1)) {
        line = Utf16ToUtf8(lua::ToWString(L, 1));
    } else {
        size_t n = 0;
        const char* s = luaL_checklstring(L, 1, &n);
        line.assign(s, n);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 0;
}

std::string Quoted(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += '\\' + std::to_string(c);
        }
    }
    return out + "\"";
}

// A wide string as source that stock Lua reads back too (dofile knows no L"..." literals):
// wstring.char calls of at most 200 units each, joined.
std::string WideSource(std::u16string_view text) {
    std::string out = "(wstring.char(";
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0) {
            out += i % 200 == 0 ? ")..wstring.char(" : ",";
        }
        out += std::to_string(static_cast<unsigned>(text[i]));
    }
    return out + "))";
}

// Appends the value at `idx` as Lua source.
void Dump(lua_State* L, int idx, int depth, std::set<const void*>& open, std::string& out) {
    idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
            out += "nil";
            return;
        case LUA_TBOOLEAN:
            out += lua_toboolean(L, idx) ? "true" : "false";
            return;
        case LUA_TNUMBER:
            out += NumberText(L, idx);
            return;
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            out += Quoted({s, n});
            return;
        }
        case LUA_TTABLE:
            break;
        default:
            if (lua::IsWString(L, idx)) {
                out += WideSource(lua::ToWString(L, idx));
            } else {
                out += std::string("nil --[[") + lua::TypeName(L, idx) + "]]";
            }
            return;
    }
    const void* table = lua_topointer(L, idx);
    if (depth >= kMaxDepth || open.contains(table)) {
        out += "nil --[[table (nested)]]";
        return;
    }
    open.insert(table);
    std::string pad(static_cast<size_t>(depth + 1) * 2, ' ');
    out += "{\n";
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        out += pad + "[";
        Dump(L, -2, depth + 1, open, out);
        out += "] = ";
        Dump(L, -1, depth + 1, open, out);
        out += ",\n";
        lua_pop(L, 1);
    }
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "}";
    open.erase(table);
}

std::string DumpOf(lua_State* L, int idx) {
    std::set<const void*> open;
    std::string out;
    Dump(L, idx, 0, open, out);
    return out;
}

int Write(lua_State* L, int fileArg, const std::string& text) {
    const char* name = lua_isstring(L, fileArg) ? lua_tostring(L, fileArg) : nullptr;
    if (!name || !*name) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 0;
    }
    FILE* f = std::fopen(name, "wb");
    if (!f) {
        return luaL_error(L, "cannot open %s", name);
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        return luaL_error(L, "cannot write %s", name);
    }
    return 0;
}

int DumpGlobals(lua_State* L) {
    std::string text;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            text += lua_tostring(L, -2);
            text += " = ";
        } else {
            text += "-- ";
        }
        // _G refers to itself; write it by name only.
        if (lua_rawequal(L, -1, LUA_GLOBALSINDEX)) {
            text += "_G";
        } else {
            text += DumpOf(L, -1);
        }
        text += "\n";
        lua_pop(L, 1);
    }
    return Write(L, 1, text);
}

int DumpObject(lua_State* L) {
    size_t n = 0;
    const char* name = luaL_checklstring(L, 2, &n);
    return Write(L, 1, std::string(name, n) + " = " + DumpOf(L, 3) + "\n");
}

int DumpFile(lua_State* L) {
    return Write(L, 1, "return " + DumpOf(L, 2) + "\n");
}

}  // namespace

void RegisterHostGlobals(lua_State* L) {
    const luaL_Reg globals[] = {
        {"LOG", Log},
        {"_ALERT", Alert},
        {"LuaDumpGlobals", DumpGlobals},
        {"LuaDumpObject", DumpObject},
        {"LuaDumpFile", DumpFile},
        {nullptr, nullptr},
    };
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua::RegisterGuarded(L, nullptr, globals);
    lua_pop(L, 1);
}

}  // namespace vidlark::script
