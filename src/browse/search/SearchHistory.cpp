/*
 * Keeps one editable combo box and the stored history in step: ReadSearchHistory and
 * FillSearchHistory load the values "URL1" onward into the box's list, WriteSearchHistory stores
 * the list back under the same numbers in list order, PutSearchText adds a newly searched text at
 * the top, and OfferHistoryAsPopup sets how the list is offered while typing.
 */
#include "browse/search/SearchHistory.h"

#include <QComboBox>
#include <QCompleter>

namespace vidlark::search {

namespace {
// Numbering starts at 1, so ValueName(1) gives "URL1".
std::u16string ValueName(int number) {
    return u"URL" + QString::number(number).toStdU16String();
}
}  // namespace

std::vector<std::u16string> ReadSearchHistory(const videos::ISettingsStore& settings) {
    std::vector<std::u16string> texts;
    for (int n = 1; n <= kHistoryEntries; ++n) {
        std::u16string value = settings.GetString(kHistorySection, ValueName(n), u"");
        // An empty value ends the reading: with "URL1" and "URL2" set, "URL3" empty and "URL4"
        // set, two texts come back and "URL4" is never read.
        if (value.empty())
            break;
        texts.push_back(std::move(value));
    }
    return texts;
}

void FillSearchHistory(QComboBox& box, const videos::ISettingsStore& settings) {
    for (const std::u16string& text : ReadSearchHistory(settings))
        box.addItem(QString::fromStdU16String(text));
    box.setCurrentIndex(-1);
    box.setEditText(QString());
}

void WriteSearchHistory(const QComboBox& box, videos::ISettingsStore& settings) {
    // A box of 25 items writes only "URL1" to "URL20".
    const int count = std::min(kHistoryEntries, box.count());
    for (int i = 0; i < count; ++i)
        settings.WriteString(kHistorySection, ValueName(i + 1), box.itemText(i).toStdU16String());
}

bool PutSearchText(QComboBox& box, const QString& text) {
    bool found = false;
    // This is a prefix match: with "Cats videos" in the list, "cats" counts as found, so nothing
    // is inserted and only the edit field changes.
    for (int i = 0; i < box.count() && !found; ++i)
        found = box.itemText(i).startsWith(text, Qt::CaseInsensitive);
    if (!found)
        box.insertItem(0, text);
    box.setEditText(text);
    return !found;
}

void OfferHistoryAsPopup(QComboBox& box) {
    // The completer shares the box's model, so entries that PutSearchText inserts show up in the
    // popup at once.
    auto* completer = new QCompleter(box.model(), &box);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // The box's Enter also picks an entry equal to the text under the completer's case rule:
    // only an exact match may stand for what was typed.
    completer->setCaseSensitivity(Qt::CaseSensitive);
    box.setCompleter(completer);
}

}  // namespace vidlark::search
