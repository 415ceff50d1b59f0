#pragma once
// Handing the selected rows of a video view to the download queue or the favorites, with the
// notice that counts what was taken. Shared by the views that list videos.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "browse/videos/VideoPorts.h"
#include "browse/videos/ViewTexts.h"

namespace vidlark::videos {

// `make` gives a row's video, `add` hands it over (non-zero: taken). Without rows the user is
// told; without a receiver nothing happens. `pause` is set while the rows are handed over.
template <class Make, class Add>
void HandOverRows(const std::vector<int>& rows, IViewPrompts* prompts,
                  const ISettingsStore& settings, bool available, Make&& make, Add&& add,
                  std::u16string_view noticeKey, std::u16string (*noticeText)(int),
                  std::atomic<int>* pause) {
    if (rows.empty()) {
        if (prompts)
            prompts->MessageBox(ViewText(kNoVideoSelected));
        return;
    }
    if (!available)
        return;
    if (pause)
        pause->store(1);
    int added = 0;
    for (int row : rows)
        added += add(make(row)) != 0 ? 1 : 0;
    if (pause)
        pause->store(0);
    if (prompts && settings.GetInt(u"Settings", noticeKey, 0) == 0)
        prompts->Notice(noticeKey, noticeText(added));
}

}  // namespace vidlark::videos
