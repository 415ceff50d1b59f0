// Resident memory of the program through long use of the player: 50 videos in a row, online
// (each in its own Flash window), from the disk, or both in turn, each played for a second of
// its time. Reports the resident size after the 5th and the 50th play and the growth between.
// Needs an X display (bench/player_memory.sh starts Xvfb and a window manager); run one kind
// per process, as the script does, so that one kind's memory is not counted in the next's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "app/KestoClientApp.h"
#include "app/MainFrame.h"
#include "app/PlayerShell.h"
#include "app/catalog_fixtures.h"
#include "app/recording_message_box.h"
#include "browse/player/ViewPlayer.h"
#include "common/utf.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/settings/Settings.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

using vidlark::test::HttpReply;
using vidlark::test::HttpServer;

double ResidentMegabytesOf(const std::string& process) {
    std::ifstream statm("/proc/" + process + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The program's and its engine hosts' (each engine runs in a vidlark-engine of its own, and one
// is kept ready).
double ResidentMegabytes() {
    double total = ResidentMegabytesOf("self");
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(vidlark-engine)") == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent && state != "Z")
            total += ResidentMegabytesOf(pid);
    }
    return total;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The smallest player movie; the video it plays is named by its "file" variable.
std::string EmptyMovie() {
    std::string movie = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0};
    movie[4] = static_cast<char>(movie.size());
    return movie;
}

enum class Kind { Online, Local, Both };

void PlayerMemory(benchmark::State& state, Kind kind) {
    vidlark::test::TempDir dir;
    const std::filesystem::path clip = dir / "clip.flv";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=duration=30:size=320x240:"
        "rate=25 -c:v flv1 '" +
        clip.string() + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    HttpServer server;
    server.Route("/player/*", HttpReply::Text(EmptyMovie(), "application/x-shockwave-flash"));
    server.Route("/media/clip.flv", HttpReply::Text(ReadFile(clip), "video/x-flv"));

    const std::filesystem::path program = dir / "bin";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(dir / "tmp");
    vidlark::test::WriteTemplates(program, vidlark::test::ShippedCatalog(30));
    vidlark::Settings settings(dir / "config" / "Vidlark.ini");
    settings.WriteInt(u"Settings", u"Show Splash Window", 0);
    settings.WriteInt(u"Settings", u"Update", 0);
    vidlark::test::RecordingMessageBox boxes;
    vidlark::flashkit::MediaEngine::SetDefaultOptions({{"ao", "null"}});
    vidlark::AppEnvironment env;
    env.catalogs = {dir / "appdata", program, dir / "tmp", &settings, &boxes};
    env.flash = vidlark::FlashApi{};

    vidlark::videos::VideoHandOff online;
    online.title = u"online";
    online.siteName = u"Site";
    online.playerUrl =
        vidlark::Utf8ToUtf16(server.Url("/player/site.swf?file=") + server.Url("/media/clip.flv"));
    for (auto _ : state) {
        CKestoClientApp app(env);
        if (!app.InitInstance()) {
            state.SkipWithError("start-up failed");
            return;
        }
        app.mainFrame()->resize(900, 700);
        vidlark::player::CViewPlayer* player = app.mainFrame()->player()->player();
        // Each play starts from a handler of the event loop and the loop runs between them,
        // as a user's double-clicks would: what a play leaves for later (the window it
        // replaced) goes as it does in the program.
        QEventLoop loop;
        QTimer tick;
        int play = 0;
        double after5 = 0, after50 = 0;
        QPointer<vidlark::flashkit::FlashWindow> window;
        std::unique_ptr<QSignalSpy> started;
        auto deadline = std::chrono::steady_clock::now();
        std::string failed;
        const auto next = [&] {
            ++play;
            const bool isOnline = kind == Kind::Online || (kind == Kind::Both && play % 2);
            if (isOnline)
                player->Play(online);
            else
                player->PlayLocalFile(clip.u16string());
            window = player->flashWindow();
            started = std::make_unique<QSignalSpy>(window.data(),
                                                   &vidlark::flashkit::FlashWindow::mediaStarted);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        };
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // A second of the video, as someone who looks at it and moves on.
            const bool played = window && !started->isEmpty() && window->engine() &&
                                window->engine()->Property("time-pos").toDouble() >= 1.0;
            if (!played) {
                if (std::chrono::steady_clock::now() > deadline) {
                    failed = "play " + std::to_string(play) + " did not play";
                    loop.quit();
                }
                return;
            }
            if (play == 5)
                after5 = ResidentMegabytes();
            if (play == 50) {
                after50 = ResidentMegabytes();
                loop.quit();
                return;
            }
            next();
        });
        QTimer::singleShot(0, next);
        tick.start(20);
        loop.exec();
        tick.stop();
        started.reset();
        app.ExitInstance();
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        state.counters["rss_after_5_MB"] = after5;
        state.counters["rss_after_50_MB"] = after50;
        state.counters["growth_MB"] = after50 - after5;
    }
    if (!boxes.texts().empty())
        state.SkipWithError("a message box was shown");
}
BENCHMARK_CAPTURE(PlayerMemory, online, Kind::Online)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayerMemory, local, Kind::Local)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayerMemory, alternating, Kind::Both)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "bench_player_memory needs an X display: run bench/player_memory.sh\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
