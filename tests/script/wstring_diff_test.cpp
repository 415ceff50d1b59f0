// For ASCII texts every `wstring` function must answer what `string` answers.
#include <gtest/gtest.h>

#include "script/lua_fixture.h"

namespace {

using vidlark::test::LuaFixture;

// Each case runs once with lib = string and W = identity, once with lib = wstring and W making
// wide strings.
struct Case {
    // A chunk that refers only to lib and W, so the same text runs against both libraries.
    const char* code;
};

// Sets the globals lib and W for the byte run; W leaves literals as they are.
constexpr const char* kByteRun = "lib = string; W = function(s) return s end";
// For the wide run, W turns each byte literal into a wide string by taking wstring.sub of all of
// it from position 1.
constexpr const char* kWideRun = "lib = wstring; W = function(s) return wstring.sub(s, 1) end";

// The groups cover every function, and several rows pack more than one call so that position
// rules, empty patterns and out-of-range indexes are compared together. The class row feeds every
// class and its complement a subject with one character of each kind, including a NUL from the Lua
// \0 escape.
const Case kCases[] = {
    // find: plain, init, patterns, captures, position captures, anchors
    {"return lib.find(W'hello world', W'o w')"},
    {"return lib.find(W'hello world', W'o', 6)"},
    {"return lib.find(W'hello', W'l', -2)"},
    {"return lib.find(W'hello', W'', 10)"},
    {"return lib.find(W'hello', W'')"},
    {"return lib.find(W'a.b', W'.', 1, true)"},
    {"return lib.find(W'a+b', W'+', 1, true)"},
    {"return lib.find(W'hello world', W'l+')"},
    {"return lib.find(W'hello world', W'(o)(r)')"},
    {"return lib.find(W'hello', W'()ll()')"},
    {"return lib.find(W'hello', W'^h'), lib.find(W'hello', W'^e')"},
    {"return lib.find(W'hello', W'o$'), lib.find(W'hello', W'l$')"},
    {"return lib.find(W'x = 42;', W'%d+')"},
    {"return lib.find(W'THE (quick) fox', W'%((%a+)%)')"},
    {"return lib.find(W'f(a(b)c)d', W'%b()')"},
    {"return lib.find(W'f(a(b c)d', W'%b()')"},
    {"return lib.find(W'THE (quick) fox', W'%f[%a]%a+', 5)"},
    // match: captures, lazy and greedy items, back references, sets, frontier
    {"return lib.match(W'key=value', W'(%w+)=(%w+)')"},
    {"return lib.match(W'  trim me  ', W'^%s*(.-)%s*$')"},
    {"return lib.match(W'2024-01-15', W'(%d+)-(%d+)-(%d+)')"},
    {"return lib.match(W'abc', W'()b()')"},
    {"return lib.match(W'hello', W'(h)(e)(l)(l)(o)')"},
    {"return lib.match(W'x', W'y')"},
    {"return lib.match(W'aaa', W'a-b'), lib.match(W'aaa', W'a-'), lib.match(W'aaab', W'a-b')"},
    {"return lib.match(W'hello', W'.-l'), lib.match(W'hello', W'.*l')"},
    {"return lib.match(W'hello', W'l?l'), lib.match(W'hello', W'x?h')"},
    {"return lib.match(W'abba', W'(a)(b)%2%1'), lib.match(W'abab', W'(a)(b)%2%1')"},
    {"return lib.match(W'a[bc]d', W'[%[%]]+')"},
    {"return lib.match(W'Hello123_x', W'[%u%d_]+'), lib.match(W'Hello', W'[^%l]+')"},
    {"return lib.match(W'deadbeef!', W'[a-f]+'), lib.match(W'x-x-y', W'[%-x]+')"},
    {"return lib.match(W'THE (quick) fox', W'%f[%a]%a+%f[%A]')"},
    {"return lib.match(W'abc', W'^(a)(b)c$'), lib.match(W'a$c', W'a$c')"},
    {"return lib.match(W'hello world', W'o', -3), lib.match(W'hello', W'(l)(l)', 1)"},
    {R"(local r = {}
        for _, c in ipairs{'a','c','d','l','p','s','u','w','x','z',
                           'A','C','D','L','P','S','U','W','X','Z'} do
            r[#r + 1] = lib.gsub(W'aZ9 \t!_\0xF~\n', W('%' .. c), W'#')
        end
        return unpack(r))"},
    // gsub: string, function and table replacements, %0-%9, position captures, n, anchors
    {"return lib.gsub(W'hello world', W'o', W'0')"},
    {"return lib.gsub(W'hello world', W'o', W'0', 1)"},
    {"return lib.gsub(W'hello world', W'o', W'0', 0)"},
    {"return lib.gsub(W'hello world', W'(%w+)', W'<%1>')"},
    {"return lib.gsub(W'hello world', W'%w+', W'%0 %0')"},
    {"return lib.gsub(W'hello world', W'(%w+) (%w+)', W'%2 %1')"},
    {"return lib.gsub(W'abc', W'', W'-')"},
    {"return lib.gsub(W'hello', W'^h', W'H'), lib.gsub(W'hello', W'^l', W'L')"},
    {"return lib.gsub(W'abc', W'()', W'%1')"},
    {"return lib.gsub(W'a,b,,c', W',', W'%%')"},
    {"return lib.gsub(W'hello', W'l', 5)"},
    {"return lib.gsub(W'abc', W'%w', W'%1%1')"},
    {"return lib.gsub(W'hello world', W'%w+', function(w) return w:upper() end)"},
    {"return lib.gsub(W'hello world', W'%w+', function(w) return nil end)"},
    {"return lib.gsub(W'hello world', W'(%w)(%w*)', function(a, b) return b .. a end)"},
    {"return lib.gsub(W'abc', W'()b()', function(p, q) return p * 10 + q end)"},
    {"return lib.gsub(W'$name is $age, $who', W'%$(%w+)', {[W'name'] = W'Bob', [W'age'] = 7})"},
    {"return lib.gsub(W'a b c', W'%w', {[W'b'] = false})"},
    // gmatch
    {R"(local r = {}
        for w in lib.gmatch(W'one two  three', W'%a+') do r[#r + 1] = w end
        return unpack(r))"},
    {R"(local r = {}
        for k, v in lib.gmatch(W'a=1, b=22, c=333', W'(%w+)=(%w+)') do
            r[#r + 1] = k; r[#r + 1] = v
        end
        return unpack(r))"},
    {R"(local r = {}
        for p in lib.gmatch(W'abc', W'()') do r[#r + 1] = p end
        return unpack(r))"},
    {R"(local r = {}
        for s in lib.gmatch(W'ab', W'') do r[#r + 1] = s end
        return #r, unpack(r))"},
    // format
    {R"(return lib.format(W'%5.2f|%d|%5s|%-5s|%.2s|%x|%X|%o|%e|%g|%i|%c|%%',
                          3.14159, 42, W'ab', W'ab', W'abcdef', 255, 255, 8, 12345.678, 0.1,
                          -7, 65))"},
    {R"(return lib.format(W'%q', W'a"b\\c\nd\re\0f'))"},
    {"return lib.format(W'[%s] [%s]', 12, 1.5)"},
    {"return lib.format(W'%s|%10.3s|%-8s|', lib.rep(W'x', 120), W'abcdef', W'ab')"},
    {"return lib.format(W'%+05d|% d|%#x|%05.1f|%-6d|', 42, 7, 255, 2.345, 3)"},
    {"return lib.format(W'no items')"},
    {"return lib.format(W'%.0c|%5.0c|%-3.1c|%.c|', 65, 66, 67, 68)"},
    {"return lib.format(W'%d|%5.1f', W'12', W' 0x10 ')"},
    // sub, len, upper, lower, rep, reverse, byte, char
    {"return lib.sub(W'hello', 2, -2), lib.sub(W'hello', -3), lib.sub(W'hello', 0)"},
    {"return lib.sub(W'hello', 10), lib.sub(W'hello', -100, 2), lib.sub(W'hello', 3, 2)"},
    {"return lib.sub(W'hello', 2), lib.sub(W'hello', -1, -1), lib.sub(W'', 1, 1)"},
    {"return lib.len(W'hello'), lib.len(W''), lib.len(W'a\\0b'), lib.len(12345)"},
    {"return lib.upper(W'Hello World 123'), lib.lower(W'Hello World 123')"},
    {"return lib.rep(W'ab', 3), lib.rep(W'ab', 0), lib.rep(W'ab', -1), lib.rep(12, 2)"},
    {"return lib.reverse(W'hello'), lib.reverse(W'')"},
    {"return lib.byte(W'ABC'), lib.byte(W'ABC', 2), lib.byte(W'ABC', -1)"},
    {"return lib.byte(W'ABC', 1, -1)"},
    {"return lib.byte(W'ABC', 10), lib.byte(W''), lib.byte(W'ABC', 0, 1)"},
    {"return lib.char(72, 105), lib.char()"},
    // methods, dump
    {"return (W'hello'):upper(), (W'a,b'):find(W','), (W'x'):rep(3)"},
    {R"(local d = lib.dump(function(a) return a + 1 end)
        return type(d), d:byte(1), loadstring(d)(41))"},
};

// Cases that must fail with the same message.
const Case kErrorCases[] = {
    {"lib.find(W'a', W'%')"},
    {"lib.find(W'a', W'[a')"},
    {"lib.gsub(W'abc', W'%w', W'%2')"},
    {"lib.match(W'a', W'%b')"},
    {"lib.match(W'a', W'%fa')"},
    {"lib.match(W'a', W'(')"},
    {"lib.match(W'a', W'a)')"},
    {"lib.match(W'a', W'%1')"},
    {"lib.gsub(W'a', W'a', true)"},
    {"lib.gsub(W'a', W'a', function() return {} end)"},
    {"lib.format(W'%y', 1)"},
    {"lib.format(W'%d')"},
    {"lib.format(W'%123d', 1)"},
    {"lib.format(W'%------d', 1)"},
    {"lib.format(W'%d', {})"},
    {"lib.char(-1)"},
    {"lib.rep(W'x')"},
    {"lib.sub(W'x')"},
    {"lib.dump(print)"},
    {"lib.match(W'x', W'(((((((((((((((((((((((((((((((((x)))))))))))))))))))))))))))))))))')"},
};

// Results tags each returned value with its kind. Where string returns a byte string, tagged "b:",
// wstring must return a wide one, so the expected tags are rewritten to "w:". rfind from position
// 0 only tests the prefix, and the vector is taken by value so the changed copy can be returned.
std::vector<std::string> AsWide(std::vector<std::string> results) {
    for (auto& r : results) {
        if (r.rfind("b:", 0) == 0) {
            r[0] = 'w';
        }
    }
    return results;
}

// Both runs share one Lua state. kByteRun and kWideRun reassign lib and W before each half, and
// Run returns an empty string when such a setup chunk succeeds.
TEST(WStringDiff, EveryFunctionAnswersAsStringDoesForAscii) {
    LuaFixture lua;
    for (const auto& c : kCases) {
        ASSERT_EQ(lua.Run(kByteRun), "");
        std::vector<std::string> expected = lua.Results(c.code);
        ASSERT_EQ(lua.Run(kWideRun), "");
        const std::vector<std::string> actual = lua.Results(c.code);
        // dump is binary in both libraries; everything else that is text must be wide.
        if (std::string_view(c.code).find("dump") == std::string_view::npos) {
            expected = AsWide(expected);
        }
        // A case that returned nothing would make both sides trivially equal, so at least one
        // value is required.
        EXPECT_FALSE(expected.empty()) << c.code;
        EXPECT_EQ(actual, expected) << c.code;
    }
}

// Here Run's return is the error text. It must be non-empty under string, which shows the case
// fails at all, and then identical under wstring.
TEST(WStringDiff, ErrorsMatchString) {
    LuaFixture lua;
    for (const auto& c : kErrorCases) {
        ASSERT_EQ(lua.Run(kByteRun), "");
        const std::string expected = lua.Run(c.code);
        ASSERT_EQ(lua.Run(kWideRun), "");
        const std::string actual = lua.Run(c.code);
        EXPECT_NE(expected, "") << c.code;
        EXPECT_EQ(actual, expected) << c.code;
    }
}

// C leaves the conversion of NaN and out-of-range numbers to integers undefined (the sanitizer
// build stops on it); integer items give for them what the stock library gives on x86-64.
TEST(WStringFormat, IntegerItemsOfNumbersOutsideTheirRangeAreDefined) {
    LuaFixture lua;
    // Worked values: 2^63 is one past the largest 64-bit integer and prints as the smallest, while
    // 2^53 fits and prints exactly. Under %x, -1 shows all 64 bits set, and 2^64 - 2^11 is the
    // largest double below 2^64, so it fits an unsigned 64-bit item. The last row shows %c
    // wrapping 65 + 2^16 back to the character 65.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return wstring.format('%d', 2^63)", "w:-9223372036854775808"},
        {"return wstring.format('%i', -1e300)", "w:-9223372036854775808"},
        {"return wstring.format('%d', 0/0)", "w:-9223372036854775808"},
        {"return wstring.format('%d', -1/0)", "w:-9223372036854775808"},
        {"return wstring.format('%d', 2^53)", "w:9007199254740992"},
        {"return wstring.format('%x', -1)", "w:ffffffffffffffff"},
        {"return wstring.format('%X', 2^63)", "w:8000000000000000"},
        {"return wstring.format('%u', 2^64 - 2^11)", "w:18446744073709549568"},
        {"return wstring.format('%o', 2^64)", "w:0"},
        {"return wstring.format('%x', 1/0)", "w:0"},
        {"return wstring.format('%x', -1/0)", "w:8000000000000000"},
        {"return wstring.format('%u', 0/0)", "w:9223372036854775808"},
        {"return wstring.byte(wstring.format('%c', 65 + 2^16))", "n:65"},
    };
    for (const auto& c : cases) {
        // Each row expects exactly one tagged value.
        EXPECT_EQ(lua.Results(c.code), std::vector<std::string>{c.expected}) << c.code;
    }
}

}  // namespace

namespace {

// Random short subjects and patterns built from pattern pieces: find, match, gsub and gmatch of
// both libraries must agree, errors included.
constexpr const char* kRandomDiff = R"(
local pieces = {'a', 'b', ' ', '.', '%a', '%d', '%s', '%w', '%A', '[a-c]', '[^a]', '[%d_]',
                '(', ')', '()', '*', '+', '-', '?', '^', '$', '%b()', '%f[%w]', '%1', 'x'}
local letters = {'a', 'b', 'c', ' ', '(', ')', '1', '2', '_', 'x'}
local function describe(ok, ...)
  local out = {tostring(ok)}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    out[#out + 1] = (type(v) == 'wstring' and 's' or type(v) == 'string' and 's' or type(v)) ..
                    ':' .. tostring(v)
  end
  return table.concat(out, '|')
end
local function collect(lib, s, p)
  local r = {}
  for a, b in lib.gmatch(s, p) do r[#r + 1] = tostring(a) .. ',' .. tostring(b) end
  return table.concat(r, ';')
end
math.randomseed(20261212)
local checked = 0
for n = 1, 3000 do
  local p, s = {}, {}
  for i = 1, math.random(1, 5) do p[#p + 1] = pieces[math.random(#pieces)] end
  for i = 1, math.random(0, 12) do s[#s + 1] = letters[math.random(#letters)] end
  p, s = table.concat(p), table.concat(s)
  local ws, wp = wstring.sub(s, 1), wstring.sub(p, 1)
  local calls = {
    {'find', function(lib, a, b) return lib.find(a, b) end},
    {'find3', function(lib, a, b) return lib.find(a, b, 3) end},
    {'match', function(lib, a, b) return lib.match(a, b) end},
    {'gsub', function(lib, a, b) return lib.gsub(a, b, '<%0>') end},
    {'gsubf', function(lib, a, b) return lib.gsub(a, b, function(...) return select('#', ...) end) end},
    {'gmatch', function(lib, a, b) return collect(lib, a, b) end},
  }
  for _, c in ipairs(calls) do
    local expected = describe(pcall(c[2], string, s, p))
    local actual = describe(pcall(c[2], wstring, ws, wp))
    if expected ~= actual then
      return 'mismatch ' .. c[1] .. ' s=' .. s .. ' p=' .. p .. '\n' .. expected .. '\n' .. actual
    end
    checked = checked + 1
  end
end
return checked
)";

// The chunk draws 3000 patterns of 1 to 5 pieces, including unbalanced parentheses and a back
// reference so that errors occur, and subjects of 0 to 12 letters. It runs six calls on each
// through pcall in both libraries, and describe prints string and wstring alike as 's', so only
// values and error messages are compared. The fixed seed makes runs repeatable, and the first
// mismatch is returned as text naming the call, subject and pattern.
TEST(WStringDiff, RandomPatternsAgree) {
    LuaFixture lua;
    // 3000 rounds of six calls give 18000 checks; a mismatch returns a string instead, which fails
    // this comparison and prints the case.
    EXPECT_EQ(lua.Results(kRandomDiff), std::vector<std::string>{"n:18000"});
}

}  // namespace
