// The `wstring` library: the functions of Lua's `string` over UTF-16 code units. The control
// flow of each function follows lstrlib.c of Lua 5.1.5 (see pattern_match.h for its notice),
// so results, argument rules and error texts match `string` unit for unit.
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "common/utf.h"
#include "script/wide/pattern_match.h"
#include "script/wide/unit_class.h"
#include "script/wide/wide_internal.h"
#include "script/wide/wstring.h"

namespace vidlark::lua {

namespace {

using pattern::kCapPosition;
using pattern::kCapUnfinished;
using pattern::kEsc;
using MatchState = pattern::MatchState<char16_t>;

// Turns a 1-based position into a non-negative one against a text of `len` units. With len 5, -1
// gives 5 and -7 gives 0 (clamped from -1). 0 and positive values pass through even past the end,
// so each caller clamps the upper bound itself.
ptrdiff_t PosRelat(ptrdiff_t pos, size_t len) {
    // relative position: negative means back from end
    if (pos < 0) {
        pos += static_cast<ptrdiff_t>(len) + 1;
    }
    return (pos >= 0) ? pos : 0;
}

// A number argument; a wide string holding a numeral counts, as a byte string does for string.
lua_Number CheckNumber(lua_State* L, int arg) {
    // A wide string is turned into a byte string and parsed by Lua's own number rules. The inner
    // block destroys the UTF-8 copy before luaL_argerror can unwind past it.
    if (IsWString(L, arg)) {
        {
            const std::string text = Utf16ToUtf8(ToWString(L, arg));
            lua_pushlstring(L, text.data(), text.size());
        }
        const lua_Number n = lua_tonumber(L, -1);
        // lua_tonumber gives 0 both for a numeral of zero and for a non-numeral, so only a zero
        // result is checked again with lua_isnumber: "0" passes with 0, and "abc" raises.
        const bool ok = n != 0 || lua_isnumber(L, -1);
        lua_pop(L, 1);
        if (!ok) {
            luaL_argerror(L, arg, "number expected, got wstring");
        }
        return n;
    }
    return luaL_checknumber(L, arg);
}

// A number for an integer format item. C leaves the conversion of NaN and of values outside
// the target type undefined; here they give what the stock string library gives on x86-64:
// the lowest value for the signed items.
LUA_INTFRM_T ToFormatInteger(lua_Number n) {
    using Limits = std::numeric_limits<LUA_INTFRM_T>;
    constexpr auto kLowest = static_cast<lua_Number>(Limits::min());  // exactly -2^63
    // The negated range test is also true for NaN, since every comparison with NaN is false. The
    // kept range is [-2^63, 2^63), so 1e19 and -1e19 both give the lowest value, while 3.9
    // truncates to 3.
    if (!(n >= kLowest && n < -kLowest))
        return Limits::min();
    return static_cast<LUA_INTFRM_T>(n);
}

// For the unsigned items -1 reads as all bits set, 2^64 and above as 0, and NaN and values
// below -2^63 as 2^63.
unsigned LUA_INTFRM_T ToFormatUnsigned(lua_Number n) {
    constexpr auto kSignedEnd = -static_cast<lua_Number>(std::numeric_limits<LUA_INTFRM_T>::min());
    // Traced: 2^64 gives 0 here, 2^63 takes the direct cast below, and -1 goes through
    // ToFormatInteger as -1, whose unsigned cast has all bits set.
    if (n >= 2 * kSignedEnd)
        return 0;
    if (n >= kSignedEnd)
        return static_cast<unsigned LUA_INTFRM_T>(n);
    return static_cast<unsigned LUA_INTFRM_T>(ToFormatInteger(n));
}

void AppendAscii(std::u16string& out, const char* s) {
    // Each byte becomes one unit of the same value. The cast through unsigned char keeps bytes
    // above 0x7F from sign-extending.
    for (; *s; ++s) {
        out.push_back(static_cast<unsigned char>(*s));
    }
}

// A result buffer on the stack, its memory freed by the collector. A Lua error unwinds past C++
// frames without running destructors, so a buffer that is being filled while the script's code
// or a pattern error may raise must not be a plain local.
std::u16string& PushScratch(lua_State* L) {
    auto* text = new (lua_newuserdata(L, sizeof(std::u16string))) std::u16string();
    // luaL_newmetatable reports a new table only on its first use in a state, so the __gc
    // finalizer is set once and shared by every scratch buffer. It runs the destructor that a Lua
    // error would otherwise skip.
    if (luaL_newmetatable(L, "vidlark.wstring.scratch")) {
        lua_pushcfunction(L, [](lua_State* S) -> int {
            static_cast<std::u16string*>(lua_touserdata(S, 1))->~basic_string();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    return *text;
}

// Pushes the finished text of a scratch buffer and gives its memory back at once.
void PushScratchResult(lua_State* L, std::u16string& b) {
    PushWString(L, b);
    // Swapping with an empty string releases the capacity now instead of at the next collection,
    // and the finalizer later destroys only an empty string.
    std::u16string().swap(b);
}

// Plain search for `p` in `s` from unit `from`. The first unit is found with memchr on its low
// byte, which is as fast as the byte library's search on ASCII texts.
size_t FindUnits(std::u16string_view s, std::u16string_view p, size_t from) {
    // An empty pattern is found at `from` itself, even when `from` equals the text length.
    if (p.empty()) {
        return from;
    }
    if (from > s.size() || p.size() > s.size() - from) {
        return std::u16string_view::npos;
    }
    constexpr size_t kLowByte = std::endian::native == std::endian::little ? 0 : 1;
    const char16_t first = p[0];
    const auto low = static_cast<unsigned char>(first & 0xFF);
    const auto* base = reinterpret_cast<const unsigned char*>(s.data());
    const size_t last = s.size() - p.size();  // last possible start
    size_t i = from;
    while (i <= last) {
        // The search covers the bytes of every remaining start unit, so a hit may land on a high
        // byte. Looking for u'A' (low byte 0x41) also stops on the high byte of unit 0x4100; the
        // parity test below rejects that hit before any units are compared.
        const void* hit = std::memchr(base + 2 * i, low, 2 * (last - i + 1));
        if (hit == nullptr) {
            break;
        }
        const auto off = static_cast<size_t>(static_cast<const unsigned char*>(hit) - base);
        i = off / 2;
        if (off % 2 == kLowByte && s[i] == first &&
            std::memcmp(s.data() + i + 1, p.data() + 1, 2 * (p.size() - 1)) == 0) {
            return i;
        }
        ++i;
    }
    return std::u16string_view::npos;
}

int StrLen(lua_State* L) {
    // The length counts UTF-16 code units, so a character outside the BMP counts as 2.
    lua_pushinteger(L, static_cast<lua_Integer>(CheckWText(L, 1).size()));
    return 1;
}

int StrSub(lua_State* L) {
    const std::u16string_view s = CheckWText(L, 1);
    const size_t l = s.size();
    // Traced with 5 units: sub(-3) gives start 3 and end 5, which is units 3 to 5. sub(0, 10) is
    // clamped to 1 and 5, and sub(4, 2) gives the empty string.
    ptrdiff_t start = PosRelat(luaL_checkinteger(L, 2), l);
    ptrdiff_t end = PosRelat(luaL_optinteger(L, 3, -1), l);
    if (start < 1) {
        start = 1;
    }
    if (end > static_cast<ptrdiff_t>(l)) {
        end = static_cast<ptrdiff_t>(l);
    }
    if (start <= end) {
        PushWString(L, s.substr(start - 1, end - start + 1));
    } else {
        PushWString(L, u"");
    }
    return 1;
}

int StrReverse(lua_State* L) {
    const std::u16string_view s = CheckWText(L, 1);
    // Units are reversed one by one, so the two halves of a surrogate pair end up swapped.
    PushWString(L, std::u16string(s.rbegin(), s.rend()));
    return 1;
}

template <uint32_t (*Map)(uint32_t)>
int StrMapCase(lua_State* L) {
    const std::u16string_view s = CheckWText(L, 1);
    std::u16string out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) {
        out[i] = static_cast<char16_t>(Map(s[i]));
    }
    PushWString(L, out);
    return 1;
}

int StrRep(lua_State* L) {
    const std::u16string_view s = CheckWText(L, 1);
    int n = luaL_checkint(L, 2);
    std::u16string out;
    if (n > 0) {
        out.reserve(s.size() * static_cast<size_t>(n));
    }
    while (n-- > 0) {
        out.append(s);
    }
    PushWString(L, out);
    return 1;
}

int StrByte(lua_State* L) {
    const std::u16string_view s = CheckWText(L, 1);
    const size_t l = s.size();
    ptrdiff_t posi = PosRelat(luaL_optinteger(L, 2, 1), l);
    // The end defaults to the start after its relative form is resolved, so byte(s, -1) gives only
    // the last unit.
    ptrdiff_t pose = PosRelat(luaL_optinteger(L, 3, posi), l);
    if (posi <= 0) {
        posi = 1;
    }
    if (static_cast<size_t>(pose) > l) {
        pose = static_cast<ptrdiff_t>(l);
    }
    if (posi > pose) {
        return 0;  // empty interval; return no values
    }
    const int n = static_cast<int>(pose - posi + 1);
    // The int count n is checked against the real span, since a wrapped count would make posi + n
    // fall at or below pose.
    if (posi + n <= pose) {  // overflow?
        luaL_error(L, "string slice too long");
    }
    luaL_checkstack(L, n, "string slice too long");
    for (int i = 0; i < n; i++) {
        lua_pushinteger(L, s[posi + i - 1]);
    }
    return n;
}

int StrChar(lua_State* L) {
    const int n = lua_gettop(L);
    std::u16string out;
    out.reserve(n);
    for (int i = 1; i <= n; i++) {
        const int c = luaL_checkint(L, i);
        // Each argument is one code unit, so any value from 0 to 0xFFFF is accepted, surrogate
        // halves included.
        luaL_argcheck(L, c >= 0 && c <= 0xFFFF, i, "invalid value");
        out.push_back(static_cast<char16_t>(c));
    }
    PushWString(L, out);
    return 1;
}

int DumpWriter(lua_State*, const void* b, size_t size, void* buffer) {
    // Each chunk that lua_dump produces goes into the Lua buffer, and returning 0 tells lua_dump
    // to go on.
    luaL_addlstring(static_cast<luaL_Buffer*>(buffer), static_cast<const char*>(b), size);
    return 0;
}

// A dump is binary, so it is a byte string, exactly as string.dump gives it.
int StrDump(lua_State* L) {
    luaL_Buffer b;
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    luaL_buffinit(L, &b);
    if (lua_dump(L, DumpWriter, &b) != 0) {
        luaL_error(L, "unable to dump given function");
    }
    luaL_pushresult(&b);
    return 1;
}

// ---- pattern matching --------------------------------------------------------------------

void PushOneCapture(MatchState* ms, int i, const char16_t* s, const char16_t* e) {
    // Index 0 with no captures stands for the whole match. A higher index beyond the captures that
    // were made is an error.
    if (i >= ms->level) {
        if (i == 0) {                                           // ms->level == 0, too
            PushWString(ms->L, std::u16string_view(s, e - s));  // add whole match
        } else {
            luaL_error(ms->L, "invalid capture index");
        }
    } else {
        const ptrdiff_t l = ms->capture[i].len;
        if (l == kCapUnfinished) {
            luaL_error(ms->L, "unfinished capture");
        }
        if (l == kCapPosition) {
            lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
        } else {
            PushWString(ms->L, std::u16string_view(ms->capture[i].init, l));
        }
    }
}

int PushCaptures(MatchState* ms, const char16_t* s, const char16_t* e) {
    // When there are no captures, a whole-match value is pushed only if `s` is non-null. find
    // passes null, so it returns just its two positions.
    const int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++) {
        PushOneCapture(ms, i, s, e);
    }
    return nlevels;  // number of values pushed
}

int StrFindAux(lua_State* L, bool find) {
    const std::u16string_view subject = CheckWText(L, 1);
    const std::u16string_view pat = CheckWText(L, 2);
    const char16_t* s = subject.data();
    const size_t l1 = subject.size();
    const char16_t* p = pat.data();
    // The start becomes a 0-based offset clamped to [0, l1]. An offset of l1 still lets an empty
    // pattern match at the end.
    ptrdiff_t init = PosRelat(luaL_optinteger(L, 3, 1), l1) - 1;
    if (init < 0) {
        init = 0;
    } else if (static_cast<size_t>(init) > l1) {
        init = static_cast<ptrdiff_t>(l1);
    }
    // The pattern's data is followed by a 0 unit, which HasSpecials and Match read as its end. A
    // true fourth argument, or a pattern without special units, takes the plain search.
    if (find && (lua_toboolean(L, 4) || !pattern::HasSpecials(p))) {
        // a plain search
        const size_t at = FindUnits(subject, pat, static_cast<size_t>(init));
        if (at != std::u16string_view::npos) {
            lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
            lua_pushinteger(L, static_cast<lua_Integer>(at + pat.size()));
            return 2;
        }
    } else {
        MatchState ms;
        // A leading '^' is stripped, and it limits the loop below to a single attempt at the start
        // offset.
        const bool anchor = (*p == u'^');
        if (anchor) {
            p++;
        }
        const char16_t* s1 = s + init;
        ms.L = L;
        ms.src_init = s;
        ms.src_end = s + l1;
        do {
            ms.level = 0;
            const char16_t* res = pattern::Match(&ms, s1, p);
            if (res != nullptr) {
                if (find) {
                    // The start is 1-based, and res - s, the offset just past the match, is the
                    // 1-based end: a match of 2 units at offset 0 gives 1 and 2.
                    lua_pushinteger(L, s1 - s + 1);  // start
                    lua_pushinteger(L, res - s);     // end
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);  // not found
    return 1;
}

int StrFind(lua_State* L) {
    return StrFindAux(L, true);
}
int StrMatch(lua_State* L) {
    return StrFindAux(L, false);
}

// The three upvalues are the subject, the pattern and the 0-based offset where the next search
// starts. The first two are wide strings because Gmatch converted them in place.
int GmatchAux(lua_State* L) {
    MatchState ms;
    const std::u16string_view subject = ToWString(L, lua_upvalueindex(1));
    const char16_t* s = subject.data();
    const char16_t* p = ToWString(L, lua_upvalueindex(2)).data();
    ms.L = L;
    ms.src_init = s;
    ms.src_end = s + subject.size();
    for (const char16_t* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3)));
         src <= ms.src_end; src++) {
        ms.level = 0;
        const char16_t* e = pattern::Match(&ms, src, p);
        if (e != nullptr) {
            lua_Integer newstart = e - s;
            // An empty match moves the next start one unit on. Over "ab", the pattern "x*" yields
            // empty matches at offsets 0, 1 and 2, then nothing.
            if (e == src) {
                newstart++;  // empty match? go at least one position
            }
            lua_pushinteger(L, newstart);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;  // not found
}

int Gmatch(lua_State* L) {
    // CheckWText replaces a byte string or number argument with its wide string. After settop, the
    // two kept slots become upvalues holding wide strings, whose units stay alive with the
    // closure.
    CheckWText(L, 1);
    CheckWText(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, Guarded<GmatchAux>, 3);
    return 1;
}

// Appends the text of a capture (a position capture as its number).
void AddCapture(MatchState* ms, std::u16string& b, int i, const char16_t* s, const char16_t* e) {
    PushOneCapture(ms, i, s, e);
    // A position capture arrives as a number and is written as its decimal text; any other capture
    // is a wide string.
    if (lua_type(ms->L, -1) == LUA_TNUMBER) {
        AppendAscii(b, lua_tostring(ms->L, -1));
    } else {
        b.append(ToWString(ms->L, -1));
    }
    lua_pop(ms->L, 1);
}

void AddS(MatchState* ms, std::u16string& b, const char16_t* s, const char16_t* e,
          std::u16string_view news) {
    const size_t l = news.size();
    const char16_t* n = news.data();  // followed by a 0 unit, as the original relies on
    for (size_t i = 0; i < l; i++) {
        if (n[i] != kEsc) {
            b.push_back(n[i]);
        } else {
            i++;  // skip ESC
            // After the escape, a digit 1 to 9 names a capture (index digit - 1) and 0 names the
            // whole match. Any other unit is copied as it is, so "%%" yields "%".
            if (n[i] < u'0' || n[i] > u'9') {
                b.push_back(n[i]);
            } else if (n[i] == u'0') {
                b.append(s, e - s);
            } else {
                AddCapture(ms, b, n[i] - u'1', s, e);
            }
        }
    }
}

void AddValue(MatchState* ms, std::u16string& b, const char16_t* s, const char16_t* e,
              std::u16string_view news, bool textRepl) {
    lua_State* L = ms->L;
    if (textRepl) {
        AddS(ms, b, s, e, news);
        return;
    }
    // A function gets every capture (or the whole match) as arguments and may raise. A table is
    // indexed with the first capture or with the whole match.
    if (lua_type(L, 3) == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
    } else {  // a table
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
    }
    if (!lua_toboolean(L, -1)) {  // nil or false?
        b.append(s, e - s);       // keep original text
    } else if (IsWString(L, -1)) {
        b.append(ToWString(L, -1));
    } else if (lua_isstring(L, -1)) {
        size_t n = 0;
        const char* t = lua_tolstring(L, -1, &n);
        b.append(Utf8ToUtf16(std::string_view(t, n)));
    } else {
        luaL_error(L, "invalid replacement value (a %s)", TypeName(L, -1));
    }
    lua_pop(L, 1);
}

int StrGsub(lua_State* L) {
    const std::u16string_view subject = CheckWText(L, 1);
    const char16_t* src = subject.data();
    const char16_t* p = CheckWText(L, 2).data();
    const int tr = lua_type(L, 3);
    // A number, byte string or wide string is a text replacement, and CheckWText then turns it
    // into a wide string in place.
    const bool textRepl = tr == LUA_TNUMBER || tr == LUA_TSTRING || IsWString(L, 3);
    luaL_argcheck(L, textRepl || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    const std::u16string_view news = textRepl ? CheckWText(L, 3) : std::u16string_view();
    // The default limit of length + 1 is enough for a substitution at every position, including
    // the empty match at the end.
    const int max_s = luaL_optint(L, 4, static_cast<int>(subject.size() + 1));
    const bool anchor = (*p == u'^');
    if (anchor) {
        p++;
    }
    int n = 0;
    MatchState ms;
    // The scratch buffer sits above the arguments, so stack slot 3 still holds the replacement
    // function or table for AddValue.
    std::u16string& b = PushScratch(L);
    b.reserve(subject.size());
    ms.L = L;
    ms.src_init = src;
    ms.src_end = src + subject.size();
    while (n < max_s) {
        ms.level = 0;
        const char16_t* e = pattern::Match(&ms, src, p);
        if (e) {
            n++;
            AddValue(&ms, b, src, e, news, textRepl);
        }
        // A non-empty match skips the matched units. Otherwise one unit is copied and the next
        // start is tried, and the loop stops at the end of the subject.
        if (e && e > src) {  // non empty match?
            src = e;         // skip it
        } else if (src < ms.src_end) {
            b.push_back(*src++);
        } else {
            break;
        }
        if (anchor) {
            break;
        }
    }
    b.append(src, ms.src_end - src);
    PushScratchResult(L, b);
    lua_pushinteger(L, n);  // number of substitutions
    return 2;
}

// ---- format ------------------------------------------------------------------------------

constexpr size_t kMaxItem = 512;
constexpr char kFlags[] = "-+ #0";
// Room for '%', the flags, two width digits, '.', two precision digits, the length modifier and
// the conversion. Each sizeof counts a terminator, so the sum leaves spare bytes.
constexpr size_t kMaxFormat = sizeof(kFlags) + sizeof(LUA_INTFRMLEN) + 10;

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Quote, backslash and newline get a backslash before them, and the newline itself stays. A
// carriage return becomes \r, a 0 unit becomes \000, and every other unit is copied as it is.
void AddQuoted(lua_State* L, std::u16string& b, int arg) {
    const std::u16string_view s = CheckWText(L, arg);
    b.push_back(u'"');
    for (const char16_t c : s) {
        switch (c) {
            case u'"':
            case u'\\':
            case u'\n':
                b.push_back(u'\\');
                b.push_back(c);
                break;
            case u'\r':
                b.append(u"\\r");
                break;
            case u'\0':
                b.append(u"\\000");
                break;
            default:
                b.push_back(c);
                break;
        }
    }
    b.push_back(u'"');
}

const char16_t* ScanFormat(lua_State* L, const char16_t* strfrmt, char* form) {
    const char16_t* p = strfrmt;
    // Only ASCII units are looked up among the flags. The 0 test keeps strchr from matching the
    // flags string's own terminator.
    while (*p != 0 && *p < 0x80 && std::strchr(kFlags, static_cast<char>(*p)) != nullptr) {
        p++;  // skip flags
    }
    // Six or more flag units raise. Fewer may repeat a flag, as in "--".
    if (static_cast<size_t>(p - strfrmt) >= sizeof(kFlags)) {
        luaL_error(L, "invalid format (repeated flags)");
    }
    if (IsAsciiDigit(*p))
        p++;  // skip width
    if (IsAsciiDigit(*p))
        p++;  // (2 digits at most)
    if (*p == u'.') {
        p++;
        if (IsAsciiDigit(*p))
            p++;  // skip precision
        if (IsAsciiDigit(*p))
            p++;  // (2 digits at most)
    }
    if (IsAsciiDigit(*p)) {
        luaL_error(L, "invalid format (width or precision too long)");
    }
    *(form++) = '%';
    // The copy runs through p inclusive, so the conversion unit ends the form: "-5.2f" gives
    // "%-5.2f".
    for (const char16_t* q = strfrmt; q <= p; ++q) {
        // Units beyond ASCII can only be the conversion itself, which is then rejected.
        *(form++) = *q < 0x80 ? static_cast<char>(*q) : '?';
    }
    *form = '\0';
    return p;
}

void AddIntLen(char* form) {
    // For "%5d" (l = 3), the 'd' is saved and the modifier is copied from index 2, then 'd' and
    // the terminator follow it. sizeof counts the modifier's terminator, hence the -2 and -1.
    const size_t l = std::strlen(form);
    const char spec = form[l - 1];
    std::strcpy(form + l - 1, LUA_INTFRMLEN);
    form[l + sizeof(LUA_INTFRMLEN) - 2] = spec;
    form[l + sizeof(LUA_INTFRMLEN) - 1] = '\0';
}

// Width and precision of `form` applied to a text, counted in units (what sprintf does for
// bytes with %s).
void AddPadded(std::u16string& b, const char* form, std::u16string_view text) {
    // Reads the form past its '%'. A '-' among the flags pads on the right, and the padding is
    // always spaces. For "%5.2s" and "abcdef", the text is cut to "ab" and three spaces go before
    // it.
    const char* f = form + 1;
    bool left = false;
    for (; *f && std::strchr(kFlags, *f); ++f) {
        left = left || *f == '-';
    }
    size_t width = 0;
    for (; *f >= '0' && *f <= '9'; ++f) {
        width = width * 10 + static_cast<size_t>(*f - '0');
    }
    if (*f == '.') {
        size_t precision = 0;
        for (++f; *f >= '0' && *f <= '9'; ++f) {
            precision = precision * 10 + static_cast<size_t>(*f - '0');
        }
        text = text.substr(0, precision);
    }
    const size_t pad = width > text.size() ? width - text.size() : 0;
    if (!left) {
        b.append(pad, u' ');
    }
    b.append(text);
    if (left) {
        b.append(pad, u' ');
    }
}

int StrFormat(lua_State* L) {
    const int top = lua_gettop(L);
    int arg = 1;
    const std::u16string_view format = CheckWText(L, arg);
    const char16_t* strfrmt = format.data();
    const char16_t* strfrmt_end = strfrmt + format.size();
    // The result goes into a scratch buffer, since a bad argument or conversion raises midway
    // through the format.
    std::u16string& b = PushScratch(L);
    while (strfrmt < strfrmt_end) {
        if (*strfrmt != kEsc) {
            b.push_back(*strfrmt++);
        } else if (*++strfrmt == kEsc) {
            b.push_back(*strfrmt++);  // %%
        } else {                      // format item
            char form[kMaxFormat];    // to store the format ('%...')
            char buff[kMaxItem];      // to store the formatted item
            if (++arg > top) {
                luaL_argerror(L, arg, "no value");
            }
            strfrmt = ScanFormat(L, strfrmt, form);
            const char16_t conv = *strfrmt++;
            switch (conv) {
                case u'c': {
                    const auto c = ToFormatInteger(CheckNumber(L, arg));
                    // The unit is the low 16 bits of the integer, so 65601 (0x10041) gives u'A'.
                    const char16_t unit = static_cast<char16_t>(c & 0xFFFF);
                    if (char* dot = std::strchr(form, '.')) {
                        *dot = '\0';  // printf ignores a precision with %c, and so does string
                    }
                    AddPadded(b, form, std::u16string_view(&unit, 1));
                    continue;
                }
                case u'd':
                case u'i':
                    AddIntLen(form);
                    std::snprintf(buff, sizeof buff, form, ToFormatInteger(CheckNumber(L, arg)));
                    break;
                case u'o':
                case u'u':
                case u'x':
                case u'X':
                    AddIntLen(form);
                    std::snprintf(buff, sizeof buff, form, ToFormatUnsigned(CheckNumber(L, arg)));
                    break;
                case u'e':
                case u'E':
                case u'f':
                case u'g':
                case u'G':
                    std::snprintf(buff, sizeof buff, form,
                                  static_cast<double>(CheckNumber(L, arg)));
                    break;
                case u'q':
                    AddQuoted(L, b, arg);
                    continue;
                case u's': {
                    const std::u16string_view s = CheckWText(L, arg);
                    // Width has at most two digits, so a text of 100 units or more cannot be
                    // padded. With no precision to cut it, such a text is appended whole.
                    if (!std::strchr(form, '.') && s.size() >= 100) {
                        b.append(s);  // no precision and a long text: keep it whole
                    } else {
                        AddPadded(b, form, s);
                    }
                    continue;
                }
                default: {  // also treat cases 'pnLlh'
                    {       // gone before the error is raised
                        // The name is made as UTF-8 so that a conversion unit beyond ASCII shows
                        // as its character. The block ends the std::string before luaL_error
                        // unwinds.
                        const std::string name = Utf16ToUtf8(std::u16string_view(&conv, 1));
                        lua_pushlstring(L, name.data(), name.size());
                    }
                    return luaL_error(L, "invalid option '%%%s' to 'format'", lua_tostring(L, -1));
                }
            }
            AppendAscii(b, buff);
        }
    }
    PushScratchResult(L, b);
    return 1;
}

const luaL_Reg kLib[] = {
    {"byte", StrByte},
    {"char", StrChar},
    {"dump", StrDump},
    {"find", StrFind},
    {"format", StrFormat},
#if defined(LUA_COMPAT_GFIND)
    {"gfind", Gmatch},
#endif
    {"gmatch", Gmatch},
    {"gsub", StrGsub},
    {"len", StrLen},
    {"lower", StrMapCase<unit::ToLower>},
    {"match", StrMatch},
    {"rep", StrRep},
    {"reverse", StrReverse},
    {"sub", StrSub},
    {"upper", StrMapCase<unit::ToUpper>},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace vidlark::lua

extern "C" int luaopen_wstring(lua_State* L) {
    vidlark::lua::RegisterGuarded(L, "wstring", vidlark::lua::kLib);
    // The index of the top slot, where the library table is expected, lets InstallWideBase point
    // the wide metatable's __index at it. This is how w:find(...) reaches these functions, and
    // that same table is returned.
    vidlark::lua::InstallWideBase(L, lua_gettop(L));
    return 1;
}
