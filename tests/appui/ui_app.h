#pragma once
// A QApplication on the offscreen platform for the widget tests, and a way to act on a modal
// dialog once its event loop runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "platform/settings/Settings.h"
#include "support/temp_dir.h"
#include <ostream>

// Readable values in test failures and names.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vidlark::test {

inline QApplication& UiApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto runtime = std::filesystem::temp_directory_path() / "vidlark-appui-runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The program's own settings file must never be the user's.
        static TempDir config;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        static int argc = 1;
        static char name[] = "test_appui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Writes `bytes` to `file`, making its folders.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A settings file of the test's own.
struct TempSettings {
    TempDir dir;
    std::filesystem::path file = dir / "Vidlark.ini";
    Settings settings{file};

    // The value as a fresh reader of the file sees it.
    int OnDisk(std::u16string_view section, std::u16string_view name, int def) const {
        return Settings(file).GetInt(section, name, def);
    }
    bool Written() const { return std::filesystem::exists(file); }
};

// Runs `act` on the modal dialog as soon as one is shown (polled from the event loop).
inline void WhenModalShown(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

}  // namespace vidlark::test
