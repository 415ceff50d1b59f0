/*
 * Finds or makes the menus that hold the skins and customisation entries. Each one is looked up by
 * object name among direct children, so repeated calls reuse the same menu instead of adding
 * another.
 */
#include "app/frame/MenuPlaces.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace vidlark::frame {

QString FrameText(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}

QMenu* ViewMenu(QMenuBar* bar) {
    if (auto* view = bar->findChild<QMenu*>(QStringLiteral("View"), Qt::FindDirectChildrenOnly))
        return view;
    auto* view = new QMenu(FrameText("&View"), bar);
    view->setObjectName(QStringLiteral("View"));
    // The new menu goes before the bar's last menu: with File and Help present, View lands between
    // them; in an empty bar the null "before" appends it.
    const QList<QAction*> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.back(), view);
    return view;
}

QMenu* SubMenu(QMenu* menu, const char* objectName, const QString& title) {
    const QString name = QString::fromLatin1(objectName);
    if (auto* sub = menu->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly))
        return sub;
    auto* sub = new QMenu(title, menu);
    sub->setObjectName(name);
    menu->addMenu(sub);
    return sub;
}

// Keeps only the menus among the widgets the action was added to.
QList<QMenu*> MenusOf(const QAction* action) {
    QList<QMenu*> menus;
    for (QObject* o : action->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o))
            menus << m;
    return menus;
}

}  // namespace vidlark::frame
