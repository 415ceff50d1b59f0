/*
 * Decides which texts a movie could load as addresses, resolves relative ones against the movie's
 * address, and reads the Flash variables from its query. Split cuts a text into scheme, authority,
 * path and query after dropping any fragment; RemoveDotSegments tidies the path and Join rebuilds
 * the text. ResolveAddress combines these three, and AddressVariablesOf passes each value from
 * FlashVariablesOf through LooksLikeAddress and then ResolveAddress.
 */
#include "platform/flashkit/MovieAddress.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vidlark::flashkit {
namespace {

constexpr std::size_t kMaxAddressLength = 4096;

// Network schemes only: a movie from the web must not make us read local files.
constexpr std::array<std::string_view, 9> kSchemes = {"http",   "https", "rtmp",  "rtmpt", "rtmpe",
                                                      "rtmpte", "rtmps", "rtmfp", "ftp"};

// Extensions a relative path must end in to count as an address; they are kept lowercase for
// EqualsNoCase.
constexpr std::array<std::string_view, 22> kExtensions = {
    "swf", "flv",  "f4v", "mp4", "m4v",  "mov", "webm", "mkv",  "mp3", "aac",  "m3u8",
    "xml", "smil", "php", "asp", "aspx", "jsp", "cgi",  "json", "txt", "html", "htm"};

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only the first argument is lowercased, so the second must already be lowercase, as every entry
// of kSchemes and kExtensions is.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == y; });
}

// Length of the "scheme:" prefix without the colon, or 0 when there is none.
std::size_t SchemeLength(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':')
            return i;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return 0;
}

struct Parts {
    std::string_view scheme, authority, path, query;
    bool hasScheme = false, hasAuthority = false, hasQuery = false;
};

Parts Split(std::string_view s) {
    Parts p;
    if (const auto hash = s.find('#'); hash != std::string_view::npos)
        s = s.substr(0, hash);
    if (const std::size_t n = SchemeLength(s)) {
        p.scheme = s.substr(0, n);
        p.hasScheme = true;
        s.remove_prefix(n + 1);
    }
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        const std::size_t end = std::min(s.find_first_of("/?"), s.size());
        p.authority = s.substr(0, end);
        p.hasAuthority = true;
        s.remove_prefix(end);
    }
    if (const auto q = s.find('?'); q != std::string_view::npos) {
        p.query = s.substr(q + 1);
        p.hasQuery = true;
        s = s.substr(0, q);
    }
    p.path = s;
    return p;
}

// "." drops itself and ".." drops the segment before it, if any, so a leading ".." is lost:
// "/a/b/../c" gives "/a/c" and "../x" gives "x". A path ending in "/", "." or ".." keeps a
// trailing slash unless nothing is left, and empty middle segments, as in "a//b", stay.
std::string RemoveDotSegments(std::string_view in) {
    std::vector<std::string_view> out;
    const bool absolute = in.starts_with('/');
    bool trailingSlash = false;
    std::size_t pos = absolute ? 1 : 0;
    while (pos <= in.size()) {
        const std::size_t end = std::min(in.find('/', pos), in.size());
        const std::string_view seg = in.substr(pos, end - pos);
        const bool last = end == in.size();
        trailingSlash = false;
        if (seg == ".") {
            trailingSlash = true;
        } else if (seg == "..") {
            if (!out.empty())
                out.pop_back();
            trailingSlash = true;
        } else if (!last || !seg.empty()) {
            out.push_back(seg);
        } else {
            trailingSlash = true;
        }
        pos = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i)
            result += '/';
        result += out[i];
    }
    if (trailingSlash && !out.empty())
        result += '/';
    return result;
}

std::string Join(const Parts& p, const std::string& path, std::string_view query, bool hasQuery) {
    std::string out;
    if (p.hasScheme)
        out.append(p.scheme).append(":");
    if (p.hasAuthority)
        out.append("//").append(p.authority);
    out += path;
    if (hasQuery)
        out.append("?").append(query);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Only a '%' followed by two hex digits is decoded: "a%2Fb" gives "a/b", while a stray '%' and any
// '+' stay as they are.
std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

bool LooksLikeAddress(std::string_view text) {
    if (text.empty() || text.size() > kMaxAddressLength)
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\')
            return false;
    }
    if (const std::size_t n = SchemeLength(text)) {
        const std::string_view scheme = text.substr(0, n);
        const std::string_view rest = text.substr(n + 1);
        return rest.starts_with("//") && rest.size() > 2 &&
               std::any_of(kSchemes.begin(), kSchemes.end(),
                           [&](std::string_view k) { return EqualsNoCase(scheme, k); });
    }
    if (text.starts_with("//")) {
        // With no further '/', find gives npos and substr takes the rest, so "//a.b" and "//a.b/x"
        // both pass.
        const std::string_view host = text.substr(2, text.find('/', 2) - 2);
        return host.find('.') != std::string_view::npos;
    }
    // A relative path: it must name a file of a kind a movie loads.
    const std::string_view path = text.substr(0, text.find_first_of("?#"));
    if (path.find(':') != std::string_view::npos)
        return false;
    const std::size_t dot = path.rfind('.');
    // No dot, a dot only at the start (".swf"), or one in a directory name ("a.b/c") means no
    // extension.
    if (dot == std::string_view::npos || dot == 0 ||
        path.find('/', dot) != std::string_view::npos) {
        return false;
    }
    const std::string_view ext = path.substr(dot + 1);
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](std::string_view k) { return EqualsNoCase(ext, k); });
}

std::string ResolveAddress(std::string_view base, std::string_view reference) {
    const Parts r = Split(reference);
    if (r.hasScheme)
        return Join(r, RemoveDotSegments(r.path), r.query, r.hasQuery);
    const Parts b = Split(base);
    Parts t = b;
    if (r.hasAuthority) {
        t.authority = r.authority;
        return Join(t, RemoveDotSegments(r.path), r.query, r.hasQuery);
    }
    if (r.path.empty()) {
        return Join(t, std::string(b.path), r.hasQuery ? r.query : b.query,
                    r.hasQuery || b.hasQuery);
    }
    if (r.path.starts_with('/'))
        return Join(t, RemoveDotSegments(r.path), r.query, r.hasQuery);
    std::string merged;
    if (b.hasAuthority && b.path.empty()) {
        merged = "/" + std::string(r.path);
    } else {
        const std::size_t slash = b.path.rfind('/');
        merged = std::string(slash == std::string_view::npos ? std::string_view{}
                                                             : b.path.substr(0, slash + 1));
        merged += r.path;
    }
    return Join(t, RemoveDotSegments(merged), r.query, r.hasQuery);
}

// Pairs are split on '&' and then at the first '=' before decoding, so an encoded '&' or '=' stays
// inside its name or value. Empty pairs are skipped and duplicates are kept in order: "a=1&&b&a=2"
// gives (a,1), (b,""), (a,2).
std::vector<std::pair<std::string, std::string>> FlashVariablesOf(std::string_view movieUrl) {
    std::vector<std::pair<std::string, std::string>> vars;
    const Parts p = Split(movieUrl);
    if (!p.hasQuery)
        return vars;
    std::string_view q = p.query;
    while (!q.empty()) {
        const std::size_t amp = std::min(q.find('&'), q.size());
        const std::string_view pair = q.substr(0, amp);
        q.remove_prefix(std::min(amp + 1, q.size()));
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) {
            vars.emplace_back(PercentDecode(pair), std::string());
        } else {
            vars.emplace_back(PercentDecode(pair.substr(0, eq)),
                              PercentDecode(pair.substr(eq + 1)));
        }
    }
    return vars;
}

// Values are tested after percent-decoding and resolved against the movie address itself, keeping
// their order.
std::vector<std::string> AddressVariablesOf(std::string_view movieUrl) {
    std::vector<std::string> out;
    for (const auto& [name, value] : FlashVariablesOf(movieUrl)) {
        if (LooksLikeAddress(value))
            out.push_back(ResolveAddress(movieUrl, value));
    }
    return out;
}

}  // namespace vidlark::flashkit
