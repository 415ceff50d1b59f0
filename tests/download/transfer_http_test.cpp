// DownloadUrlToFile over HTTP against the local test server: progress, failures, flags.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/utf.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "download/transfer/StatusTexts.h"
#include "download/transfer_fixture.h"
#include "platform/http/HttpClient.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using vidlark::U16;
using vidlark::U8;
using vidlark::download::DownloadUrlToFile;
using vidlark::download::kTransferBlockSize;
using vidlark::test::FileBytes;
using vidlark::test::HttpReply;
using vidlark::test::HttpServer;
using vidlark::test::Pattern;
using vidlark::test::RecordingSink;
using vidlark::test::TempDir;
namespace fs = std::filesystem;

constexpr char16_t kAgent[] = u"TransferTest/1.0";

struct Outcome {
    int result = -1;
    std::u16string error;
};

struct Flags {
    std::atomic<int> stop{0};
    std::atomic<int> cancel{0};
};

Outcome Transfer(const std::u16string& url, const fs::path& file, RecordingSink* sink,
                 Flags* flags = nullptr) {
    Outcome o;
    o.result = DownloadUrlToFile(u"", kAgent, o.error, url, U16(file.string()), sink,
                                 flags ? &flags->stop : nullptr, flags ? &flags->cancel : nullptr);
    return o;
}

// What the HTTP client kit itself says when it fetches `url`.
std::u16string KitError(const std::u16string& url) {
    try {
        Tarvo::CHttpClientT client;
        const auto response = client.RequestGet(url);
        char block[4096];
        while (response->ReadContent(block, sizeof block)) {
        }
    } catch (const Tarvo::httpclientexceptionW& e) {
        return e.GetErrorMessage();
    }
    return {};
}

// `text` with each run of digits as "#": the kit's message of a failed connection holds the
// time the attempt took.
std::u16string DigitsMasked(const std::u16string& text) {
    std::u16string masked;
    for (const char16_t c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit)
            masked += c;
        else if (masked.empty() || masked.back() != u'#')
            masked += u'#';
    }
    return masked;
}

int KbOf(const std::u16string& text) {
    EXPECT_TRUE(text.ends_with(u" Kb")) << U8(text);
    return std::stoi(U8(text));
}

TEST(TransferHttp, PercentageFollowsContentLengthBlockByBlock) {
    HttpServer server;
    const std::string body = Pattern(100 * 4096 + 123);
    server.Route("/clip.flv", HttpReply::Text(body, "video/x-flv").Pieces(50000, 1ms));
    TempDir dir;
    RecordingSink sink;
    const Outcome o = Transfer(server.Url16("/clip.flv"), dir / "clip.flv", &sink);

    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.error, u"");
    EXPECT_EQ(FileBytes(dir / "clip.flv"), body);
    EXPECT_TRUE(sink.texts.empty());
    // One call per block, and a block is never above 4096 bytes.
    EXPECT_GE(sink.positions.size(), (body.size() + kTransferBlockSize - 1) / kTransferBlockSize);
    EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
    EXPECT_EQ(sink.positions.front(), 0);
    EXPECT_EQ(sink.positions.back(), 100);
    const auto request = server.LastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("User-Agent").value_or(""), U8(kAgent));
}

TEST(TransferHttp, KilobytesWithoutContentLength) {
    const std::string body = Pattern(10 * 1024 + 700);
    for (const auto framing : {HttpReply::Framing::kClose, HttpReply::Framing::kChunked}) {
        SCOPED_TRACE(static_cast<int>(framing));
        HttpServer server;
        HttpReply reply = HttpReply::Text(body).Pieces(1500, 1ms);
        reply.framing = framing;
        server.Route("/live", reply);
        TempDir dir;
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/live"), dir / "live.flv", &sink);

        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.error, u"");
        EXPECT_EQ(FileBytes(dir / "live.flv"), body);
        EXPECT_TRUE(sink.positions.empty());
        ASSERT_FALSE(sink.texts.empty());
        std::vector<int> kb;
        for (const auto& t : sink.texts)
            kb.push_back(KbOf(t));
        EXPECT_TRUE(std::is_sorted(kb.begin(), kb.end()));
        EXPECT_EQ(kb.back(), 10);  // whole kilobytes only
    }
}

// Only the leading number counts; a header without one is refused by the transport, and that
// refusal is the failure shown.
TEST(TransferHttp, ContentLengthReadByItsLeadingDigits) {
    const std::string body = Pattern(8192);
    struct Case {
        const char* header;
        bool accepted;
    } cases[] = {
        {"8192", true}, {"8192; note", true}, {"8192abc", true}, {"+8192", true}, {"abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        HttpServer server;
        HttpReply reply = HttpReply::Text(body).Header("Content-Length", c.header);
        reply.framing = HttpReply::Framing::kClose;
        server.Route("/odd", reply);
        TempDir dir;
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/odd"), dir / "odd.flv", &sink);
        EXPECT_EQ(o.result, c.accepted ? 1 : 0);
        EXPECT_EQ(o.error.empty(), c.accepted) << U8(o.error);
        EXPECT_EQ(FileBytes(dir / "odd.flv"), c.accepted ? body : "");
        EXPECT_TRUE(sink.texts.empty());
        if (c.accepted) {
            ASSERT_FALSE(sink.positions.empty());
            EXPECT_EQ(sink.positions.back(), 100);
        }
    }
}

// Lengths above 2 GiB (and above 4 GiB, where 32 bits would keep only the low part) give
// percentages that rise from 0; a body cut before its length fails with the kit's message and
// keeps what arrived.
TEST(TransferHttp, LengthAbove2GiBGivesSoundPercentagesAndACutFails) {
    const std::string body = Pattern(256 * 1024);
    const std::uint64_t lengths[] = {
        (5ull << 29),               // 2.5 GiB: negative as a signed 32-bit value
        (1ull << 32) + 100 * 1024,  // 4 GiB + 100 KiB: 100 KiB in 32 bits
        (1ull << 42) + 1,           // 4 TiB
    };
    for (const std::uint64_t length : lengths) {
        SCOPED_TRACE(length);
        HttpServer server;
        HttpReply reply = HttpReply::Text(body).Pieces(64 * 1024, 1ms);
        reply.declaredLength = length;
        reply.cutAfter = body.size();
        server.Route("/huge.flv", reply);
        TempDir dir;
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/huge.flv"), dir / "huge.flv", &sink);

        EXPECT_EQ(o.result, 0);
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(FileBytes(dir / "huge.flv"), body);
        EXPECT_TRUE(sink.texts.empty());
        ASSERT_FALSE(sink.positions.empty());
        for (const int p : sink.positions)
            EXPECT_EQ(p, static_cast<int>(body.size() * 100 / length));
    }
}

// Cut before its announced length, or before its last chunk: a failure, never a success.
TEST(TransferHttp, CutBodyFailsAndKeepsWhatArrived) {
    const std::string body = Pattern(20000);
    for (const auto framing : {HttpReply::Framing::kLength, HttpReply::Framing::kChunked}) {
        SCOPED_TRACE(static_cast<int>(framing));
        HttpServer server;
        HttpReply reply = HttpReply::Text(body).Pieces(1000, 1ms);
        reply.framing = framing;
        reply.cutAfter = 7000;
        server.Route("/cut.flv", reply);
        TempDir dir;
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/cut.flv"), dir / "cut.flv", &sink);

        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, KitError(server.Url16("/cut.flv")));
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(FileBytes(dir / "cut.flv"), body.substr(0, 7000));
        if (framing == HttpReply::Framing::kLength) {
            ASSERT_FALSE(sink.positions.empty());
            EXPECT_EQ(sink.positions.back(), 35);
        } else {
            ASSERT_FALSE(sink.texts.empty());
            EXPECT_EQ(sink.texts.back(), u"6 Kb");
        }
    }
}

// Answers that once passed for a complete video, sent byte for byte: the status the transport
// read, a length beyond 64 bits or given twice, a length beside a chunked body and a folded
// header line. None is kept as a success it is not, and no caption passes 100%.
TEST(TransferHttp, HostileAnswersAreNeitherSuccessesNorAbove100) {
    const std::string twenty = Pattern(20);
    const std::string hundred = Pattern(100);
    const std::string page = "<html>gone</html>";
    struct Case {
        const char* name;
        std::string answer;
        int result;
        bool errorText;
        std::string file;
        std::optional<int> lastPosition;  // else captions in Kb
        std::u16string lastText;
    } cases[] = {
        {"404 behind a doubled space",
         "HTTP/1.1  404 Not Found\r\nContent-Length: 17\r\n\r\n" + page,
         0,
         false,
         "",
         {},
         {}},
        {"500 behind a doubled space",
         "HTTP/1.1  500 Internal Server Error\r\nContent-Length: 17\r\n\r\n" + page,
         0,
         false,
         "",
         {},
         {}},
        {"length beyond 64 bits, body cut by the close",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n" + twenty,
         0,
         true,
         twenty,
         0,
         {}},
        {"two different lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Length: 10\r\n\r\n" + twenty,
         0,
         true,
         "",
         {},
         {}},
        {"the same length twice",
         "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Length: 20\r\n\r\n" + twenty,
         1,
         false,
         twenty,
         100,
         {}},
        {"length beside a chunked body",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" +
             hundred + "\r\n0\r\n\r\n",
         1,
         false,
         hundred,
         {},
         u"0 Kb"},
        {"folded line before the length",
         "HTTP/1.1 200 OK\r\nX-Note: first\r\n Content-Length: 3\r\nContent-Length: 20\r\n\r\n" +
             twenty,
         1,
         false,
         twenty,
         100,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        server.Route("/hostile.flv", HttpReply::Raw(c.answer));
        TempDir dir;
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/hostile.flv"), dir / "hostile.flv", &sink);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(!o.error.empty(), c.errorText) << U8(o.error);
        EXPECT_EQ(FileBytes(dir / "hostile.flv"), c.file);
        for (const int p : sink.positions)
            EXPECT_LE(p, 100);
        // Every case runs even when one fails: no assertion ends the loop.
        if (c.lastPosition) {
            EXPECT_EQ(sink.positions.empty() ? -1 : sink.positions.back(), *c.lastPosition);
            EXPECT_TRUE(sink.texts.empty());
        } else if (!c.lastText.empty()) {
            EXPECT_EQ(sink.texts.empty() ? std::string("none") : U8(sink.texts.back()),
                      U8(c.lastText));
            EXPECT_TRUE(sink.positions.empty());
        } else {
            EXPECT_EQ(sink.calls, 0);
        }
    }
}

TEST(TransferHttp, StatusOf300OrAboveEmptiesTheFileWithoutErrorText) {
    for (const int status : {300, 404, 500, 503}) {
        SCOPED_TRACE(status);
        HttpServer server;
        server.Route("/gone.flv", HttpReply::Status(status, "<html>missing</html>"));
        TempDir dir;
        std::ofstream(dir / "gone.flv") << "an older download";
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16("/gone.flv"), dir / "gone.flv", &sink);

        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, u"");
        ASSERT_TRUE(fs::exists(dir / "gone.flv"));
        EXPECT_EQ(fs::file_size(dir / "gone.flv"), 0u);
        EXPECT_EQ(sink.calls, 0);
        EXPECT_EQ(server.RequestCount(), 1u);
    }
}

// What counts is the final answer: a followed redirect completes, an empty body completes with
// an empty file and no progress.
TEST(TransferHttp, RedirectAndEmptyBodyComplete) {
    HttpServer server;
    const std::string body = Pattern(9000);
    server.Route("/real.flv", HttpReply::Text(body));
    server.Route("/moved.flv", HttpReply::Redirect(302, "/real.flv"));
    server.Route("/empty.flv", HttpReply::Text(""));
    struct Case {
        const char* path;
        std::string file;
    } cases[] = {
        {"/moved.flv", body},
        {"/empty.flv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        std::ofstream(dir / "f.flv") << "an older download";
        RecordingSink sink;
        const Outcome o = Transfer(server.Url16(c.path), dir / "f.flv", &sink);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.error, u"");
        EXPECT_EQ(FileBytes(dir / "f.flv"), c.file);
        EXPECT_EQ(sink.calls == 0, c.file.empty());
    }
}

TEST(TransferHttp, NoConnectionGivesTheKitsMessageAndAnEmptyFile) {
    const std::u16string url =
        U16("http://127.0.0.1:" + std::to_string(vidlark::test::UnusedLoopbackPort()) + "/a.flv");
    TempDir dir;
    const Outcome o = Transfer(url, dir / "a.flv", nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(DigitsMasked(o.error), DigitsMasked(KitError(url)));
    EXPECT_FALSE(o.error.empty());
    ASSERT_TRUE(fs::exists(dir / "a.flv"));
    EXPECT_EQ(fs::file_size(dir / "a.flv"), 0u);
}

// The flag is raised from the sink, that is between two blocks: the next block that arrives
// must not reach the file, from a slow server (the kit waits between pieces) as from a fast one
// (every block is already there, so the kit never waits and never looks at the flags itself).
TEST(TransferHttp, StopOrCancelKeepsThePartialFileWithoutTheNextBlock) {
    HttpReply slow = HttpReply::Text(Pattern(64 * 1024)).Pieces(1024, 10ms);
    HttpReply fast = HttpReply::Text(Pattern(32 * 1024 * 1024));
    const struct Case {
        const char* name;
        const HttpReply& reply;
        int flagAt;  // the sink's call that raises the flag
    } cases[] = {{"slow", slow, 3}, {"fast", fast, 1}};
    for (const Case& c : cases) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? " cancel" : " stop"));
            HttpServer server;
            HttpReply reply = c.reply;
            reply.framing = HttpReply::Framing::kClose;
            server.Route("/clip.flv", reply);
            TempDir dir;
            Flags flags;
            RecordingSink sink;
            sink.onCall = [&](int call) {
                if (call == c.flagAt)
                    (cancel ? flags.cancel : flags.stop).store(1);
            };
            const Outcome o = Transfer(server.Url16("/clip.flv"), dir / "clip.flv", &sink, &flags);

            EXPECT_EQ(o.result, 0);
            EXPECT_EQ(o.error, u"");
            EXPECT_EQ(sink.calls, c.flagAt);
            // The file holds the blocks reported before the flag, and nothing after them.
            const std::string file = FileBytes(dir / "clip.flv");
            EXPECT_GT(file.size(), 0u);
            EXPECT_LE(file.size(), static_cast<std::size_t>(c.flagAt) * kTransferBlockSize);
            EXPECT_EQ(file.size() / 1024, static_cast<std::size_t>(KbOf(sink.texts.back())));
            EXPECT_TRUE(file == reply.body.substr(0, file.size()));
        }
    }
}

TEST(TransferHttp, FlagSetAtTheLastBlockStillFails) {
    HttpServer server;
    const std::string body = Pattern(3000);
    server.Route("/short.flv", HttpReply::Text(body));
    TempDir dir;
    Flags flags;
    RecordingSink sink;
    sink.onCall = [&](int) { flags.cancel.store(1); };
    const Outcome o = Transfer(server.Url16("/short.flv"), dir / "short.flv", &sink, &flags);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, u"");
    EXPECT_EQ(FileBytes(dir / "short.flv"), body);
}

TEST(TransferHttp, FileErrorsGiveTheSystemsMessage) {
    HttpServer server;
    server.Route("/a.flv", HttpReply::Text(Pattern(300 * 1024)));
    TempDir dir;
    struct Case {
        fs::path path;
        int error;
        bool requested;  // the file is made before the request
    } cases[] = {
        {dir / "missing" / "a.flv", ENOENT, false},
        {dir.path(), EISDIR, false},
        {"/dev/full", ENOSPC, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        if (c.path == "/dev/full" && !fs::exists(c.path))
            continue;  // a system without the always-full device
        const std::size_t before = server.RequestCount();
        const Outcome o = Transfer(server.Url16("/a.flv"), c.path, nullptr);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, U16(std::strerror(c.error)));
        EXPECT_EQ(server.RequestCount() - before, c.requested ? 1u : 0u);
    }
}

TEST(TransferHttp, OnlyLowerCaseRtmpLeavesHttp) {
    HttpServer server;
    TempDir dir;
    // Capitals: an HTTP GET of an address the kit does not fetch, with the kit's message.
    const std::u16string upper = u"RTMP://127.0.0.1/DidovaZirod|clip";
    const Outcome o = Transfer(upper, dir / "upper.flv", nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, KitError(upper));
    ASSERT_TRUE(fs::exists(dir / "upper.flv"));
    // Lower case goes to the RTMP side, which refuses an address without an application.
    const Outcome lower = Transfer(u"rtmp://127.0.0.1", dir / "lower.flv", nullptr);
    EXPECT_EQ(lower.result, 0);
    EXPECT_FALSE(lower.error.empty());
    EXPECT_NE(lower.error, KitError(u"rtmp://127.0.0.1"));
}

// The client takes at most 3070 bytes of media and 2046 of player address in UTF-8; a longer
// one fails with its own text instead of reaching the client cut short. The addresses have no
// "/" after the host, so a client that gets them refuses them without connecting.
TEST(TransferHttp, OverlongRtmpAddressesFailUncut) {
    const std::u16string base = u"rtmp://127.0.0.1";
    struct Case {
        std::u16string media;
        std::u16string player;
        bool tooLong;
    } cases[] = {
        {base + std::u16string(3070 - base.size(), u'x'), u"", false},
        {base + std::u16string(3071 - base.size(), u'x'), u"", true},
        {base, std::u16string(2046, u'p'), false},
        {base, std::u16string(2047, u'p'), true},
        {base, std::u16string(683, u'\u20AC'), true},  // 683 units, 2049 bytes
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.media.size() << " " << c.player.size());
        std::u16string error;
        const int result =
            DownloadUrlToFile(c.player, kAgent, error, c.media, U16((dir / "r.flv").string()),
                              nullptr, nullptr, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error == vidlark::download::AddressTooLongText(), c.tooLong) << U8(error);
    }
}

class ReplacingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) == "CFormDownloading" && QByteArray(source) == "%ld Kb")
            return QStringLiteral("%s%n %ld KiB %ld");
        return {};
    }
    bool isEmpty() const override { return false; }
};

// The caption comes from the language file, and a translation with stray placeholders is shown
// as written rather than handed to printf.
TEST(TransferHttp, KilobyteCaptionGoesThroughTheLanguageFile) {
    int argc = 1;
    char name[] = "test_transfer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ReplacingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    HttpServer server;
    HttpReply reply = HttpReply::Text(Pattern(5 * 1024));
    reply.framing = HttpReply::Framing::kClose;
    server.Route("/t.flv", reply);
    TempDir dir;
    RecordingSink sink;
    const Outcome o = Transfer(server.Url16("/t.flv"), dir / "t.flv", &sink);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(o.result, 1);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts.back(), u"%s%n 5 KiB %ld");
}

}  // namespace
