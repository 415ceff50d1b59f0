#pragma once
// The main window's tray icon: its menu, the hiding of the window into the tray (instead of
// minimising it) and the balloon that tells where it went. Without a tray on the desktop there
// is no icon and minimising stays an ordinary minimise.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vidlark {
class Settings;
}

namespace vidlark::frame {

class TrayHost : public QObject {
public:
    // The frame's own menu entry of a command, or nullptr.
    using CommandLookup = std::function<QAction*(int id)>;

    // The menu's entries run the frame's own entries of the same commands and are enabled
    // with them.
    TrayHost(QWidget& window, Settings& settings, CommandLookup lookup);
    ~TrayHost() override;

    // Whether the desktop offers a tray; the icon exists only then.
    bool hasIcon() const { return icon_ != nullptr; }
    QSystemTrayIcon* icon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }
    // The menu's entry of a command, or nullptr.
    QAction* menuEntry(int id) const;
    bool hiddenInTray() const { return hidden_; }

    // "Show/Hide": hides the window into the tray, or brings it back from there.
    void OnShowHide();
    // The window was minimised: with a tray it goes there instead, once it has stayed minimised
    // for a moment, and not while a window just brought back waits for the window manager to
    // show it. True when it will.
    bool OnMinimized();
    // Another start of the program asks for the window: one hidden in the tray comes back the
    // way "Show/Hide" brings it, any other is raised.
    void BringBack();

private:
    void BuildMenu();
    void UpdateMenu();
    void HideMinimised();
    void Restoring();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& window_;
    Settings& settings_;
    CommandLookup lookup_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QTimer minimised_;
    bool hidden_ = false;
    // Brought back from the tray, and not yet shown again by the window manager.
    bool awaitingShow_ = false;
};

}  // namespace vidlark::frame
