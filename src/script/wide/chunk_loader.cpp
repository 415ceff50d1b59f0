#include "script/wide/chunk_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "script/wide/wide_internal.h"

namespace vidlark::lua {

namespace {

// Rewrites source text so that stock Lua reads it. A wide literal becomes a power of a boolean
// and its string, `false^"..."` (UTF-8 text) or `true^"..."` (UTF-16 units), of which the
// wstring library's hook makes the wide string; where Lua may report the literal as an error,
// the string comes first. Like the string literal that stock Lua would read, this is no prefix
// expression: a `(` after it starts a new statement instead of a call. As a call argument it goes
// in parentheses opened right after the function. Wide literals of byte text, and literals of
// UTF-16 text that hold only ASCII, keep their source text, so Lua reads and reports them exactly
// as the same literal without the L. In UTF-16 text other literals are rewritten as escaped
// strings, put after the line breaks they spanned: Lua gives a token the line where it ends.
class Translator {
public:
    // `bytes`: byte text, of which `src` is the widened copy; null for UTF-16 text.
    Translator(std::u16string_view src, const char* bytes)
        : src_(src), bytes_(bytes), utf16_(bytes == nullptr) {}

    std::string Run();

private:
    // What the last token was. After a prefix end a string is a call argument; kName is a
    // variable's name that stands where a name is always valid (see WideLiteral).
    enum class Prev { kOther, kPrefixEnd, kName };
    // What the last token leaves to come.
    struct Next {
        bool field = false;       // a field name: it was a '.' or ':'
        bool expression = false;  // an expression: an operator, bracket, comma or keyword
        bool item = false;        // an expression or a variable: a ',' outside brackets
        bool statement = true;    // a statement: the chunk's start, ';' or a block keyword
        bool declared = false;    // a name being declared: after local, function, for
        bool list = false;        // more declared names after ',' '.' ':', or parameters
    };

    uint32_t At(size_t i) const { return i < src_.size() ? src_[i] : 0xFFFFFFFFu; }
    static bool IsNewline(uint32_t c) { return c == '\n' || c == '\r'; }
    static bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
    static bool IsBlank(uint32_t c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || IsNewline(c);
    }
    static bool IsIdentStart(uint32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool IsIdentChar(uint32_t c) { return IsIdentStart(c) || IsDigit(c); }

    // Copies source units [from, to) as Lua will read them: bytes unchanged; in UTF-16 text
    // ASCII units unchanged and others as a byte that is no part of any Lua token.
    void Copy(size_t from, size_t to);
    void Token(size_t from, size_t to, Prev kind);
    // Whether only blanks stand between the last line break and the end of out_, and no token.
    bool LineStart() const;
    // Index of the first unit after a newline sequence at i (\n, \r, \n\r, \r\n count once).
    size_t SkipNewline(size_t i) const;
    // Level of a long bracket [==[ at i, or -1.
    int LongBracketLevel(size_t i) const;
    // End of the long bracket body starting at i (after its opening), or npos when unfinished or
    // when a level-0 body holds "[[", which Lua refuses. Collects the body's units with Lua's
    // newline handling.
    size_t ReadLongBody(size_t i, int level, std::vector<uint32_t>* units, int* lines) const;
    // Reads a quoted literal whose quote is at i; false on an error that Lua must report.
    bool ReadQuoted(size_t i, size_t* end, std::vector<uint32_t>* units, int* lines) const;
    bool IsAscii(size_t from, size_t to) const;
    // A byte-string token [from, to) with its decoded units, `quote` its quote or 0 when long:
    // as it stands, unless UTF-16 text gives it units beyond ASCII; then rewritten from their
    // low bytes.
    void ByteString(size_t from, size_t to, const std::vector<uint32_t>& units, int lines,
                    uint32_t quote);
    // The wide literal whose quoted string is [from, to).
    void WideLiteral(size_t from, size_t to, const std::vector<uint32_t>& units, int lines);
    void EmitQuoted(const char* bytes, size_t n, char quote);
    // Ends the current string token (an argument when it follows a prefix expression).
    void EndString(bool argument);

    std::u16string_view src_;
    const char* bytes_;
    bool utf16_;
    std::string out_;
    std::vector<std::pair<size_t, char>> inserts_;  // parentheses put in at offsets of out_
    Prev prev_ = Prev::kOther;
    size_t prevStart_ = 0;  // the last token's offsets in out_
    size_t prevEnd_ = 0;
    Next next_;
    // For each open bracket: whether its closing one ends a prefix expression (a call, an index,
    // a parenthesised expression; not a table, a table key or a parameter list), and whether it
    // holds expressions (all but a parameter list).
    enum Bracket : uint8_t { kEndsPrefix = 1, kHoldsExpressions = 2 };
    std::vector<uint8_t> brackets_;
    // The last wide literal when it may be an operand: it gets parentheses if `^` follows,
    // which would otherwise bind to its string or boolean.
    size_t wrapOpen_ = std::string::npos;
    size_t wrapClose_ = 0;
};

void Translator::Copy(size_t from, size_t to) {
    if (!utf16_) {
        out_.append(bytes_ + from, to - from);
        return;
    }
    for (size_t i = from; i < to; ++i) {
        const uint32_t c = src_[i];
        out_.push_back(c < 0x80 ? static_cast<char>(c) : '\xFF');
    }
}

bool Translator::LineStart() const {
    for (size_t i = out_.size(); i > prevEnd_; --i) {
        const char c = out_[i - 1];
        if (c == '\n' || c == '\r') {
            return true;
        }
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return false;
}

void Translator::Token(size_t from, size_t to, Prev kind) {
    prevStart_ = out_.size();
    Copy(from, to);
    prev_ = kind;
    prevEnd_ = out_.size();
    next_ = Next{.statement = false};
}

size_t Translator::SkipNewline(size_t i) const {
    const uint32_t c = At(i);
    ++i;
    if (IsNewline(At(i)) && At(i) != c) {
        ++i;
    }
    return i;
}

int Translator::LongBracketLevel(size_t i) const {
    if (At(i) != '[') {
        return -1;
    }
    int level = 0;
    for (++i; At(i) == '='; ++i) {
        ++level;
    }
    return At(i) == '[' ? level : -1;
}

size_t Translator::ReadLongBody(size_t i, int level, std::vector<uint32_t>* units,
                                int* lines) const {
    if (IsNewline(At(i))) {  // a first line break is not part of the text
        i = SkipNewline(i);
        ++*lines;
    }
    while (i < src_.size()) {
        const uint32_t c = src_[i];
        if (c == '[' && level == 0 && At(i + 1) == '[') {
            return std::u16string_view::npos;  // Lua reports the nesting
        }
        if (c == ']') {
            size_t j = i + 1;
            int l = 0;
            while (At(j) == '=') {
                ++j;
                ++l;
            }
            if (l == level && At(j) == ']') {
                return j + 1;
            }
            units->push_back(c);
            ++i;
        } else if (IsNewline(c)) {
            units->push_back('\n');
            ++*lines;
            i = SkipNewline(i);
        } else {
            units->push_back(c);
            ++i;
        }
    }
    return std::u16string_view::npos;
}

bool Translator::ReadQuoted(size_t i, size_t* end, std::vector<uint32_t>* units, int* lines) const {
    const uint32_t quote = src_[i++];
    while (i < src_.size()) {
        uint32_t c = src_[i];
        if (c == quote) {
            *end = i + 1;
            return true;
        }
        if (IsNewline(c)) {
            return false;  // unfinished string
        }
        if (c != '\\') {
            units->push_back(c);
            ++i;
            continue;
        }
        ++i;
        c = At(i);
        switch (c) {
            case 'a':
                units->push_back('\a');
                ++i;
                break;
            case 'b':
                units->push_back('\b');
                ++i;
                break;
            case 'f':
                units->push_back('\f');
                ++i;
                break;
            case 'n':
                units->push_back('\n');
                ++i;
                break;
            case 'r':
                units->push_back('\r');
                ++i;
                break;
            case 't':
                units->push_back('\t');
                ++i;
                break;
            case 'v':
                units->push_back('\v');
                ++i;
                break;
            case '\n':
            case '\r':
                units->push_back('\n');
                ++*lines;
                i = SkipNewline(i);
                break;
            default: {
                if (i >= src_.size()) {
                    return false;
                }
                if (!IsDigit(c)) {
                    units->push_back(c);  // \\, \", \' and any other unit stand for themselves
                    ++i;
                    break;
                }
                uint32_t value = 0;
                int digits = 0;
                do {
                    value = 10 * value + (At(i) - '0');
                    ++i;
                } while (++digits < 3 && IsDigit(At(i)));
                if (value > 255) {
                    return false;  // escape sequence too large
                }
                units->push_back(value);
                break;
            }
        }
    }
    return false;
}

void Translator::EmitQuoted(const char* bytes, size_t n, char quote) {
    out_.push_back(quote);
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\'' && b != '\\') {
            out_.push_back(static_cast<char>(b));
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03u", b);
            out_.append(esc);
        }
    }
    out_.push_back(quote);
}

void Translator::EndString(bool argument) {
    prev_ = argument ? Prev::kPrefixEnd : Prev::kOther;
    prevEnd_ = out_.size();
    next_ = Next{.statement = false};
}

bool Translator::IsAscii(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
        if (src_[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

void Translator::ByteString(size_t from, size_t to, const std::vector<uint32_t>& units, int lines,
                            uint32_t quote) {
    const bool argument = prev_ != Prev::kOther;
    if (!utf16_ || IsAscii(from, to)) {
        Copy(from, to);  // Lua reads exactly the source, error texts included
    } else {
        std::string bytes;
        bytes.reserve(units.size());
        for (const uint32_t u : units) {
            bytes.push_back(static_cast<char>(u & 0xFF));
        }
        out_.append(static_cast<size_t>(lines), '\n');
        EmitQuoted(bytes.data(), bytes.size(), quote == 0 ? '"' : static_cast<char>(quote));
    }
    EndString(argument);
}

void Translator::WideLiteral(size_t from, size_t to, const std::vector<uint32_t>& units,
                             int lines) {
    // A string right after a name, ')' , ']' , '}' or a string that was itself an argument is a
    // call argument: the parenthesis goes right after that token, so no line break comes between
    // a function and its argument list.
    const bool argument = prev_ != Prev::kOther;
    const bool text =  // the literal's bytes are its text
        !utf16_ || (IsAscii(from, to) &&
                    std::all_of(units.begin(), units.end(), [](uint32_t u) { return u < 0x80; }));
    // Stock Lua gives a call with a string argument the line where the string ends; with the
    // parenthesis, the call has the line of the function's last token. When that is a kName, it
    // moves down with the literal: loading a variable fails only in an environment with
    // metamethods, and a syntax error stops at such a name only when it starts a line after an
    // unfinished statement. Other tokens stay, as the instructions they end would change lines.
    const bool moveName = prev_ == Prev::kName &&
                          (lines > 0 || out_.find_first_of("\r\n", prevEnd_) != std::string::npos);
    if (moveName) {
        const std::string name = out_.substr(prevStart_, prevEnd_ - prevStart_);
        std::fill(out_.begin() + static_cast<std::ptrdiff_t>(prevStart_),
                  out_.begin() + static_cast<std::ptrdiff_t>(prevEnd_), ' ');
        out_.append(static_cast<size_t>(lines), '\n');
        out_ += name;
        prevEnd_ = out_.size();
    }
    if (argument) {
        inserts_.emplace_back(prevEnd_, '(');
    }
    // As an operand the boolean comes first: Lua then finds no number without reading the
    // string. Where an operand may be an error, the string comes first, so that the syntax
    // error Lua reports there names it as it would name the plain literal.
    const bool operand = argument || next_.expression;
    const bool wrap = !argument && (next_.expression || next_.item);
    const char* boolean = text ? "false" : "true";
    const bool escaped = !text || (moveName && lines > 0);  // else as it stands in the source
    if (escaped && !moveName) {
        out_.append(static_cast<size_t>(lines), '\n');
    }
    const size_t start = out_.size();
    if (operand) {
        out_ += boolean;
        out_ += '^';
    }
    if (!escaped) {
        Copy(from, to);  // Lua reads it exactly as the literal without the L
    } else if (text) {
        const std::string bytes(units.begin(), units.end());
        EmitQuoted(bytes.data(), bytes.size(), '"');
    } else {
        const std::u16string wide(units.begin(), units.end());
        EmitQuoted(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t), '"');
    }
    if (!operand) {
        out_ += '^';
        out_ += boolean;
    }
    if (argument) {
        out_.push_back(')');
    } else if (wrap) {
        wrapOpen_ = start;
        wrapClose_ = out_.size();
    }
    if (!operand && IsIdentChar(At(to))) {
        out_.push_back(' ');  // the boolean must not run into a following name or numeral
    }
    EndString(argument);
}

// Keywords after which an expression comes.
bool LeadsToExpression(std::u16string_view w) {
    static constexpr std::u16string_view kWords[] = {
        u"return", u"if", u"elseif", u"while", u"until", u"and", u"or", u"not", u"in"};
    return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

bool IsKeyword(std::u16string_view w) {
    switch (w.empty() ? 0 : w[0]) {
        case 'a':
            return w == u"and";
        case 'b':
            return w == u"break";
        case 'd':
            return w == u"do";
        case 'e':
            return w == u"else" || w == u"elseif" || w == u"end";
        case 'f':
            return w == u"false" || w == u"for" || w == u"function";
        case 'i':
            return w == u"if" || w == u"in";
        case 'l':
            return w == u"local";
        case 'n':
            return w == u"nil" || w == u"not";
        case 'o':
            return w == u"or";
        case 'r':
            return w == u"repeat" || w == u"return";
        case 't':
            return w == u"then" || w == u"true";
        case 'u':
            return w == u"until";
        case 'w':
            return w == u"while";
        default:
            return false;
    }
}

std::string Translator::Run() {
    out_.reserve(src_.size() + src_.size() / 8);
    size_t i = 0;
    const size_t n = src_.size();
    while (i < n) {
        const uint32_t c = src_[i];
        if (c == '-' && At(i + 1) == '-') {  // comment
            size_t end;
            const int level = LongBracketLevel(i + 2);
            if (level >= 0) {
                std::vector<uint32_t> body;
                int lines = 0;
                const size_t open = i + 2 + static_cast<size_t>(level) + 2;
                end = ReadLongBody(open, level, &body, &lines);
                if (end == std::u16string_view::npos) {
                    end = n;  // Lua reports the unfinished comment
                }
            } else {
                end = i + 2;
                while (end < n && !IsNewline(src_[end])) {
                    ++end;
                }
            }
            Copy(i, end);
            i = end;
            continue;
        }
        if (IsBlank(c)) {
            size_t end = i + 1;
            while (end < n && IsBlank(src_[end])) {
                ++end;
            }
            Copy(i, end);
            i = end;
            continue;
        }
        if (wrapOpen_ != std::string::npos) {  // a token follows the last wide literal
            if (c == '^') {
                inserts_.emplace_back(wrapOpen_, '(');
                inserts_.emplace_back(wrapClose_, ')');
            }
            wrapOpen_ = std::string::npos;
        }
        if (c == '[' && LongBracketLevel(i) >= 0) {  // long string
            const int level = LongBracketLevel(i);
            std::vector<uint32_t> body;
            int lines = 0;
            const size_t end =
                ReadLongBody(i + static_cast<size_t>(level) + 2, level, &body, &lines);
            if (end == std::u16string_view::npos) {
                Copy(i, n);  // Lua reports the unfinished long string
                break;
            }
            ByteString(i, end, body, lines, 0);
            i = end;
        } else if (c == '"' || c == '\'') {
            size_t end = 0;
            std::vector<uint32_t> body;
            int lines = 0;
            if (!ReadQuoted(i, &end, &body, &lines)) {
                Copy(i, n);  // Lua reports the malformed string
                break;
            }
            ByteString(i, end, body, lines, c);
            i = end;
        } else if (IsIdentStart(c)) {
            size_t end = i + 1;
            while (end < n && IsIdentChar(src_[end])) {
                ++end;
            }
            if (end == i + 1 && c == 'L' && (At(end) == '"' || At(end) == '\'')) {
                size_t litEnd = 0;
                std::vector<uint32_t> body;
                int lines = 0;
                if (!ReadQuoted(end, &litEnd, &body, &lines)) {
                    Copy(end, n);  // Lua reports the malformed string as it would without the L
                    break;
                }
                WideLiteral(end, litEnd, body, lines);
                i = litEnd;
                continue;
            }
            const std::u16string_view word = src_.substr(i, end - i);
            const bool keyword = IsKeyword(word);
            const Next before = next_;
            Prev kind = Prev::kOther;
            if (!keyword && !before.declared) {
                // A name where only a name may stand: after an operator or at a statement's
                // start; the first name on a line is taken to start a statement too.
                kind = !before.field && (before.expression || before.statement || LineStart())
                           ? Prev::kName
                           : Prev::kPrefixEnd;
            }
            Token(i, end, kind);
            if (keyword) {
                next_.expression = LeadsToExpression(word);
                next_.statement =
                    word == u"do" || word == u"then" || word == u"else" || word == u"repeat";
                next_.declared = word == u"local" || word == u"function" || word == u"for";
                next_.list = next_.declared;
            } else {
                next_.list = before.declared;
            }
            i = end;
        } else if (IsDigit(c) || (c == '.' && IsDigit(At(i + 1)))) {  // as Lua reads a numeral
            size_t end = i;
            while (IsDigit(At(end)) || At(end) == '.') {
                ++end;
            }
            if (At(end) == 'e' || At(end) == 'E') {
                ++end;
                if (At(end) == '+' || At(end) == '-') {
                    ++end;
                }
            }
            while (IsIdentChar(At(end))) {
                ++end;
            }
            Token(i, end, Prev::kOther);
            i = end;
        } else {
            const bool closes = c == ')' || c == ']' || c == '}';
            const Next before = next_;
            Prev kind = Prev::kOther;
            const bool parameters = c == '(' && before.list;
            if (c == '(' || c == '[' || c == '{') {
                const bool endsPrefix = c == '(' ? !parameters : prev_ != Prev::kOther;
                brackets_.push_back((endsPrefix ? kEndsPrefix : 0) |
                                    (parameters ? 0 : kHoldsExpressions));
            } else if (closes) {
                kind = brackets_.empty() || (brackets_.back() & kEndsPrefix) ? Prev::kPrefixEnd
                                                                             : Prev::kOther;
                if (!brackets_.empty()) {
                    brackets_.pop_back();
                }
            }
            Token(i, i + 1, kind);
            const bool lone = At(i + 1) != '.' && (i == 0 || src_[i - 1] != '.');
            const bool concat =
                At(i + 1) != '.' && i > 0 && src_[i - 1] == '.' && (i == 1 || src_[i - 2] != '.');
            next_.field = c == ':' || (c == '.' && lone);
            // local a, b / for k, v / function a.b:c / function (a, b)
            next_.declared = parameters || (before.list && (c == ',' || c == '.' || c == ':'));
            next_.list = next_.declared;
            const bool comma = c == ',' && !next_.declared;
            const bool inBrackets = !brackets_.empty() && (brackets_.back() & kHoldsExpressions);
            next_.expression = (c == '.' && concat) || (comma && inBrackets) ||
                               (!parameters && c != 0 && c < 0x80 &&
                                std::strchr("=+-*/%^#<>([{", static_cast<char>(c)));
            next_.item = comma && brackets_.empty();
            next_.statement = c == ';';
            ++i;
        }
    }
    if (inserts_.empty()) {
        return std::move(out_);
    }
    std::string result;
    result.reserve(out_.size() + inserts_.size());
    size_t from = 0;
    for (const auto& [at, paren] : inserts_) {  // recorded in order of offset
        result.append(out_, from, at - from);
        result.push_back(paren);
        from = at;
    }
    result.append(out_, from, std::string::npos);
    return result;
}

bool HasWideLiteral(const char* bytes, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) {
        if (bytes[i] == 'L' && (bytes[i + 1] == '"' || bytes[i + 1] == '\'')) {
            return true;
        }
    }
    return false;
}

int LoadTranslated(lua_State* L, std::u16string_view units, const char* bytes,
                   const char* chunkName) {
    const std::string text = Translator(units, bytes).Run();
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName);
}

}  // namespace

int LoadWideAwareBuffer(lua_State* L, const char* bytes, size_t n, const char* chunkName) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    if (n >= 1 && u[0] == 0x1B) {
        return luaL_loadbuffer(L, bytes, n, chunkName);
    }
    if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        std::u16string text((n - 2) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(u[2 + 2 * i] | (u[3 + 2 * i] << 8));
        }
        return LoadTranslated(L, text, nullptr, chunkName);
    }
    if (!HasWideLiteral(bytes, n)) {
        return luaL_loadbuffer(L, bytes, n, chunkName);
    }
    std::u16string widened(n, u'\0');
    for (size_t i = 0; i < n; ++i) {
        widened[i] = u[i];
    }
    return LoadTranslated(L, widened, bytes, chunkName);
}

int LoadUtf16Text(lua_State* L, std::u16string_view text, const char* chunkName) {
    return LoadTranslated(L, text, nullptr, chunkName);
}

std::u16string QuoteLuaByteLiteral(std::u16string_view value) {
    std::u16string out;
    out.reserve(value.size() + 2);
    out.push_back(u'\'');
    for (const char16_t unit : value) {
        const unsigned low = unit & 0xFFu;
        if (unit >= 0x20 && unit < 0x7F && unit != u'\'' && unit != u'"' && unit != u'\\') {
            out.push_back(unit);
        } else {
            out.push_back(u'\\');
            out.push_back(static_cast<char16_t>(u'0' + low / 100));
            out.push_back(static_cast<char16_t>(u'0' + low / 10 % 10));
            out.push_back(static_cast<char16_t>(u'0' + low % 10));
        }
    }
    out.push_back(u'\'');
    return out;
}

}  // namespace vidlark::lua
