// The main frame's menu bar, its bars and its docking panes.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

#include "app/BrowsingShell.h"
#include "app/MainFrame.h"
#include "app/PlayerShell.h"
#include "app/app_commands.h"
#include "app/frame/FrameLayoutState.h"
#include "app/frame/HyperLink.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/frame_commands.h"
#include "app/UpdateCheck.h"
#include "browse/search/SearchView.h"
#include "platform/settings/Settings.h"

namespace {
// Uses the CMainFrame context, the same one the toolbar, menu places, link and quit notice
// translate under.
QString Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}

}  // namespace

// Creates one action owned by the frame and files it in commands_ under its id, which is how
// SyncBarCommands, DockPanes and BuildBars reach it later; without a handler the action starts
// disabled, and a null menu leaves it out of every menu.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text,
                                std::function<void()> run) {
    auto* a = new QAction(text, this);
    // The id also travels in the action's data, so it can be read back from the action alone.
    a->setData(id);
    if (run)
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    else
        a->setEnabled(false);
    if (menu)
        menu->addAction(a);
    commands_[id] = a;
    return a;
}

void CMainFrame::BuildMenus() {
    using namespace vidlark;
    using namespace vidlark::frame;
    // Makes a handler that forwards the given id to OnCmdMsg.
    auto app = [this](int id) { return [this, id] { OnCmdMsg(id); }; };

    QMenu* file = menuBar()->addMenu(Tr("&File"));
    QAction* options = AddCommand(file, ID_OPTIONS, Tr("&Options..."));
    // The menu entry opens the general options page, while the toolbar's Options button opens the
    // search page (see BuildBars).
    connect(options, &QAction::triggered, this, [this] { RequestOptions(kOptionsGeneralPage); });
    file->addSeparator();
    QAction* exit = AddCommand(file, ID_APP_EXIT, Tr("E&xit"), [this] { close(); });
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    QMenu* view = menuBar()->addMenu(Tr("&View"));
    view->setObjectName(QStringLiteral("View"));  // where the skins and customizing find it
    AddCommand(view, ID_VIEW_TOOLBAR, Tr("&Toolbar"), [this] {
        // Qt toggles a checkable action before emitting triggered, so the checked state read here
        // is already the new one.
        toolBar_->setVisible(commands_[vidlark::frame::ID_VIEW_TOOLBAR]->isChecked());
    })->setCheckable(true);
    AddCommand(view, ID_VIEW_STATUS_BAR, Tr("&Status Bar"), [this] {
        statusBar()->setVisible(commands_[vidlark::frame::ID_VIEW_STATUS_BAR]->isChecked());
    })->setCheckable(true);
    QMenu* toolbars = view->addMenu(Tr("Tool&bars"));
    // Given an object name so it can be looked up by name, as SubMenu does.
    toolbars->setObjectName(QStringLiteral("Toolbars"));
    AddCommand(toolbars, ID_CUSTOMIZE, Tr("&Customize..."), app(ID_CUSTOMIZE));
    view->addSeparator();
    AddCommand(view, ID_EXPLORER_PANE, Tr("Kesto &Explorer Pane"),
               [this] { ShowPane(ID_EXPLORER_PANE); });
    AddCommand(view, ID_PLAYER_PANE, Tr("Video &Player Pane"),
               [this] { ShowPane(ID_PLAYER_PANE); });
    view->addSeparator();
    // The skins menu fills this submenu, found by its name.
    view->addMenu(Tr("S&kins"))->setObjectName(QStringLiteral("Skins"));
    // Each time the menu opens, the two bar checks are refreshed from the bars' current state.
    connect(view, &QMenu::aboutToShow, this, [this] { SyncBarCommands(); });

    QMenu* help = menuBar()->addMenu(Tr("&Help"));
    QAction* topics = AddCommand(help, ID_HELP_FINDER, Tr("&Help Topics"), app(ID_HELP_FINDER));
    topics->setShortcut(QKeySequence(Qt::Key_F1));
    topics->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    help->addSeparator();
    AddCommand(help, ID_TIP_OF_THE_DAY, Tr("&Tip of the Day..."), app(ID_TIP_OF_THE_DAY));
    help->addSeparator();
    AddCommand(help, ID_HOME_PAGE, Tr("Home Page"), app(ID_HOME_PAGE))
        ->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    AddCommand(help, ID_TECHNICAL_SUPPORT, Tr("Technical Support"), app(ID_TECHNICAL_SUPPORT));
    AddCommand(help, ID_UPGRADE, Tr("Upgrade to Standard Edition"), app(ID_UPGRADE));
    AddCommand(help, ID_CHECK_FOR_UPDATES, Tr("Check for updates"), app(ID_CHECK_FOR_UPDATES))
        ->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    help->addSeparator();
    AddCommand(help, ID_APP_ABOUT, Tr("&About Vidlark Dove..."), app(ID_APP_ABOUT))
        ->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

    // Shift+F1 has no menu entry; it opens the help as F1 does.
    QAction* context = AddCommand(nullptr, ID_CONTEXT_HELP, Tr("Help"), app(ID_CONTEXT_HELP));
    context->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // Added to the frame itself so its Shift+F1 shortcut works even though the action is in no
    // menu.
    addAction(context);
    // The tray's command; the tray icon connects it.
    AddCommand(nullptr, ID_SHOW_HIDE, Tr("Show/Hide Vidlark"));
}

// Must run after BuildMenus, because it uses the commands_ entries for Options and for the two bar
// checks.
void CMainFrame::BuildBars() {
    using namespace vidlark;
    toolBar_ = new CMainToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    QComboBox* box = toolBar_->searchBox();
    // The toolbar's box and button search with the toolbar's text.
    auto search = [this, box] { OnSearchExecute(box->currentText().toStdU16String()); };
    // returnPressed comes from the combo box's line edit, which exists because the toolbar made
    // the box editable.
    connect(box->lineEdit(), &QLineEdit::returnPressed, this, search);
    // command() returns nullptr for ids the toolbar does not hold; ID_SEARCH and ID_OPTIONS are
    // both registered by CMainToolBar.
    connect(toolBar_->command(search::ID_SEARCH), &QAction::triggered, this, search);
    connect(toolBar_->command(frame::ID_OPTIONS), &QAction::triggered, this,
            [this] { RequestOptions(frame::kOptionsSearchPage); });
    // The menu's Options entry borrows the toolbar button's icon, so both show the same picture.
    commands_[frame::ID_OPTIONS]->setIcon(toolBar_->command(frame::ID_OPTIONS)->icon());

    band_ = new QToolBar(Tr("Hyperlink"), this);
    // The band's object name is its numeric id, which is the key FrameLayoutState stores for its
    // visibility.
    band_->setObjectName(QString::number(frame::kHyperlinkBandId));
    band_->setMovable(false);
    band_->setFloatable(false);
    link_ = new CHyperLink(update::HomePageAddress(settings_), band_);
    band_->addWidget(link_)->setText(link_->text());  // its name where the items are listed
    addToolBar(Qt::TopToolBarArea, band_);

    statusPane_ = new QLabel(Tr("Ready"), statusBar());
    statusPane_->setObjectName(QStringLiteral("statusPane"));
    // Stretch 1 lets the pane take the status bar's spare width.
    statusBar()->addWidget(statusPane_, 1);
    // The View menu's checks follow the bars whoever shows or hides them (the customise sheet).
    toolBar_->installEventFilter(this);
    statusBar()->installEventFilter(this);
    // First sync, before any show or hide event has arrived.
    SyncBarCommands();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // ShowToParent and HideToParent arrive whenever the watched bar itself is shown or hidden,
    // whatever code did it; the event is always passed on afterwards.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        (watched == toolBar_ || watched == statusBar()))
        SyncBarCommands();
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::SyncBarCommands() {
    using vidlark::frame::IsBarShown;
    // IsBarShown treats a bar that is not yet shown as shown, so checks set before the window
    // first appears are not cleared.
    commands_[vidlark::frame::ID_VIEW_TOOLBAR]->setChecked(IsBarShown(toolBar_));
    commands_[vidlark::frame::ID_VIEW_STATUS_BAR]->setChecked(IsBarShown(statusBar()));
}

// Either shell may lack a dock; the docks that exist are sized, and each pane command is enabled
// only when its dock exists.
void CMainFrame::DockPanes() {
    QDockWidget* explorer = explorerDock();
    QDockWidget* player = playerDock();
    if (explorer && player) {
        // The player under the explorer, both at the left.
        addDockWidget(Qt::LeftDockWidgetArea, player);
        splitDockWidget(explorer, player, Qt::Vertical);
    }
    QList<QDockWidget*> docks;
    for (QDockWidget* d : {explorer, player})
        if (d)
            docks << d;
    // A window made small for a small screen keeps two thirds for the views and their bars.
    const int paneWidth = std::min(kPaneWidth, width() / 3);
    // For example, a window 900 pixels wide gives each pane min(kPaneWidth, 300).
    resizeDocks(docks, QList<int>(docks.size(), paneWidth), Qt::Horizontal);
    if (docks.size() == 2)  // half the height each: the tree and a 4:3 picture both fit
        resizeDocks(docks, {height() / 2, height() / 2}, Qt::Vertical);
    // A pane command whose dock is missing stays disabled.
    commands_[vidlark::frame::ID_EXPLORER_PANE]->setEnabled(explorer != nullptr);
    commands_[vidlark::frame::ID_PLAYER_PANE]->setEnabled(player != nullptr);
}

QDockWidget* CMainFrame::explorerDock() const {
    return browsing_ ? browsing_->dock() : nullptr;
}

QDockWidget* CMainFrame::playerDock() const {
    return player_ ? player_->dock() : nullptr;
}

// Any id other than the two pane ids, and a pane whose shell made no dock, does nothing.
void CMainFrame::ShowPane(int id) {
    QDockWidget* dock = id == vidlark::frame::ID_EXPLORER_PANE ? explorerDock()
                        : id == vidlark::frame::ID_PLAYER_PANE ? playerDock()
                                                               : nullptr;
    if (!dock)
        return;
    dock->show();  // the explorer makes its pane when first shown
    // raise brings the dock to the front, which makes it the current tab when it is tabbed with
    // another.
    dock->raise();
    // Focus goes to the pane's content widget, if it has one.
    if (QWidget* pane = dock->widget())
        pane->setFocus(Qt::OtherFocusReason);
}
