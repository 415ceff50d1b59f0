#pragma once
// Pieces that every video view builds the same way: its columns, its thumbnail-size slider and
// its silenceable notices. Texts are translated under the calling view's class name.
#include <initializer_list>
#include <string_view>

#include "browse/videos/VideoPorts.h"

class QWidget;
class CNotifySlider;
class CToolBarNoCmdBar;

namespace vidlark {
class CPLListCtrl;
}

namespace vidlark::videos {

struct VideoColumn {
    const char* caption;  // source text, translated under the view's context
    int width;
};

// Inserts the columns and the extra "About This Video" caption, freezes column 0, clears the
// sort mark and restores the widths kept under `widthsKey`.
void InsertVideoColumns(CPLListCtrl& list, const char* context,
                        std::initializer_list<VideoColumn> columns, std::u16string_view widthsKey,
                        std::u16string_view defaultWidths);

// The thumbnail-width slider of a view's toolbar; it tells `notifyWindow` with WM_COMMAND.
CNotifySlider* AddThumbnailSlider(CToolBarNoCmdBar* toolBar, int id, QWidget* notifyWindow);

// A notice (OK) or question (Yes/No) whose "Don't notify me again." box writes
// "Settings"\<settingName>. True for OK or Yes.
bool ShowViewNotice(QWidget* parent, ISettingsStore& settings, const char* context,
                    std::u16string_view settingName, std::u16string_view text, bool question);

}  // namespace vidlark::videos
