/*
 * Keeps the user's changes to the frame's toolbars, shortcuts and bar options, stored as JSON text
 * in the settings. Load first records every named direct toolbar with its items and icon size, and
 * every command's shortcuts, as the defaults. It then rebuilds the stored custom toolbars,
 * replaces the stored items and applies the stored shortcuts and options. The customise sheet
 * edits through the public methods while it is open, and Save runs after it closes. Commands are
 * found by walking the menu bar's menus, the bars' original items and the frame's own actions on
 * each call; the first entry seen for an id wins. An application-wide event filter suppresses or
 * extends tooltips on tracked bars.
 */
#include "app/frame/CommandBars.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

#include "app/frame/CustomizeSheet.h"
#include "app/frame/FrameLayoutState.h"
#include "app/frame/MenuPlaces.h"
#include "app/frame/SkinsMenu.h"
#include "app/frame/frame_commands.h"
#include "platform/settings/Settings.h"

namespace vidlark::frame {
namespace {

// Names of the values in the section; each toolbar also gets a value of its own from BarValue.
constexpr std::u16string_view kSection = u"CommandBars";
constexpr std::u16string_view kCustomToolbars = u"CustomToolbars";
constexpr std::u16string_view kShortcuts = u"Shortcuts";
constexpr std::u16string_view kLargeIcons = u"LargeIcons";
constexpr std::u16string_view kScreenTips = u"ScreenTips";
constexpr std::u16string_view kShortcutsInTips = u"ShortcutsInTips";
// Used for every bar while large icons are on; otherwise each bar gets back the size recorded when
// it was tracked.
constexpr QSize kLargeIconSize{32, 32};

// A bar named "Custom2" is stored under "ToolbarCustom2"; Load never tracks a bar without a name,
// so the value is never just "Toolbar".
std::u16string BarValue(const QToolBar* bar) {
    return (QStringLiteral("Toolbar") + bar->objectName()).toStdU16String();
}

// The command id an entry carries, 0 for none.
int CommandId(const QAction* a) {
    // Submenu entries, separators, entries whose data is not an int and entries marked with
    // kNotACommand give 0. An entry whose int data is 0 is also none, so 0 never appears as a
    // command id.
    if (a->isSeparator() || a->menu() || a->data().userType() != QMetaType::Int ||
        a->property(kNotACommand).toBool())
        return 0;
    return a->data().toInt();
}

// Drops each '&' marker and keeps the character after it. "Tool&bars" becomes "Toolbars", "A&&B"
// becomes "A&B", and a lone trailing '&' stays.
QString PlainText(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

// Text that is neither a JSON array nor an object, empty text included, gives an undefined value;
// the callers' toArray and toObject then give empty containers, so a missing or damaged value
// loads as nothing stored.
QJsonValue ReadJson(const Settings& settings, std::u16string_view name) {
    const std::u16string text = settings.GetString(kSection, name, u"");
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromStdU16String(text).toUtf8());
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return {};
}

// Writes compact JSON text, the form ReadJson parses back.
void WriteJson(Settings& settings, std::u16string_view name, const QJsonDocument& doc) {
    settings.WriteString(kSection, name,
                         QString::fromUtf8(doc.toJson(QJsonDocument::Compact)).toStdU16String());
}

// Two sequences clash when they are equal or one is a partial match of the other, so Ctrl+K
// clashes with both Ctrl+K and Ctrl+K, Ctrl+C. An empty sequence clashes with nothing.
bool Overlap(const QKeySequence& a, const QKeySequence& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           (a.matches(b) != QKeySequence::NoMatch || b.matches(a) != QKeySequence::NoMatch);
}

// A menu on a toolbar opens at a click, like the menu bar's.
void Insert(QWidget* container, QAction* before, QAction* item) {
    container->insertAction(before, item);
    // The button exists only once insertAction has run. Entries without a submenu keep the
    // toolbar's default button mode.
    if (auto* bar = qobject_cast<QToolBar*>(container); bar && item->menu())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item)))
            button->setPopupMode(QToolButton::InstantPopup);
}

}  // namespace

// When `find` has no ID_CUSTOMIZE entry, an entry is added under View > Toolbars whose click goes
// through `run`, the same path that reaches OnCommand.
CommandBarsCustomizer::CommandBarsCustomizer(QMainWindow& frame, Settings& settings,
                                             const std::function<QAction*(int)>& find,
                                             std::function<void(int)> run, SkinsMenu* skinsMenu)
    : frame_(frame), settings_(settings), run_(std::move(run)), skinsMenu_(skinsMenu) {
    customizeEntry_ = find ? find(ID_CUSTOMIZE) : nullptr;
    if (!customizeEntry_) {
        QMenu* toolbars = SubMenu(ViewMenu(frame_.menuBar()), "Toolbars", FrameText("Tool&bars"));
        customizeEntry_ = toolbars->addAction(FrameText("&Customize..."));
        customizeEntry_->setData(ID_CUSTOMIZE);
        connect(customizeEntry_, &QAction::triggered, this, [this] { run_(ID_CUSTOMIZE); });
    }
    customizeEntry_->setEnabled(true);
    // The filter is application-wide, so tooltip events of every widget reach eventFilter. The
    // destructor removes it again.
    qApp->installEventFilter(this);
}

CommandBarsCustomizer::~CommandBarsCustomizer() {
    qApp->removeEventFilter(this);
}

// Originals and default keys are captured before anything stored is applied, so Save, ResetToolbar
// and ResetShortcuts compare against the frame as built.
void CommandBarsCustomizer::Load() {
    // Bars rebuilt from CustomToolbars are appended after these, which gives toolbars() its order:
    // the frame's bars first.
    for (QToolBar* bar : frame_.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->objectName().isEmpty())  // no name, nothing to store it under
            bars_.push_back({bar, false, bar->actions(), bar->iconSize()});
    for (const auto& [id, a] : Commands())
        defaultKeys_[id] = a->shortcuts();

    for (const QJsonValue v : ReadJson(settings_, kCustomToolbars).toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value("name").toString();
        // Names without the "Custom" prefix, and names of a bar already present, are skipped, so a
        // duplicate entry never makes two bars.
        if (!name.startsWith(QStringLiteral("Custom")) ||
            frame_.findChild<QToolBar*>(name, Qt::FindDirectChildrenOnly))
            continue;
        // The text after the six letters of "Custom" is the number. With "Custom3" and "Custom7"
        // stored, nextCustom_ becomes 8. A tail that is not a number reads as 0, and nextCustom_
        // stays at least 1.
        nextCustom_ = std::max(nextCustom_, name.mid(6).toInt() + 1);
        auto* bar = new QToolBar(o.value("title").toString(), &frame_);
        bar->setObjectName(name);
        frame_.addToolBar(bar);
        bars_.push_back({bar, true, {}, bar->iconSize()});
    }
    // Items are replaced only where a list is stored; a frame bar without one keeps its items as
    // made. Custom bars start empty and get their items here.
    for (const Bar& bar : bars_) {
        const QJsonObject stored = ReadJson(settings_, BarValue(bar.bar)).toObject();
        if (stored.contains("items"))
            SetItems(bar.bar, stored.value("items").toArray(), bar);
        if (stored.contains("visible"))
            bar.bar->setVisible(stored.value("visible").toBool());
    }

    // Each key is a command id as text, and its value is a list of portable-text sequences.
    // Unknown or non-numeric ids find no command and are skipped. Unparseable sequences are
    // dropped, so an empty list clears a command's default keys.
    const QJsonObject keys = ReadJson(settings_, kShortcuts).toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        QAction* a = command(it.key().toInt());
        if (!a)
            continue;
        QList<QKeySequence> sequences;
        for (const QJsonValue k : it.value().toArray())
            if (const auto s = QKeySequence::fromString(k.toString(), QKeySequence::PortableText);
                !s.isEmpty())
                sequences << s;
        a->setShortcuts(sequences);
    }

    // Without stored values: small icons, tips shown, no shortcuts in tips. SetOptions also
    // resizes every tracked bar's icons.
    CommandBarOptions options;
    options.largeIcons = settings_.GetInt(kSection, kLargeIcons, 0) != 0;
    options.screenTips = settings_.GetInt(kSection, kScreenTips, 1) != 0;
    options.shortcutsInTips = settings_.GetInt(kSection, kShortcutsInTips, 0) != 0;
    SetOptions(options);
}

void CommandBarsCustomizer::Save() const {
    QJsonArray custom;
    for (const Bar& bar : bars_) {
        // Visibility is written for every tracked bar.
        QJsonObject stored{{"visible", isShown(bar.bar)}};
        if (bar.custom) {
            custom.append(
                QJsonObject{{"name", bar.bar->objectName()}, {"title", bar.bar->windowTitle()}});
        }
        // Items are written for custom bars and for frame bars whose actions differ from the
        // originals. An unchanged frame bar stores no list and keeps following its built-in items.
        if (bar.custom || bar.bar->actions() != bar.original)
            stored.insert("items", ItemsOf(bar.bar, bar));
        WriteJson(settings_, BarValue(bar.bar), QJsonDocument(stored));
    }
    // The list is rewritten whole, so a deleted custom bar drops out of it here.
    WriteJson(settings_, kCustomToolbars, QJsonDocument(custom));

    QJsonObject keys;
    for (const auto& [id, a] : Commands()) {
        const auto def = defaultKeys_.find(id);
        const QList<QKeySequence> now = a->shortcuts();
        // A list is stored only when it differs from the recorded default, or, for a command
        // without a recorded default, when it is not empty. After ResetShortcuts the stored object
        // is therefore empty.
        if (def != defaultKeys_.end() ? def->second == now : now.isEmpty())
            continue;
        QJsonArray list;
        for (const QKeySequence& k : now)
            list.append(k.toString(QKeySequence::PortableText));
        keys.insert(QString::number(id), list);
    }
    WriteJson(settings_, kShortcuts, QJsonDocument(keys));

    settings_.WriteInt(kSection, kLargeIcons, options_.largeIcons ? 1 : 0);
    settings_.WriteInt(kSection, kScreenTips, options_.screenTips ? 1 : 0);
    settings_.WriteInt(kSection, kShortcutsInTips, options_.shortcutsInTips ? 1 : 0);
}

bool CommandBarsCustomizer::OnCommand(int id) {
    if (id != ID_CUSTOMIZE)
        return false;
    ShowCustomizeSheet();
    return true;
}

// exec blocks until the sheet closes. The sheet's scope ends before the skins menu leaves
// customise mode, and Save then writes what the sheet left.
void CommandBarsCustomizer::ShowCustomizeSheet() {
    if (skinsMenu_)
        skinsMenu_->SetCustomizeMode(true);
    {
        CustomizeSheet sheet(*this, &frame_);
        sheet.exec();
    }
    if (skinsMenu_)
        skinsMenu_->SetCustomizeMode(false);
    Save();
}

// Linear search. The returned pointer points into bars_ and holds only until bars_ changes
// (push_back in NewToolbar, erase in DeleteToolbar).
const CommandBarsCustomizer::Bar* CommandBarsCustomizer::FindBar(const QToolBar* bar) const {
    const auto it =
        std::find_if(bars_.begin(), bars_.end(), [bar](const Bar& b) { return b.bar == bar; });
    return it == bars_.end() ? nullptr : &*it;
}

QList<QToolBar*> CommandBarsCustomizer::toolbars() const {
    QList<QToolBar*> list;
    for (const Bar& b : bars_)
        list << b.bar;
    return list;
}

bool CommandBarsCustomizer::isCustom(const QToolBar* bar) const {
    const Bar* b = FindBar(bar);
    return b && b->custom;
}

QToolBar* CommandBarsCustomizer::NewToolbar(const QString& title) {
    // The number is used up even when a title is given, so object names stay unique. With
    // nextCustom_ at 4 and the title "Mine", the bar is titled "Mine" and named "Custom4", and the
    // next one gets 5.
    const int number = nextCustom_++;
    const QString name =
        title.trimmed().isEmpty()
            ? QCoreApplication::translate("CustomizeSheet", "Custom %1").arg(number)
            : title.trimmed();
    auto* bar = new QToolBar(name, &frame_);
    bar->setObjectName(QStringLiteral("Custom%1").arg(number));
    frame_.addToolBar(bar);
    bars_.push_back({bar, true, {}, bar->iconSize()});
    // back() is the entry just pushed; it takes large icons at once when that option is on.
    ApplyIconSize(bars_.back());
    return bar;
}

void CommandBarsCustomizer::RenameToolbar(QToolBar* bar, const QString& title) {
    // Only custom bars are renamed, and a blank title is ignored.
    if (isCustom(bar) && !title.trimmed().isEmpty())
        bar->setWindowTitle(title.trimmed());
}

void CommandBarsCustomizer::DeleteToolbar(QToolBar* bar) {
    if (!isCustom(bar))
        return;
    // Detaching first deletes the new menus and separators made for this bar.
    for (QAction* a : bar->actions())
        Detach(bar, a);
    // The bar's own value goes now; its entry in CustomToolbars goes at the next Save.
    settings_.Remove(kSection, BarValue(bar));
    // The bar leaves bars_ before it is deleted, so FindBar never returns a destroyed bar.
    std::erase_if(bars_, [bar](const Bar& b) { return b.bar == bar; });
    frame_.removeToolBar(bar);
    delete bar;
}

void CommandBarsCustomizer::ResetToolbar(QToolBar* bar) {
    const Bar* b = FindBar(bar);
    if (!b)
        return;
    // A custom bar has an empty original list, so it ends empty.
    for (QAction* a : bar->actions())
        Detach(bar, a);
    for (QAction* a : b->original)
        Insert(bar, nullptr, a);
}

void CommandBarsCustomizer::SetToolbarVisible(QToolBar* bar, bool visible) {
    // Only tracked bars are shown or hidden.
    if (FindBar(bar))
        bar->setVisible(visible);
}

bool CommandBarsCustomizer::isShown(const QToolBar* bar) {
    return IsBarShown(bar);
}

// Rebuilt from the live menus on every call. emplace keeps the first entry per id, so a menu entry
// wins over a toolbar original, and a toolbar original wins over a frame action with the same id.
std::map<int, QAction*> CommandBarsCustomizer::Commands() const {
    std::map<int, QAction*> pool;
    // A std::function, so the lambda can call itself for nested submenus.
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (const int id = CommandId(a))
                pool.emplace(id, a);
        }
    };
    for (QAction* a : frame_.menuBar()->actions()) {
        if (a->menu())
            walk(a->menu());
        else if (const int id = CommandId(a))
            pool.emplace(id, a);
    }
    // The toolbars' original items add commands that are on no menu.
    for (const Bar& bar : bars_)
        for (QAction* a : bar.original)
            if (const int id = CommandId(a))
                pool.emplace(id, a);
    // Keys the frame itself answers (Shift+F1): their shortcuts take part in the conflict check.
    for (QAction* a : frame_.actions())
        if (const int id = CommandId(a))
            pool.emplace(id, a);
    return pool;
}

// Builds the whole pool for each lookup, so looking up n ids costs n full walks.
QAction* CommandBarsCustomizer::command(int id) const {
    const auto pool = Commands();
    const auto it = pool.find(id);
    return it == pool.end() ? nullptr : it->second;
}

// One category per top-level menu, named by its caption without markers. It holds that menu's
// commands and those of its submenus, in menu order and each once. A command on no menu appears
// only in "All Commands".
QList<CommandCategory> CommandBarsCustomizer::commandCategories() const {
    QList<CommandCategory> categories;
    std::function<void(const QMenu*, CommandCategory&)> walk = [&](const QMenu* menu,
                                                                   CommandCategory& into) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                walk(a->menu(), into);
            else if (CommandId(a) && !into.commands.contains(a))
                into.commands << a;
        }
    };
    for (QAction* top : builtinMenus()) {
        CommandCategory c{PlainText(top->text()), {}};
        walk(top->menu(), c);
        categories << c;
    }
    CommandCategory all{QCoreApplication::translate("CustomizeSheet", "All Commands"), {}};
    for (const auto& [id, a] : Commands())
        all.commands << a;
    // Sorted by caption in the locale's order.
    std::sort(all.commands.begin(), all.commands.end(), [](QAction* a, QAction* b) {
        return PlainText(a->text()).localeAwareCompare(PlainText(b->text())) < 0;
    });
    categories << all;
    return categories;
}

// ItemsOf stores a built-in menu as its index here, so reordering the menu bar changes what a
// stored index points to.
QList<QAction*> CommandBarsCustomizer::builtinMenus() const {
    QList<QAction*> menus;
    for (QAction* a : frame_.menuBar()->actions())
        if (a->menu())
            menus << a;
    return menus;
}

// Each bar is followed by the new menus on it, in item order. Built-in menus on a bar are not
// containers, so their items cannot be edited here.
QList<QWidget*> CommandBarsCustomizer::containers() const {
    QList<QWidget*> list;
    for (const Bar& b : bars_) {
        list << b.bar;
        for (QAction* a : b.bar->actions())
            if (isNewMenu(a))
                list << a->menu();
    }
    return list;
}

bool CommandBarsCustomizer::isNewMenu(const QAction* item) const {
    return std::any_of(newMenus_.begin(), newMenus_.end(),
                       [item](const QMenu* m) { return m->menuAction() == item; });
}

bool CommandBarsCustomizer::AddItem(QWidget* container, QAction* item, QAction* before) {
    // A null item (an index SetItems could not resolve) and an item already present are refused.
    if (!item || container->actions().contains(item))
        return false;
    if (qobject_cast<QMenu*>(container) && item->menu())
        return false;  // new menus hold commands only
    Insert(container, before, item);
    return true;
}

// The menu's parent is the bar. newMenus_ records it for isNewMenu, containers and Detach.
QMenu* CommandBarsCustomizer::AddNewMenu(QToolBar* bar, const QString& title, QAction* before) {
    auto* menu = new QMenu(title, bar);
    newMenus_.push_back(menu);
    Insert(bar, before, menu->menuAction());
    return menu;
}

void CommandBarsCustomizer::RemoveItem(QWidget* container, QAction* item) {
    if (container->actions().contains(item))
        Detach(container, item);
}

// The target index is clamped into the list, so moving the first item up does nothing. With A B C,
// moving A by +1 puts A before C, giving B A C. Moving it by +2 finds no item at index 2 of the
// remaining B C, so A is appended: B C A.
void CommandBarsCustomizer::MoveItem(QWidget* container, QAction* item, int delta) {
    const QList<QAction*> items = container->actions();
    const qsizetype from = items.indexOf(item);
    if (from < 0)
        return;
    const qsizetype to = std::clamp<qsizetype>(from + delta, 0, items.size() - 1);
    if (to == from)
        return;
    container->removeAction(item);
    const QList<QAction*> rest = container->actions();
    Insert(container, to < rest.size() ? rest[to] : nullptr, item);
}

// A new menu is deleted and dropped from newMenus_. A separator this container owns that is no
// bar's original is deleted. Any other item is only removed, since commands and built-in menus
// live on elsewhere.
void CommandBarsCustomizer::Detach(QWidget* container, QAction* item) {
    container->removeAction(item);
    const auto menu = std::find_if(newMenus_.begin(), newMenus_.end(),
                                   [item](const QMenu* m) { return m->menuAction() == item; });
    if (menu != newMenus_.end()) {
        delete *menu;
        newMenus_.erase(menu);
        return;
    }
    const bool original = std::any_of(bars_.begin(), bars_.end(),
                                      [item](const Bar& b) { return b.original.contains(item); });
    if (item->isSeparator() && item->parent() == container && !original)
        delete item;  // made for this place only
}

// Each item is stored by the first kind it matches, in this order: new menu (title and nested
// items), separator, command id, index among the built-in menus, index among the bar's originals.
// An item that matches none is not stored.
QJsonArray CommandBarsCustomizer::ItemsOf(const QWidget* container, const Bar& bar) const {
    const auto pool = Commands();
    const QList<QAction*> menus = builtinMenus();
    QJsonArray items;
    for (QAction* a : container->actions()) {
        const int id = CommandId(a);
        const auto known = pool.find(id);
        if (isNewMenu(a)) {
            items.append(
                QJsonObject{{"newmenu", a->menu()->title()}, {"items", ItemsOf(a->menu(), bar)}});
        } else if (a->isSeparator()) {
            items.append(QJsonObject{{"sep", true}});
        } else if (id && known != pool.end() && known->second == a) {
            items.append(QJsonObject{{"cmd", id}});
        } else if (const qsizetype m = menus.indexOf(a); m >= 0) {
            items.append(QJsonObject{{"menu", m}});
        } else if (const qsizetype k = bar.original.indexOf(a); k >= 0) {
            items.append(QJsonObject{{"native", k}});
        }
    }
    return items;
}

// Empties the container, then rebuilds it. Indices that no longer resolve give null, and AddItem
// skips them. The recursion passes the same bar, so "native" indices inside a new menu still refer
// to that bar's originals.
void CommandBarsCustomizer::SetItems(QWidget* container, const QJsonArray& items, const Bar& bar) {
    for (QAction* a : container->actions())
        Detach(container, a);
    auto* toolbar = qobject_cast<QToolBar*>(container);
    const QList<QAction*> menus = builtinMenus();
    for (const QJsonValue v : items) {
        const QJsonObject item = v.toObject();
        if (item.contains("cmd")) {
            AddItem(container, command(item.value("cmd").toInt()));
        } else if (item.contains("menu")) {
            AddItem(container, menus.value(item.value("menu").toInt(-1)));
        } else if (item.contains("native")) {
            AddItem(container, bar.original.value(item.value("native").toInt(-1)));
        } else if (item.contains("sep")) {
            // Separators are made fresh and owned by the container, so Detach may delete them
            // later.
            auto* separator = new QAction(container);
            separator->setSeparator(true);
            container->addAction(separator);
        } else if (item.contains("newmenu") && toolbar) {
            QMenu* menu = AddNewMenu(toolbar, item.value("newmenu").toString());
            SetItems(menu, item.value("items").toArray(), bar);
        }
    }
}

QAction* CommandBarsCustomizer::ShortcutOwner(const QKeySequence& keys,
                                              const QAction* except) const {
    // Scans in id order, so with several owners the one with the lowest id is returned.
    for (const auto& [id, a] : Commands()) {
        if (a == except)
            continue;
        for (const QKeySequence& k : a->shortcuts())
            if (Overlap(k, keys))
                return a;
    }
    return nullptr;
}

QAction* CommandBarsCustomizer::AssignShortcut(QAction* command, const QKeySequence& keys) {
    if (!command || keys.isEmpty())
        return nullptr;
    QAction* owner = ShortcutOwner(keys, command);
    // Asks again until no other command overlaps, stripping the clashing sequences from each
    // owner; only the first owner is returned. Giving Ctrl+K to X while Y has Ctrl+K, Ctrl+C and
    // Ctrl+S leaves Y with Ctrl+S and returns Y.
    for (QAction* a = owner; a; a = ShortcutOwner(keys, command)) {
        QList<QKeySequence> left = a->shortcuts();
        left.removeIf([&keys](const QKeySequence& k) { return Overlap(k, keys); });
        a->setShortcuts(left);
    }
    QList<QKeySequence> own = command->shortcuts();
    // The command's own clashing sequences are replaced, and `keys` goes last.
    own.removeIf([&keys](const QKeySequence& k) { return Overlap(k, keys); });
    own << keys;
    command->setShortcuts(own);
    return owner;
}

void CommandBarsCustomizer::RemoveShortcut(QAction* command, const QKeySequence& keys) {
    QList<QKeySequence> own = command->shortcuts();
    // Exact match only, unlike the overlap test AssignShortcut uses.
    own.removeAll(keys);
    command->setShortcuts(own);
}

void CommandBarsCustomizer::ResetShortcuts() {
    for (const auto& [id, a] : Commands()) {
        const auto def = defaultKeys_.find(id);
        // A command without a recorded default loses all its shortcuts.
        a->setShortcuts(def == defaultKeys_.end() ? QList<QKeySequence>() : def->second);
    }
}

void CommandBarsCustomizer::SetOptions(const CommandBarOptions& options) {
    options_ = options;
    for (const Bar& bar : bars_)
        ApplyIconSize(bar);
}

void CommandBarsCustomizer::ApplyIconSize(const Bar& bar) {
    bar.bar->setIconSize(options_.largeIcons ? kLargeIconSize : bar.iconSize);
}

bool CommandBarsCustomizer::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the tooltip; false lets it show as usual.
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    // The bar that holds the widget in its window: buttons, and the widgets on a bar (the
    // search box and its edit field, the link) alike.
    const QToolBar* bar = nullptr;
    // Climbs the parents but stops at the window, so only a bar in the widget's own window counts.
    for (auto* w = static_cast<QWidget*>(watched); w && !bar;
         w = w->isWindow() ? nullptr : w->parentWidget())
        bar = qobject_cast<const QToolBar*>(w);
    if (!bar || !FindBar(bar))
        return false;
    // With tips off, every tooltip on a tracked bar is suppressed.
    if (!options_.screenTips)
        return true;  // no tip at all
    auto* button = qobject_cast<QToolButton*>(watched);
    QAction* a = button ? button->defaultAction() : nullptr;
    // Only a button with a default action that has a shortcut gets the extended text, such as
    // "Open (Ctrl+O)", in the platform's form.
    if (!options_.shortcutsInTips || !a || a->shortcut().isEmpty())
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       QStringLiteral("%1 (%2)").arg(
                           a->toolTip(), a->shortcut().toString(QKeySequence::NativeText)),
                       button);
    return true;
}

}  // namespace vidlark::frame
