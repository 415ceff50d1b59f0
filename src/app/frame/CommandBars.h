#pragma once
// What the user customised of the frame's command bars: the toolbars shown, the user's own
// toolbars, the items of every toolbar (commands, menus, new menus), the commands' shortcuts and
// the bar options. Kept in the settings section "CommandBars" (values "Toolbar<name>",
// "CustomToolbars", "Shortcuts", "LargeIcons", "ScreenTips", "ShortcutsInTips"); the frame keeps
// its bars' layout apart, in "Settings" (FrameLayoutState).
#include <QJsonArray>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

namespace vidlark {
class Settings;
}

namespace vidlark::frame {

class SkinsMenu;

struct CommandCategory {
    QString name;
    QList<QAction*> commands;
};

struct CommandBarOptions {
    bool largeIcons = false;
    bool screenTips = true;
    bool shortcutsInTips = false;
};

class CommandBarsCustomizer : public QObject {
public:
    // `find` gives the frame's command entries by id (35001 among them); `run` runs a command
    // through the frame. The skins menu shows its placeholder while the sheet is open.
    CommandBarsCustomizer(QMainWindow& frame, Settings& settings,
                          const std::function<QAction*(int)>& find, std::function<void(int)> run,
                          SkinsMenu* skinsMenu);
    ~CommandBarsCustomizer() override;

    // Takes the toolbars and shortcuts the frame has now as the defaults, then applies what was
    // stored.
    void Load();
    void Save() const;

    // 35001: the customise sheet, modal; false for other ids.
    bool OnCommand(int id);
    void ShowCustomizeSheet();
    QAction* customizeEntry() const { return customizeEntry_; }
    QMainWindow& frame() const { return frame_; }

    // Toolbars: the frame's own, then the user's in the order they were made.
    QList<QToolBar*> toolbars() const;
    bool isCustom(const QToolBar* bar) const;
    // Without a title the bar is "Custom <n>", n the number in its stored name.
    QToolBar* NewToolbar(const QString& title);
    void RenameToolbar(QToolBar* bar, const QString& title);
    void DeleteToolbar(QToolBar* bar);  // the user's own only
    void ResetToolbar(QToolBar* bar);   // the frame's: its items as made; the user's: empty
    void SetToolbarVisible(QToolBar* bar, bool visible);
    // Shown unless hidden on purpose (a bar just added shows once the event loop runs).
    static bool isShown(const QToolBar* bar);

    // The commands of each menu of the menu bar (its submenus included), then "All Commands"
    // sorted by caption.
    QList<CommandCategory> commandCategories() const;
    // The popups of the menu bar, as the entries that open them.
    QList<QAction*> builtinMenus() const;
    // The command with `id` in the menus, on a toolbar as made or among the frame's own
    // window-wide commands, or none.
    QAction* command(int id) const;

    // Where items go: the toolbars and the new menus on them.
    QList<QWidget*> containers() const;
    bool isNewMenu(const QAction* item) const;
    // Adds a command or a built-in menu before `before` (none: at the end); false when the
    // container holds it already, or for a menu inside a menu.
    bool AddItem(QWidget* container, QAction* item, QAction* before = nullptr);
    // An empty menu of the user's own on a toolbar.
    QMenu* AddNewMenu(QToolBar* bar, const QString& title, QAction* before = nullptr);
    void RemoveItem(QWidget* container, QAction* item);
    void MoveItem(QWidget* container, QAction* item, int delta);

    // The command whose shortcut is or overlaps `keys` (other than `except`), or none.
    QAction* ShortcutOwner(const QKeySequence& keys, const QAction* except = nullptr) const;
    // Gives `keys` to `command`, taking it from the command that had it (returned).
    QAction* AssignShortcut(QAction* command, const QKeySequence& keys);
    void RemoveShortcut(QAction* command, const QKeySequence& keys);
    void ResetShortcuts();

    const CommandBarOptions& options() const { return options_; }
    void SetOptions(const CommandBarOptions& options);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bar {
        QToolBar* bar = nullptr;
        bool custom = false;
        QList<QAction*> original;  // the frame's toolbars as made
        QSize iconSize;
    };
    const Bar* FindBar(const QToolBar* bar) const;
    std::map<int, QAction*> Commands() const;
    QJsonArray ItemsOf(const QWidget* container, const Bar& bar) const;
    void SetItems(QWidget* container, const QJsonArray& items, const Bar& bar);
    void Detach(QWidget* container, QAction* item);
    void ApplyIconSize(const Bar& bar);

    QMainWindow& frame_;
    Settings& settings_;
    std::function<void(int)> run_;
    SkinsMenu* skinsMenu_;
    QAction* customizeEntry_ = nullptr;
    std::vector<Bar> bars_;
    std::vector<QMenu*> newMenus_;
    std::map<int, QList<QKeySequence>> defaultKeys_;
    CommandBarOptions options_;
    int nextCustom_ = 1;
};

}  // namespace vidlark::frame
