// DownloadUrlToFile against servers that stall or trickle: stop and cancel end the transfer
// whatever the server does, and a trickle fails like a silent server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/utf.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "download/transfer_fixture.h"
#include "platform/http/HttpClient.h"
#include "support/http_server.h"
#include "support/stalled_replies.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vidlark::U16;
using vidlark::U8;
using vidlark::download::DownloadUrlToFile;
using vidlark::test::HeadersThenNothing;
using vidlark::test::HttpReply;
using vidlark::test::HttpServer;
using vidlark::test::NeverAnswers;
using vidlark::test::RecordingSink;
using vidlark::test::TempDir;

// Far below the kit's 60 s limit, far above what a loaded machine needs to notice a flag.
constexpr auto kPromptly = 5s;

// Half the body at once, then nothing.
HttpReply StallsMidBody() {
    return HttpReply::Text(std::string(20000, 'x')).Pieces(10000, 600s);
}

struct Flags {
    std::atomic<int> stop{0};
    std::atomic<int> cancel{0};
};

TEST(TransferStall, StopAndCancelEndAWaitForAServerThatSendsNothing) {
    const struct {
        const char* name;
        HttpReply (*reply)();
        bool cancel;  // else stop
    } cases[] = {
        {"headers-then-nothing", &HeadersThenNothing, true},
        {"headers-then-nothing", &HeadersThenNothing, false},
        {"never-answers", &NeverAnswers, true},
        {"never-answers", &NeverAnswers, false},
        {"stalls-mid-body", &StallsMidBody, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.cancel ? " cancel" : " stop"));
        HttpServer server;
        const std::string path = std::string("/") + c.name + ".flv";
        server.Route(path, c.reply());
        TempDir dir;
        Flags flags;
        std::atomic<int> result{-1};
        std::u16string error;
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            RecordingSink sink;
            result = DownloadUrlToFile(u"", u"StallTest/1.0", error, server.Url16(path),
                                       U16((dir / "clip.flv").string()), &sink, &flags.stop,
                                       &flags.cancel);
            ended = true;
        });
        // The request has reached the server, and the transfer waits for it.
        ASSERT_TRUE(HttpServer::WaitUntil([&] { return server.RequestCount() == 1; }, 10s));
        EXPECT_FALSE(ended.load());
        const auto flagged = Clock::now();
        (c.cancel ? flags.cancel : flags.stop).store(1);
        const bool endedPromptly = HttpServer::WaitUntil([&] { return ended.load(); }, kPromptly);
        EXPECT_TRUE(endedPromptly) << "still waiting " << kPromptly.count() << " s after the flag";
        worker.join();
        EXPECT_LT(Clock::now() - flagged, kPromptly);
        EXPECT_EQ(result.load(), 0);
        EXPECT_EQ(U8(error), "") << "a transfer ended by a flag has no error text";
        EXPECT_TRUE(std::filesystem::exists(dir / "clip.flv"));
    }
}

// Restores the kit's default window when a test has shortened it.
class LowSpeedWindow {
public:
    explicit LowSpeedWindow(std::chrono::milliseconds window)
        : saved_(Tarvo::CHttpClientT::DefaultLowSpeedWindow()) {
        Tarvo::CHttpClientT::SetDefaultLowSpeedWindow(window);
    }
    ~LowSpeedWindow() { Tarvo::CHttpClientT::SetDefaultLowSpeedWindow(saved_); }
    LowSpeedWindow(const LowSpeedWindow&) = delete;
    LowSpeedWindow& operator=(const LowSpeedWindow&) = delete;

private:
    std::chrono::milliseconds saved_;
};

TEST(TransferStall, ATrickleBelowAKilobytePerWindowFailsAsNoAnswer) {
    EXPECT_EQ(Tarvo::CHttpClientT::DefaultLowSpeedWindow(), 60s) << "the program's own window";
    const LowSpeedWindow shortened(1s);
    const struct {
        const char* name;
        std::size_t size;
        std::size_t piece;
        std::chrono::milliseconds pause;
        bool completes;
        std::size_t first = 0;  // a burst before the pieces
    } cases[] = {
        // A byte every 50 ms: never silent for long, 20 bytes a second.
        {"drip", 400, 1, 50ms, false},
        // Slow but above the floor: 4 KiB every 200 ms.
        {"slow", 40 * 1024, 4096, 200ms, true},
        // A good start does not excuse the trickle after it: the window runs from the arrivals
        // that made the floor, not from the latest byte.
        {"burst-then-drip", 2048 + 200, 1, 50ms, false, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        server.Route("/clip.flv", HttpReply::Text(std::string(c.size, 'd'), "video/x-flv")
                                      .Pieces(c.piece, c.pause)
                                      .FirstPiece(c.first));
        TempDir dir;
        RecordingSink sink;
        std::u16string error;
        const int result =
            DownloadUrlToFile(u"", u"StallTest/1.0", error, server.Url16("/clip.flv"),
                              U16((dir / "clip.flv").string()), &sink, nullptr, nullptr);
        if (c.completes) {
            EXPECT_EQ(result, 1) << U8(error);
            EXPECT_EQ(std::filesystem::file_size(dir / "clip.flv"), c.size);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(U8(error).starts_with("No answer from the server")) << U8(error);
            EXPECT_LT(std::filesystem::file_size(dir / "clip.flv"), c.size);
        }
    }
}

}  // namespace
