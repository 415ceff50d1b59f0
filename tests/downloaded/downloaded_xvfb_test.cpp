// Playing downloaded files on a real X display (Xvfb) with the system's opener: the desktop's
// own xdg-open and xdg-mime decide, with default programs registered in folders of the test.
// Offscreen, the opener has no display and takes another road; this is the road users take.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "browse/downloaded/DownloadedView.h"
#include "browse/list/PLListCtrl.h"
#include "downloaded/downloaded_fixtures.h"
#include "platform/settings/Settings.h"

namespace vidlark::test::downloaded {
namespace {

bool WaitFor(const fs::path& p) {
    for (int i = 0; i < 1000 && !fs::exists(p); ++i) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(p);
}

// An Xvfb server on a display number of its own for the whole program, and the QApplication
// on it.
class XvfbDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int display = 100 + getpid() % 400; display < 1000 && !pid_; display += 37) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            if (fs::exists(socket) || fs::exists(lock))
                continue;
            const std::string name = ":" + std::to_string(display);
            const std::string program = xvfb.toStdString();
            const pid_t pid = fork();
            if (pid == 0) {
                execl(program.c_str(), program.c_str(), name.c_str(), "-screen", "0", "800x600x24",
                      "-nolisten", "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0)
                return;
            if (!WaitFor(socket)) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                continue;
            }
            pid_ = pid;
            setenv("DISPLAY", name.c_str(), 1);
        }
        if (!pid_)
            return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // A desktop of no particular make: xdg-open asks xdg-mime, as on a plain session.
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                              "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"})
            unsetenv(v);
        static int argc = 1;
        static char name[] = "test_downloaded_xvfb";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    static bool Ready() { return app_ != nullptr; }

private:
    pid_t pid_ = 0;
    static inline std::unique_ptr<QApplication> app_;
};

void WriteScript(const fs::path& file, const std::string& body) {
    WriteBytes(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
}

// A program that writes its arguments, one "[...]" line each, to `out` once it has them all.
void WriteRecorder(const fs::path& program, const fs::path& out) {
    const std::string tmp = out.string() + ".tmp";
    WriteScript(program, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + tmp +
                             "' && mv '" + tmp + "' '" + out.string() + "'\n");
}

TEST(XvfbDesktop, AnMp4StartsItsRegisteredProgramAndAnUnhandledTypeOpensItsFolder) {
    if (!XvfbDisplay::Ready())
        GTEST_SKIP() << "no Xvfb on this machine";
    TempDir t;
    WriteRecorder(t / "bin/player", t / "played");
    WriteRecorder(t / "bin/files", t / "folder");
    WriteBytes(t / "data/applications/vidlark-test-player.desktop",
               "[Desktop Entry]\nType=Application\nName=Player\nExec=" +
                   (t / "bin/player").string() + " %f\n");
    WriteBytes(t / "data/applications/vidlark-test-files.desktop",
               "[Desktop Entry]\nType=Application\nName=Files\nExec=" + (t / "bin/files").string() +
                   " %f\n");
    WriteBytes(t / "config/mimeapps.list",
               "[Default Applications]\nvideo/mp4=vidlark-test-player.desktop\n"
               "inode/directory=vidlark-test-files.desktop\n");
    setenv("XDG_DATA_HOME", (t / "data").c_str(), 1);
    // The system's folders stay after the test's: the MIME database lives there.
    setenv("XDG_DATA_DIRS", ((t / "data").string() + ":/usr/local/share:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (t / "config").c_str(), 1);

    // An MP4 file by its content too, since the opener looks inside.
    const fs::path mp4 = t / "videos/a clip; $(touch pwned).mp4";
    WriteBytes(mp4, std::string("\0\0\0\x18"
                                "ftypmp42\0\0\0\0mp42isom",
                                24));
    const fs::path ogv = t / "other/clip.ogv";  // nothing registered for its type
    WriteBytes(ogv, "OggS");

    CatalogFiles files;
    CatalogRow r;
    r.path = mp4;
    files.Add(r);
    r.path = ogv;
    files.Add(r);
    Settings settings(t / "Vidlark.ini");
    CDownloadedView view(settings, &files.db, files.thumbPath);
    ASSERT_EQ(view.list().GetItemCount(), 2);

    view.PlayItem(0);
    ASSERT_TRUE(WaitFor(t / "played"));
    EXPECT_EQ(ReadBytes(t / "played"), "[" + mp4.string() + "]\n");
    EXPECT_FALSE(fs::exists(t / "folder"));
    EXPECT_FALSE(fs::exists(t / "pwned"));

    view.PlayItem(1);
    ASSERT_TRUE(WaitFor(t / "folder"));
    EXPECT_EQ(ReadBytes(t / "folder"), "[" + (t / "other").string() + "]\n");
}

}  // namespace
}  // namespace vidlark::test::downloaded

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vidlark::test::downloaded::XvfbDisplay);
    return RUN_ALL_TESTS();
}
