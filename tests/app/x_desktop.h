#pragma once
// A real X display of the test program's own: Xvfb with a window manager (openbox) and, when
// asked, a tray (trayer). Without them the tests that need it are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/gl_driver_kept.h"
#include "support/pump_for.h"

namespace vidlark::test {

// Starts `command` with its output dropped; its process id.
inline pid_t Launch(const std::vector<std::string>& command) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        // Their chatter is not the test's.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Whether the tray has taken in an icon and shows it.
inline bool TrayShowsAnIcon() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QSystemTrayIconSys") && w->windowHandle() &&
            w->windowHandle()->isExposed())
            return true;
    }
    return false;
}

// An X server on a display number of its own, a window manager (and a tray when asked) on
// it, and the QApplication on that display, for the whole test program.
class XDesktop : public ::testing::Environment {
public:
    explicit XDesktop(bool tray) : tray_(tray) {}
    void SetUp() override {
        KeepSoftwareGlDriverLoaded();
        std::vector<const char*> programs = {"Xvfb", "openbox"};
        if (tray_)
            programs.push_back("trayer");
        for (const char* program : programs) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                why_ = std::string("no ") + program;
                return;
            }
        }
        for (int display = 100 + getpid() % 400; display < 1000 && pids_.empty(); display += 41) {
            const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
            if (std::filesystem::exists(socket) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
                continue;
            const std::string name = ":" + std::to_string(display);
            const pid_t server =
                Launch({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!std::filesystem::exists(socket)) {
                Stop(server);
                continue;
            }
            pids_.push_back(server);
            setenv("DISPLAY", name.c_str(), 1);
        }
        if (pids_.empty()) {
            why_ = "Xvfb did not start";
            return;
        }
        pids_.push_back(Launch({"openbox", "--sm-disable"}));
        if (tray_) {
            pids_.push_back(Launch({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                    "pixel", "--width", "120", "--height", "24"}));
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X11 tray of the display, not a desktop bus's notifier.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        static int argc = 1;
        static char name[] = "test_app_tray";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        if (!tray_) {
            why_.clear();
            return;
        }
        // The tray announces itself once it runs.
        if (!PumpFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10)) {
            why_ = "the tray did not start";
            return;
        }
        // A tray that has just started announces itself, and the icons are made anew (and their
        // balloons closed). It shows an icon only after the announcement it made before it
        // took the icon, so once it shows one, later icons stay.
        QPixmap picture(22, 22);
        picture.fill(Qt::darkGreen);
        QSystemTrayIcon probe{QIcon(picture)};
        probe.show();
        if (!PumpFor([] { return TrayShowsAnIcon(); }, 30)) {
            why_ = "the tray shows no icon";
            return;
        }
        why_.clear();
    }
    void TearDown() override {
        app_.reset();
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
            Stop(*it);
    }
    // Empty when the desktop runs; else why not.
    static const std::string& Missing() { return why_; }

private:
    static void Stop(pid_t pid) {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    bool tray_;
    std::vector<pid_t> pids_;
    static inline std::string why_ = "not set up";
    static inline std::unique_ptr<QApplication> app_;
};

}  // namespace vidlark::test
