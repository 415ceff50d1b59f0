#include "browse/html/HtmlDecode.h"

#include <array>

namespace vidlark {
namespace {

// The "&" and its ";" may be at most this many positions apart (7 characters between).
constexpr std::size_t kMaxReferenceSpan = 8;

struct NamedReference {
    std::u16string_view name;
    char16_t ch;
};

constexpr std::array<NamedReference, 5> kNamed = {{
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"amp", u'&'},
    {u"quot", u'"'},
    {u"nbsp", u' '},
}};

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Decimal value in the manner of the C runtime's wide atol: leading blanks, one sign,
// digits up to the first non-digit, 0 when there is no number. Bodies are at most
// 7 characters long, so the value cannot overflow.
long WideAtol(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    long value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        value = value * 10 + (s[i] - u'0');
    return negative ? -value : value;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return 0;
}

// The character a reference body stands for, or -1 when the body is no reference.
int DecodeBody(std::u16string_view body) {
    if (!body.empty() && body.front() == u'#')
        body.remove_prefix(1);
    const long value = WideAtol(body);
    if (value >= 33 && value <= 126)
        return static_cast<int>(value);
    if (value != 0)
        return -1;
    for (const auto& named : kNamed) {
        if (body == named.name)
            return named.ch;
    }
    if (body.size() == 3 && (body[0] == u'x' || body[0] == u'X')) {
        return HexDigit(body[1]) * 16 + HexDigit(body[2]);
    }
    return -1;
}

}  // namespace

std::u16string DecodeHtmlReferences(std::u16string_view input) {
    input = input.substr(0, input.find(u'\0'));
    std::u16string out;
    out.reserve(input.size());
    std::size_t p = 0;
    while (p < input.size()) {
        const char16_t c = input[p];
        if (c != u'&') {
            out.push_back(c);
            ++p;
            continue;
        }
        // Only the first ";" counts; one further away than the span means no reference.
        const std::size_t semi = input.substr(p + 1, kMaxReferenceSpan).find(u';');
        const int decoded =
            semi == std::u16string_view::npos ? -1 : DecodeBody(input.substr(p + 1, semi));
        if (decoded < 0) {
            out.push_back(c);
            ++p;
            continue;
        }
        if (decoded == 0)
            break;
        out.push_back(static_cast<char16_t>(decoded));
        p += semi + 2;
    }
    return out;
}

}  // namespace vidlark
