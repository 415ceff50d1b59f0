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
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "app/app_commands.h"
#include "app/app_search_fixture.h"
#include "app/frame/CommandBars.h"
#include "app/frame/HyperLink.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/MenuPlaces.h"
#include "app/frame/SkinManager.h"
#include "app/frame/SkinsMenu.h"
#include "app/frame/frame_commands.h"
#include "appui/ui_app.h"
#include "browse/search/SearchView.h"

namespace vidlark::test {
namespace {

using namespace vidlark::frame;

// Item texts in row order, for comparing a whole list joined with '|'.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The text must match exactly one item. An ASSERT here returns only from this helper, while the
// failure is still recorded for the test.
void Select(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
}

// findText gives -1 for a missing text, which fails the check before the index is set.
void Select(QComboBox* box, const QString& text) {
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setCurrentIndex(at);
}

// Finds a sheet widget by its object name and reports a missing one; the pointer is returned
// either way.
template <class W>
W* Get(QWidget* sheet, const char* name) {
    auto* w = sheet->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// click() does nothing on a disabled button, so the button's enabled state is asserted first;
// otherwise a silent no-op would look like a pass.
void Click(QWidget* sheet, const char* name) {
    auto* b = Get<QPushButton>(sheet, name);
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}

// The actions of a bar or menu as captions, with "-" for each separator.
QStringList Captions(const QWidget* container) {
    QStringList texts;
    for (QAction* a : container->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The first of the frame's toolbars with this title, or null when none has it.
QToolBar* Bar(CMainFrame* frame, const QString& title) {
    for (QToolBar* bar : frame->commandBars().toolbars())
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

// A template so the same sheet helpers sit on top of both the plain and the search fixture.
template <class Base>
class CustomizeFixture : public Base {
protected:
    // Opens the sheet from its menu entry, runs `act` on it and closes it.
    static void RunSheet(CMainFrame* frame, const std::function<void(QWidget*)>& act) {
        // The handler is registered before the menu entry is triggered, because the sheet is modal
        // and only the handler runs while it is open. It runs `act` and then closes the sheet with
        // its own close button.
        bool shown = false;
        WhenModalShown([&](QWidget* sheet) {
            shown = true;
            act(sheet);
            sheet->findChild<QPushButton*>(QStringLiteral("close"))->click();
        });
        frame->commandBars().customizeEntry()->trigger();
        // Fails if the entry never opened a modal sheet.
        EXPECT_TRUE(shown);
    }
    // Closes the program and starts it again.
    void Restart(std::unique_ptr<CKestoClientApp>& app) {
        // The window is closed and the instance exited before the next Start, so the new instance
        // reads whatever the old one wrote. `this->` is needed because Start lives in a base that
        // depends on the template parameter.
        app->mainFrame()->close();
        app->ExitInstance();
        app.reset();
        app = this->Start();
    }
};

class CustomizeTest : public CustomizeFixture<AppTest> {};
// With the fixture sites, so that the main toolbar's box can search.
class CustomizeSearchTest : public CustomizeFixture<AppSearchTest> {};

TEST_F(CustomizeTest, TheSheetOpensFromViewToolbarsWithItsPagesAndCategories) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QAction* entry = frame->commandBars().customizeEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->data().toInt(), ID_CUSTOMIZE);
    EXPECT_TRUE(entry->isEnabled());
    // The entry sits in one menu only: the Toolbars submenu of the View menu.
    const QList<QMenu*> holders = MenusOf(entry);
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0]->title(), QStringLiteral("Tool&bars"));
    EXPECT_EQ(holders[0]->parentWidget()->objectName(), QStringLiteral("View"));

    // An empty skin file in the user's skin folder makes one custom skin, so the test can tell the
    // placeholder from the custom entries.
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
                  QStringLiteral("File|View|Help|All Commands|Built-in Menus|New Menu"));
        auto* commands = Get<QListWidget>(sheet, "commands");
        // Each menu's commands, its submenus' included; not the custom skins' placeholder.
        const QString skins = QStringLiteral("No Skin|Blue|Aqua|Classic|Sky|Black|Silver|Graphite");
        // Each built-in menu and its commands. The loop checks each one and gathers all of them
        // for the All Commands list.
        const std::pair<const char*, QString> menus[] = {
            {"File", QStringLiteral("Options...|Exit")},
            {"View", QStringLiteral("Toolbar|Status Bar|Customize...|Kesto Explorer Pane|"
                                    "Video Player Pane|") +
                         skins},
            {"Help", QStringLiteral("Help Topics|Tip of the Day...|Home Page|Technical Support|"
                                    "Upgrade to Standard Edition|Check for updates|"
                                    "About Vidlark Dove...")},
        };
        QStringList every;
        for (const auto& [menu, entries] : menus) {
            Select(categories, QString::fromLatin1(menu));
            EXPECT_EQ(Texts(commands).join('|'), entries) << menu;
            every << entries.split('|');
        }
        // All of them, the main toolbar's own Search button and the frame's Shift+F1 help,
        // sorted; the custom skins come and go, so they are none.
        every << QStringLiteral("Search") << QStringLiteral("Help");
        // Sorted with localeAwareCompare, as the expected order of the All Commands list.
        std::sort(every.begin(), every.end(),
                  [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
        Select(categories, QStringLiteral("All Commands"));
        EXPECT_EQ(Texts(commands).join('|'), every.join('|'));
        Select(categories, QStringLiteral("Built-in Menus"));
        EXPECT_EQ(Texts(commands).join('|'), QStringLiteral("File|View|Help"));
        Select(categories, QStringLiteral("New Menu"));
        EXPECT_EQ(Texts(commands).join('|'), QStringLiteral("New Menu"));
        // The frame's toolbars take items: a new menu can go onto the main toolbar.
        auto* target = Get<QComboBox>(sheet, "target");
        // Only the frame's bars are targets, since the user has none yet.
        QStringList targets;
        for (int i = 0; i < target->count(); ++i)
            targets << target->itemText(i);
        EXPECT_EQ(targets.join('|'), QStringLiteral("Toolbar|Hyperlink"));
        EXPECT_EQ(target->currentText(), QStringLiteral("Toolbar"));
        EXPECT_EQ(Texts(Get<QListWidget>(sheet, "contents")).join('|'),
                  QStringLiteral("Search Box|Search|Options"));
        EXPECT_TRUE(Get<QPushButton>(sheet, "addItem")->isEnabled());
        Select(target, QStringLiteral("Hyperlink"));
        EXPECT_EQ(Texts(Get<QListWidget>(sheet, "contents")).join('|'),
                  QStringLiteral("Vidlark Home Page"));

        // While customising, the Skins menu shows its placeholder, not the custom skins.
        EXPECT_TRUE(frame->skinsMenu().entry(ID_CUSTOM_SKINS)->isVisible());
        EXPECT_TRUE(frame->skinsMenu().customEntries().empty());
    });
    // Rebuilt after the sheet closes, the Skins menu again holds the one custom skin made above.
    frame->skinsMenu().RebuildSkinList();
    EXPECT_EQ(frame->skinsMenu().customEntries().size(), 1u);
    // The frame routes the command to the sheet as well.
    bool shown = false;
    // The sheet is closed directly here; the object name shows that OnCmdMsg opened the same
    // sheet.
    WhenModalShown([&](QWidget* sheet) {
        shown = sheet->objectName() == QStringLiteral("CustomizeSheet");
        sheet->close();
    });
    // OnCmdMsg returns true once the frame has handled the command.
    EXPECT_TRUE(frame->OnCmdMsg(ID_CUSTOMIZE));
    EXPECT_TRUE(shown);
    app->ExitInstance();
}

TEST_F(CustomizeTest, ToolbarsTheirItemsAndVisibilityStayAcrossARestart) {
    auto app = Start();
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        // The first new bar takes the typed name. The second, with no name, is called "Custom 2";
        // in a later test the first nameless bar is "Custom 1".
        Get<QLineEdit>(sheet, "toolbarName")->setText(QStringLiteral("Mine"));
        Click(sheet, "newToolbar");
        Click(sheet, "newToolbar");  // no name: one is given
        // The frame's own bars, then the user's.
        EXPECT_EQ(Texts(Get<QListWidget>(sheet, "toolbars")).join('|'),
                  QStringLiteral("Toolbar|Hyperlink|Mine|Custom 2"));

        auto* categories = Get<QListWidget>(sheet, "categories");
        auto* commands = Get<QListWidget>(sheet, "commands");
        auto* target = Get<QComboBox>(sheet, "target");
        auto* contents = Get<QListWidget>(sheet, "contents");
        Select(target, QStringLiteral("Mine"));
        Select(categories, QStringLiteral("Help"));
        // Adds three Help commands to Mine, in order.
        for (const char* name : {"Home Page", "Technical Support", "Check for updates"}) {
            Select(commands, QString::fromLatin1(name));
            Click(sheet, "addItem");
        }
        // A command sits once on a bar.
        EXPECT_FALSE(Get<QPushButton>(sheet, "addItem")->isEnabled());
        // From Home Page | Technical Support | Check for updates, removing Home Page and moving
        // Check for updates up gives Check for updates | Technical Support.
        Select(contents, QStringLiteral("Home Page"));
        Click(sheet, "removeItem");
        Select(contents, QStringLiteral("Check for updates"));
        Click(sheet, "moveUp");
        // A whole built-in menu goes onto a bar as one item, shown with " >".
        Select(categories, QStringLiteral("Built-in Menus"));
        Select(commands, QStringLiteral("Help"));
        Click(sheet, "addItem");
        Select(categories, QStringLiteral("New Menu"));
        Click(sheet, "addItem");
        // A new menu's name field is enabled only while the new menu is selected, with "New Menu"
        // as its first name.
        auto* menuName = Get<QLineEdit>(sheet, "menuName");
        ASSERT_TRUE(menuName->isEnabled());
        EXPECT_EQ(menuName->text(), QStringLiteral("New Menu"));
        menuName->setText(QStringLiteral("Links"));
        // setText does not emit editingFinished, so the signal is emitted here to make the sheet
        // take the new name.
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

        // The second bar of the user's goes hidden.
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        // Row 3 is "Custom 2"; clearing its check hides that bar.
        toolbars->item(3)->setCheckState(Qt::Unchecked);
    });
    CMainFrame* frame = app->mainFrame();
    QToolBar* mine = Bar(frame, QStringLiteral("Mine"));
    ASSERT_NE(mine, nullptr);
    // The bar holds the menus' own QAction objects, not copies.
    EXPECT_EQ(mine->actions().value(1), frame->menuCommand(ID_TECHNICAL_SUPPORT));
    ASSERT_TRUE(Bar(frame, QStringLiteral("Custom 2")));
    EXPECT_FALSE(CommandBarsCustomizer::isShown(Bar(frame, QStringLiteral("Custom 2"))));

    Restart(app);
    frame = app->mainFrame();
    mine = Bar(frame, QStringLiteral("Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(frame->commandBars().isCustom(mine));
    EXPECT_TRUE(CommandBarsCustomizer::isShown(mine));
    // The built-in menu shows with its menu-bar caption "&Help", while the sheet listed it as
    // "Help >".
    EXPECT_EQ(Captions(mine).join('|'),
              QStringLiteral("Check for updates|Technical Support|&Help|Links"));
    // The same commands as the menus', and the menu bar's own Help menu.
    EXPECT_EQ(mine->actions()[0], frame->menuCommand(ID_CHECK_FOR_UPDATES));
    EXPECT_EQ(mine->actions()[1], frame->menuCommand(ID_TECHNICAL_SUPPORT));
    // The same action as the menu bar's last one, which is its Help menu.
    EXPECT_EQ(mine->actions()[2], frame->menuBar()->actions().back());
    QMenu* links = mine->actions()[3]->menu();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->actions(), QList<QAction*>{frame->commandBars().customizeEntry()});
    auto* linksButton = qobject_cast<QToolButton*>(mine->widgetForAction(mine->actions()[3]));
    ASSERT_NE(linksButton, nullptr);
    // A new menu's button opens its popup on a plain click.
    EXPECT_EQ(linksButton->popupMode(), QToolButton::InstantPopup);
    QToolBar* second = Bar(frame, QStringLiteral("Custom 2"));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(CommandBarsCustomizer::isShown(second));

    // Shown again, renamed and emptied; the other one deleted.
    RunSheet(frame, [&](QWidget* sheet) {
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        EXPECT_EQ(Texts(toolbars).join('|'), QStringLiteral("Toolbar|Hyperlink|Mine|Custom 2"));
        // The hidden state came back with the restart.
        EXPECT_EQ(toolbars->item(3)->checkState(), Qt::Unchecked);
        toolbars->item(3)->setCheckState(Qt::Checked);
        toolbars->setCurrentRow(3);
        Get<QLineEdit>(sheet, "toolbarName")->setText(QStringLiteral("Second"));
        Click(sheet, "renameToolbar");
        // The frame's bars keep their names and cannot be deleted.
        toolbars->setCurrentRow(0);
        EXPECT_FALSE(Get<QPushButton>(sheet, "renameToolbar")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>(sheet, "deleteToolbar")->isEnabled());
        // Row 2 is Mine; it is reset, then deleted.
        toolbars->setCurrentRow(2);
        Click(sheet, "resetToolbar");
        Click(sheet, "deleteToolbar");
        EXPECT_EQ(Texts(toolbars).join('|'), QStringLiteral("Toolbar|Hyperlink|Second"));
    });
    Restart(app);
    frame = app->mainFrame();
    // After the restart the frame's two bars come first, then the one user bar left.
    EXPECT_EQ(frame->commandBars().toolbars(),
              (QList<QToolBar*>{frame->mainToolBar(), frame->hyperlinkBand(),
                                Bar(frame, QStringLiteral("Second"))}));
    EXPECT_EQ(Bar(frame, QStringLiteral("Mine")), nullptr);
    ASSERT_NE(Bar(frame, QStringLiteral("Second")), nullptr);
    EXPECT_TRUE(CommandBarsCustomizer::isShown(Bar(frame, QStringLiteral("Second"))));
    // A fresh reader of the same settings file returns the default "gone", so no ToolbarCustom1
    // key is left behind.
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
        // Assign stays disabled until a key is typed.
        EXPECT_FALSE(Get<QPushButton>(sheet, "assign")->isEnabled());
        edit->setKeySequence(keys);
        EXPECT_EQ(label->text(), QStringLiteral("[Unassigned]"));
        Click(sheet, "assign");
        EXPECT_EQ(Texts(current), QStringList{keys.toString(QKeySequence::NativeText)});
        // The key field is cleared after each assignment.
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
    // ShortcutOwner finds the one command that now holds the keys.
    EXPECT_EQ(frame->commandBars().ShortcutOwner(keys), frame->menuCommand(ID_TECHNICAL_SUPPORT));

    // Reset takes away every key set in the sheet, and after a restart none of the three commands
    // has one.
    RunSheet(frame, [&](QWidget* sheet) { Click(sheet, "resetKeys"); });
    Restart(app);
    frame = app->mainFrame();
    for (int id : {ID_HOME_PAGE, ID_TECHNICAL_SUPPORT, ID_TIP_OF_THE_DAY})
        EXPECT_TRUE(frame->menuCommand(id)->shortcuts().isEmpty()) << id;
    app->ExitInstance();
}

// Keys that the frame answers without a menu entry (Shift+F1 for help) are taken too: given to
// another command they leave help, also after a restart, so no key means two commands.
TEST_F(CustomizeTest, TheFramesOwnKeysCountAsTaken) {
    auto app = Start();
    const QKeySequence shiftF1(Qt::SHIFT | Qt::Key_F1);
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        Select(Get<QComboBox>(sheet, "keyCategory"), QStringLiteral("All Commands"));
        auto* list = Get<QListWidget>(sheet, "keyCommands");
        auto* edit = Get<QKeySequenceEdit>(sheet, "newKey");
        auto* current = Get<QListWidget>(sheet, "currentKeys");
        // Help lists Shift+F1 although the frame answers that key outside any menu.
        Select(list, QStringLiteral("Help"));
        EXPECT_EQ(Texts(current), QStringList{shiftF1.toString(QKeySequence::NativeText)});
        Select(list, QStringLiteral("Tip of the Day..."));
        edit->setKeySequence(shiftF1);
        EXPECT_EQ(Get<QLabel>(sheet, "assignedTo")->text(),
                  QStringLiteral("Currently assigned to: Help"));
        Click(sheet, "assign");
    });
    Restart(app);
    CMainFrame* frame = app->mainFrame();
    // Once taken by Tip of the Day, Shift+F1 leaves help for good and does not come back with the
    // restart.
    EXPECT_TRUE(frame->menuCommand(ID_CONTEXT_HELP)->shortcuts().isEmpty());
    EXPECT_EQ(frame->menuCommand(ID_TIP_OF_THE_DAY)->shortcuts(), QList<QKeySequence>{shiftF1});
    EXPECT_EQ(frame->commandBars().ShortcutOwner(shiftF1), frame->menuCommand(ID_TIP_OF_THE_DAY));
    app->ExitInstance();
}

TEST_F(CustomizeTest, BarOptionsStayAcrossARestartAndRuleTheToolbarTips) {
    auto app = Start();
    RunSheet(app->mainFrame(), [&](QWidget* sheet) {
        // The new nameless bar is "Custom 1"; it gets Home Page, and Home Page gets Ctrl+Shift+J
        // for the tip check below.
        Click(sheet, "newToolbar");
        Select(Get<QComboBox>(sheet, "target"), QStringLiteral("Custom 1"));
        Select(Get<QListWidget>(sheet, "categories"), QStringLiteral("Help"));
        Select(Get<QListWidget>(sheet, "commands"), QStringLiteral("Home Page"));
        Click(sheet, "addItem");
        Select(Get<QComboBox>(sheet, "keyCategory"), QStringLiteral("Help"));
        Select(Get<QListWidget>(sheet, "keyCommands"), QStringLiteral("Home Page"));
        Get<QKeySequenceEdit>(sheet, "newKey")->setKeySequence(QKeySequence("Ctrl+Shift+J"));
        Click(sheet, "assign");
        auto* keys = Get<QCheckBox>(sheet, "shortcutsInTips");
        Get<QCheckBox>(sheet, "largeIcons")->setChecked(true);
        // The keys-in-tips box is checked before screen tips are turned off. It then goes disabled
        // but keeps its check, as the options read after the restart show.
        keys->setChecked(true);
        Get<QCheckBox>(sheet, "screenTips")->setChecked(false);
        EXPECT_FALSE(keys->isEnabled());
    });
    CMainFrame* frame = app->mainFrame();
    QToolBar* bar = Bar(frame, QStringLiteral("Custom 1"));
    ASSERT_NE(bar, nullptr);
    // Large icons apply to every bar, the frame's main toolbar included.
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(frame->mainToolBar()->iconSize(), QSize(32, 32));
    // The frame is shown so that its buttons can get tool tips.
    frame->show();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().value(0)));
    ASSERT_NE(button, nullptr);
    // Sends a tool-tip help event at (2, 2) inside the widget. It returns the tip shown, or an
    // empty string when none shows.
    const auto tipAt = [](QWidget* w) {
        QToolTip::hideText();  // a tip goes after a short delay: no old tip may be taken as new
        EXPECT_TRUE(PumpFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const auto tipOf = [&button, &tipAt] { return tipAt(button); };
    // Screen tips are off, so no tip appears.
    EXPECT_EQ(tipOf(), QString());  // no tips

    Restart(app);
    frame = app->mainFrame();
    const CommandBarOptions options = frame->commandBars().options();
    EXPECT_TRUE(options.largeIcons);
    EXPECT_FALSE(options.screenTips);
    EXPECT_TRUE(options.shortcutsInTips);
    bar = Bar(frame, QStringLiteral("Custom 1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(frame->mainToolBar()->iconSize(), QSize(32, 32));
    // Nor on the widgets of the frame's bars: the search box (its edit field first) and the link.
    QWidget* boxEdit = frame->mainToolBar()->searchBox()->lineEdit();
    EXPECT_EQ(tipAt(boxEdit), QString());
    EXPECT_EQ(tipAt(frame->hyperLink()), QString());

    // The fields are, in order, large icons, screen tips and shortcuts in tips. With {false, true,
    // true} the icons shrink, and tips show with their keys.
    frame->commandBars().SetOptions({false, true, true});
    EXPECT_NE(bar->iconSize(), QSize(32, 32));
    EXPECT_NE(frame->mainToolBar()->iconSize(), QSize(32, 32));
    EXPECT_EQ(tipAt(boxEdit), QStringLiteral("Search videos"));
    EXPECT_EQ(tipAt(frame->hyperLink()), frame->hyperLink()->toolTip());
    EXPECT_FALSE(frame->hyperLink()->toolTip().isEmpty());
    button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().value(0)));
    ASSERT_NE(button, nullptr);
    const QString keysText = QKeySequence("Ctrl+Shift+J").toString(QKeySequence::NativeText);
    // The key is shown in the platform's native form, in brackets after the command's text.
    EXPECT_EQ(tipOf(), QStringLiteral("Home Page (%1)").arg(keysText));
    // With the third field false, the tip drops the keys.
    frame->commandBars().SetOptions({false, true, false});
    EXPECT_EQ(tipOf(), QStringLiteral("Home Page"));
    // Hidden so that no tip stays up after the test.
    QToolTip::hideText();
    app->ExitInstance();
}

// The frame's main toolbar is customised like the user's: hidden from the sheet, the View
// menu's check follows at once and a restart keeps it hidden; a command added to it stays, and
// its own search box and buttons still work.
TEST_F(CustomizeSearchTest, TheMainToolbarStaysCustomisedAndItsBoxStillSearches) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QAction* toolbarCheck = frame->menuCommand(ID_VIEW_TOOLBAR);
    ASSERT_TRUE(toolbarCheck->isChecked());
    RunSheet(frame, [&](QWidget* sheet) {
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        ASSERT_EQ(Texts(toolbars).join('|'), QStringLiteral("Toolbar|Hyperlink"));
        EXPECT_EQ(toolbars->item(0)->checkState(), Qt::Checked);
        // Clearing the check hides the main toolbar at once, and the View menu's check follows.
        toolbars->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(frame->mainToolBar()->isHidden());
        EXPECT_FALSE(toolbarCheck->isChecked());  // not only once the View menu opens

        Select(Get<QComboBox>(sheet, "target"), QStringLiteral("Toolbar"));
        Select(Get<QListWidget>(sheet, "categories"), QStringLiteral("Help"));
        Select(Get<QListWidget>(sheet, "commands"), QStringLiteral("Home Page"));
        // Home Page is added at the end, after Options; moving it up once puts it before Options.
        Click(sheet, "addItem");
        auto* contents = Get<QListWidget>(sheet, "contents");
        Select(contents, QStringLiteral("Home Page"));
        Click(sheet, "moveUp");
        EXPECT_EQ(Texts(contents).join('|'), QStringLiteral("Search Box|Search|Home Page|Options"));
    });
    EXPECT_FALSE(toolbarCheck->isChecked());

    Restart(app);
    frame = app->mainFrame();
    CMainToolBar* bar = frame->mainToolBar();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(frame->menuCommand(ID_VIEW_TOOLBAR)->isChecked());
    // Only the main toolbar was hidden; the other bars stay.
    EXPECT_TRUE(frame->hyperlinkBand()->isVisible());
    EXPECT_TRUE(frame->statusBar()->isVisible());
    // The bar mixes its own commands with the menu's Home Page action, in the sheet's order.
    const QList<QAction*> items = {bar->command(search::ID_SEARCH_BOX),
                                   bar->command(search::ID_SEARCH),
                                   frame->menuCommand(ID_HOME_PAGE), bar->command(ID_OPTIONS)};
    EXPECT_EQ(bar->actions(), items);

    // Shown again from the View menu: the sheet sees it so, and the next start too.
    frame->menuCommand(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(bar->isVisible());
    RunSheet(frame, [&](QWidget* sheet) {
        EXPECT_EQ(Get<QListWidget>(sheet, "toolbars")->item(0)->checkState(), Qt::Checked);
    });
    Restart(app);
    frame = app->mainFrame();
    bar = frame->mainToolBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(frame->menuCommand(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_EQ(bar->actions(),
              (QList<QAction*>{bar->command(search::ID_SEARCH_BOX), bar->command(search::ID_SEARCH),
                               frame->menuCommand(ID_HOME_PAGE), bar->command(ID_OPTIONS)}));
    EXPECT_TRUE(bar->searchBox()->isVisible());
    auto* home = qobject_cast<QToolButton*>(bar->widgetForAction(frame->menuCommand(ID_HOME_PAGE)));
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());

    // The box and the Search button search; Options opens on the search page.
    CSearchView* view = frame->searchView();
    ASSERT_NE(view, nullptr);
    // The expected row counts follow the youtube= number in each query: 3 here, and 2 for the
    // next.
    const QString text = QStringLiteral("cats youtube=3 google=0 yahoo=0");
    TypeAndEnter(bar->searchBox(), text);
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 3; }));
    EXPECT_EQ(view->list().GetCellText(0, 1), u"YouTube search #0: " + text.toStdU16String());
    bar->searchBox()->lineEdit()->setText(QStringLiteral("owls youtube=2 google=0 yahoo=0"));
    bar->command(search::ID_SEARCH)->trigger();
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 2; }));
    std::vector<int> pages;
    // The options handler is replaced by a recorder, so the page Options asks for can be checked
    // without opening a dialog.
    frame->SetOptionsHandler([&pages](int page) { pages.push_back(page); });
    bar->command(ID_OPTIONS)->trigger();
    EXPECT_EQ(pages, std::vector<int>{kOptionsSearchPage});
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

// The hyperlink band is one of the bars: hidden from the sheet it stays hidden, and reset it
// holds its link again.
TEST_F(CustomizeTest, TheHyperlinkBandIsHiddenAndResetLikeTheOtherBars) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    RunSheet(frame, [&](QWidget* sheet) {
        // Row 1 is the hyperlink band: hidden, and its only item, the link, removed.
        Get<QListWidget>(sheet, "toolbars")->item(1)->setCheckState(Qt::Unchecked);
        Select(Get<QComboBox>(sheet, "target"), QStringLiteral("Hyperlink"));
        Select(Get<QListWidget>(sheet, "contents"), QStringLiteral("Vidlark Home Page"));
        Click(sheet, "removeItem");
        EXPECT_TRUE(Texts(Get<QListWidget>(sheet, "contents")).isEmpty());
    });
    EXPECT_TRUE(frame->hyperlinkBand()->isHidden());
    Restart(app);
    frame = app->mainFrame();
    QToolBar* band = frame->hyperlinkBand();
    EXPECT_TRUE(band->isHidden());
    EXPECT_TRUE(band->actions().isEmpty());
    // The main toolbar is untouched by what was done to the band.
    EXPECT_TRUE(frame->mainToolBar()->isVisible());
    RunSheet(frame, [&](QWidget* sheet) {
        auto* toolbars = Get<QListWidget>(sheet, "toolbars");
        EXPECT_EQ(toolbars->item(1)->checkState(), Qt::Unchecked);
        toolbars->item(1)->setCheckState(Qt::Checked);
        toolbars->setCurrentRow(1);
        // Reset brings the band back to its one item, the frame's hyperlink widget.
        Click(sheet, "resetToolbar");
    });
    Restart(app);
    frame = app->mainFrame();
    band = frame->hyperlinkBand();
    EXPECT_TRUE(band->isVisible());
    ASSERT_EQ(band->actions().size(), 1);
    EXPECT_EQ(band->widgetForAction(band->actions()[0]), frame->hyperLink());
    EXPECT_TRUE(frame->hyperLink()->isVisible());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
