#pragma once
// What the main frame keeps of its bars and panes between runs, beside its placement:
// "Settings"\"CommandBars" says which bars show (the toolbars and the status bar by object
// name), "Settings"\"NormalLayout" where the toolbars and docking panes lie and which panes
// are open (QMainWindow's own state).
#include <string_view>

class QMainWindow;
class QWidget;

namespace vidlark {
class Settings;
}

namespace vidlark::frame {

inline constexpr std::u16string_view kCommandBarsValue = u"CommandBars";
inline constexpr std::u16string_view kLayoutValue = u"NormalLayout";

// A bar is shown unless hidden on purpose: one just added shows once the event loop runs.
bool IsBarShown(const QWidget* bar);

void SaveBarsAndLayout(const QMainWindow& frame, Settings& settings);
// Applies what SaveBarsAndLayout stored; a part that is missing or unreadable leaves the
// frame as it was built. False when neither part applied.
bool RestoreBarsAndLayout(QMainWindow& frame, const Settings& settings);

}  // namespace vidlark::frame
