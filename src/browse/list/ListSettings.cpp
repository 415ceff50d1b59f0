/*
 * Reads and writes the list's display settings through one table that pairs each setting name with
 * its PLListSettings field, so load and save use the same names. It also converts column widths to
 * and from comma-separated text.
 */
#include "browse/list/ListSettings.h"

#include <array>
#include <utility>

namespace vidlark {
namespace {

using Field = int PLListSettings::*;

constexpr std::array<std::pair<std::u16string_view, Field>, 9> kFields{{
    {u"Draw List Grid", &PLListSettings::grid},
    {u"Thumbnail Width", &PLListSettings::thumbnailWidth},
    {u"Thumbnail Height", &PLListSettings::thumbnailHeight},
    {u"Thumbnail Spacing", &PLListSettings::spacing},
    {u"Thumbnail Shadow", &PLListSettings::shadow},
    {u"Thumbnail Inner Border", &PLListSettings::innerBorder},
    {u"Thumbnail Outer Border", &PLListSettings::outerBorder},
    {u"Style", &PLListSettings::style},
    {u"Detail And Thumbnail", &PLListSettings::detailAndThumbnail},
}};

}  // namespace

PLListSettings LoadListSettings(const IListSettingsStore& store, std::u16string_view section) {
    PLListSettings s;
    for (const auto& [name, field] : kFields)
        s.*field = store.GetInt(section, name, s.*field);
    return s;
}

void SaveListSettings(IListSettingsStore& store, std::u16string_view section,
                      const PLListSettings& settings) {
    for (const auto& [name, field] : kFields)
        store.WriteInt(section, name, settings.*field);
}

std::vector<int> ParseColumnWidths(std::u16string_view text) {
    std::vector<int> widths;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t comma = text.find(u',', pos);
        const std::u16string_view entry =
            text.substr(pos, comma == std::u16string_view::npos ? text.npos : comma - pos);
        // An empty entry (as in "5,,7") or one longer than six characters ends the list; six
        // digits at most keep the value within int.
        if (entry.empty() || entry.size() > 6)
            break;
        int value = 0;
        for (char16_t c : entry) {
            // A non-digit also ends the list and keeps what came before it: "10,x,20" gives {10}.
            if (c < u'0' || c > u'9')
                return widths;
            value = value * 10 + (c - u'0');
        }
        widths.push_back(value);
        // A trailing comma leaves pos at the end of the text, so the loop stops without reading an
        // empty entry.
        if (comma == std::u16string_view::npos)
            break;
        pos = comma + 1;
    }
    return widths;
}

std::u16string FormatColumnWidths(const std::vector<int>& widths) {
    std::u16string text;
    for (int w : widths) {
        for (char c : std::to_string(w))
            text.push_back(static_cast<char16_t>(c));
        // Every width, the last one too, is followed by a comma: {32, 340} gives "32,340,".
        text.push_back(u',');
    }
    return text;
}

}  // namespace vidlark
