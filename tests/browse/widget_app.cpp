/*
 * Creates the process's single QApplication on first call, on the offscreen platform with a
 * per-user runtime directory, and returns that same instance on every later call.
 */
#include "browse/widget_app.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vidlark::test {

QApplication& WidgetApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string runtime =
            (std::filesystem::temp_directory_path() / ("vidlark-xdg-" + std::to_string(getuid())))
                .string();
        mkdir(runtime.c_str(), 0700);
        // mkdir's mode is masked by umask and is not applied when the directory already exists, so
        // chmod sets 0700 explicitly.
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        static int argc = 1;
        static char name[] = "vidlark-widget-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace vidlark::test
