// The customise sheet of the main window through the real application object: its pages, and
// toolbars, their items and shortcuts that stay customised across a restart of the program.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "app/app_commands.h"
#include "app/app_fixture.h"
#include "app/frame/CommandBars.h"
#include "app/frame/MenuPlaces.h"
#include "app/frame/SkinManager.h"
#include "app/frame/SkinsMenu.h"
#include "app/frame/frame_commands.h"
#include "appui/ui_app.h"

namespace vidlark::test {
namespace {

using namespace vidlark::frame;

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void Select(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
}

void Select(QComboBox* box, const QString& text) {
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setCurrentIndex(at);
}

template <class W>
W* Get(QWidget* sheet, const char* name) {
    auto* w = sheet->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Click(QWidget* sheet, const char* name) {
    auto* b = Get<QPushButton>(sheet, name);
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}

QStringList Captions(const QWidget* container) {
    QStringList texts;
    for (QAction* a : container->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QToolBar* Bar(CMainFrame* frame, const QString& title) {
    for (QToolBar* bar : frame->commandBars().toolbars())
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

class CustomizeTest : public AppTest {
protected:
    // Opens the sheet from its menu entry, runs `act` on it and closes it.
    void RunSheet(CMainFrame* frame, const std::function<void(QWidget*)>& act) {
        bool shown = false;
        WhenModalShown([&](QWidget* sheet) {
            shown = true;
            act(sheet);
            sheet->findChild<QPushButton*>(QStringLiteral("close"))->click();
        });
        frame->commandBars().customizeEntry()->trigger();
        EXPECT_TRUE(shown);
    }
    // Closes the program and starts it again.
    void Restart(std::unique_ptr<CKestoClientApp>& app) {
        app->mainFrame()->close();
        app->ExitInstance();
        app.reset();
        app = Start();
    }
};

TEST_F(CustomizeTest, TheSheetOpensFromViewToolbarsWithItsPagesAndCategories) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QAction* entry = frame->commandBars().customizeEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->data().toInt(), ID_CUSTOMIZE);
    EXPECT_TRUE(entry->isEnabled());
    const QList<QMenu*> holders = MenusOf(entry);
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0]->title(), QStringLiteral("&Toolbars"));
    EXPECT_EQ(holders[0]->parentWidget()->objectName(), QStringLiteral("View"));

    std::filesystem::create_directories(appData / "Quorvane" / "Skins");
    WriteFileBytes(appData / "Quorvane" / "Skins" / "Mine.qss", "");
    frame->skins().EnumerateSkins();
    RunSheet(frame, [&](QWidget* sheet) {
        EXPECT_EQ(sheet->parentWidget(), frame);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Customize"));
        auto* pages = Get<QTabWidget>(sheet, "pages");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        EXPECT_EQ(tabs.join('|'), QStringLiteral("Toolbars|Commands|Keyboard|Options"));

        // The menu bar's menus, then every command sorted, the menus, and a new menu.
        auto* categories = Get<QListWidget>(sheet, "categories");
        EXPECT_EQ(Texts(categories).join('|'),
                  QStringLiteral("View|Help|All Commands|Built-in Menus|New Menu"));
        auto* commands = Get<QListWidget>(sheet, "commands");
        Select(categories, QStringLiteral("Help"));
        EXPECT_EQ(Texts(commands).join('|'),
                  QStringLiteral("Tip of the Day...|Home Page|Technical Support|"
                                 "Check for updates|About Vidlark Dove..."));
        Select(categories, QStringLiteral("All Commands"));
        QStringList all = Texts(commands);
        EXPECT_TRUE(all.contains(QStringLiteral("Customize...")));
        EXPECT_TRUE(all.contains(QStringLiteral("Graphite")));
        EXPECT_FALSE(all.contains(QStringLiteral("Mine")));  // custom skins come and go
        QStringList sorted = all;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
        EXPECT_EQ(all, sorted);
        EXPECT_EQ(all.size(), 5 + 1 + 8);  // Help; Customize; the skins but the placeholder
        EXPECT_FALSE(all.contains(QStringLiteral("[Custom Skins]")));
        Select(categories, QStringLiteral("Built-in Menus"));
        EXPECT_EQ(Texts(commands).join('|'), QStringLiteral("View|Help"));
        Select(categories, QStringLiteral("New Menu"));
        EXPECT_EQ(Texts(commands).join('|'), QStringLiteral("New Menu"));
        // No toolbar yet: nothing to add to.
        EXPECT_FALSE(Get<QPushButton>(sheet, "addItem")->isEnabled());

        // While customising, the Skins menu shows its placeholder, not the custom skins.
        EXPECT_TRUE(frame->skinsMenu().entry(ID_CUSTOM_SKINS)->isVisible());
        EXPECT_TRUE(frame->skinsMenu().customEntries().empty());
    });
    frame->skinsMenu().RebuildSkinList();
    EXPECT_EQ(frame->skinsMenu().customEntries().size(), 1u);
    // The frame routes the command to the sheet as well.
    bool shown = false;
    WhenModalShown([&](QWidget* sheet) {
        shown = sheet->objectName() == QStringLiteral("CustomizeSheet");
        sheet->close();
    });
    EXPECT_TRUE(frame->OnCmdMsg(ID_CUSTOMIZE));
    EXPECT_TRUE(shown);
    app->ExitInstance();
}

TEST_F(CustomizeTest, ToolbarsTheirItemsAndVisibilityStayAcrossARestart) {
    auto app = Start();
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        Get<QLineEdit>(sheet, "toolbarName")->setText(QStringLiteral("Mine"));
        Click(sheet, "newToolbar");
        Click(sheet, "newToolbar");  // no name: one is given
        EXPECT_EQ(Texts(Get<QListWidget>(sheet, "toolbars")).join('|'),
                  QStringLiteral("Mine|Custom 2"));

        auto* categories = Get<QListWidget>(sheet, "categories");
        auto* commands = Get<QListWidget>(sheet, "commands");
        auto* target = Get<QComboBox>(sheet, "target");
        auto* contents = Get<QListWidget>(sheet, "contents");
        Select(target, QStringLiteral("Mine"));
        Select(categories, QStringLiteral("Help"));
        for (const char* name : {"Home Page", "Technical Support", "Check for updates"}) {
            Select(commands, QString::fromLatin1(name));
            Click(sheet, "addItem");
        }
        // A command sits once on a bar.
        EXPECT_FALSE(Get<QPushButton>(sheet, "addItem")->isEnabled());
        Select(contents, QStringLiteral("Home Page"));
        Click(sheet, "removeItem");
        Select(contents, QStringLiteral("Check for updates"));
        Click(sheet, "moveUp");
        Select(categories, QStringLiteral("Built-in Menus"));
        Select(commands, QStringLiteral("Help"));
        Click(sheet, "addItem");
        Select(categories, QStringLiteral("New Menu"));
        Click(sheet, "addItem");
        auto* menuName = Get<QLineEdit>(sheet, "menuName");
        ASSERT_TRUE(menuName->isEnabled());
        EXPECT_EQ(menuName->text(), QStringLiteral("New Menu"));
        menuName->setText(QStringLiteral("Links"));
        emit menuName->editingFinished();
        EXPECT_EQ(Texts(contents).join('|'),
                  QStringLiteral("Check for updates|Technical Support|Help >|Links >"));

        // The new menu takes commands, not menus.
        Select(target, QStringLiteral("Mine: Links"));
        Select(categories, QStringLiteral("Built-in Menus"));
        Select(commands, QStringLiteral("View"));
        EXPECT_FALSE(Get<QPushButton>(sheet, "addItem")->isEnabled());
        Select(categories, QStringLiteral("View"));
        Select(commands, QStringLiteral("Customize..."));
        Click(sheet, "addItem");
        EXPECT_EQ(Texts(contents).join('|'), QStringLiteral("Customize..."));

        // The second bar goes hidden.
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        toolbars->item(1)->setCheckState(Qt::Unchecked);
    });
    CMainFrame* frame = app->mainFrame();
    QToolBar* mine = Bar(frame, QStringLiteral("Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->actions().value(1), frame->menuCommand(ID_TECHNICAL_SUPPORT));
    ASSERT_TRUE(Bar(frame, QStringLiteral("Custom 2")));
    EXPECT_FALSE(CommandBarsCustomizer::isShown(Bar(frame, QStringLiteral("Custom 2"))));

    Restart(app);
    frame = app->mainFrame();
    mine = Bar(frame, QStringLiteral("Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(frame->commandBars().isCustom(mine));
    EXPECT_TRUE(CommandBarsCustomizer::isShown(mine));
    EXPECT_EQ(Captions(mine).join('|'),
              QStringLiteral("Check for updates|Technical Support|&Help|Links"));
    // The same commands as the menus', and the menu bar's own Help menu.
    EXPECT_EQ(mine->actions()[0], frame->menuCommand(ID_CHECK_FOR_UPDATES));
    EXPECT_EQ(mine->actions()[1], frame->menuCommand(ID_TECHNICAL_SUPPORT));
    EXPECT_EQ(mine->actions()[2], frame->menuBar()->actions().back());
    QMenu* links = mine->actions()[3]->menu();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->actions(), QList<QAction*>{frame->commandBars().customizeEntry()});
    auto* linksButton = qobject_cast<QToolButton*>(mine->widgetForAction(mine->actions()[3]));
    ASSERT_NE(linksButton, nullptr);
    EXPECT_EQ(linksButton->popupMode(), QToolButton::InstantPopup);
    QToolBar* second = Bar(frame, QStringLiteral("Custom 2"));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(CommandBarsCustomizer::isShown(second));

    // Shown again, renamed and emptied; the other one deleted.
    RunSheet(frame, [&](QWidget* sheet) {
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        EXPECT_EQ(toolbars->item(1)->checkState(), Qt::Unchecked);
        toolbars->item(1)->setCheckState(Qt::Checked);
        toolbars->setCurrentRow(1);
        Get<QLineEdit>(sheet, "toolbarName")->setText(QStringLiteral("Second"));
        Click(sheet, "renameToolbar");
        toolbars->setCurrentRow(0);
        Click(sheet, "resetToolbar");
        Click(sheet, "deleteToolbar");
        EXPECT_EQ(Texts(toolbars).join('|'), QStringLiteral("Second"));
    });
    Restart(app);
    frame = app->mainFrame();
    EXPECT_EQ(frame->commandBars().toolbars().size(), 1);
    EXPECT_EQ(Bar(frame, QStringLiteral("Mine")), nullptr);
    ASSERT_NE(Bar(frame, QStringLiteral("Second")), nullptr);
    EXPECT_TRUE(CommandBarsCustomizer::isShown(Bar(frame, QStringLiteral("Second"))));
    EXPECT_EQ(Settings(settings->file()).GetString(u"CommandBars", u"ToolbarCustom1", u"gone"),
              u"gone");
    app->ExitInstance();
}

TEST_F(CustomizeTest, ShortcutsAreAssignedWithAConflictCheckAndStayAcrossARestart) {
    auto app = Start();
    const QKeySequence keys(QStringLiteral("Ctrl+Shift+H"));
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        Select(Get<QComboBox>(sheet, "keyCategory"), QStringLiteral("Help"));
        auto* list = Get<QListWidget>(sheet, "keyCommands");
        auto* edit = Get<QKeySequenceEdit>(sheet, "newKey");
        auto* label = Get<QLabel>(sheet, "assignedTo");
        auto* current = Get<QListWidget>(sheet, "currentKeys");
        Select(list, QStringLiteral("Home Page"));
        EXPECT_FALSE(Get<QPushButton>(sheet, "assign")->isEnabled());
        edit->setKeySequence(keys);
        EXPECT_EQ(label->text(), QStringLiteral("[Unassigned]"));
        Click(sheet, "assign");
        EXPECT_EQ(Texts(current), QStringList{keys.toString(QKeySequence::NativeText)});
        EXPECT_TRUE(edit->keySequence().isEmpty());

        // The same keys for another command: shown as taken, and moved when assigned.
        Select(list, QStringLiteral("Technical Support"));
        edit->setKeySequence(keys);
        EXPECT_EQ(label->text(), QStringLiteral("Currently assigned to: Home Page"));
        Click(sheet, "assign");
        Select(list, QStringLiteral("Home Page"));
        EXPECT_TRUE(Texts(current).isEmpty());
        // A second key for one command; then one of them removed.
        Select(list, QStringLiteral("Tip of the Day..."));
        edit->setKeySequence(QKeySequence(QStringLiteral("F7")));
        Click(sheet, "assign");
        edit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+F7")));
        Click(sheet, "assign");
        EXPECT_EQ(Texts(current).size(), 2);
        current->setCurrentRow(0);
        Click(sheet, "removeKey");
        EXPECT_EQ(Texts(current), QStringList{QStringLiteral("Ctrl+F7")});
    });
    Restart(app);
    CMainFrame* frame = app->mainFrame();
    EXPECT_TRUE(frame->menuCommand(ID_HOME_PAGE)->shortcuts().isEmpty());
    EXPECT_EQ(frame->menuCommand(ID_TECHNICAL_SUPPORT)->shortcuts(), QList<QKeySequence>{keys});
    EXPECT_EQ(frame->menuCommand(ID_TIP_OF_THE_DAY)->shortcuts(),
              QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+F7"))});
    EXPECT_EQ(frame->commandBars().ShortcutOwner(keys), frame->menuCommand(ID_TECHNICAL_SUPPORT));

    RunSheet(frame, [&](QWidget* sheet) { Click(sheet, "resetKeys"); });
    Restart(app);
    frame = app->mainFrame();
    for (int id : {ID_HOME_PAGE, ID_TECHNICAL_SUPPORT, ID_TIP_OF_THE_DAY})
        EXPECT_TRUE(frame->menuCommand(id)->shortcuts().isEmpty()) << id;
    app->ExitInstance();
}

TEST_F(CustomizeTest, BarOptionsStayAcrossARestartAndRuleTheToolbarTips) {
    auto app = Start();
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        Click(sheet, "newToolbar");
        Select(Get<QListWidget>(sheet, "categories"), QStringLiteral("Help"));
        Select(Get<QListWidget>(sheet, "commands"), QStringLiteral("Home Page"));
        Click(sheet, "addItem");
        Select(Get<QComboBox>(sheet, "keyCategory"), QStringLiteral("Help"));
        Select(Get<QListWidget>(sheet, "keyCommands"), QStringLiteral("Home Page"));
        Get<QKeySequenceEdit>(sheet, "newKey")->setKeySequence(QKeySequence("Ctrl+Shift+J"));
        Click(sheet, "assign");
        auto* keys = Get<QCheckBox>(sheet, "shortcutsInTips");
        Get<QCheckBox>(sheet, "largeIcons")->setChecked(true);
        keys->setChecked(true);
        Get<QCheckBox>(sheet, "screenTips")->setChecked(false);
        EXPECT_FALSE(keys->isEnabled());
    });
    CMainFrame* frame = app->mainFrame();
    QToolBar* bar = frame->commandBars().toolbars().value(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    frame->show();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().value(0)));
    ASSERT_NE(button, nullptr);
    const auto tipOf = [&button] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipOf(), QString());  // no tips

    Restart(app);
    frame = app->mainFrame();
    const CommandBarOptions options = frame->commandBars().options();
    EXPECT_TRUE(options.largeIcons);
    EXPECT_FALSE(options.screenTips);
    EXPECT_TRUE(options.shortcutsInTips);
    bar = frame->commandBars().toolbars().value(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));

    frame->commandBars().SetOptions({false, true, true});
    EXPECT_NE(bar->iconSize(), QSize(32, 32));
    button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().value(0)));
    ASSERT_NE(button, nullptr);
    const QString keysText = QKeySequence("Ctrl+Shift+J").toString(QKeySequence::NativeText);
    EXPECT_EQ(tipOf(), QStringLiteral("Home Page (%1)").arg(keysText));
    frame->commandBars().SetOptions({false, true, false});
    EXPECT_EQ(tipOf(), QStringLiteral("Home Page"));
    QToolTip::hideText();
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
