#pragma once
// The search history that the main toolbar's search box and the "Meta Search" view's box
// share: up to 20 texts under "History"\"URL1" .. "URL20".
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "browse/videos/VideoPorts.h"

class QComboBox;

namespace vidlark::search {

inline constexpr int kHistoryEntries = 20;
inline constexpr std::u16string_view kHistorySection = u"History";

// "URL1", "URL2", ... up to 20, stopping at the first empty or missing value.
std::vector<std::u16string> ReadSearchHistory(const videos::ISettingsStore& settings);
// Fills `box` with the stored history and leaves its edit field empty.
void FillSearchHistory(QComboBox& box, const videos::ISettingsStore& settings);
// Writes the first 20 entries of `box` as "URL1" ...; stored values beyond its list stay.
void WriteSearchHistory(const QComboBox& box, videos::ISettingsStore& settings);
// Puts `text` into the edit field of `box` and inserts it at the top of the list unless an
// entry already begins with it (ignoring case); no entry moves. True when it was inserted.
bool PutSearchText(QComboBox& box, const QString& text);
// Makes the editable `box` offer its matching entries in a popup list instead of completing
// the typed text in place, so that Enter searches exactly what was typed.
void OfferHistoryAsPopup(QComboBox& box);

}  // namespace vidlark::search
