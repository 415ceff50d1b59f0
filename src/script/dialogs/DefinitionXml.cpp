/*
 * Reads a script window's XML definition into a tree of XmlElement nodes and turns attribute texts
 * into integers, booleans, item lists and dotted addresses. ReadXmlDocument hands the text to a
 * TolerantReader, which walks it once with a single index. ReadStartTag builds elements,
 * ReadEndTag closes them against a stack of open elements, and the reader skips text, comments,
 * declarations and what follows the root. When a notes list is given, each tolerated oddity and
 * each refusal goes through AddDefinitionNote, which caps the list; QuotedName shortens names
 * shown in notes. The tree owns its children through unique_ptr, while the reader's open stack
 * only borrows pointers into it.
 */
#include "script/dialogs/DefinitionXml.h"

#include <climits>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "common/utf.h"
#include "platform/codepage/text_convert.h"

namespace vidlark::script::dialogs {
namespace {

// The C locale's white space: blank plus the codes 9 to 13 (tab, line feed, vertical tab, form
// feed, carriage return); Wtoi passes these before the sign.
bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

// Notes are kept while fewer than kMaxDefinitionNotes exist; the call that finds exactly that many
// adds one closing remark instead, and every later call finds one more than the cap and drops its
// note, so with 20 the list never passes 21 entries.
void AddDefinitionNote(std::vector<std::string>& notes, std::string note) {
    if (notes.size() < kMaxDefinitionNotes) {
        notes.push_back(std::move(note));
    } else if (notes.size() == kMaxDefinitionNotes) {
        notes.emplace_back("further notes left out");
    }
}

std::string QuotedName(std::u16string_view name) {
    constexpr size_t kMax = 40;
    if (name.size() <= kMax) {
        return U8(name);
    }
    // The cut never parts a surrogate pair.
    const bool pairCut = name[kMax - 1] >= 0xD800 && name[kMax - 1] <= 0xDBFF;
    return U8(name.substr(0, pairCut ? kMax - 1 : kMax)) + "...";
}

// Linear search in document order with an exact, case-sensitive match; the first of equal keys
// would win, though the reader never stores two.
const std::u16string* XmlElement::Attribute(std::u16string_view attribute) const {
    for (const auto& [key, value] : attributes) {
        if (key == attribute) {
            return &value;
        }
    }
    return nullptr;
}

// An attribute written as x="" counts here as absent.
const std::u16string* XmlElement::NonEmptyAttribute(std::u16string_view attribute) const {
    const std::u16string* value = Attribute(attribute);
    return value && !value->empty() ? value : nullptr;
}

// Looks at direct children only, not at deeper descendants.
const XmlElement* XmlElement::FirstChild(std::u16string_view childName) const {
    for (const auto& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

namespace {

// A reader as forgiving as hand-written definitions need: it finds the elements and their
// attributes, decodes the five entities and character references, keeps any other entity and
// a bare & as written, keeps attribute values exactly as written (line breaks and tabs too),
// skips document type declarations unread and ignores what follows the root element. Only a
// broken structure (a tag, value or element left open, crossed end tags, excessive depth)
// refuses the document. Every such step is noted for the definition's author.
class TolerantReader {
public:
    // Only a view of the text is kept, so the caller's buffer must outlive Read; the reader is
    // meant for a single Read call.
    TolerantReader(std::u16string_view text, std::vector<std::string>* notes)
        : t_(text), notes_(notes) {}

    // One pass with the index i_: markup is tried before tags, so '<!' and '<?' never reach
    // ReadStartTag. Once the root is closed (root set, nothing open) only SkipMisc runs. A refusal
    // stops the loop through failed_ and yields null, and so do elements still open at the end.
    std::unique_ptr<XmlElement> Read() {
        // A leading byte order mark is passed over.
        if (!t_.empty() && t_[0] == u'\uFEFF') {
            i_ = 1;
        }
        while (i_ < t_.size() && !failed_) {
            if (root_ && open_.empty()) {
                if (!SkipMisc()) {
                    break;
                }
                continue;
            }
            if (t_[i_] != u'<') {
                SkipText();
            } else if (!SkipMarkup()) {
                if (At(u"</")) {
                    ReadEndTag();
                } else if (i_ + 1 < t_.size() && IsNameStart(t_[i_ + 1])) {
                    ReadStartTag();
                } else {
                    ++i_;  // a '<' that starts no tag is text
                }
            }
        }
        if (failed_) {
            return nullptr;
        }
        if (!open_.empty()) {
            Note("the element <" + Shown(open_.back()->name) + "> is not closed");
            return nullptr;
        }
        // With no element the result is null as well, since root_ is still empty.
        if (!root_) {
            Note("no element found");
        }
        return std::move(root_);
    }

private:
    // Unlike IsBlank, vertical tab and form feed are not blanks here, so inside a tag they become
    // part of a name or an unquoted value.
    static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
    static bool IsNameChar(char16_t c) {
        return !IsSpace(c) && c != u'/' && c != u'>' && c != u'<' && c != u'=' && c != u'"' &&
               c != u'\'';
    }
    // Only '!', '?', '-', '.' and digits are barred at the start; any other character outside the
    // delimiters is accepted, with no XML name rules.
    static bool IsNameStart(char16_t c) {
        return IsNameChar(c) && c != u'!' && c != u'?' && c != u'-' && c != u'.' &&
               !(c >= u'0' && c <= u'9');
    }
    static std::string Shown(std::u16string_view name) { return QuotedName(name); }

    // Near the end of the text substr gives a view shorter than s, and the test is false.
    bool At(std::u16string_view s) const { return t_.substr(i_, s.size()) == s; }
    void SkipSpaces() {
        while (i_ < t_.size() && IsSpace(t_[i_])) {
            ++i_;
        }
    }
    void Note(std::string note) {
        if (notes_) {
            AddDefinitionNote(*notes_, std::move(note));
        }
    }
    // Moves past the next `end`; at the end of the text, with a note, when there is none.
    bool SkipPast(std::u16string_view end, const char* what) {
        const size_t at = t_.find(end, i_);
        if (at == std::u16string_view::npos) {
            Note(std::string(what) + " is not closed: the rest of the text is ignored");
            i_ = t_.size();
            return false;
        }
        i_ = at + end.size();
        return true;
    }

    // Element content and the text around the root are not part of a definition.
    void SkipText() {
        const size_t at = t_.find(u'<', i_);
        i_ = at == std::u16string_view::npos ? t_.size() : at;
    }

    // Comments, processing instructions, CDATA sections and declarations; false for none.
    bool SkipMarkup() {
        // The comment and CDATA forms are tested before the general '<!', so they are never taken
        // for declarations.
        if (At(u"<!--")) {
            SkipPast(u"-->", "a comment");
        } else if (At(u"<![CDATA[")) {
            SkipPast(u"]]>", "a CDATA section");
        } else if (At(u"<?")) {
            SkipPast(u"?>", "a processing instruction");
        } else if (At(u"<!")) {
            SkipDeclaration();
        } else {
            return false;
        }
        return true;
    }

    // After the root element: blanks, comments and processing instructions pass; anything
    // else ends the reading. False when the reading ends.
    bool SkipMisc() {
        SkipSpaces();
        if (i_ >= t_.size()) {
            return false;
        }
        if (At(u"<!--") || At(u"<?")) {
            return SkipMarkup();
        }
        Note("the content after the element <" + Shown(root_->name) + "> is ignored");
        return false;
    }

    // A declaration such as <!DOCTYPE ...>, with its internal subset: nothing in it is used.
    void SkipDeclaration() {
        if (At(u"<!DOCTYPE")) {
            Note(
                "the document type declaration is skipped: entities declared there are not "
                "expanded");
        } else {
            // The note shows at most the first ten units of the declaration, '<!' included.
            Note("the declaration " + Shown(t_.substr(i_, 10)) + " is skipped");
        }
        // Past '<!'. depth counts open '[' of an internal subset, and a '>' ends the declaration
        // only at depth 0. Quoted strings are skipped whole, so a '>' or ']' in them counts for
        // nothing, and comments and processing instructions are skipped only inside the subset.
        // Example: <!DOCTYPE a [<!ENTITY b "x>">]> ends at its last '>'.
        i_ += 2;
        int depth = 0;
        while (i_ < t_.size()) {
            const char16_t c = t_[i_];
            if (c == u'"' || c == u'\'') {
                const size_t close = t_.find(c, i_ + 1);
                i_ = close == std::u16string_view::npos ? t_.size() : close + 1;
            } else if (depth > 0 && At(u"<!--")) {
                SkipPast(u"-->", "a comment");
            } else if (depth > 0 && At(u"<?")) {
                SkipPast(u"?>", "a processing instruction");
            } else {
                ++i_;
                if (c == u'[') {
                    ++depth;
                } else if (c == u']' && depth > 0) {
                    --depth;
                } else if (c == u'>' && depth == 0) {
                    return;
                }
            }
        }
        Note("the declaration is not closed: the rest of the text is ignored");
    }

    // Reads up to the first delimiter; the result is empty when i_ already sits on one, as in
    // '</>'.
    std::u16string_view ReadName() {
        const size_t from = i_;
        while (i_ < t_.size() && IsNameChar(t_[i_])) {
            ++i_;
        }
        return t_.substr(from, i_ - from);
    }

    // Marks the whole document refused: the loop in Read stops after the current step and returns
    // null.
    void Refuse(std::string why) {
        Note(std::move(why));
        failed_ = true;
    }

    // Called with i_ on '<'. The depth test comes before any element is made: with 256 elements
    // open, even a self-closing element one level deeper is refused.
    void ReadStartTag() {
        ++i_;
        if (open_.size() >= static_cast<size_t>(kMaxDefinitionDepth)) {
            Refuse("elements are nested deeper than " + std::to_string(kMaxDefinitionDepth) +
                   " levels");
            return;
        }
        auto element = std::make_unique<XmlElement>();
        element->name = ReadName();
        const std::string tag = "<" + Shown(element->name) + ">";
        // The names so far, for the check of a repeated one in constant time.
        std::unordered_set<std::u16string_view> names;
        bool empty = false;
        for (;;) {
            SkipSpaces();
            // A '<' inside a tag means its '>' is missing; reading on would take the next tag's
            // text as attributes.
            if (i_ >= t_.size() || t_[i_] == u'<') {
                Refuse("the tag " + tag + " is not closed");
                return;
            }
            if (t_[i_] == u'>') {
                ++i_;
                break;
            }
            if (At(u"/>")) {
                i_ += 2;
                empty = true;
                break;
            }
            const std::u16string_view name = ReadName();
            // A delimiter that cannot start a name, such as a lone '=' or a quote, is noted and
            // passed one character at a time.
            if (name.empty()) {
                Note("a stray '" + U8(t_.substr(i_, 1)) + "' in the tag " + tag + " is ignored");
                ++i_;
                continue;
            }
            const std::string attribute = "attribute " + Shown(name) + " of " + tag;
            SkipSpaces();
            // An attribute with no '=' is dropped and the loop reads on: in <a b c="1">, b is
            // ignored and c kept.
            if (i_ >= t_.size() || t_[i_] != u'=') {
                Note("the " + attribute + " has no value and is ignored");
                continue;
            }
            ++i_;
            SkipSpaces();
            std::optional<std::u16string_view> raw = ReadValue(attribute);
            // The missing closing quote has already refused the document, so the tag is left
            // unfinished.
            if (!raw) {
                return;
            }
            // The value is decoded, and its notes made, before the repeat test, so a repeated
            // attribute can still add notes about its value.
            std::u16string value = Decode(*raw, attribute);
            if (!names.insert(name).second) {
                Note("the " + attribute + " is repeated: its first value is kept");
            } else {
                element->attributes.emplace_back(name, std::move(value));
            }
        }
        // The pointer is taken before the move; the tree then owns the element. The first element
        // becomes the root and each later one a child of the innermost open element.
        XmlElement* raw = element.get();
        if (open_.empty()) {
            root_ = std::move(element);
        } else {
            open_.back()->children.push_back(std::move(element));
        }
        // A self-closing element is attached but never opened, so no end tag is expected for it.
        if (!empty) {
            open_.push_back(raw);
        }
    }

    // The value as written, between its quotes; an unquoted one runs to a blank or the end
    // of the tag. Nothing, the document refused, when a quote is not closed.
    std::optional<std::u16string_view> ReadValue(const std::string& attribute) {
        // Either quote kind opens a value that ends at the next quote of the same kind, so the
        // other kind may appear inside, as in a='say "hi"'.
        if (i_ < t_.size() && (t_[i_] == u'"' || t_[i_] == u'\'')) {
            const size_t close = t_.find(t_[i_], i_ + 1);
            if (close == std::u16string_view::npos) {
                Refuse("the value of the " + attribute + " is not closed");
                return std::nullopt;
            }
            const std::u16string_view value = t_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return value;
        }
        const size_t from = i_;
        // An unquoted value stops before a blank, '>' or '/>': b=1/> gives "1", while a '/' not
        // followed by '>' stays in the value.
        while (i_ < t_.size() && !IsSpace(t_[i_]) && t_[i_] != u'>' && !At(u"/>")) {
            ++i_;
        }
        Note("the value of the " + attribute + " has no quotes: it ends at the next blank");
        return t_.substr(from, i_ - from);
    }

    // The five entities and character references decoded; everything else as written.
    std::u16string Decode(std::u16string_view raw, const std::string& attribute) {
        std::u16string out;
        // Decoding only shrinks: each reference is at least four units long and yields one or two.
        out.reserve(raw.size());
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != u'&') {
                out += raw[k];
                continue;
            }
            constexpr size_t kLongestReference = 32;
            // The scan for ';' stops at another '&', a blank, the end of the value or after 32
            // units of name; only a ';' found that way closes a reference. In 'a&b c' the & is
            // bare and kept.
            size_t end = k + 1;
            while (end < raw.size() && end - k <= kLongestReference && raw[end] != u';' &&
                   raw[end] != u'&' && !IsSpace(raw[end])) {
                ++end;
            }
            if (end < raw.size() && raw[end] == u';') {
                const std::u16string_view reference = raw.substr(k + 1, end - k - 1);
                if (AppendReference(reference, out)) {
                    k = end;
                    continue;
                }
                Note("the entity &" + Shown(reference) + "; in the " + attribute +
                     " is not one of the five: it is kept as written");
            } else {
                Note("a bare & in the " + attribute + " is kept as written");
            }
            // In both failed cases only the '&' is written here; the characters after it are
            // copied one by one on the following turns.
            out += u'&';
        }
        return out;
    }

    // Appends the character for a predefined entity or a numeric reference, false when the text is
    // neither. Names are case-sensitive and only a lowercase 'x' marks hex, so &#X41; is kept as
    // written while &#x41; gives 'A'.
    static bool AppendReference(std::u16string_view reference, std::u16string& out) {
        static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
            {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''},
        };
        for (const auto& [name, c] : kEntities) {
            if (reference == name) {
                out += c;
                return true;
            }
        }
        if (reference.size() < 2 || reference[0] != u'#') {
            return false;
        }
        const bool hex = reference[1] == u'x';
        const std::u16string_view digits = reference.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return false;
        }
        std::uint32_t code = 0;
        for (char16_t d : digits) {
            int v = -1;
            if (d >= u'0' && d <= u'9') {
                v = d - u'0';
            } else if (hex && d >= u'a' && d <= u'f') {
                v = d - u'a' + 10;
            } else if (hex && d >= u'A' && d <= u'F') {
                v = d - u'A' + 10;
            }
            if (v < 0) {
                return false;
            }
            // Testing after each digit keeps code within 32 bits: once it passes 0x10FFFF the
            // reference is refused however many digits follow.
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            if (code > 0x10FFFF) {
                return false;
            }
        }
        // Zero and surrogate code points are refused, so such a reference stays as written.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        // Above 0xFFFF the code becomes a surrogate pair. Example: &#x1F600; gives 0xF600 after
        // the subtraction, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code > 0xFFFF) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        return true;
    }

    // Called with i_ on '</'. Text between the name and '>' is noted and skipped, and a missing
    // '>' refuses the document. The name must equal the innermost open element's exactly, prefix
    // included; an end tag met before any element is only noted.
    void ReadEndTag() {
        i_ += 2;
        const std::u16string_view name = ReadName();
        const std::string tag = "</" + Shown(name) + ">";
        SkipSpaces();
        if (i_ < t_.size() && t_[i_] != u'>') {
            Note("the end tag " + tag + " holds more than a name: the rest is ignored");
            const size_t close = t_.find(u'>', i_);
            i_ = close == std::u16string_view::npos ? t_.size() : close;
        }
        if (i_ >= t_.size() || t_[i_] != u'>') {
            Refuse("the end tag " + tag + " is not closed");
            return;
        }
        ++i_;
        if (open_.empty()) {
            Note("the end tag " + tag + " closes nothing and is ignored");
        } else if (open_.back()->name != name) {
            Refuse("the end tag " + tag + " does not close <" + Shown(open_.back()->name) + ">");
        } else {
            open_.pop_back();
        }
    }

    // The whole text; i_ is the one read position shared by every step.
    std::u16string_view t_;
    size_t i_ = 0;
    std::vector<std::string>* notes_;
    std::unique_ptr<XmlElement> root_;
    // Innermost element last; borrowed pointers into the tree under root_.
    std::vector<XmlElement*> open_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<XmlElement> ReadXmlDocument(std::u16string_view text,
                                            std::vector<std::string>* notes) {
    return TolerantReader(text, notes).Read();
}

// The running value is capped at INT_MAX + 1, which keeps long digit runs within 64 bits and
// negates to exactly INT_MIN. Examples: " -2147483649" gives INT_MIN, "99999999999" gives INT_MAX,
// "12ab" gives 12 and "+" alone gives 0.
int Wtoi(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) {
            value = static_cast<std::int64_t>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

bool IsTrueText(std::u16string_view text) {
    return EqualsIgnoringAsciiCase(text, u"true");
}

std::vector<std::u16string> SplitItems(std::u16string_view text) {
    std::vector<std::u16string> items;
    SplitString(text, u"|", items);
    return items;
}

// Pieces past the fourth are ignored and missing ones stay 0. Each part keeps the low 8 bits of
// Wtoi through an unsigned cast: "300" gives 44 and "-1" gives 255, so "10.0.300" yields
// 10.0.44.0.
std::optional<std::array<std::uint8_t, 4>> ParseIpText(std::u16string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::u16string> pieces;
    SplitString(text, u".", pieces);
    std::array<std::uint8_t, 4> parts{};
    for (size_t i = 0; i < parts.size() && i < pieces.size(); ++i) {
        parts[i] = static_cast<std::uint8_t>(static_cast<unsigned>(Wtoi(pieces[i])) & 0xFFu);
    }
    return parts;
}

// std::to_string yields ASCII digits only, so widening each char to char16_t is exact.
std::u16string FormatIp(const std::array<std::uint8_t, 4>& parts) {
    std::u16string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += u'.';
        }
        for (char c : std::to_string(parts[i])) {
            text += static_cast<char16_t>(c);
        }
    }
    return text;
}

}  // namespace vidlark::script::dialogs
