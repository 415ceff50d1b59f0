// The wide-string value type: interning, the metatable and the argument helpers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "script/wide/wide_internal.h"
#include "script/wide/wstring.h"

namespace vidlark::lua {

namespace {

// Registry keys: addresses of these objects, pushed as light userdata.
char kMetaKey;
char kInternKey;
char kLiteralKey;

struct WideBox {
    size_t len;
    char16_t units[1];  // len units followed by a 0 unit
};

WideBox* BoxAt(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) {
        return nullptr;
    }
    lua_pushlightuserdata(L, &kMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<WideBox*>(lua_touserdata(L, idx)) : nullptr;
}

// Pushes the registry table stored under `key`, creating it with `init` when missing.
template <typename Init>
void PushRegistryTable(lua_State* L, void* key, Init init) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    init();
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes a registry table of wide strings with weak values: an entry goes when its wide string
// is no longer used.
void PushWideCache(lua_State* L, void* key) {
    PushRegistryTable(L, key, [L] {
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    });
}

// Every wide string by the intern key of its text.
void PushInternTable(lua_State* L) {
    PushWideCache(L, &kInternKey);
}

std::uint64_t Mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// The `n` < 8 bytes at `bytes` as the start of a word, the rest of it zero.
std::uint64_t TailWord(const char* bytes, size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, n);
    return w;
}

// A hash of the `n` bytes at `bytes`, each of its bits depending on all of them.
std::uint64_t TextHash(const char* bytes, size_t n) {
    constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15u;
    std::uint64_t h = n * kMul;
    const auto step = [&h](std::uint64_t word) {
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        step(word);
    }
    if (i < n) {
        step(TailWord(bytes + i, n - i));
    }
    return Mix64(h);
}

// Pushes the intern key of the `n` bytes of a text's units: each 8 bytes mixed with a hash of
// the whole text, then that hash. Lua hashes a long string by a sample of its bytes; raw units
// sample as the zero high bytes of ASCII text, so thousands of texts would share one hash and
// every look-up would walk them all. Here every byte depends on the whole text, and the hash at
// the end gives the text back, so equal keys are equal texts.
void PushInternKey(lua_State* L, const char* bytes, size_t n) {
    const std::uint64_t h = TextHash(bytes, n);
    const size_t size = n + sizeof h;
    const auto fill = [bytes, n, h](char* out) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            word ^= h;
            std::memcpy(out + i, &word, 8);
        }
        if (i < n) {
            const std::uint64_t word = TailWord(bytes + i, n - i) ^ h;
            std::memcpy(out + i, &word, n - i);
        }
        std::memcpy(out + n, &h, sizeof h);
    };
    if (size <= LUAL_BUFFERSIZE) {
        char key[LUAL_BUFFERSIZE];
        fill(key);
        lua_pushlstring(L, key, size);
        return;
    }
    // Made in a block the collector owns: nothing is left behind when pushing the key raises.
    auto* scratch = static_cast<char*>(lua_newuserdata(L, size));
    fill(scratch);
    lua_pushlstring(L, scratch, size);
    lua_remove(L, -2);
}

// Pushes the wide string of the `n` bytes of native-order units at `bytes`: the one value of
// that text.
void PushInterned(lua_State* L, const char* bytes, size_t n) {
    PushInternTable(L);
    PushInternKey(L, bytes, n);
    lua_pushvalue(L, -1);
    lua_rawget(L, -3);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    const size_t len = n / sizeof(char16_t);
    void* mem = lua_newuserdata(L, offsetof(WideBox, units) + (len + 1) * sizeof(char16_t));
    auto* box = static_cast<WideBox*>(mem);
    box->len = len;
    std::memcpy(box->units, bytes, len * sizeof(char16_t));
    box->units[len] = u'\0';
    PushWideMetatable(L);
    lua_setmetatable(L, -2);
    // Stack: intern table, key, box.
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_rawset(L, -5);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

// Text of a concatenation operand that Concatenable accepted.
void OperandText(lua_State* L, int idx, std::u16string& out) {
    if (const WideBox* box = BoxAt(L, idx)) {
        out.assign(box->units, box->len);
        return;
    }
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    out = Utf8ToUtf16(std::string_view(s, n));
}

bool Concatenable(lua_State* L, int idx) {
    return BoxAt(L, idx) || lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER;
}

int MetaConcat(lua_State* L) {
    // Checked before any text is copied: the error unwinds without running destructors.
    for (int i = 1; i <= 2; ++i) {
        if (!Concatenable(L, i)) {
            return luaL_error(L, "attempt to concatenate a %s value", TypeName(L, i));
        }
    }
    std::u16string a, b;
    OperandText(L, 1, a);
    OperandText(L, 2, b);
    a += b;
    PushWString(L, a);
    return 1;
}

// Lua calls the order metamethods only with two values of the same type and metamethod.
int MetaLt(lua_State* L) {
    lua_pushboolean(L, CheckWString(L, 1) < CheckWString(L, 2));
    return 1;
}

int MetaLe(lua_State* L) {
    lua_pushboolean(L, CheckWString(L, 1) <= CheckWString(L, 2));
    return 1;
}

int MetaLen(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(CheckWString(L, 1).size()));
    return 1;
}

int MetaToString(lua_State* L) {
    const std::string utf8 = Utf16ToUtf8(CheckWString(L, 1));
    lua_pushlstring(L, utf8.data(), utf8.size());
    return 1;
}

int BaseType(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushstring(L, TypeName(L, 1));
    return 1;
}

// The chunk loader writes a wide literal as a power of false (UTF-8 text) or true (UTF-16 units
// in native order) and a byte string, in either order, which nothing else computes. Lua finds no
// number there and calls the booleans' __pow with both operands. Any other power with a boolean
// fails with stock Lua's text, less the variable's name that only the interpreter knows.
int BooleanPow(lua_State* L) {
    const int text = lua_type(L, 1) == LUA_TSTRING ? 1 : 2;
    if (lua_type(L, text) != LUA_TSTRING || lua_type(L, 3 - text) != LUA_TBOOLEAN) {
        const int culprit = lua_isnumber(L, 1) ? 2 : 1;  // the operand stock Lua would name
        return luaL_error(L, "attempt to perform arithmetic on a %s value",
                          luaL_typename(L, culprit));
    }
    size_t n = 0;
    const char* bytes = lua_tolstring(L, text, &n);
    if (lua_toboolean(L, 3 - text)) {
        PushInterned(L, bytes, n - n % sizeof(char16_t));  // a stray odd byte is no unit
        return 1;
    }
    PushWideCache(L, &kLiteralKey);  // literals made from UTF-8 text, by that text
    lua_pushvalue(L, text);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        return 1;
    }
    lua_pop(L, 1);
    PushWString(L, Utf8ToUtf16(std::string_view(bytes, n)));
    lua_pushvalue(L, text);  // stack: literal table, wide string, key
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    return 1;
}

}  // namespace

void PushWideMetatable(lua_State* L) {
    PushRegistryTable(L, &kMetaKey, [L] {
        const luaL_Reg meta[] = {
            {"__concat", MetaConcat},     {"__lt", MetaLt},  {"__le", MetaLe}, {"__len", MetaLen},
            {"__tostring", MetaToString}, {nullptr, nullptr}};
        RegisterGuarded(L, nullptr, meta);
        // Scripts cannot read or replace the metatable through getmetatable/setmetatable.
        lua_pushliteral(L, "wstring");
        lua_setfield(L, -2, "__metatable");
    });
}

void PushWString(lua_State* L, std::u16string_view text) {
    PushInterned(L, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

bool IsWString(lua_State* L, int idx) {
    return BoxAt(L, idx) != nullptr;
}

std::u16string_view ToWString(lua_State* L, int idx) {
    const WideBox* box = BoxAt(L, idx);
    return box ? std::u16string_view(box->units, box->len) : std::u16string_view(u"", 0);
}

const char* TypeName(lua_State* L, int idx) {
    return BoxAt(L, idx) ? "wstring" : luaL_typename(L, idx);
}

std::u16string_view CheckWString(lua_State* L, int arg) {
    const WideBox* box = BoxAt(L, arg);
    if (!box) {
        const char* msg = lua_pushfstring(L, "wstring expected, got %s", TypeName(L, arg));
        luaL_argerror(L, arg, msg);
    }
    return std::u16string_view(box->units, box->len);
}

std::u16string_view CheckWText(lua_State* L, int arg) {
    if (const WideBox* box = BoxAt(L, arg)) {
        return std::u16string_view(box->units, box->len);
    }
    const int type = lua_type(L, arg);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        const char* msg = lua_pushfstring(L, "wstring expected, got %s", TypeName(L, arg));
        luaL_argerror(L, arg, msg);
    }
    const int abs = arg > 0 || arg <= LUA_REGISTRYINDEX ? arg : lua_gettop(L) + arg + 1;
    size_t n = 0;
    const char* s = lua_tolstring(L, abs, &n);
    PushWString(L, Utf8ToUtf16(std::string_view(s, n)));
    lua_replace(L, abs);
    return ToWString(L, abs);
}

std::u16string_view OptWText(lua_State* L, int arg, std::u16string_view def) {
    return lua_isnoneornil(L, arg) ? def : CheckWText(L, arg);
}

void InstallWideBase(lua_State* L, int libIndex) {
    PushWideMetatable(L);
    lua_pushvalue(L, libIndex);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);

    PushGuarded(L, BaseType);
    lua_setfield(L, LUA_GLOBALSINDEX, "type");

    // The literal hook lives in the booleans' metatable, so wide literals work in any function
    // environment (setfenv, module) without a global name. getmetatable(true) gives false, as
    // falsy as stock Lua's nil, and no script can reach or replace the hook.
    lua_pushboolean(L, 0);
    if (!lua_getmetatable(L, -1)) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -3);
    }
    PushGuarded(L, BooleanPow);
    lua_setfield(L, -2, "__pow");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 2);
}

}  // namespace vidlark::lua
