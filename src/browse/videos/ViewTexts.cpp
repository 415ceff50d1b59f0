#include "browse/videos/ViewTexts.h"

#include <cstdio>

#include "common/utf.h"

namespace vidlark::videos {

std::vector<std::u16string> ParseListEntries(std::u16string_view text) {
    std::vector<std::u16string> entries;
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
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600,
                  seconds / 60 - (seconds / 3600) * 60, seconds % 60);
    return U16(buf);
}

std::u16string FormatViews(int views) {
    if (views == -1)
        return u"n/a";
    return U16(std::to_string(views));
}

std::u16string PageLabel(int currentPage, int pageCount) {
    if (pageCount < 1)
        return std::u16string(kPageCaption);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Page %d of %d", currentPage + 1, pageCount);
    return U16(buf);
}

std::u16string ThumbnailSizeTip(int width, int height) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Thumbnail Size:%dX%d", width, height);
    return U16(buf);
}

int ThumbnailHeightFor(int width, float aspect) {
    return static_cast<int>(static_cast<float>(width) * aspect);
}

namespace {

std::u16string CountNotice(int count, const char* what, const char* view) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%d video(s) added to %s!\nSwitch to the \"%s\" view to see them.", count, what,
                  view);
    return U16(buf);
}

}  // namespace

std::u16string QueueNoticeText(int count) {
    return CountNotice(count, "download queue", "Downloading...");
}

std::u16string FavoritesNoticeText(int count) {
    return CountNotice(count, "my favorites", "My Favorites...");
}

}  // namespace vidlark::videos
