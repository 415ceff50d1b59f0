// The chunk loader: wide literals in byte chunks, UTF-16 chunks, precompiled chunks, line
// numbers in errors, and the quoting of values pasted into generated UTF-16 texts.
#include <gtest/gtest.h>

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
    const char* code;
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
    };
    LuaFixture lua;
    for (const auto& [code, message] : cases) {
        const Results r = RunBytes(lua, Utf16Chunk(Utf8ToUtf16(code)));
        ASSERT_EQ(r.size(), 1u) << code;
        EXPECT_EQ(r[0].rfind(std::string("error:") + message, 0), 0u) << code << "\n" << r[0];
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
