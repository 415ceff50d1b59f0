// The floor under the program's close: a plain Qt main window, shown, closed once it has been
// painted, with the program's time marks on standard error ("main-window-painted",
// "main-window-close", "exit"), so that bench/close_timing.sh times both alike.
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

void Mark(const char* what) {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "vidlark-timing: %s %lld\n", what, static_cast<long long>(now.count()));
    std::fflush(stderr);
}

class Window : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override {
        QMainWindow::paintEvent(event);
        if (painted_)
            return;
        painted_ = true;
        Mark("main-window-painted");
        QTimer::singleShot(0, this, [this] { close(); });
    }
    void closeEvent(QCloseEvent* event) override {
        Mark("main-window-close");
        QMainWindow::closeEvent(event);
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Mark("main");
    QApplication app(argc, argv);  // as the program's: it goes after the "exit" mark
    int result = 0;
    {
        Window window;
        window.resize(900, 650);
        window.show();
        result = QApplication::exec();
    }
    Mark("exit");
    return result;
}
