#pragma once
// The XML side of a script window's definition: a small element tree read by a forgiving
// reader, and the rules by which attribute values become integers, booleans, lists and
// addresses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::script::dialogs {

struct XmlElement {
    std::u16string name;  // the tag as written, prefix included
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;

    // The value of the attribute of exactly this name, or null.
    const std::u16string* Attribute(std::u16string_view attribute) const;
    // The value, or null when the attribute is absent or empty.
    const std::u16string* NonEmptyAttribute(std::u16string_view attribute) const;
    // The first child of exactly this name, in document order, or null.
    const XmlElement* FirstChild(std::u16string_view childName) const;
};

// Deeper documents are refused, so that no reader of the tree recurses without bound.
inline constexpr int kMaxDefinitionDepth = 256;

// A definition's notes are capped in number: after this many, one more says that further
// notes were left out.
inline constexpr size_t kMaxDefinitionNotes = 20;

// Adds `note` to `notes` within that cap.
void AddDefinitionNote(std::vector<std::string>& notes, std::string note);

// `name` as a note quotes it (UTF-8): a long one cut to a short start.
std::string QuotedName(std::u16string_view name);

// The root element of `text`, or null when it has none or its structure is broken (a tag, an
// attribute value or an element left open, an end tag that closes another element, nesting
// deeper than kMaxDefinitionDepth). Forgiving otherwise: a document type declaration is skipped
// (its entities are never expanded), only the five predefined entities and character references
// are decoded (any other entity and a bare & stay as written), attribute values keep their line
// breaks and tabs, and what follows the root element is ignored. Each such step, and the reason
// of a refusal, is added to `notes` in words for the definition's author.
std::unique_ptr<XmlElement> ReadXmlDocument(std::u16string_view text,
                                            std::vector<std::string>* notes = nullptr);

// _wtoi: optional leading blanks and a sign, then decimal digits; no digits gives 0, values
// beyond the int range saturate.
int Wtoi(std::u16string_view text);

// "true" in any case is true; every other text false.
bool IsTrueText(std::u16string_view text);

// The non-empty pieces between bars.
std::vector<std::u16string> SplitItems(std::u16string_view text);

// A dotted address: the first four non-empty pieces between dots, each by Wtoi reduced to its
// low 8 bits; missing parts are 0. Nothing for an empty text.
std::optional<std::array<std::uint8_t, 4>> ParseIpText(std::u16string_view text);

// "a.b.c.d".
std::u16string FormatIp(const std::array<std::uint8_t, 4>& parts);

}  // namespace vidlark::script::dialogs
