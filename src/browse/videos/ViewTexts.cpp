/*
 * Translates the Videos view's source texts under the "CThumbView" context and builds the view's
 * labels, tips and notices from them. Numbers go into a translated format through FillNumbers,
 * which copies the format itself and puts each number in place of a marker, rather than handing
 * the format to printf. FillNumbers serves the page label, the thumbnail size tip and both notice
 * texts.
 */
#include "browse/videos/ViewTexts.h"

#include <QCoreApplication>
#include <cstdio>

#include "common/utf.h"

namespace vidlark::videos {

std::u16string ViewText(const char* source) {
    return QCoreApplication::translate("CThumbView", source).toStdU16String();
}

// Walks the format once, and each recognised marker takes the next number in order; for example
// "Page %ld of %ld" with {3, 10} gives "Page 3 of 10".
std::u16string FillNumbers(std::u16string_view format, std::initializer_list<long long> numbers) {
    std::u16string out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        if (format.substr(i, 2) == u"%%") {
            out += u'%';
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Only these four markers count; "%s", "%x" or a lone "%" are copied as plain text.
        for (std::u16string_view marker : {u"%ld", u"%lu", u"%d", u"%u"}) {
            if (format.substr(i, marker.size()) == marker) {
                length = marker.size();
                break;
            }
        }
        if (length == 0 || next == numbers.end()) {
            out += format[i];  // not a marker of ours, or no number left: shown as it stands
            continue;
        }
        out += U16(std::to_string(*next++));
        // The loop's own ++i passes the marker's last character, so "%ld" advances three
        // characters in all.
        i += length - 1;
    }
    return out;
}

std::vector<std::u16string> ParseListEntries(std::u16string_view text) {
    std::vector<std::u16string> entries;
    // For example ",a," gives no entries, "a,,b," gives "a", "" and "b", and "a,b" gives only "a".
    if (!text.empty() && text.front() == u',')
        return entries;
    std::size_t from = 0;
    for (std::size_t comma = text.find(u','); comma != std::u16string_view::npos;
         comma = text.find(u',', from)) {
        entries.emplace_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return entries;
}

std::u16string FormatDuration(int seconds) {
    char buf[48];
    // Minutes are the total minutes less the whole hours' worth; for example 3725 seconds gives 1
    // hour, 62 - 60 = 2 minutes and 5 seconds, so "01:02:05".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600,
                  seconds / 60 - (seconds / 3600) * 60, seconds % 60);
    return U16(buf);
}

std::u16string FormatViews(int views) {
    if (views == -1)
        return ViewText("n/a");
    return U16(std::to_string(views));
}

std::u16string PageLabel(int currentPage, int pageCount) {
    if (pageCount < 1)
        return ViewText(kPageCaption);
    // currentPage counts from 0 but is shown from 1, so page 0 of 5 reads "Page 1 of 5".
    return FillNumbers(ViewText("Page %ld of %ld"), {currentPage + 1LL, pageCount});
}

std::u16string ThumbnailSizeTip(int width, int height) {
    return FillNumbers(ViewText("Thumbnail Size:%dX%d"), {width, height});
}

int ThumbnailHeightFor(int width, float aspect) {
    // The fraction is cut off, not rounded; for example width 130 at aspect 0.75 gives 97.5 and so
    // 97.
    return static_cast<int>(static_cast<float>(width) * aspect);
}

std::u16string QueueNoticeText(int count) {
    return FillNumbers(ViewText("%d video(s) added to download queue!\nYou can switch to "
                                "\"Downloading...\" view to check download queue."),
                       {count});
}

std::u16string FavoritesNoticeText(int count) {
    return FillNumbers(ViewText("%d video(s) added to my favorites!\nYou can switch to \"My "
                                "Favorites...\" view to see your favorites videos."),
                       {count});
}

}  // namespace vidlark::videos
