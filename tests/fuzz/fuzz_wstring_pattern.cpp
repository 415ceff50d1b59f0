// Patterns and format strings that site scripts build from page text, through the `wstring`
// library as scripts call it: find, match, gmatch, gsub and format. On ASCII text the results
// must be those of the stock string library, which the wide matcher is a port of, save where
// docs/site-scripts.md says they differ.
#include <fuzzer/FuzzedDataProvider.h>
#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "script/wide/wstring.h"

namespace {

// Bytes as units, so that pattern characters are frequent; 0xFF takes the next two bytes as
// one unit of any value.
std::u16string Units(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFF && i + 2 < bytes.size()) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                                (static_cast<unsigned char>(bytes[i + 2]) << 8)));
            i += 2;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

bool IsAscii(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; });
}

// Each call runs under pcall on its own, so a malformed pattern does not hide the others.
// `compare` is set for ASCII texts, given as byte strings too.
constexpr const char* kScript = R"(
local ws, wp, bs, bp, compare = ...
local function pack(...) return { n = select('#', ...), ... } end
local function run(name, f, ...)
  local wide = pack(pcall(f, wstring, ws, wp, ...))
  if not compare then return end
  local byte = pack(pcall(f, string, bs, bp, ...))
  local same = wide.n == byte.n and wide[1] == byte[1]
  for i = 2, wide[1] and wide.n or 1 do
    same = same and tostring(wide[i]) == tostring(byte[i])
  end
  if not same then
    error(string.format('mismatch in %s: %q / %q', name, tostring(wide[2]), tostring(byte[2])), 0)
  end
end
local function list(lib, s, p)
  local out = {}
  for a, b in lib.gmatch(s, p) do out[#out + 1] = tostring(a) .. '|' .. tostring(b) end
  return table.concat(out, ',')
end
run('find', function(lib, s, p, ...) return lib.find(s, p, ...) end)
run('find from -3', function(lib, s, p, ...) return lib.find(s, p, ...) end, -3)
run('plain find', function(lib, s, p, ...) return lib.find(s, p, ...) end, 2, true)
run('match', function(lib, s, p, ...) return lib.match(s, p, ...) end, 2)
run('gmatch', list)
run('gsub', function(lib, s, p) return lib.gsub(s, p, '<%0%1>', 50) end)
run('gsub function', function(lib, s, p)
  return lib.gsub(s, p, function(a, b) return b and tostring(a) .. tostring(b) or nil end)
end)
-- Stock %c writes the low byte of its value and drops a zero; the wide one puts in the unit of
-- the value. Only values 1 to 127 give the same text, so %c of any other leaves format out.
local function sameChars(p, ...)
  local args, arg, at = { ... }, 0, 1
  while true do
    at = p:find('%', at, true)
    if not at then return true end
    if p:sub(at + 1, at + 1) == '%' then
      at = at + 2
    else
      local after, conv = p:match('^[-+ #0]*%d*%.?%d*()(.?)', at + 1)
      arg = arg + 1
      local v = conv == 'c' and tonumber(args[arg])
      if v then
        v = v < 0 and math.ceil(v) or math.floor(v)
        if not (v >= 1 and v <= 127) then return false end
      end
      at = after + 1
    end
  end
end
-- Stock %s cuts a short argument at its first zero; the wide one keeps it whole.
compare = compare and not bs:find('\0', 1, true) and sameChars(bp, bs, 1.5, 42, bs)
run('format', function(lib, s, p) return lib.format(p, s, 1.5, 42, s) end)
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string patternBytes = in.ConsumeRandomLengthString(48);
    const std::string subjectBytes = in.ConsumeRandomLengthString(200);
    // Backtracking is exponential in the number of repetitions, in stock Lua as well.
    if (std::count_if(patternBytes.begin(), patternBytes.end(),
                      [](char c) { return c == '*' || c == '+' || c == '-' || c == '?'; }) > 3) {
        return -1;
    }
    const std::u16string pattern = Units(patternBytes);
    const std::u16string subject = Units(subjectBytes);
    const bool compare = IsAscii(pattern) && IsAscii(subject);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_wstring);
    lua_call(L, 0, 0);
    vidlark::fuzz::Check(luaL_loadstring(L, kScript) == 0, "the script loads");
    vidlark::lua::PushWString(L, subject);
    vidlark::lua::PushWString(L, pattern);
    std::string subjectAscii(subject.begin(), subject.end());
    std::string patternAscii(pattern.begin(), pattern.end());
    lua_pushlstring(L, subjectAscii.data(), subjectAscii.size());
    lua_pushlstring(L, patternAscii.data(), patternAscii.size());
    lua_pushboolean(L, compare);
    if (lua_pcall(L, 5, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        vidlark::fuzz::Check(false, "the wide library answers as the byte library");
    }
    lua_close(L);
    return 0;
}
