/*
 * Emulates wide-string literals on a plain Lua state and reads back the globals that scripts
 * leave. TranslateWideLiterals turns each L-prefixed literal into a call of the prelude's __W,
 * which wraps the bytes in a table with a shared metatable. LuaModel runs that prelude on
 * construction, and its readers fetch globals and use WideAtTop to tell wrapped strings from
 * ordinary tables. The Setting builders produce chunks for Run.
 */
#include "catalog/lua_model.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vidlark::test {

namespace {

// In Lua 5.1 __eq runs only when both sides are tables, so a wide value never equals a plain
// string; concatenating one with a string or number gives a wide value.
constexpr const char* kPrelude = R"lua(
local WMT = {}
local rawtype = type
function __IsWide(v) return rawtype(v) == "table" and getmetatable(v) == WMT end
function __W(s) return setmetatable({ bytes = s }, WMT) end
local function bytes(v)
	if __IsWide(v) then return v.bytes end
	if rawtype(v) == "string" or rawtype(v) == "number" then return tostring(v) end
	error("attempt to concatenate a " .. rawtype(v) .. " value", 3)
end
WMT.__concat = function(a, b) return __W(bytes(a) .. bytes(b)) end
WMT.__tostring = function(w) return w.bytes end
WMT.__eq = function(a, b) return a.bytes == b.bytes end
type = function(v) if __IsWide(v) then return "wstring" end return rawtype(v) end
wstring = { char = function(...) return __W(string.char(...)) end }
)lua";

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Length of a long bracket opening at s ("[[", "[==["), 0 when there is none.
size_t LongBracket(std::string_view s, size_t i, size_t* level) {
    if (i >= s.size() || s[i] != '[')
        return 0;
    size_t j = i + 1;
    while (j < s.size() && s[j] == '=')
        ++j;
    if (j >= s.size() || s[j] != '[')
        return 0;
    *level = j - i - 1;
    // For "[==[" at i, j stops at i + 3, giving level 2 and length 4; "[[" gives level 0 and
    // length 2.
    return j - i + 1;
}

size_t SkipLong(std::string_view s, size_t i, size_t level) {
    const std::string close = "]" + std::string(level, '=') + "]";
    const size_t end = s.find(close, i);
    return end == std::string_view::npos ? s.size() : end + close.size();
}

}  // namespace

std::string TranslateWideLiterals(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t level = 0;
        const char c = s[i];
        // Comments are copied untouched so an L-literal inside one is not rewritten; a line
        // comment stops before its newline, which the last branch then copies.
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t end;
            if (size_t open = LongBracket(s, i + 2, &level)) {
                end = SkipLong(s, i + 2 + open, level);
            } else {
                end = s.find('\n', i);
                if (end == std::string_view::npos)
                    end = s.size();
            }
            out.append(s.substr(i, end - i));
            i = end;
        } else if (size_t open = LongBracket(s, i, &level)) {
            const size_t end = SkipLong(s, i + open, level);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == '"' || c == '\'') {
            // Skipping the byte after a backslash keeps an escaped quote from ending the literal;
            // std::min clamps an unterminated literal to the script's end.
            size_t j = i + 1;
            while (j < s.size() && s[j] != c)
                j += s[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, s.size());
            out.append(s.substr(i, j - i));
            i = j;
        } else if (c == 'L' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\'') &&
                   (i == 0 || !IsNameChar(s[i - 1]))) {
            // Only the L is replaced: L"ab" becomes __W"ab", a call with a string argument, whose
            // literal the next pass copies unchanged.
            out += "__W";
            ++i;
        } else if (IsNameChar(c)) {
            size_t j = i;
            while (j < s.size() && IsNameChar(s[j]))
                ++j;  // fooL"x" is a call, not a literal
            out.append(s.substr(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

LuaModel::LuaModel() : L_(luaL_newstate()) {
    if (!L_)
        throw std::runtime_error("no Lua state");
    luaL_openlibs(L_);
    // Must run before any script, since translated code calls __W and the readers call __IsWide.
    if (auto err = Run(kPrelude, "prelude"))
        throw std::runtime_error(*err);
}

LuaModel::~LuaModel() {
    lua_close(L_);
}

std::optional<std::string> LuaModel::Run(std::string_view code, const char* name) {
    if (luaL_loadbuffer(L_, code.data(), code.size(), name) != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
        // Popping the error value leaves the stack as it was before the call.
        std::string err = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(error object)";
        lua_pop(L_, 1);
        return err;
    }
    return std::nullopt;
}

std::optional<double> LuaModel::Number(const char* global) {
    lua_getglobal(L_, global);
    std::optional<double> v;
    // lua_type is checked rather than lua_isnumber, so a numeric string is not taken as a number.
    if (lua_type(L_, -1) == LUA_TNUMBER)
        v = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return v;
}

namespace {
// The bytes of the wide value on top of the stack, which stays there.
std::optional<std::string> WideAtTop(lua_State* L) {
    lua_getglobal(L, "__IsWide");
    // Calls __IsWide on a copy, so the original value stays below it for the caller.
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    const bool wide = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!wide)
        return std::nullopt;
    lua_getfield(L, -1, "bytes");
    // lua_objlen supplies the length, so bytes after an embedded zero are kept.
    std::string bytes(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 1);
    return bytes;
}
}  // namespace

std::optional<std::string> LuaModel::Wide(const char* global) {
    lua_getglobal(L_, global);
    auto v = WideAtTop(L_);
    lua_pop(L_, 1);
    return v;
}

bool LuaModel::IsTable(const char* global) {
    lua_getglobal(L_, global);
    const bool table = lua_type(L_, -1) == LUA_TTABLE && !WideAtTop(L_);
    lua_pop(L_, 1);
    return table;
}

std::optional<std::map<std::string, std::string>> LuaModel::FieldsAtTop() {
    if (lua_type(L_, -1) != LUA_TTABLE || WideAtTop(L_))
        return std::nullopt;
    std::map<std::string, std::string> fields;
    lua_pushnil(L_);
    while (lua_next(L_, -2)) {
        // Only string keys are accepted, since lua_tostring on a numeric key would convert it in
        // place and break lua_next; each early return pops key and value, leaving the table.
        if (lua_type(L_, -2) != LUA_TSTRING) {
            lua_pop(L_, 2);
            return std::nullopt;
        }
        auto v = WideAtTop(L_);
        if (!v) {
            lua_pop(L_, 2);
            return std::nullopt;
        }
        fields[lua_tostring(L_, -2)] = *v;
        // Keeps the key on the stack for lua_next; an empty table yields an empty map.
        lua_pop(L_, 1);
    }
    return fields;
}

std::optional<std::map<std::string, std::string>> LuaModel::WideFields(const char* global) {
    lua_getglobal(L_, global);
    auto fields = FieldsAtTop();
    lua_pop(L_, 1);
    return fields;
}

std::optional<std::vector<std::map<std::string, std::string>>> LuaModel::Videos(int start,
                                                                                int total) {
    std::vector<std::map<std::string, std::string>> videos;
    if (total <= 0 || total < start)
        return videos;
    lua_getglobal(L_, "cInfos");
    if (lua_type(L_, -1) != LUA_TTABLE) {
        lua_pop(L_, 1);
        return std::nullopt;
    }
    // With start 1 and total 3, keys 0, 1 and 2 are read; with start 3, only key 0. A nil entry
    // ends the list early.
    for (int key = 0; start + key <= total; ++key) {
        lua_rawgeti(L_, -1, key);
        if (lua_isnil(L_, -1)) {
            lua_pop(L_, 1);
            break;
        }
        auto fields = FieldsAtTop();
        lua_pop(L_, 1);
        if (!fields) {
            lua_pop(L_, 1);
            return std::nullopt;
        }
        videos.push_back(std::move(*fields));
    }
    lua_pop(L_, 1);
    return videos;
}

namespace {
// Common opening of each Setting table; every builder appends its own fields and the closing
// brace.
constexpr const char* kSettingHead =
    "Setting = {agent='Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)',proxy='',"
    "proxyUser='',proxyPwd='',referrer='',userName='',passWord='',";
}

std::string ListingSetting(std::string_view category, std::string_view order, int start,
                           int count) {
    // category and order are placed between single quotes as they are; ListingSetting("news",
    // "date", 1, 20) ends with categories='news',orderBy='date',startIndex=1,maxResults=20};.
    return std::string(kSettingHead) + "silent=0,categories='" + std::string(category) +
           "',orderBy='" + std::string(order) + "',startIndex=" + std::to_string(start) +
           ",maxResults=" + std::to_string(count) + "};";
}

std::string SearchSetting(int start, int count) {
    return std::string(kSettingHead) +
           "silent=1,categories='',orderBy='',startIndex=" + std::to_string(start) +
           ",maxResults=" + std::to_string(count) + "};";
}

std::string OtherSetting() {
    // No silent field is written here, and the range is fixed at start 0 with 20 results.
    return std::string(kSettingHead) + "categories='',orderBy='',startIndex=0,maxResults=20};";
}

}  // namespace vidlark::test
