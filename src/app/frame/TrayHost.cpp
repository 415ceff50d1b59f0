#include "app/frame/TrayHost.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "app/InstanceChecker.h"
#include "app/app_commands.h"
#include "app/frame/frame_commands.h"
#include "platform/settings/Settings.h"

namespace vidlark::frame {
namespace {

constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kTrayIconNotice = u"TrayIconNotice";
constexpr int kBalloonMs = 10000;
// How long a window must stay minimised before it goes into the tray.
constexpr int kMinimisedSettleMs = 150;

QString Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}

}  // namespace

TrayHost::TrayHost(QWidget& window, Settings& settings, CommandLookup lookup)
    : window_(window), settings_(settings), lookup_(std::move(lookup)) {
    BuildMenu();
    minimised_.setSingleShot(true);
    minimised_.setInterval(kMinimisedSettleMs);
    connect(&minimised_, &QTimer::timeout, this, [this] { HideMinimised(); });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    icon_ = std::make_unique<QSystemTrayIcon>(QGuiApplication::windowIcon());
    icon_->setContextMenu(menu_.get());
    icon_->setToolTip(window_.windowTitle());
    connect(&window_, &QWidget::windowTitleChanged, icon_.get(), &QSystemTrayIcon::setToolTip);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    OnShowHide();
            });
    icon_->show();
}

TrayHost::~TrayHost() {
    if (icon_)
        icon_->hide();
}

void TrayHost::BuildMenu() {
    menu_ = std::make_unique<QMenu>();
    auto add = [this](int id, const char* text) {
        QAction* action = menu_->addAction(Tr(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (QAction* own = lookup_(id); own && own->isEnabled())
                own->trigger();
        });
        return action;
    };
    menu_->setDefaultAction(add(ID_SHOW_HIDE, "Show/Hide Vidlark"));
    menu_->addSeparator();
    add(ID_HOME_PAGE, "Home Page");
    add(ID_UPGRADE, "Upgrade...");
    add(ID_CHECK_FOR_UPDATES, "Check for updates");
    menu_->addSeparator();
    add(ID_OPTIONS, "Options");
    menu_->addSeparator();
    add(ID_APP_EXIT, "Exit");
    // The entries follow their frame entries, also while the menu is open.
    for (QAction* action : menu_->actions()) {
        if (QAction* own = action->isSeparator() ? nullptr : lookup_(action->data().toInt()))
            connect(own, &QAction::changed, this, [this] { UpdateMenu(); });
    }
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    UpdateMenu();
}

void TrayHost::UpdateMenu() {
    // The options, for one, are off while a meta search runs.
    for (QAction* action : menu_->actions()) {
        if (action->isSeparator())
            continue;
        QAction* own = lookup_(action->data().toInt());
        action->setEnabled(own && own->isEnabled());
    }
}

QAction* TrayHost::menuEntry(int id) const {
    for (QAction* action : menu_->actions()) {
        if (!action->isSeparator() && action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

void TrayHost::OnShowHide() {
    if (!icon_ && !hidden_)
        return;  // nowhere to hide the window to
    hidden_ = !hidden_;
    if (hidden_) {
        window_.hide();
        if (icon_ && settings_.GetInt(kSection, kTrayIconNotice, 1) != 0) {
            icon_->showMessage(Tr("Vidlark is still running"),
                               Tr("Double click here to show Vidlark main window again."),
                               QSystemTrayIcon::Information, kBalloonMs);
        }
        return;
    }
    settings_.WriteInt(kSection, kTrayIconNotice, 0);
    Restoring();
    if (window_.isMinimized())
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

bool TrayHost::OnMinimized() {
    if (!icon_ || hidden_ || awaitingShow_)
        return false;
    minimised_.start();
    return true;
}

void TrayHost::HideMinimised() {
    // Only a window that stayed minimised goes: a window manager that maps a window again may
    // report it minimised for a moment before it reports it shown.
    if (!hidden_ && !awaitingShow_ && window_.isVisible() && window_.isMinimized())
        OnShowHide();
}

void TrayHost::Restoring() {
    // Until the window manager shows the window again, a "minimised" report is its late
    // answer to the minimise before: acting on it would hide the window it is about to show.
    minimised_.stop();
    awaitingShow_ = true;
    window_.winId();  // the native window, whose exposure ends the wait
    window_.windowHandle()->installEventFilter(this);
}

bool TrayHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
        window_.windowHandle()->isExposed())
        awaitingShow_ = false;
    return QObject::eventFilter(watched, event);
}

void TrayHost::BringBack() {
    if (hidden_)
        OnShowHide();
    else if (window_.isMinimized())
        Restoring();
    BringWindowToFront(window_);
}

}  // namespace vidlark::frame
