#pragma once
// Texts and small rules of the Videos view that need no window.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::videos {

// Source texts of the view; the language file translates them (context "CThumbView").
inline constexpr const char* kAllCategories = "All";
inline constexpr const char* kDefaultOrder = "Defult";
inline constexpr const char* kPageCaption = "Page";
inline constexpr const char* kNoVideoSelected = "No video selected.";
inline constexpr int kMinThumbnailWidth = 60;
inline constexpr int kMaxThumbnailWidth = 240;

// A source text of the view through the language file.
std::u16string ViewText(const char* source);
// Puts `numbers` in place of the "%d"/"%ld" (and "%u"/"%lu") markers of a format in turn
// and "%%" becomes "%"; nothing else is read from the format, which a language file gives.
std::u16string FillNumbers(std::u16string_view format, std::initializer_list<long long> numbers);

// Comma-terminated entries: text after the last comma is dropped, empty entries stay, and a
// text that starts with a comma gives none.
std::vector<std::u16string> ParseListEntries(std::u16string_view text);

// "%02d:%02d:%02d" of hours, minutes and seconds with C integer division (so -1 gives 00:00:-1).
std::u16string FormatDuration(int seconds);
// The view count, or "n/a" (translated) for -1.
std::u16string FormatViews(int views);
// "Page" without pages, else "Page %ld of %ld"; translated.
std::u16string PageLabel(int currentPage, int pageCount);
// "Thumbnail Size:%dX%d"; translated.
std::u16string ThumbnailSizeTip(int width, int height);
// Height of a thumbnail `width` wide at the list's aspect (truncated).
int ThumbnailHeightFor(int width, float aspect);

// The notices after handing videos over; translated.
std::u16string QueueNoticeText(int count);
std::u16string FavoritesNoticeText(int count);

}  // namespace vidlark::videos
