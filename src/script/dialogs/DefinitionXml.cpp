#include "script/dialogs/DefinitionXml.h"

#include <QXmlStreamReader>

#include <climits>
#include <cstdint>

#include "common/utf.h"
#include "platform/codepage/text_convert.h"

namespace vidlark::script::dialogs {
namespace {

std::u16string ToU16(QStringView text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

const std::u16string* XmlElement::Attribute(std::u16string_view attribute) const {
    for (const auto& [key, value] : attributes) {
        if (key == attribute) {
            return &value;
        }
    }
    return nullptr;
}

const std::u16string* XmlElement::NonEmptyAttribute(std::u16string_view attribute) const {
    const std::u16string* value = Attribute(attribute);
    return value && !value->empty() ? value : nullptr;
}

const XmlElement* XmlElement::FirstChild(std::u16string_view childName) const {
    for (const auto& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

std::unique_ptr<XmlElement> ReadXmlDocument(std::u16string_view text) {
    QXmlStreamReader reader(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    // Names are compared as written: "a:Window" is not a Window.
    reader.setNamespaceProcessing(false);
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                return nullptr;
            case QXmlStreamReader::EntityReference:
                return nullptr;  // an entity the reader did not resolve
            case QXmlStreamReader::StartElement: {
                if (static_cast<int>(open.size()) >= kMaxDefinitionDepth) {
                    return nullptr;
                }
                auto element = std::make_unique<XmlElement>();
                element->name = ToU16(reader.qualifiedName());
                for (const QXmlStreamAttribute& a : reader.attributes()) {
                    element->attributes.emplace_back(ToU16(a.qualifiedName()), ToU16(a.value()));
                }
                XmlElement* raw = element.get();
                if (open.empty()) {
                    root = std::move(element);
                } else {
                    open.back()->children.push_back(std::move(element));
                }
                open.push_back(raw);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!open.empty()) {
                    open.pop_back();
                }
                break;
            default:
                break;
        }
    }
    if (reader.hasError() || !root) {
        return nullptr;
    }
    return root;
}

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
