#pragma once
// The list's nine display settings, kept per owning view in a settings section, and the
// column widths that the views keep under names of their own.
#include <string>
#include <string_view>
#include <vector>

namespace vidlark {

struct PLListSettings {
    int grid = 1;                // "Draw List Grid"
    int thumbnailWidth = 120;    // "Thumbnail Width"
    int thumbnailHeight = 90;    // "Thumbnail Height"
    int spacing = 16;            // "Thumbnail Spacing"
    int shadow = 0;              // "Thumbnail Shadow"
    int innerBorder = 1;         // "Thumbnail Inner Border"
    int outerBorder = 1;         // "Thumbnail Outer Border"
    int style = 1;               // "Style": 1 details, 0 thumbnails
    int detailAndThumbnail = 1;  // "Detail And Thumbnail"

    bool operator==(const PLListSettings&) const = default;
};

// Where the list reads and writes its settings; the program's settings file behind
// ListSettingsStoreOf, anything with the same four calls in tests.
class IListSettingsStore {
public:
    virtual ~IListSettingsStore() = default;
    virtual int GetInt(std::u16string_view section, std::u16string_view name, int def) const = 0;
    virtual bool WriteInt(std::u16string_view section, std::u16string_view name, int value) = 0;
    virtual std::u16string GetString(std::u16string_view section, std::u16string_view name,
                                     std::u16string_view def) const = 0;
    virtual bool WriteString(std::u16string_view section, std::u16string_view name,
                             std::u16string_view value) = 0;
};

template <class Store>
class ListSettingsStoreOf final : public IListSettingsStore {
public:
    explicit ListSettingsStoreOf(Store& store) : store_(store) {}
    int GetInt(std::u16string_view section, std::u16string_view name, int def) const override {
        return store_.GetInt(section, name, def);
    }
    bool WriteInt(std::u16string_view section, std::u16string_view name, int value) override {
        return store_.WriteInt(section, name, value);
    }
    std::u16string GetString(std::u16string_view section, std::u16string_view name,
                             std::u16string_view def) const override {
        return store_.GetString(section, name, def);
    }
    bool WriteString(std::u16string_view section, std::u16string_view name,
                     std::u16string_view value) override {
        return store_.WriteString(section, name, value);
    }

private:
    Store& store_;
};

// Absent values read as their defaults; write failures are ignored.
PLListSettings LoadListSettings(const IListSettingsStore& store, std::u16string_view section);
void SaveListSettings(IListSettingsStore& store, std::u16string_view section,
                      const PLListSettings& settings);

// "32,340,60," -> {32, 340, 60}. Stops at the first entry that is not a number.
std::vector<int> ParseColumnWidths(std::u16string_view text);
std::u16string FormatColumnWidths(const std::vector<int>& widths);

}  // namespace vidlark
