#pragma once
// Where the frame's skins and customisation entries go when the menus do not hold them yet.
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace vidlark::frame {

// Property of menu entries that are no command to customise (the custom skins placeholder and
// the entries that come and go with it).
inline constexpr char kNotACommand[] = "vidlarkNotACommand";

// The menu bar's "View" menu (object name "View"); made before the last menu when missing.
QMenu* ViewMenu(QMenuBar* bar);
// The submenu of `menu` with `objectName`; added at its end, titled `title`, when missing.
QMenu* SubMenu(QMenu* menu, const char* objectName, const QString& title);
// The menus that show `action`.
QList<QMenu*> MenusOf(const QAction* action);
// The frame's translated caption of a menu text.
QString FrameText(const char* text);

}  // namespace vidlark::frame
