#pragma once
// The attributes of a script window's Window element. Of these only the name, the caption and
// the client size take effect; the rest are kept as read.
#include <optional>
#include <string>

namespace vidlark::script::dialogs {

struct WindowProperties {
    std::u16string name;
    std::u16string caption;
    std::optional<int> sizeWidth, sizeHeight;
    std::optional<int> locationX, locationY, fontSize;
    std::u16string font, winStyle;
    std::optional<bool> visible, enabled, layoutRTL, rtlReading, topmost, center, titleBar, appWin;
};

}  // namespace vidlark::script::dialogs
