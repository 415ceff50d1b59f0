// Customising a toolbar the frame made itself, on a window of the test's own: its items by
// command, by menu and as made (a widget, a separator), its reset, and the values it keeps
// beside the frame's own layout under "CommandBars".
#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/app_fixture.h"
#include "app/frame/CommandBars.h"
#include "app/frame/MenuPlaces.h"
#include "app/frame/frame_commands.h"

namespace vidlark::test {
namespace {

using namespace vidlark::frame;

// A frame with a File menu (commands 1, 2) and toolbar "114": command 1, a separator, a
// search box and a button 3 of its own.
struct Window {
    QMainWindow frame;
    QAction* one;
    QAction* two;
    QAction* three;
    QAction* box;
    QToolBar* bar;
    Window() {
        QMenu* file = frame.menuBar()->addMenu(QStringLiteral("&File"));
        one = file->addAction(QStringLiteral("One"));
        one->setData(1);
        one->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
        two = file->addAction(QStringLiteral("Two"));
        two->setData(2);
        bar = frame.addToolBar(QStringLiteral("Standard"));
        bar->setObjectName(QStringLiteral("114"));
        bar->addAction(one);
        bar->addSeparator();
        box = bar->addWidget(new QComboBox);
        three = bar->addAction(QStringLiteral("Three"));
        three->setData(3);
    }
};

QStringList Items(const QToolBar* bar) {
    QStringList texts;
    for (QAction* a : bar->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text().isEmpty() ? "box" : a->text());
    return texts;
}

TEST(CommandBarsTest, AFrameToolbarKeepsItsCustomisedItemsAndResetsToItsOwn) {
    EnsureQApplication();
    TempDir dir;
    Settings settings(dir / "Vidlark.ini");
    settings.WriteString(u"CommandBars", u"State", u"the frame's layout");
    int ran = 0;
    {
        Window w;
        CommandBarsCustomizer bars(
            w.frame, settings, {}, [&ran](int id) { ran = id; }, nullptr);
        bars.Load();
        // Without an entry of the frame's, the sheet is reached through View > Toolbars.
        QAction* entry = bars.customizeEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(MenusOf(entry).value(0)->parentWidget(), ViewMenu(w.frame.menuBar()));
        entry->trigger();
        EXPECT_EQ(ran, ID_CUSTOMIZE);

        EXPECT_EQ(bars.toolbars(), QList<QToolBar*>{w.bar});
        EXPECT_FALSE(bars.isCustom(w.bar));
        EXPECT_EQ(bars.command(3), w.three);  // the bar's own commands count too
        bars.RemoveItem(w.bar, w.one);
        EXPECT_TRUE(bars.AddItem(w.bar, w.two, w.three));
        EXPECT_FALSE(bars.AddItem(w.bar, w.two));
        bars.MoveItem(w.bar, w.three, -3);
        EXPECT_EQ(Items(w.bar).join('|'), QStringLiteral("Three|-|box|Two"));
        // A chord that begins with another command's keys clashes with them, either way round.
        bars.AssignShortcut(w.three, QKeySequence(QStringLiteral("Ctrl+K, Ctrl+C")));
        EXPECT_EQ(bars.ShortcutOwner(QKeySequence(QStringLiteral("Ctrl+K"))), w.three);
        EXPECT_EQ(bars.ShortcutOwner(QKeySequence(QStringLiteral("Ctrl+1, Ctrl+2"))), w.one);
        EXPECT_EQ(bars.ShortcutOwner(QKeySequence(QStringLiteral("Ctrl+K"))), w.three);
        EXPECT_EQ(bars.ShortcutOwner(QKeySequence(QStringLiteral("Ctrl+J"))), nullptr);
        EXPECT_EQ(bars.AssignShortcut(w.two, QKeySequence(QStringLiteral("Ctrl+K"))), w.three);
        EXPECT_TRUE(w.three->shortcuts().isEmpty());
        EXPECT_EQ(bars.AssignShortcut(w.two, QKeySequence(QStringLiteral("Ctrl+1"))), w.one);
        EXPECT_TRUE(w.one->shortcuts().isEmpty());
        EXPECT_EQ(w.two->shortcuts().size(), 2);
        bars.RemoveShortcut(w.two, QKeySequence(QStringLiteral("Ctrl+K")));
        bars.SetToolbarVisible(w.bar, false);
        bars.Save();
    }
    EXPECT_EQ(settings.GetString(u"CommandBars", u"State", u""), u"the frame's layout");

    Window w;
    CommandBarsCustomizer bars(
        w.frame, settings, {}, [](int) {}, nullptr);
    bars.Load();
    EXPECT_EQ(Items(w.bar).join('|'), QStringLiteral("Three|-|box|Two"));
    EXPECT_EQ(w.bar->actions()[0], w.three);
    EXPECT_EQ(w.bar->actions()[2], w.box);
    EXPECT_EQ(w.bar->actions()[3], w.two);
    EXPECT_FALSE(CommandBarsCustomizer::isShown(w.bar));
    EXPECT_EQ(w.two->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_TRUE(w.one->shortcuts().isEmpty());

    bars.ResetToolbar(w.bar);
    EXPECT_EQ(Items(w.bar).join('|'), QStringLiteral("One|-|box|Three"));
    bars.ResetShortcuts();
    EXPECT_EQ(w.one->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_TRUE(w.two->shortcuts().isEmpty());
    bars.DeleteToolbar(w.bar);  // the frame's own bars stay
    EXPECT_EQ(bars.toolbars().size(), 1);
    bars.Save();
    // A bar as made stores no items.
    EXPECT_EQ(settings.GetString(u"CommandBars", u"Toolbar114", u""), u"{\"visible\":false}");
}

}  // namespace
}  // namespace vidlark::test
