// vidlark-fetch: transfers one media address into a file the way a download-queue worker does
// (same transfer, same user agent from the user's settings) and prints what the queue row
// would show: the progress captions as they change and the final status. Ctrl+C cancels.
// Exit code 0 only when the file was written completely.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/catalogs/user_agent.h"
#include "common/utf.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "download/transfer/StatusTexts.h"
#include "platform/settings/Settings.h"

namespace {

using namespace vidlark;
using namespace vidlark::download;

constexpr const char* kUsage =
    "usage: vidlark-fetch [--player ADDRESS] ADDRESS FILE\n"
    "  ADDRESS   an http(s) media address, or rtmp://host/app|playpath\n"
    "  FILE      the local file to write (emptied first)\n"
    "  --player  the player address (sent as swfUrl on RTMP; empty by default)\n";

std::atomic<int> g_cancel{0};

void OnInterrupt(int) {
    g_cancel.store(1);
}

// The queue row's caption: printed when it changes; on a terminal in place on one line.
class ConsoleProgress : public IProgressSink {
public:
    explicit ConsoleProgress(bool inPlace) : inPlace_(inPlace) {}
    ~ConsoleProgress() override { EndLine(); }

    int SetProgressPos(int percentage) override {
        if (percentage != position_) {
            position_ = percentage;
            Show(U16(std::to_string(percentage) + "%"));
        }
        return percentage;
    }

    int SetProgressText(const std::u16string& text) override {
        position_ = 0;
        Show(text);
        return 0;
    }

    void Line(const std::u16string& text) {
        EndLine();
        std::fputs((U8(text) + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

private:
    // Every caption goes to a pipe as a line; a terminal shows the latest one in place. Either
    // way the output is flushed at most every 100 ms, not once per block.
    void Show(const std::u16string& caption) {
        if (caption == caption_)
            return;
        caption_ = caption;
        if (!inPlace_)
            std::fputs((U8(caption) + "\n").c_str(), stdout);
        unshown_ = inPlace_;
        const auto now = std::chrono::steady_clock::now();
        if (now - flushed_ >= std::chrono::milliseconds(100)) {
            Flush();
            flushed_ = now;
        }
    }
    void Flush() {
        if (unshown_) {
            std::fputs(("\r" + U8(caption_) + "\x1b[K").c_str(), stdout);
            unshown_ = false;
            open_ = true;
        }
        std::fflush(stdout);
    }
    void EndLine() {
        Flush();
        if (open_)
            std::fputs("\n", stdout);
        open_ = false;
    }

    bool inPlace_;
    bool unshown_ = false;  // a caption the terminal has not shown yet
    bool open_ = false;     // the terminal's line holds a caption
    int position_ = 0;      // a new bar stands at 0
    std::u16string caption_;
    std::chrono::steady_clock::time_point flushed_{};
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string player;
    if (args.size() >= 2 && args[0] == "--player") {
        player = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0].starts_with("-")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::u16string agent = catalogs::ReadUserAgent(Settings::Instance());

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ConsoleProgress progress(isatty(STDOUT_FILENO) != 0);
    progress.Line(DownloadingText());
    const std::atomic<int> stop{0};
    std::u16string error;
    const int result = DownloadUrlToFile(U16(player), agent, error, U16(args[0]), U16(args[1]),
                                         &progress, &stop, &g_cancel);
    if (result != 0) {
        progress.SetProgressPos(100);
        progress.Line(CompletedText());
        return 0;
    }
    progress.Line(g_cancel.load() ? CancelledText() : InternetErrorText(error));
    return 1;
}
