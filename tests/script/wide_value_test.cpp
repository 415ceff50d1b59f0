// The wide-string value type: interning, type/tostring, operators, UTF-16 texts beyond ASCII,
// and the C++ API that modules use.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "script/lua_fixture.h"
#include "script/wide/wstring.h"

namespace {

using vidlark::test::LuaFixture;
using Results = std::vector<std::string>;

struct Case {
    const char* code;
    Results expected;
};

void ExpectCases(const std::vector<Case>& cases) {
    LuaFixture lua;
    for (const auto& c : cases) {
        EXPECT_EQ(lua.Results(c.code), c.expected) << c.code;
    }
}

void ExpectErrors(const std::vector<std::pair<const char*, const char*>>& cases) {
    LuaFixture lua;
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(lua.Run(code), message) << code;
    }
}

TEST(WideValue, EqualTextsAreOneValueAndOneTableKey) {
    ExpectCases({
        {"local a, b = L'abc', wstring.sub(L'xabc', 2) return a == b, rawequal(a, b)",
         {"true", "true"}},
        {"return L'a' == L'b', L'a' == 'a', L'' == wstring.rep(L'x', 0)",
         {"false", "false", "true"}},
        {R"(local t = {}
            t[L'key'] = 1
            t[wstring.lower(L'KEY')] = 2
            t['key'] = 3
            local n = 0
            for _ in pairs(t) do n = n + 1 end
            return t[L'key'], t['key'], n)",
         {"n:2", "n:3", "n:2"}},
        // An entry survives a collection while a script holds the value; equal texts made
        // after the collection are still that value.
        {R"(local keep = {[wstring.rep(L'z', 3)] = true}
            collectgarbage() collectgarbage()
            return keep[L'zzz'], rawequal(next(keep), L'zzz'))",
         {"true", "true"}},
    });
}

TEST(WideValue, UnusedValuesAreCollected) {
    LuaFixture lua;
    ASSERT_EQ(lua.Run("collectgarbage()"), "");
    const int before = lua_gc(lua.L(), LUA_GCCOUNT, 0);
    ASSERT_EQ(lua.Run("for i = 1, 20000 do local w = wstring.rep(L'x', 50) .. i end "
                      "collectgarbage() collectgarbage()"),
              "");
    EXPECT_LT(lua_gc(lua.L(), LUA_GCCOUNT, 0), before + 200);  // KiB; the 20000 values are gone
}

TEST(WideValue, TypeToStringLengthAndMetatable) {
    ExpectCases({
        {"return type(L'x'), type('x'), type(1), type(nil), type({}), type(print)",
         {"b:wstring", "b:string", "b:number", "b:nil", "b:table", "b:function"}},
        {"return tostring(L'héllo 日本'), tostring(L''), tostring(12)",
         {"b:héllo 日本", "b:", "b:12"}},
        {"return #L'abc', #L'', #L'日本語', #L'😀', #L'a\\0b'", {"n:3", "n:0", "n:3", "n:2", "n:3"}},
        {"return getmetatable(L'x'), (pcall(setmetatable, L'x', {}))", {"b:wstring", "false"}},
    });
    ExpectErrors({{"type()", "[string \"?\"]:1: bad argument #1 to 'type' (value expected)"}});
}

TEST(WideValue, ConcatenationTakesByteStringsAsUtf8AndNumbersAsText) {
    ExpectCases({
        {"return L'ab' .. L'cd'", {"w:abcd"}},
        {"return L'caf' .. 'é', 'é' .. L'!'", {"w:café", "w:é!"}},
        {"return L'n=' .. 42, 1.5 .. L'x', L'' .. -3", {"w:n=42", "w:1.5x", "w:-3"}},
        {"return 'a' .. L'b' .. 'c' .. 1 .. L'日'", {"w:abc1日"}},
        {"local w = L'x' .. 'y' return rawequal(w, L'xy'), #w", {"true", "n:2"}},
    });
    ExpectErrors({
        {"return L'a' .. {}", "[string \"?\"]:1: attempt to concatenate a table value"},
        {"return nil .. L'a'", "[string \"?\"]:1: attempt to concatenate a nil value"},
        {"return L'a' .. true", "[string \"?\"]:1: attempt to concatenate a boolean value"},
    });
}

TEST(WideValue, ComparisonIsCodeUnitOrder) {
    ExpectCases({
        {"return L'a' < L'b', L'b' < L'a', L'b' <= L'b', L'b' >= L'c', L'b' > L'a'",
         {"true", "false", "true", "false", "true"}},
        {"return L'B' < L'a', L'ab' < L'abc', L'' < L'a', L'z' < L'é', L'日' > L'本'",
         {"true", "true", "true", "true", "false"}},
        // U+FF5E sorts above a surrogate pair's first unit (D83D) in unit order.
        {"return L'\xEF\xBD\x9E' > L'😀'", {"true"}},
    });
    EXPECT_NE(LuaFixture().Run("return L'a' < 'b'"), "");
}

TEST(WideValue, LibraryWorksOnUnitsBeyondAscii) {
    ExpectCases({
        {"return wstring.len(L'日本語'), wstring.len(L'😀'), wstring.len('日本')",
         {"n:3", "n:2", "n:2"}},
        {"return wstring.byte(L'😀', 1, -1)", {"n:55357", "n:56832"}},
        {"return wstring.byte(wstring.reverse(L'a😀'), 1, -1)", {"n:56832", "n:55357", "n:97"}},
        {"return wstring.sub(L'日本語テキスト', 2, 3), wstring.sub(L'日本語', -1)",
         {"w:本語", "w:語"}},
        {"return wstring.upper(L'äöü ωмир é'), wstring.lower(L'ÄÖÜ ΩМИР É')",
         {"w:ÄÖÜ ΩМИР É", "w:äöü ωмир é"}},
        {"return wstring.upper(L'😀x')", {"w:😀X"}},
        {"return wstring.find(L'Привет, мир', L'%a+', 9)", {"n:9", "n:11"}},
        // Plain search: units that share a low byte with the wanted one, or hold it as their
        // high byte, are not matches.
        {"local a, b = wstring.find(L',本語本', L'本語', 1, true)\n"
         "return a, b, wstring.find(L',本語本', L'本', 3)",
         {"n:2", "n:3", "n:4", "n:4"}},
        {"return wstring.find(L'Ā' .. wstring.char(1), wstring.char(1), 1, true)", {"n:2", "n:2"}},
        {"local a, b = wstring.find(L'ĀA', L'A') return a, b, wstring.find(L'ĀĀ', L'Ā', 2)",
         {"n:2", "n:2", "n:2", "n:2"}},
        {"return wstring.find(L'日本', L'日本語', 1, true), wstring.find(L'日本', L'', 3)",
         {"nil", "n:3", "n:2"}},
        {"return wstring.match(L'цена: 123 руб', L'(%d+) (%a+)')", {"w:123", "w:руб"}},
        {"return wstring.gsub(L'日本 語\\227\\128\\128x', L'%s', L'_')", {"w:日本_語_x", "n:2"}},
        {"return wstring.match(L'日本語', L'[本-語]+')", {"w:本語"}},
        {"return wstring.match(L'«日é»', L'%a+'), wstring.find(L'١٢', L'%d'), "
         "wstring.match(L'x٣', L'%D+')",
         {"w:日é", "nil", "w:x٣"}},
        {"return wstring.match(L'x😀y', L'x(..)y'), wstring.find(L'😀', L'%a')", {"w:😀", "nil"}},
        {"return wstring.gsub(L'мир мирный', L'%f[%a]мир%f[%A]', L'X')", {"w:X мирный", "n:1"}},
        {"return wstring.char(0x65E5, 0x672C), wstring.char(0xD83D, 0xDE00)", {"w:日本", "w:😀"}},
        {"return wstring.format(L'%-4s|%3s|%.1s|%c', L'日本', L'語', L'日本', 0x8A9E)",
         {"w:日本  |  語|日|語"}},
        {R"(local r = {}
            for w in wstring.gmatch(L'один два', L'%a+') do r[#r + 1] = w end
            return unpack(r))",
         {"w:один", "w:два"}},
        {"return (L'Ωmega'):lower(), (L'a=б'):match(L'=(.)')", {"w:ωmega", "w:б"}},
    });
    ExpectErrors(
        {{"wstring.char(65536)", "[string \"?\"]:1: bad argument #1 to 'char' (invalid value)"}});
}

// A C function that returns what the API makes of its argument.
int CheckText(lua_State* L) {
    vidlark::lua::PushWString(L, vidlark::lua::CheckWText(L, 1));
    return 1;
}

int CheckWide(lua_State* L) {
    vidlark::lua::PushWString(L, vidlark::lua::CheckWString(L, 1));
    return 1;
}

int OptText(lua_State* L) {
    vidlark::lua::PushWString(L, vidlark::lua::OptWText(L, 1, u"default"));
    return 1;
}

// A result too large to allocate is a script error that pcall catches, as in stock Lua; the
// allocation failure never unwinds through Lua. 2^31 - 1 copies of 100000 units need more
// bytes than a 64-bit process can address, so the allocation fails on any machine.
TEST(WideValue, ExhaustedMemoryIsAScriptError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer ends the program on a failed allocation instead of throwing";
#endif
    ExpectCases({
        {"local big = wstring.rep(L'x', 100000)\n"
         "local ok, err = pcall(wstring.rep, big, 2^31 - 1)\n"
         "local ok2, err2 = pcall(function() return big:rep(2^31 - 1) end)\n"
         "return ok, err, ok2, err2, #wstring.rep(big, 2)",
         {"false", "b:not enough memory", "false", "b:not enough memory", "n:200000"}},
    });
}

// Script errors raised while a library function builds its result (a failing gsub callback, a
// bad format argument, a bad concatenation) leave no memory behind: the C++ heap in use after
// many such errors and a full collection stays where it was.
TEST(WideValue, ErrorsLeaveNoMemoryBehind) {
    LuaFixture lua;
    ASSERT_EQ(lua.Run("big = wstring.rep(L'x', 20000)\n"
                      "digits = wstring.rep(L'1x', 10000)\n"
                      "function fail() error('stop') end"),
              "");
    const char* kFailing[] = {
        "pcall(wstring.gsub, big, L'x', fail)",    "pcall(wstring.gsub, big, L'x$', L'%2')",
        "pcall(wstring.format, big .. L'%d', {})", "pcall(wstring.format, L'%d', digits)",
        "pcall(function() return big .. {} end)",
    };
    for (const char* call : kFailing) {
        const std::string loop = std::string("for i = 1, 100 do ") + call + " end";
        ASSERT_EQ(lua.Run(loop), "") << call;  // warm up
        lua_gc(lua.L(), LUA_GCCOLLECT, 0);
        const std::size_t before = mallinfo2().uordblks;
        ASSERT_EQ(lua.Run(loop), "") << call;
        lua_gc(lua.L(), LUA_GCCOLLECT, 0);
        const std::size_t after = mallinfo2().uordblks;
        // Each leaked call would keep at least 20000 bytes: 100 calls, 2 MB.
        EXPECT_LT(after, before + 500000) << call << ": " << (after - before) << " bytes kept";
    }
}

TEST(WideValueApi, PushTestAndReadUnits) {
    LuaFixture lua;
    lua_State* L = lua.L();
    const std::u16string texts[] = {u"", u"plain", std::u16string(u"a\0b", 3), u"\xD83D\xDE00",
                                    u"\xDC00 lone"};
    for (const auto& text : texts) {
        vidlark::lua::PushWString(L, text);
        vidlark::lua::PushWString(L, text);
        EXPECT_TRUE(vidlark::lua::IsWString(L, -1));
        EXPECT_TRUE(lua_rawequal(L, -1, -2));
        EXPECT_EQ(vidlark::lua::ToWString(L, -1), text);
        EXPECT_EQ(vidlark::lua::ToWString(L, -1).data()[text.size()], u'\0');
        EXPECT_STREQ(vidlark::lua::TypeName(L, -1), "wstring");
        lua_pop(L, 2);
    }
    lua_pushliteral(L, "bytes");
    lua_newuserdata(L, 16);
    EXPECT_FALSE(vidlark::lua::IsWString(L, -1));
    EXPECT_FALSE(vidlark::lua::IsWString(L, -2));
    EXPECT_TRUE(vidlark::lua::ToWString(L, -2).empty());
    EXPECT_STREQ(vidlark::lua::TypeName(L, -2), "string");
}

// Texts that share most of their bytes, or all but their length, or whose units differ in one
// byte only: every distinct text is its own value and table key, every equal text the one value
// whichever way it was made, and the order is the units' order.
TEST(WideValueApi, TextsAlikeInMostBytesStayDistinctAndEqualTextsOneValue) {
    std::vector<std::u16string> texts = {
        u"", std::u16string(1, u'\0'), std::u16string(2, u'\0'), std::u16string(u"a\0b", 3),
        std::u16string(u"a\0c", 3), std::u16string(u"\0a", 2), std::u16string(u"a\0", 2),
        // One byte apart: the low or the high byte of a unit.
        u"A", u"B", u"\x0141", u"\x4100", u"\x4141",
        // Surrogates: a pair, the pair reversed, each alone.
        u"\xD83D\xDE00", u"\xDE00\xD83D", u"\xD83D", u"\xDE00", u"x\xD800y", u"x\xDC00y",
        // Around the 8-byte words a text is mixed in, with zeros where a word is padded.
        u"ab", u"abc", u"abcd", u"abcde", std::u16string(u"ab\0", 3), std::u16string(u"abcd\0", 5)};
    // 16 to 31 units of ASCII: their raw bytes look alike wherever every other byte is sampled.
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        std::u16string text = u"video-" + std::u16string(n.begin(), n.end()) + u"-title";
        text.append(static_cast<size_t>(i % 16), u'.');
        texts.push_back(text);
    }
    // Long texts, on both sides of the size whose key is made apart; alike but in one unit.
    for (const size_t len : {4092u, 4093u, 4096u, 8193u, 100000u}) {
        std::u16string text(len, u'w');
        texts.push_back(text);
        text.back() = u'v';
        texts.push_back(text);
        text.front() = u'v';
        texts.push_back(text);
        text[len / 2] = u'\0';
        texts.push_back(text);
    }

    LuaFixture lua;
    lua_State* L = lua.L();
    lua_newtable(L);  // value -> its text's index
    const int keys = lua_gettop(L);
    for (size_t i = 0; i < texts.size(); ++i) {
        vidlark::lua::PushWString(L, texts[i]);
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_rawset(L, keys);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);  // the values live on as the table's keys
    size_t entries = 0;
    for (lua_pushnil(L); lua_next(L, keys); lua_pop(L, 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Made anew, from a copy: the same value, found under its key.
        const std::u16string copy = texts[i];
        vidlark::lua::PushWString(L, copy);
        EXPECT_EQ(vidlark::lua::ToWString(L, -1), texts[i]) << i;
        lua_rawget(L, keys);
        EXPECT_EQ(lua_tointeger(L, -1), static_cast<lua_Integer>(i)) << i;
        lua_pop(L, 1);
    }
    // Order and equality by the texts' units, pairwise among the short texts and neighbours.
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j : {size_t{0}, i / 2, i + 1 < texts.size() ? i + 1 : i}) {
            vidlark::lua::PushWString(L, texts[i]);
            vidlark::lua::PushWString(L, texts[j]);
            EXPECT_EQ(lua_rawequal(L, -2, -1) != 0, texts[i] == texts[j]) << i << " " << j;
            EXPECT_EQ(lua_lessthan(L, -2, -1) != 0, texts[i] < texts[j]) << i << " " << j;
            lua_pop(L, 2);
        }
    }
}

// Literals of units, of UTF-8 text, made by the library or by concatenation: equal texts are
// one value and one table key however each was made.
TEST(WideValue, EqualTextsMadeInEveryWayAreOneValue) {
    ExpectCases({
        {"return rawequal(L'日本', wstring.char(0x65E5, 0x672C)), "
         "rawequal(L'日' .. L'本', wstring.sub(L'x日本', 2)), rawequal(L'a\\0b', "
         "wstring.char(97, 0, 98)), rawequal(L'😀', wstring.char(0xD83D, 0xDE00))",
         {"true", "true", "true", "true"}},
        {R"(local t, n = {}, 0
            for i = 1, 2000 do t[L'video-' .. i .. L'-title'] = i end
            for i = 1, 2000 do
              if t[wstring.format(L'video-%d-title', i)] == i then n = n + 1 end
            end
            local distinct = 0
            for _ in pairs(t) do distinct = distinct + 1 end
            return n, distinct, t[L'video-0-title'], t[L'vidéo-1-title'])",
         {"n:2000", "n:2000", "nil", "nil"}},
    });
}

TEST(WideValueApi, CheckHelpersConvertOrRaise) {
    LuaFixture lua;
    lua_register(lua.L(), "checkText", CheckText);
    lua_register(lua.L(), "checkWide", CheckWide);
    lua_register(lua.L(), "optText", OptText);
    const std::vector<Case> cases = {
        {"return checkText(L'x'), checkText('é'), checkText(12), checkText(2.5)",
         {"w:x", "w:é", "w:12", "w:2.5"}},
        {"return optText(), optText(nil), optText('v')", {"w:default", "w:default", "w:v"}},
        {"return checkWide(L'w')", {"w:w"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lua.Results(c.code), c.expected) << c.code;
    }
    const std::pair<const char*, const char*> errors[] = {
        {"checkText({})",
         "[string \"?\"]:1: bad argument #1 to 'checkText' (wstring expected, got table)"},
        {"checkText()",
         "[string \"?\"]:1: bad argument #1 to 'checkText' (wstring expected, got no value)"},
        {"checkWide('s')",
         "[string \"?\"]:1: bad argument #1 to 'checkWide' (wstring expected, got string)"},
        {"optText(true)",
         "[string \"?\"]:1: bad argument #1 to 'optText' (wstring expected, got boolean)"},
    };
    for (const auto& [code, message] : errors) {
        EXPECT_EQ(lua.Run(code), message) << code;
    }
}

}  // namespace
