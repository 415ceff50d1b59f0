#pragma once
// Lua's pattern matcher as a template over the code-unit type, so that the wide-string library
// matches exactly as the byte-string library does, unit for unit.
//
// Ported from lstrlib.c of Lua 5.1.5:
// Copyright (C) 1994-2012 Lua.org, PUC-Rio.
// Permission is hereby granted, free of charge, to any person obtaining a copy of this software
// and associated documentation files (the "Software"), to deal in the Software without
// restriction, including without limitation the rights to use, copy, modify, merge, publish,
// distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the
// Software is furnished to do so, subject to the following conditions:
// The above copyright notice and this permission notice shall be included in all copies or
// substantial portions of the Software.
// THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING
// BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
// NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
// DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
// OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
//
// Patterns are terminated by a 0 unit, as in the original.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "script/wide/unit_class.h"

namespace vidlark::lua::pattern {

inline constexpr ptrdiff_t kCapUnfinished = -1;
inline constexpr ptrdiff_t kCapPosition = -2;
inline constexpr int kEsc = '%';

template <typename Ch>
struct MatchState {
    const Ch* src_init;  // start of the subject
    const Ch* src_end;   // end of the subject
    lua_State* L;
    int level;  // total number of captures (finished or unfinished)
    struct {
        const Ch* init;
        ptrdiff_t len;
    } capture[LUA_MAXCAPTURES];
};

template <typename Ch>
inline uint32_t U(Ch c) {
    if constexpr (sizeof(Ch) == 1) {
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<uint32_t>(c);
    }
}

template <typename Ch>
bool IsSpecial(Ch c) {
    switch (U(c)) {
        case '^':
        case '$':
        case '*':
        case '+':
        case '?':
        case '.':
        case '(':
        case '[':
        case '%':
        case '-':
            return true;
        default:
            return false;
    }
}

// True when the 0-terminated pattern has any special unit.
template <typename Ch>
bool HasSpecials(const Ch* p) {
    for (; U(*p) != 0; ++p) {
        if (IsSpecial(*p)) {
            return true;
        }
    }
    return false;
}

template <typename Ch>
int CheckCapture(MatchState<Ch>* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished) {
        return luaL_error(ms->L, "invalid capture index");
    }
    return l;
}

template <typename Ch>
int CaptureToClose(MatchState<Ch>* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCapUnfinished) {
            return level;
        }
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

template <typename Ch>
const Ch* ClassEnd(MatchState<Ch>* ms, const Ch* p) {
    switch (U(*p++)) {
        case kEsc: {
            if (U(*p) == 0) {
                luaL_error(ms->L, "malformed pattern (ends with '%%')");
            }
            return p + 1;
        }
        case '[': {
            if (U(*p) == '^') {
                p++;
            }
            do {  // look for a ']'
                if (U(*p) == 0) {
                    luaL_error(ms->L, "malformed pattern (missing ']')");
                }
                if (U(*(p++)) == kEsc && U(*p) != 0) {
                    p++;  // skip escapes (e.g. '%]')
                }
            } while (U(*p) != ']');
            return p + 1;
        }
        default:
            return p;
    }
}

inline bool MatchClass(uint32_t c, uint32_t cl) {
    bool res;
    const uint32_t lower = cl < 0x80 && cl >= 'A' && cl <= 'Z' ? cl + ('a' - 'A') : cl;
    switch (lower) {
        case 'a':
            res = unit::IsAlpha(c);
            break;
        case 'c':
            res = unit::IsCntrl(c);
            break;
        case 'd':
            res = unit::IsDigit(c);
            break;
        case 'l':
            res = unit::IsLower(c);
            break;
        case 'p':
            res = unit::IsPunct(c);
            break;
        case 's':
            res = unit::IsSpace(c);
            break;
        case 'u':
            res = unit::IsUpper(c);
            break;
        case 'w':
            res = unit::IsAlnum(c);
            break;
        case 'x':
            res = unit::IsXDigit(c);
            break;
        case 'z':
            res = (c == 0);
            break;
        default:
            return cl == c;
    }
    return lower == cl ? res : !res;
}

template <typename Ch>
bool MatchBracketClass(uint32_t c, const Ch* p, const Ch* ec) {
    bool sig = true;
    if (U(*(p + 1)) == '^') {
        sig = false;
        p++;  // skip the '^'
    }
    while (++p < ec) {
        if (U(*p) == kEsc) {
            p++;
            if (MatchClass(c, U(*p))) {
                return sig;
            }
        } else if (U(*(p + 1)) == '-' && (p + 2 < ec)) {
            p += 2;
            if (U(*(p - 2)) <= c && c <= U(*p)) {
                return sig;
            }
        } else if (U(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

template <typename Ch>
bool SingleMatch(uint32_t c, const Ch* p, const Ch* ep) {
    switch (U(*p)) {
        case '.':
            return true;  // matches any unit
        case kEsc:
            return MatchClass(c, U(*(p + 1)));
        case '[':
            return MatchBracketClass(c, p, ep - 1);
        default:
            return U(*p) == c;
    }
}

template <typename Ch>
const Ch* Match(MatchState<Ch>* ms, const Ch* s, const Ch* p);

template <typename Ch>
const Ch* MatchBalance(MatchState<Ch>* ms, const Ch* s, const Ch* p) {
    if (U(*p) == 0 || U(*(p + 1)) == 0) {
        luaL_error(ms->L, "unbalanced pattern");
    }
    if (s >= ms->src_end || *s != *p) {
        return nullptr;
    }
    const Ch b = *p;
    const Ch e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        if (*s == e) {
            if (--cont == 0) {
                return s + 1;
            }
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;  // the subject ends out of balance
}

template <typename Ch>
const Ch* MaxExpand(MatchState<Ch>* ms, const Ch* s, const Ch* p, const Ch* ep) {
    ptrdiff_t i = 0;  // counts maximum expand for item
    while ((s + i) < ms->src_end && SingleMatch(U(*(s + i)), p, ep)) {
        i++;
    }
    // keeps trying to match with the maximum repetitions
    while (i >= 0) {
        const Ch* res = Match(ms, (s + i), ep + 1);
        if (res) {
            return res;
        }
        i--;  // else didn't match; reduce 1 repetition to try again
    }
    return nullptr;
}

template <typename Ch>
const Ch* MinExpand(MatchState<Ch>* ms, const Ch* s, const Ch* p, const Ch* ep) {
    for (;;) {
        const Ch* res = Match(ms, s, ep + 1);
        if (res != nullptr) {
            return res;
        } else if (s < ms->src_end && SingleMatch(U(*s), p, ep)) {
            s++;  // try with one more repetition
        } else {
            return nullptr;
        }
    }
}

template <typename Ch>
const Ch* StartCapture(MatchState<Ch>* ms, const Ch* s, const Ch* p, ptrdiff_t what) {
    int level = ms->level;
    if (level >= LUA_MAXCAPTURES) {
        luaL_error(ms->L, "too many captures");
    }
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const Ch* res = Match(ms, s, p);
    if (res == nullptr) {  // match failed?
        ms->level--;       // undo capture
    }
    return res;
}

template <typename Ch>
const Ch* EndCapture(MatchState<Ch>* ms, const Ch* s, const Ch* p) {
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;  // close capture
    const Ch* res = Match(ms, s, p);
    if (res == nullptr) {                     // match failed?
        ms->capture[l].len = kCapUnfinished;  // undo capture
    }
    return res;
}

template <typename Ch>
const Ch* MatchCapture(MatchState<Ch>* ms, const Ch* s, int l) {
    l = CheckCapture(ms, l);
    const auto len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->src_end - s) >= len) {
        const Ch* c = ms->capture[l].init;
        for (size_t i = 0; i < len; ++i) {
            if (c[i] != s[i]) {
                return nullptr;
            }
        }
        return s + len;
    }
    return nullptr;
}

template <typename Ch>
const Ch* Match(MatchState<Ch>* ms, const Ch* s, const Ch* p) {
init:  // using goto's to optimize tail recursion
    switch (U(*p)) {
        case '(': {                    // start capture
            if (U(*(p + 1)) == ')') {  // position capture?
                return StartCapture(ms, s, p + 2, kCapPosition);
            }
            return StartCapture(ms, s, p + 1, kCapUnfinished);
        }
        case ')': {  // end capture
            return EndCapture(ms, s, p + 1);
        }
        case kEsc: {
            switch (U(*(p + 1))) {
                case 'b': {  // balanced string?
                    s = MatchBalance(ms, s, p + 2);
                    if (s == nullptr) {
                        return nullptr;
                    }
                    p += 4;
                    goto init;
                }
                case 'f': {  // frontier?
                    p += 2;
                    if (U(*p) != '[') {
                        luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                    }
                    const Ch* ep = ClassEnd(ms, p);  // points to what is next
                    const uint32_t previous = (s == ms->src_init) ? 0 : U(*(s - 1));
                    const uint32_t current = (s < ms->src_end) ? U(*s) : 0;
                    if (MatchBracketClass(previous, p, ep - 1) ||
                        !MatchBracketClass(current, p, ep - 1)) {
                        return nullptr;
                    }
                    p = ep;
                    goto init;
                }
                default: {
                    const uint32_t d = U(*(p + 1));
                    if (d >= '0' && d <= '9') {  // capture results (%0-%9)?
                        s = MatchCapture(ms, s, static_cast<int>(d));
                        if (s == nullptr) {
                            return nullptr;
                        }
                        p += 2;
                        goto init;
                    }
                    goto dflt;
                }
            }
        }
        case 0: {      // end of pattern
            return s;  // match succeeded
        }
        case '$': {
            if (U(*(p + 1)) == 0) {  // is the '$' the last unit of the pattern?
                return (s == ms->src_end) ? s : nullptr;  // check end of subject
            }
            goto dflt;
        }
        default:
        dflt : {                             // it is a pattern item
            const Ch* ep = ClassEnd(ms, p);  // points to what is next
            const bool m = s < ms->src_end && SingleMatch(U(*s), p, ep);
            switch (U(*ep)) {
                case '?': {  // optional
                    const Ch* res;
                    if (m && ((res = Match(ms, s + 1, ep + 1)) != nullptr)) {
                        return res;
                    }
                    p = ep + 1;
                    goto init;
                }
                case '*':  // 0 or more repetitions
                    return MaxExpand(ms, s, p, ep);
                case '+':  // 1 or more repetitions
                    return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
                case '-':  // 0 or more repetitions (minimum)
                    return MinExpand(ms, s, p, ep);
                default: {
                    if (!m) {
                        return nullptr;
                    }
                    s++;
                    p = ep;
                    goto init;
                }
            }
        }
    }
}

}  // namespace vidlark::lua::pattern
