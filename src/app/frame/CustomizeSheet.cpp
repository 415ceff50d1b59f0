/*
 * A modal dialog with four tabs that edits the command bars through CommandBarsCustomizer. After
 * every change it calls the customizer and refills the affected lists from it. List items carry
 * their QAction or toolbar in Qt::UserRole, and a list item with a null action stands for the "New
 * Menu" choice. filling_ marks refills, so signals sent while lists are rebuilt do not act as user
 * edits. Options apply at once; the customizer saves after the sheet closes.
 */
#include "app/frame/CustomizeSheet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/frame/CommandBars.h"

namespace vidlark::frame {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CustomizeSheet", text);
}

// "&&" is swapped for a placeholder, the single '&' markers are removed, and the placeholder
// becomes one '&': "Save && &Close" gives "Save & Close".
QString Caption(const QAction* a) {
    if (a->isSeparator())
        return QStringLiteral("----");
    QString plain = a->text();
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove('&');
    plain.replace(QChar(1), QChar('&'));
    return plain;
}

// A null item gives a null action.
QAction* ActionOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<QAction*>() : nullptr;
}

QListWidgetItem* AddAction(QListWidget* list, QAction* a, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, QVariant::fromValue(a));
    return item;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No button becomes the default merely by taking focus.
    b->setAutoDefault(false);
    return b;
}

template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

CustomizeSheet::CustomizeSheet(CommandBarsCustomizer& bars, QWidget* parent)
    : QDialog(parent), bars_(bars) {
    setObjectName(QStringLiteral("CustomizeSheet"));
    setWindowTitle(Tr("Customize"));
    auto* pages = Named(new QTabWidget(this), "pages");
    pages->addTab(ToolbarsPage(), Tr("Toolbars"));
    pages->addTab(CommandsPage(), Tr("Commands"));
    pages->addTab(KeyboardPage(), Tr("Keyboard"));
    pages->addTab(OptionsPage(), Tr("Options"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = Button("close", Tr("Close"), this);
    buttons->addButton(close, QDialogButtonBox::AcceptRole);
    // Close is the only way out that the sheet adds. The customizer saves whatever the result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
    resize(560, 420);
}

// --- Toolbars -------------------------------------------------------------------------------

QWidget* CustomizeSheet::ToolbarsPage() {
    auto* page = new QWidget(this);
    toolbars_ = Named(new QListWidget(page), "toolbars");
    toolbarName_ = Named(new QLineEdit(page), "toolbarName");
    toolbarName_->setPlaceholderText(Tr("Toolbar name"));
    QPushButton* add = Button("newToolbar", Tr("&New"), page);
    renameToolbar_ = Button("renameToolbar", Tr("&Rename"), page);
    deleteToolbar_ = Button("deleteToolbar", Tr("&Delete"), page);
    resetToolbar_ = Button("resetToolbar", Tr("R&eset"), page);

    auto* side = new QVBoxLayout;
    side->addWidget(toolbarName_);
    for (QPushButton* b : {add, renameToolbar_, deleteToolbar_, resetToolbar_})
        side->addWidget(b);
    side->addStretch();
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(toolbars_, 1);
    layout->addLayout(side);

    // Setting check states in FillToolbars also emits itemChanged; filling_ keeps those emissions
    // from calling SetToolbarVisible.
    connect(toolbars_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        if (auto* bar = qobject_cast<QToolBar*>(item->data(Qt::UserRole).value<QWidget*>()))
            bars_.SetToolbarVisible(bar, item->checkState() == Qt::Checked);
    });
    connect(toolbars_, &QListWidget::currentRowChanged, this,
            &CustomizeSheet::UpdateToolbarButtons);
    // The new bar's row is its index in toolbars(), the order FillToolbars lists them in.
    // FillTargets adds it to the Commands tab's target box.
    connect(add, &QPushButton::clicked, this, [this] {
        QToolBar* bar = bars_.NewToolbar(toolbarName_->text());
        toolbarName_->clear();
        FillToolbars();
        toolbars_->setCurrentRow(static_cast<int>(bars_.toolbars().indexOf(bar)));
        FillTargets();
    });
    // RenameToolbar ignores frame bars and blank names. The row is kept across the refill.
    connect(renameToolbar_, &QPushButton::clicked, this, [this] {
        bars_.RenameToolbar(SelectedToolbar(), toolbarName_->text());
        const int row = toolbars_->currentRow();
        FillToolbars();
        toolbars_->setCurrentRow(row);
        FillTargets();
    });
    // DeleteToolbar ignores frame bars. The targets are refilled so a deleted bar and its menus
    // leave the box.
    connect(deleteToolbar_, &QPushButton::clicked, this, [this] {
        bars_.DeleteToolbar(SelectedToolbar());
        FillToolbars();
        FillTargets();
    });
    // Reset changes neither names nor visibility, so only the targets need refilling.
    connect(resetToolbar_, &QPushButton::clicked, this, [this] {
        bars_.ResetToolbar(SelectedToolbar());
        FillTargets();
    });
    FillToolbars();
    return page;
}

void CustomizeSheet::FillToolbars() {
    filling_ = true;
    toolbars_->clear();
    for (QToolBar* bar : bars_.toolbars()) {
        auto* item = new QListWidgetItem(bar->windowTitle(), toolbars_);
        item->setData(Qt::UserRole, QVariant::fromValue<QWidget*>(bar));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(CommandBarsCustomizer::isShown(bar) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    UpdateToolbarButtons();
}

QToolBar* CustomizeSheet::SelectedToolbar() const {
    const QListWidgetItem* item = toolbars_->currentItem();
    return item ? qobject_cast<QToolBar*>(item->data(Qt::UserRole).value<QWidget*>()) : nullptr;
}

void CustomizeSheet::UpdateToolbarButtons() {
    QToolBar* bar = SelectedToolbar();
    const bool custom = bar && bars_.isCustom(bar);
    renameToolbar_->setEnabled(custom);
    deleteToolbar_->setEnabled(custom);
    // Rename and delete apply to custom bars only; reset applies to any bar.
    resetToolbar_->setEnabled(bar != nullptr);
}

// --- Commands -------------------------------------------------------------------------------

QWidget* CustomizeSheet::CommandsPage() {
    auto* page = new QWidget(this);
    categories_ = Named(new QListWidget(page), "categories");
    commands_ = Named(new QListWidget(page), "commands");
    target_ = Named(new QComboBox(page), "target");
    contents_ = Named(new QListWidget(page), "contents");
    addItem_ = Button("addItem", Tr("&Add >>"), page);
    removeItem_ = Button("removeItem", Tr("<< &Remove"), page);
    moveUp_ = Button("moveUp", Tr("Move &Up"), page);
    moveDown_ = Button("moveDown", Tr("Move &Down"), page);
    menuName_ = Named(new QLineEdit(page), "menuName");
    menuName_->setPlaceholderText(Tr("Menu name"));

    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(Tr("Categories:"), page), 0, 0);
    layout->addWidget(new QLabel(Tr("Commands:"), page), 0, 1);
    layout->addWidget(target_, 0, 3);
    layout->addWidget(categories_, 1, 0);
    layout->addWidget(commands_, 1, 1);
    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {addItem_, removeItem_, moveUp_, moveDown_})
        middle->addWidget(b);
    middle->addStretch();
    layout->addLayout(middle, 1, 2);
    layout->addWidget(contents_, 1, 3);
    layout->addWidget(menuName_, 2, 3);

    // The two extra rows follow the categories. Row categories.size() lists the built-in menus,
    // and the next row the single "New Menu" choice; FillCommands relies on this order.
    const QList<CommandCategory> categories = bars_.commandCategories();
    for (const CommandCategory& c : categories)
        categories_->addItem(c.name);
    categories_->addItem(Tr("Built-in Menus"));
    categories_->addItem(Tr("New Menu"));

    connect(categories_, &QListWidget::currentRowChanged, this, &CustomizeSheet::FillCommands);
    connect(commands_, &QListWidget::currentRowChanged, this,
            &CustomizeSheet::UpdateContentButtons);
    connect(target_, &QComboBox::currentIndexChanged, this, &CustomizeSheet::FillContents);
    connect(contents_, &QListWidget::currentRowChanged, this,
            &CustomizeSheet::UpdateContentButtons);
    connect(addItem_, &QPushButton::clicked, this, &CustomizeSheet::AddSelected);
    connect(removeItem_, &QPushButton::clicked, this, [this] {
        bars_.RemoveItem(Target(), SelectedContent());
        FillTargets();
    });
    // The selection follows the item: row + delta, clamped into the list, so moving up from row 0
    // stays at row 0.
    for (QPushButton* move : {moveUp_, moveDown_}) {
        const int delta = move == moveUp_ ? -1 : 1;
        connect(move, &QPushButton::clicked, this, [this, delta] {
            const int row = contents_->currentRow();
            bars_.MoveItem(Target(), SelectedContent(), delta);
            FillContents();
            contents_->setCurrentRow(std::clamp(row + delta, 0, contents_->count() - 1));
        });
    }
    // Renames only a new menu selected in the contents, only to a title that is not blank and
    // differs. FillTargets runs because the target box shows "<bar>: <menu>" names.
    connect(menuName_, &QLineEdit::editingFinished, this, [this] {
        QAction* item = SelectedContent();
        const QString title = menuName_->text().trimmed();
        if (!item || !bars_.isNewMenu(item) || title.isEmpty() || item->menu()->title() == title)
            return;
        item->menu()->setTitle(title);
        const int row = contents_->currentRow();
        FillTargets();
        contents_->setCurrentRow(row);
    });
    // The row change fires currentRowChanged, which runs FillCommands.
    categories_->setCurrentRow(0);
    FillTargets();
    return page;
}

void CustomizeSheet::FillCommands() {
    commands_->clear();
    const int row = categories_->currentRow();
    // Re-read on every fill, so the row numbers line up with the rows added in CommandsPage.
    const QList<CommandCategory> categories = bars_.commandCategories();
    if (row >= 0 && row < categories.size()) {
        for (QAction* a : categories[row].commands)
            AddAction(commands_, a, Caption(a));
    } else if (row == categories.size()) {
        for (QAction* a : bars_.builtinMenus())
            AddAction(commands_, a, Caption(a));
    } else if (row == categories.size() + 1) {
        AddAction(commands_, nullptr, Tr("New Menu"));
    }
    commands_->setCurrentRow(0);
    UpdateContentButtons();
}

// The same container stays selected when it still exists, else the first one. filling_ keeps the
// index changes sent by clear and addItem from running FillContents, and FillContents then runs
// once at the end.
void CustomizeSheet::FillTargets() {
    QWidget* was = Target();
    filling_ = true;
    target_->clear();
    for (QWidget* c : bars_.containers()) {
        QString name = c->windowTitle();
        if (auto* menu = qobject_cast<QMenu*>(c))
            name = Tr("%1: %2").arg(menu->parentWidget()->windowTitle(), menu->title());
        target_->addItem(name, QVariant::fromValue(c));
    }
    const int again = target_->findData(QVariant::fromValue(was));
    target_->setCurrentIndex(again >= 0 ? again : 0);
    filling_ = false;
    FillContents();
}

QWidget* CustomizeSheet::Target() const {
    return target_->currentData().value<QWidget*>();
}

void CustomizeSheet::FillContents() {
    if (filling_)
        return;
    const int row = contents_->currentRow();
    contents_->clear();
    if (QWidget* target = Target())
        for (QAction* a : target->actions())
            AddAction(contents_, a, a->menu() ? Caption(a) + QStringLiteral(" >") : Caption(a));
    // The old row is kept where it still exists. On an empty list min gives -1, which leaves
    // nothing selected.
    contents_->setCurrentRow(std::min(row, contents_->count() - 1));
    UpdateContentButtons();
}

QAction* CustomizeSheet::SelectedContent() const {
    return ActionOf(contents_->currentItem());
}

// Add mirrors AddItem's refusals. The "New Menu" choice is only for a toolbar target; a command or
// menu only when the target lacks it and it is not a menu going into a menu.
void CustomizeSheet::UpdateContentButtons() {
    QWidget* target = Target();
    QAction* picked = commands_->currentItem() ? ActionOf(commands_->currentItem()) : nullptr;
    const bool newMenu = commands_->currentItem() && !picked;
    const bool intoMenu = qobject_cast<QMenu*>(target) != nullptr;
    bool canAdd = target && commands_->currentItem();
    if (canAdd && newMenu)
        canAdd = !intoMenu;
    else if (canAdd)
        canAdd = !target->actions().contains(picked) && !(intoMenu && picked->menu());
    addItem_->setEnabled(canAdd);
    QAction* content = SelectedContent();
    removeItem_->setEnabled(content != nullptr);
    moveUp_->setEnabled(content && contents_->currentRow() > 0);
    moveDown_->setEnabled(content && contents_->currentRow() + 1 < contents_->count());
    const bool nameable = content && bars_.isNewMenu(content);
    menuName_->setEnabled(nameable);
    menuName_->setText(nameable ? content->menu()->title() : QString());
}

void CustomizeSheet::AddSelected() {
    QWidget* target = Target();
    const QListWidgetItem* picked = commands_->currentItem();
    if (!target || !picked)
        return;
    // An item with a null action is the "New Menu" choice, so a new menu is made instead.
    if (QAction* a = ActionOf(picked))
        bars_.AddItem(target, a);
    else if (auto* bar = qobject_cast<QToolBar*>(target))
        bars_.AddNewMenu(bar, Tr("New Menu"));
    FillTargets();
    // Items are appended, so the last row is the one just added.
    contents_->setCurrentRow(contents_->count() - 1);
}

// --- Keyboard -------------------------------------------------------------------------------

QWidget* CustomizeSheet::KeyboardPage() {
    auto* page = new QWidget(this);
    keyCategory_ = Named(new QComboBox(page), "keyCategory");
    keyCommands_ = Named(new QListWidget(page), "keyCommands");
    currentKeys_ = Named(new QListWidget(page), "currentKeys");
    newKey_ = Named(new QKeySequenceEdit(page), "newKey");
    assignedTo_ = Named(new QLabel(page), "assignedTo");
    assignedTo_->setWordWrap(true);
    assign_ = Button("assign", Tr("&Assign"), page);
    removeKey_ = Button("removeKey", Tr("&Remove"), page);
    QPushButton* reset = Button("resetKeys", Tr("Reset &All"), page);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Tr("Category:"), page));
    left->addWidget(keyCategory_);
    left->addWidget(new QLabel(Tr("Commands:"), page));
    left->addWidget(keyCommands_, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(Tr("Current Keys:"), page));
    middle->addWidget(currentKeys_, 1);
    middle->addWidget(new QLabel(Tr("Press new shortcut key:"), page));
    middle->addWidget(newKey_);
    middle->addWidget(assignedTo_);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {assign_, removeKey_, reset})
        side->addWidget(b);
    side->addStretch();
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(middle, 1);
    layout->addLayout(side);

    // The same categories as the Commands tab, without its two extra rows.
    for (const CommandCategory& c : bars_.commandCategories())
        keyCategory_->addItem(c.name);
    connect(keyCategory_, &QComboBox::currentIndexChanged, this, &CustomizeSheet::FillKeyCommands);
    connect(keyCommands_, &QListWidget::currentRowChanged, this, &CustomizeSheet::FillKeys);
    connect(currentKeys_, &QListWidget::currentRowChanged, this,
            [this] { removeKey_->setEnabled(currentKeys_->currentItem() != nullptr); });
    connect(newKey_, &QKeySequenceEdit::keySequenceChanged, this,
            &CustomizeSheet::UpdateAssignedTo);
    connect(assign_, &QPushButton::clicked, this, [this] {
        // The displaced owner that AssignShortcut returns is not used here; UpdateAssignedTo
        // showed it before the click.
        bars_.AssignShortcut(SelectedKeyCommand(), newKey_->keySequence());
        newKey_->clear();
        FillKeys();
    });
    connect(removeKey_, &QPushButton::clicked, this, [this] {
        // The text is parsed back from the native form FillKeys wrote, and RemoveShortcut removes
        // exact matches only.
        if (QAction* a = SelectedKeyCommand(); a && currentKeys_->currentItem())
            bars_.RemoveShortcut(a, QKeySequence::fromString(currentKeys_->currentItem()->text(),
                                                             QKeySequence::NativeText));
        FillKeys();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        bars_.ResetShortcuts();
        FillKeys();
    });
    keyCategory_->setCurrentIndex(0);
    FillKeyCommands();
    return page;
}

void CustomizeSheet::FillKeyCommands() {
    keyCommands_->clear();
    const QList<CommandCategory> categories = bars_.commandCategories();
    const int row = keyCategory_->currentIndex();
    if (row >= 0 && row < categories.size())
        for (QAction* a : categories[row].commands)
            AddAction(keyCommands_, a, Caption(a));
    keyCommands_->setCurrentRow(0);
    FillKeys();
}

QAction* CustomizeSheet::SelectedKeyCommand() const {
    return ActionOf(keyCommands_->currentItem());
}

void CustomizeSheet::FillKeys() {
    currentKeys_->clear();
    if (QAction* a = SelectedKeyCommand())
        for (const QKeySequence& k : a->shortcuts())
            currentKeys_->addItem(k.toString(QKeySequence::NativeText));
    removeKey_->setEnabled(false);
    UpdateAssignedTo();
}

void CustomizeSheet::UpdateAssignedTo() {
    const QKeySequence keys = newKey_->keySequence();
    QAction* command = SelectedKeyCommand();
    // Assign needs both a command and a non-empty sequence. The owner shown excludes the selected
    // command itself.
    assign_->setEnabled(command && !keys.isEmpty());
    if (keys.isEmpty()) {
        assignedTo_->clear();
    } else if (QAction* owner = bars_.ShortcutOwner(keys, command)) {
        assignedTo_->setText(Tr("Currently assigned to: %1").arg(Caption(owner)));
    } else {
        assignedTo_->setText(Tr("[Unassigned]"));
    }
}

// --- Options --------------------------------------------------------------------------------

QWidget* CustomizeSheet::OptionsPage() {
    auto* page = new QWidget(this);
    const CommandBarOptions now = bars_.options();
    auto* large = Named(new QCheckBox(Tr("&Large icons"), page), "largeIcons");
    auto* tips = Named(new QCheckBox(Tr("Show Screen&Tips on toolbars"), page), "screenTips");
    auto* keys =
        Named(new QCheckBox(Tr("Show shortcut &keys in ScreenTips"), page), "shortcutsInTips");
    large->setChecked(now.largeIcons);
    tips->setChecked(now.screenTips);
    keys->setChecked(now.shortcutsInTips);
    // The shortcut box is disabled while tips are off but keeps its value.
    keys->setEnabled(now.screenTips);
    auto* layout = new QVBoxLayout(page);
    for (QCheckBox* box : {large, tips, keys})
        layout->addWidget(box);
    layout->addStretch();
    // Each toggle sends all three values, so SetOptions always receives the whole state and
    // resizes the icons at once.
    for (QCheckBox* box : {large, tips, keys}) {
        connect(box, &QCheckBox::toggled, this, [this, large, tips, keys] {
            keys->setEnabled(tips->isChecked());
            bars_.SetOptions({large->isChecked(), tips->isChecked(), keys->isChecked()});
        });
    }
    return page;
}

}  // namespace vidlark::frame
