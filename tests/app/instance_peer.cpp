// A small program that runs the single-instance check around a plain main window, so the tests
// can start real first and second instances in states the program reaches only by hand.
// Usage: instance_peer normal|minimised|hidden|slow|hung|closing
//   slow: holds the start-up lock until a line arrives on stdin, then goes on as normal.
//   hung: publishes its window, then its event loop never runs again.
//   closing: publishes its window; at a line on stdin it begins to close and says "closing",
//   at the next line it ends. Its event loop runs all the while, as the program's does while
//   its windows go.
// Prints "starting", then "handed over" and exits with 3 when another instance runs; otherwise
// "published" once its window is published, and "state: visible=V minimized=M" whenever the
// window's visibility or state changes.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "app/InstanceChecker.h"

namespace {

class Window : public QMainWindow {
protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange)
            Report();
        QMainWindow::changeEvent(e);
    }
    void showEvent(QShowEvent* e) override {
        QMainWindow::showEvent(e);
        Report();
    }

private:
    void Report() {
        std::printf("state: visible=%d minimized=%d\n", isVisible() ? 1 : 0, isMinimized() ? 1 : 0);
        std::fflush(stdout);
    }
};

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "normal";
    vidlark::CInstanceChecker checker(QStringLiteral("Vidlark"), vidlark::InstanceFolder(),
                                      vidlark::InstanceAnswerLimitMs());
    vidlark::InstanceStartupHooks hooks(checker, vidlark::DefaultStartupHooks());
    Say("starting");
    if (!hooks.EnterStartup()) {
        hooks.LeaveStartup();
        Say("handed over");
        return 3;
    }
    if (mode == "slow") {
        Say("locked");
        std::string line;
        std::getline(std::cin, line);
    }
    Window window;
    if (mode == "minimised")
        window.showMinimized();
    else if (mode != "hidden")
        window.show();
    hooks.PublishMainWindow(window);
    hooks.LeaveStartup();
    Say(checker.Listening() ? "published" : "not published");
    if (mode == "closing") {
        std::thread([&app, &hooks] {
            std::string line;
            std::getline(std::cin, line);
            QMetaObject::invokeMethod(&app, [&hooks] {
                hooks.BeginShutDown();
                Say("closing");
            });
            std::getline(std::cin, line);
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); });
        }).detach();
    }
    if (mode == "hung") {
        // Connections queue up unanswered until the test ends this process.
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    return QApplication::exec();
}
