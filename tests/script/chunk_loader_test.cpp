// The chunk loader: wide literals in byte chunks, UTF-16 chunks, precompiled chunks, line
// numbers in errors, and the quoting of values pasted into generated UTF-16 texts.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/utf.h"
#include "script/lua_fixture.h"
#include "script/wide/chunk_loader.h"
#include "script/wide/wstring.h"

namespace {

using vidlark::Utf8ToUtf16;
using vidlark::lua::LoadUtf16Text;
using vidlark::lua::LoadWideAwareBuffer;
using vidlark::lua::QuoteLuaByteLiteral;
using vidlark::test::LuaFixture;
using Results = std::vector<std::string>;

// Bytes of a UTF-16LE chunk with its byte-order mark.
std::string Utf16Chunk(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Loads `bytes` as chunk "?" and runs it; the results described, or {"error:<message>"}.
Results RunBytes(LuaFixture& lua, const std::string& bytes) {
    lua_State* L = lua.L();
    lua_settop(L, 0);
    if (LoadWideAwareBuffer(L, bytes.data(), bytes.size(), "?") != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        return {std::string("error:") + lua_tostring(L, -1)};
    }
    Results out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        out.push_back(lua.Describe(i));
    }
    return out;
}

struct Case {
    std::string code;
    Results expected;
};

TEST(ChunkLoader, WideLiteralsInByteChunks) {
    const Case cases[] = {
        {"return L\"abc\", L'it\\'s', L\"\"", {"w:abc", "w:it's", "w:"}},
        {"return L\"a\\nb\\65\\t\\\\\\\"\"", {"w:a\nbA\t\\\""}},
        {"return L'a\\0b'", {std::string("w:a\0b", 5)}},
        {"return L\"日本\", L\"\\230\\151\\165\"", {"w:日本", "w:日"}},
        {"return type(L'x'), (L'ab'):upper(), #L'abc'", {"b:wstring", "w:AB", "n:3"}},
        // The letter L right before a quote makes a wide literal; with a space it is a call.
        {"local L = function(s) return 'called' end return L'x', L 'x', L('x')",
         {"w:x", "b:called", "b:called"}},
        {"local xL = function(s) return 'called' end return xL'x'", {"b:called"}},
        {"local t = {L'a', [L'k'] = L'v'} return t[1], t[L'k']", {"w:a", "w:v"}},
        {"local function f(s) return s end return f L'x', f(L'y'), f{L'z'}[1]",
         {"w:x", "w:y", "w:z"}},
        {"local t = {f = function(s) return s .. L'!' end} return t.f L'x', t['f'] L'y'",
         {"w:x!", "w:y!"}},
        {"local function f(a) return function(b) return a .. b end end return f L'a' L'b'",
         {"w:ab"}},
        {"local function f(s) return s end\nreturn f\nL'on the next line'", {"w:on the next line"}},
        {"return ('x'):rep(2) .. L'y', L'a' == L'a', L'a' == 'a'", {"w:xxy", "true", "false"}},
        // Comments and byte literals are left alone.
        {"-- L'not'\nreturn [[L\"raw\"]], \"L\\\"q\", [==[a]]L'b']==] --[[ L'c' ]]",
         {"b:L\"raw\"", "b:L\"q", "b:a]]L'b'"}},
        {"--[==[ L'x'\n]] L'y' ]==] return 'L' .. 'x'", {"b:Lx"}},
        // A function environment without globals still gets its literals.
        {"setfenv(1, {}) return L'x'", {"w:x"}},
        {"return L\"a\\\nb\", debug.getinfo(1, 'l').currentline", {"w:a\nb", "n:2"}},
        // Operators bind to a wide literal as to a plain one.
        {"return not L'x', #L'xy', -#L'xyz', 2 .. L'x', L'a'..L'b'",
         {"false", "n:2", "n:-3", "w:2x", "w:ab"}},
        {"return L'€' == L\"\\226\\130\\172\", L'€' == '€'", {"true", "false"}},
        // A call's function name moves down to the argument's last line, across comments too.
        {"local function f(s) return s end\nreturn f\n\nL'a\\\nb'", {"w:a\nb"}},
        {"local f = function(s) return #s end return 1 -f--[[\n]]L'xy'", {"n:-1"}},
        {"return getmetatable(true), getmetatable(false)", {"false", "false"}},
    };
    LuaFixture lua;
    for (const auto& c : cases) {
        EXPECT_EQ(RunBytes(lua, c.code), c.expected) << c.code;
    }
}

TEST(ChunkLoader, ErrorsKeepChunkNameAndLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"local a = L'x'\n\nerror('boom')", "[string \"?\"]:3: boom"},
        {"local a = L'x\\\ny'\nlocal b = L'z'\nerror('e')", "[string \"?\"]:4: e"},
        {"local s = [[\n\n]] .. L'x' .. y.z", "[string \"?\"]:3: attempt to index global 'y'"},
        {"--[[ L'a'\n]] local t = L'b' + 1", "[string \"?\"]:2: attempt to perform arithmetic"},
        {"local a = L'x'\nlocal = 2", "[string \"?\"]:2: '<name>' expected near '='"},
        {"x = L'unfinished\nreturn 1", "[string \"?\"]:1: unfinished string"},
        {"x = L'\\300'", "[string \"?\"]:1: escape sequence too large"},
        {"x = 1\r\ny = L'a'\r\n\r\nerror('crlf')", "[string \"?\"]:4: crlf"},
        // A power of a literal is the wide string's, whatever the order and comments.
        {"return L'x' ^ 2", "[string \"?\"]:1: attempt to perform arithmetic on a userdata value"},
        {"return -L'x' --[[ c ]] ^ 2",
         "[string \"?\"]:1: attempt to perform arithmetic on a userdata value"},
        {"return 2 ^ L'x'", "[string \"?\"]:1: attempt to perform arithmetic on a userdata value"},
        {"return 1, L'x' ^ 2",
         "[string \"?\"]:1: attempt to perform arithmetic on a userdata value"},
    };
    LuaFixture lua;
    for (const auto& [code, message] : cases) {
        const Results r = RunBytes(lua, code);
        ASSERT_EQ(r.size(), 1u) << code;
        EXPECT_EQ(r[0].rfind("error:" + message, 0), 0u) << code << "\n" << r[0];
    }
}

TEST(ChunkLoader, Utf16ChunksKeepLowBytesInByteLiterals) {
    const Case cases[] = {
        {"return \"日本\", L\"日本\"", {"b:\xE5,", "w:日本"}},  // U+65E5 U+672C
        {"return 'aé', [[Ωx]], [==[\nq]==]", {"b:a\xE9", "b:\xA9x", "b:q"}},
        {"return \"\\65\\n\", L'\\65'", {"b:A\n", "w:A"}},
        // A unit whose low byte is a quote does not end a literal.
        {"return \"a\u0A22b\", 'x\u2027y'", {"b:a\"b", "b:x'y"}},
        // A unit whose low byte is a line break does not end a comment.
        {"-- c\u010A error('ran')\nreturn 1", {"n:1"}},
        {"local s = '\u4E0A'\nreturn s:byte(), #s", {"n:10", "n:1"}},
        {"return L'😀', #L'😀'", {"w:😀", "n:2"}},
        {"x = 1\r\ny = L'a'\r\nreturn debug.getinfo(1, 'l').currentline", {"n:3"}},
        {"local n = 0 local function f() n = n + 1 end\nx = L'é'\n(f)()\nreturn x, n",
         {"w:é", "n:1"}},
        {"return L'\\233', #L'é\\\nx'", {"w:é", "n:3"}},
    };
    LuaFixture lua;
    for (const auto& c : cases) {
        const std::u16string text = Utf8ToUtf16(c.code);
        EXPECT_EQ(RunBytes(lua, Utf16Chunk(text)), c.expected) << c.code;
        lua_settop(lua.L(), 0);
        ASSERT_EQ(LoadUtf16Text(lua.L(), text, "buffer"), 0) << c.code;
        ASSERT_EQ(lua_pcall(lua.L(), 0, LUA_MULTRET, 0), 0) << c.code;
        EXPECT_EQ(lua.Describe(1), c.expected[0]) << c.code;
    }
}

TEST(ChunkLoader, Utf16ChunkErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"local a = 'x'\n\nerror('three')", "[string \"?\"]:3: three"},
        {"local a = [[\n\n]]\nlocal b = L'\n'", "[string \"?\"]:4: unfinished string"},
        {"return 日本", "[string \"?\"]:1: unexpected symbol"},
        // Rewritten literals end on the line where their source ends.
        {"local a = L'é\\\nx' .. nil", "[string \"?\"]:2: attempt to concatenate a nil value"},
        {"Missing L'é\\\nx'", "[string \"?\"]:2: attempt to call global 'Missing' (a nil value)"},
        {"Missing 'é\\\nx'", "[string \"?\"]:2: attempt to call global 'Missing' (a nil value)"},
        {"x = [[é\n[[b]]", "[string \"?\"]:2: nesting of [[...]] is deprecated near '['"},
    };
    LuaFixture lua;
    for (const auto& [code, message] : cases) {
        const Results r = RunBytes(lua, Utf16Chunk(Utf8ToUtf16(code)));
        ASSERT_EQ(r.size(), 1u) << code;
        EXPECT_EQ(r[0].rfind(std::string("error:") + message, 0), 0u) << code << "\n" << r[0];
    }
}

// Source text of a hostile fixture kept in the repository.
std::string Fixture(const char* name) {
    const auto path =
        std::filesystem::path(VIDLARK_SOURCE_DIR) / "tests" / "fixtures" / "hostile" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The text stock Lua reads instead: each wide literal without its L.
std::string PlainLiterals(std::string_view code) {
    std::string out;
    for (size_t i = 0; i < code.size(); ++i) {
        const bool wide =
            code[i] == 'L' && i + 1 < code.size() && (code[i + 1] == '"' || code[i + 1] == '\'') &&
            (i == 0 ||
             !(std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_'));
        if (!wide) {
            out.push_back(code[i]);
        }
    }
    return out;
}

// What loading and running a chunk gave: {"load:<message>"}, {"run:<message>"} or its results
// with wide strings described as byte strings of their text, as a plain literal gives them.
Results Outcome(LuaFixture& lua, int loadStatus) {
    lua_State* L = lua.L();
    if (loadStatus != 0) {
        return {std::string("load:") + lua_tostring(L, -1)};
    }
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        return {std::string("run:") + lua_tostring(L, -1)};
    }
    Results out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        std::string d = lua.Describe(i);
        if (d.rfind("w:", 0) == 0) {
            d[0] = 'b';
        }
        out.push_back(d);
    }
    return out;
}

// Valid and invalid texts load and run as stock Lua reads them with plain literals: the same
// results, the same error texts on the same lines, whether the text is a byte chunk or a UTF-16
// chunk. `expected` is what stock Lua gives, so each case also shows what it is about.
TEST(ChunkLoader, LoadsAndRunsAsStockLuaWithPlainLiterals) {
    const std::string q = "[string \"?\"]:";
    const Case cases[] = {
        // A literal ends its expression: a "(" on the next line starts a new statement.
        {Fixture("chunk-wide-literal-then-paren.lua") + "return x", {"b:a"}},
        {"local n = 0 local function f() n = n + 1 end\nx = L'a'\n(f)()\nreturn x, n",
         {"b:a", "n:1"}},
        {"local n = 0 local function f() n = n + 1 end\nx = L\"a\" (f)() return x, n",
         {"b:a", "n:1"}},
        {"local n = 0 local function f() n = n + 1 end\nx = L\"a\" -- c\n--[[\n]](f)()\n"
         "return x, n",
         {"b:a", "n:1"}},
        {"local n = 0 local function f() n = n + 1 end\nlocal t = {L'a', L'b'}\n(f)()\n"
         "return t[2], n",
         {"b:b", "n:1"}},
        // As a call argument it is a call, and a "(" on the next line stays ambiguous.
        {"local function f(s) return s end\nx = f L'a'\n(f)()",
         {"load:" + q + "3: ambiguous syntax (function call x new statement) near '('"}},
        {"local function f(s) return function(t) return s .. t end end\n"
         "return f L'a' L'b', f 'a' L'b', f L'a' 'b'",
         {"b:ab", "b:ab", "b:ab"}},
        // Names, keywords and numerals right after a literal.
        {"x = L'a'y = 1 if L'b'then z = 2 end return x, y, z", {"b:a", "n:1", "n:2"}},
        {"return L'a'..L'b'..1", {"b:ab1"}},
        // Powers with a boolean fail as in stock Lua.
        {"return 2 ^ true", {"run:" + q + "1: attempt to perform arithmetic on a boolean value"}},
        {"x = L'a' return {} ^ false",
         {"run:" + q + "1: attempt to perform arithmetic on a table value"}},
        {"return true ^ 2, 1",
         {"run:" + q + "1: attempt to perform arithmetic on a boolean value"}},
        // Errors name the line where a literal spanning lines ends, as for any token.
        {Fixture("chunk-runtime-line.lua"),
         {"run:" + q + "2: attempt to call global 'f' (a nil value)"}},
        {"f L\"a\\\nb\"", {"run:" + q + "2: attempt to call global 'f' (a nil value)"}},
        {"x = nil .. L\"a\\\nb\"", {"run:" + q + "2: attempt to concatenate a nil value"}},
        {"local f\nf\n\nL'x'", {"run:" + q + "4: attempt to call local 'f' (a nil value)"}},
        {"x = 1\nf L'a\\\nb'", {"run:" + q + "3: attempt to call global 'f' (a nil value)"}},
        // Where a literal is no call argument, Lua meets it as the plain string.
        {"local f L\"a\\\nb\"", {"load:" + q + "2: unexpected symbol near '\"a\nb\"'"}},
        {"x = {} L\"a\\\nb\"", {"load:" + q + "2: unexpected symbol near '\"a\nb\"'"}},
        {"function f(a) L'x' end", {"load:" + q + "1: unexpected symbol near ''x''"}},
        {"m t L'a\\\nb'", {"load:" + q + "1: '=' expected near 't'"}},
        {"m , L'a\\\nb' = 1", {"load:" + q + "2: unexpected symbol near ''a\nb''"}},
        {"function f(a, L'x') end", {"load:" + q + "1: <name> or '...' expected near ''x''"}},
        {"local a, b = 1, L'x' return a, b", {"n:1", "b:x"}},
        {"x = nil .. L'a\\\r\nb'\r\n .. 'c'",
         {"run:" + q + "3: attempt to concatenate a nil value"}},
        {"x = nil .. [==[\na\n]==] .. L'b'",
         {"run:" + q + "3: attempt to concatenate a nil value"}},
        {Fixture("chunk-error-line.lua"), {"load:" + q + "2: unexpected symbol near '[[a\nb]]'"}},
        {"x = 1 L'a\\\nb'", {"load:" + q + "2: unexpected symbol near ''a\nb''"}},
        {"x = L'a\\\nb' L'c'", {"load:" + q + "2: unexpected symbol near ''c''"}},
        {"x = L'a\\\nb' +", {"load:" + q + "2: unexpected symbol near '<eof>'"}},
        {"local f\nf L'abc\n", {"load:" + q + "2: unfinished string near ''abc'"}},
        {"x = L'\\300'", {"load:" + q + "1: escape sequence too large near '''"}},
        // Nested long brackets of level 0 are refused, in strings and in comments.
        {Fixture("chunk-nested-long-string.lua"),
         {"load:" + q + "1: nesting of [[...]] is deprecated near '['"}},
        {"x = L'a' .. [[b\n[[c]]", {"load:" + q + "2: nesting of [[...]] is deprecated near '['"}},
        {"x = L'a' --[[ b\n\n[[c]]",
         {"load:" + q + "3: nesting of [[...]] is deprecated near '['"}},
        {"x = [[a[=[b]] y = [==[c[[d]]==] --[=[ [[ ]=] return x, y, L'e'",
         {"b:a[=[b", "b:c[[d]", "b:e"}},
    };
    LuaFixture lua;
    for (const auto& c : cases) {
        const std::string plain = PlainLiterals(c.code);
        lua_settop(lua.L(), 0);
        EXPECT_EQ(Outcome(lua, luaL_loadbuffer(lua.L(), plain.data(), plain.size(), "?")),
                  c.expected)
            << "stock: " << c.code;
        lua_settop(lua.L(), 0);
        EXPECT_EQ(Outcome(lua, LoadWideAwareBuffer(lua.L(), c.code.data(), c.code.size(), "?")),
                  c.expected)
            << "bytes: " << c.code;
        const std::string utf16 = Utf16Chunk(Utf8ToUtf16(c.code));
        lua_settop(lua.L(), 0);
        EXPECT_EQ(Outcome(lua, LoadWideAwareBuffer(lua.L(), utf16.data(), utf16.size(), "?")),
                  c.expected)
            << "utf-16: " << c.code;
    }
}

TEST(ChunkLoader, PrecompiledChunksLoadUnchanged) {
    LuaFixture lua;
    // The dump's constant holds L" bytes that the text rewriting must not touch.
    const Results dumped = lua.Results("return string.dump(function() return 'L\"x', 40 + 2 end)");
    ASSERT_EQ(dumped.size(), 1u);
    const std::string bytes = dumped[0].substr(2);
    ASSERT_EQ(bytes[0], '\x1B');
    EXPECT_EQ(RunBytes(lua, bytes), (Results{"b:L\"x", "n:42"}));
}

TEST(QuoteLuaByteLiteral, HostileValuesRunNothingAndArriveAsLowBytes) {
    const std::u16string values[] = {
        u"');os.exit(1)--",
        u"'); ran = true --",
        u"\"); ran = true --",
        u"\n ran = true",
        u"\r\n ran = true --",
        u"\\'; ran = true --",
        u"\u2027); ran = true --",
        u"\u0A27 ran = true --",
        u"\u0A5C\u0A27; ran = true --",
        u"\u010A ran = true",
        u"]] ran = true --[[",
        std::u16string(u"a\0b", 3),
        u"\u65E5\u672C \xD83D\xDE00 caf\u00E9",
        u"",
    };
    LuaFixture lua;
    for (const auto& value : values) {
        const std::u16string quoted = QuoteLuaByteLiteral(value);
        for (const char16_t u : quoted) {
            EXPECT_TRUE(u >= 0x20 && u < 0x7F) << "non-printable unit in the literal";
        }
        const std::u16string text = u"ran = false; v = " + quoted + u"; w = 1";
        lua_settop(lua.L(), 0);
        ASSERT_EQ(LoadUtf16Text(lua.L(), text, "buffer"), 0);
        ASSERT_EQ(lua_pcall(lua.L(), 0, 0, 0), 0);
        std::string low;
        for (const char16_t u : value) {
            low.push_back(static_cast<char>(u & 0xFF));
        }
        EXPECT_EQ(lua.Results("return v, ran, w"), (Results{"b:" + low, "false", "n:1"}));
    }
}

TEST(QuoteLuaByteLiteral, EscapesWithThreeDigits) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"abc", u"'abc'"},    {u"a'b", u"'a\\039b'"},  {u"\"\\", u"'\\034\\092'"},
        {u"\n1", u"'\\0101'"}, {u"\u2027", u"'\\039'"}, {u"\u00E9\u65E5", u"'\\233\\229'"},
    };
    for (const auto& [value, quoted] : cases) {
        EXPECT_EQ(QuoteLuaByteLiteral(value), quoted);
    }
}

}  // namespace

namespace {

// The site scripts that ship with the program compile through the loader.
TEST(ChunkLoader, ShippedSiteScriptsCompile) {
    const std::filesystem::path folder =
        std::filesystem::path(VIDLARK_SOURCE_DIR) / "res" / "catalog" / "sites";
    LuaFixture lua;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".lua") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        lua_settop(lua.L(), 0);
        EXPECT_EQ(LoadWideAwareBuffer(lua.L(), bytes.data(), bytes.size(), "?"), 0)
            << entry.path() << ": " << lua_tostring(lua.L(), -1);
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
