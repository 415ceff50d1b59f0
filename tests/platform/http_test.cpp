// The HTTP client kit against the local test server.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/utf.h"
#include "platform/http/HttpClient.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using namespace std::chrono_literals;
using Tarvo::CHttpClientT;
using Tarvo::CHttpResponseT;
using Tarvo::httpclientexceptionW;
using vidlark::U16;
using vidlark::test::FileBytes;
using vidlark::test::HttpReply;
using vidlark::test::HttpRequest;
using vidlark::test::HttpServer;
using vidlark::test::Pattern;

// Reads until ReadContent returns 0, which marks the end of the body. It checks that no read
// exceeds the buffer, and it can record the size of each read. Any exception from ReadContent
// passes to the caller, so ErrorCodeOf can wrap a whole read.
std::string ReadAll(CHttpResponseT& response, std::size_t blockSize = 4096,
                    std::vector<std::size_t>* blocks = nullptr) {
    std::string out;
    std::vector<char> block(blockSize);
    while (std::size_t n = response.ReadContent(block.data(), block.size())) {
        EXPECT_LE(n, blockSize);
        out.append(block.data(), n);
        if (blocks)
            blocks->push_back(n);
    }
    return out;
}

// Runs f and returns the code of the kit's exception, requiring a non-empty message with it. If
// nothing is thrown it records a failure and returns 0. Other exception types are not caught here.
template <class F>
std::uint32_t ErrorCodeOf(F&& f) {
    try {
        f();
    } catch (const httpclientexceptionW& e) {
        EXPECT_FALSE(e.GetErrorMessage().empty());
        return e.GetErrorCode();
    }
    ADD_FAILURE() << "no exception";
    return 0;
}

// An HTTPS peer with a self-signed certificate (openssl s_server) on a loopback port.
class TlsPeer {
public:
    explicit TlsPeer(const std::filesystem::path& dir)
        : port_(vidlark::test::UnusedLoopbackPort()) {
        const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        const std::string accept = "127.0.0.1:" + std::to_string(port_);
        const char* argv[] = {"openssl", "s_server",     "-quiet", "-www",
                              "-accept", accept.c_str(), "-cert",  cert.c_str(),
                              "-key",    key.c_str(),    nullptr};
        // posix_spawnp searches PATH for openssl and passes the current environment; the
        // const_cast only fits argv to the call's signature.
        if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
        }
    }
    // Stops the child and reaps it, so no process is left behind holding the port.
    ~TlsPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0; }
    std::uint16_t Port() const { return port_; }

private:
    std::uint16_t port_;
    // 0 means no child is running.
    pid_t pid_ = 0;
};

// Each test gets a fresh local server and a client set to direct access, so requests go straight
// to the server.
class HttpKit : public ::testing::Test {
protected:
    HttpServer server;
    CHttpClientT client;
    void SetUp() override { client.SetInternet(u"VidlarkTest/1.0", Tarvo::kAccessDirect); }
};

TEST_F(HttpKit, GetReturnsStatusHeadersAndBody) {
    server.Route("/page",
                 HttpReply::Text("hello world", "text/html").Header("X-Thing", "caf\xC3\xA9"));
    auto r = client.RequestGet(server.Url16("/page"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetStatus(), 200);
    // Header names are matched without regard to case, and the UTF-8 bytes of X-Thing come back as
    // UTF-16 text.
    EXPECT_EQ(r->GetHeader(u"content-type"), std::optional<std::u16string>(u"text/html"));
    EXPECT_EQ(r->GetHeader(u"X-Thing"), std::optional<std::u16string>(u"caf\u00e9"));
    EXPECT_EQ(r->GetHeader(u"X-Absent"), std::nullopt);
    std::uint64_t length = 0;
    EXPECT_TRUE(r->GetContentLength(length));
    // 11 is the byte length of "hello world".
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(ReadAll(*r), "hello world");
    char c;
    EXPECT_EQ(r->ReadContent(&c, 1), 0u);  // stays at the end
    EXPECT_EQ(server.LastRequest().Header("User-Agent"), "VidlarkTest/1.0");
}

TEST_F(HttpKit, ErrorStatusesAreResponsesNotExceptions) {
    server.Route("/gone", HttpReply::Status(410, "gone away"));
    server.Route("/fail", HttpReply::Status(500, "broken"));
    const struct {
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"/missing", 404, "no route"}, {"/gone", 410, "gone away"}, {"/fail", 500, "broken"}};
    for (const auto& c : cases) {
        auto r = client.RequestGet(server.Url16(c.path));
        // An error status still yields a response object whose body can be read.
        EXPECT_EQ(r->GetStatus(), c.status) << c.path;
        EXPECT_EQ(ReadAll(*r), c.body) << c.path;
    }
}

TEST_F(HttpKit, FailuresRaiseExceptionsWithCodes) {
    const std::u16string refused =
        U16("http://127.0.0.1:" + std::to_string(vidlark::test::UnusedLoopbackPort()) + "/");
    const struct {
        std::u16string url;
        std::uint32_t code;
    } cases[] = {
        {refused, Tarvo::kErrCannotConnect},
        {u"http://[::1/", Tarvo::kErrInvalidUrl},
        {u"ftp://127.0.0.1/file", Tarvo::kErrUnrecognizedScheme},
        {u"file:///etc/hostname", Tarvo::kErrUnrecognizedScheme},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { client.RequestGet(c.url); }), c.code) << vidlark::U8(c.url);
    }
}

TEST_F(HttpKit, UntrustedCertificateIsRefused) {
    vidlark::test::TempDir dir;
    TlsPeer peer(dir.path());
    ASSERT_TRUE(peer.Running()) << "openssl is needed for this test";
    const std::u16string url = U16("https://127.0.0.1:" + std::to_string(peer.Port()) + "/");
    std::uint32_t code = Tarvo::kErrCannotConnect;
    // The peer needs a moment before it accepts connections.
    for (int i = 0; i < 100 && code == Tarvo::kErrCannotConnect; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(50ms);
        code = ErrorCodeOf([&] { client.RequestGet(url); });
    }
    EXPECT_EQ(code, Tarvo::kErrInvalidCa);
}

TEST_F(HttpKit, SilentServerTimesOut) {
    HttpReply late = HttpReply::Text("late");
    late.delay = 5s;
    server.Route("/late", late);
    // Both timeouts are shorter than the server's 5-second delay, so the request fails before any
    // answer arrives.
    client.SetTimeouts(2s, 300ms);
    EXPECT_EQ(ErrorCodeOf([&] { client.RequestGet(server.Url16("/late")); }), Tarvo::kErrTimeout);

    // A body that stalls after its first piece times out while being read.
    server.Route("/stall", HttpReply::Text(std::string(2000, 'x')).Pieces(1000, 5s));
    auto r = client.RequestGet(server.Url16("/stall"));
    std::string got;
    // The response already exists here, so this shows the timeout also governs reads of the body.
    EXPECT_EQ(ErrorCodeOf([&] { got = ReadAll(*r); }), Tarvo::kErrTimeout);
}

TEST_F(HttpKit, AbortFlagEndsWaitingCallsAsCancelled) {
    HttpReply late = HttpReply::Text("late");
    late.delay = 30s;
    server.Route("/late", late);
    server.Route("/stall", HttpReply::Text(std::string(2000, 'x')).Pieces(1000, 30s));
    std::atomic<bool> abort{false};
    // The timeouts outlast the test, so only the abort flag can end these waits.
    client.SetTimeouts(60s, 60s);
    client.SetAbortFlag(&abort);
    // Set from another thread while the call waits for the silent server.
    const auto abortWhenAsked = [&](const char* path) {
        // The path is captured by value because the parameter is gone once abortWhenAsked returns.
        // The server and the flag are captured by reference and outlive the thread, which is
        // joined. The flag is set only after the server has recorded the request, so the call is
        // already waiting.
        return std::thread([&, path] {
            HttpServer::WaitUntil([&] {
                for (const auto& r : server.Requests())
                    if (r.path == path)
                        return true;
                return false;
            });
            abort = true;
        });
    };
    std::thread setter = abortWhenAsked("/late");
    EXPECT_EQ(ErrorCodeOf([&] { client.RequestGet(server.Url16("/late")); }),
              Tarvo::kErrOperationCancelled);
    setter.join();

    // Cleared so the next request can go through.
    abort = false;
    auto r = client.RequestGet(server.Url16("/stall"));
    char block[1000];
    std::size_t got = 0;
    // Reads exactly the first 1000-byte piece, which arrives before the 30-second stall.
    while (got < sizeof block)
        got += r->ReadContent(block, sizeof block - got);
    abort = true;
    EXPECT_EQ(ErrorCodeOf([&] { r->ReadContent(block, sizeof block); }),
              Tarvo::kErrOperationCancelled);
}

TEST_F(HttpKit, RequestHeadersAreKeptForTheRequestThatGotTheAnswer) {
    // The cookie's Path=/in limits it to requests under /in.
    server.Route("/login", HttpReply::Text("in").Header("Set-Cookie", "hdrsid=k33p; Path=/in"));
    server.Route("/in/page", HttpReply::Text("page"));
    server.Route("/hop", HttpReply::Redirect(302, "/in/page"));
    client.SetInternet(u"KeepAgent/2");
    client.RequestGet(server.Url16("/login"));

    auto unkept = client.RequestGet(server.Url16("/in/page"));
    // Without SetKeepRequestHeaders, a response holds none of the headers that were sent.
    EXPECT_FALSE(unkept->GetRequestHeader(u"User-Agent").has_value()) << "kept only when asked";

    client.SetKeepRequestHeaders(true);
    auto direct = client.RequestGet(server.Url16("/login"));
    EXPECT_EQ(direct->GetRequestHeader(u"user-agent"), std::u16string(u"KeepAgent/2"));
    EXPECT_FALSE(direct->GetRequestHeader(u"Cookie").has_value()) << "the cookie's path is /in";

    // After a redirect: the headers of the request that was answered.
    auto hopped = client.RequestGet(server.Url16("/hop"));
    EXPECT_EQ(hopped->GetUrl(), server.Url16("/in/page"));
    // The redirected request to /in/page carried the cookie, and those are the headers the
    // response reports.
    EXPECT_EQ(hopped->GetRequestHeader(u"Cookie"), std::u16string(u"hdrsid=k33p"));
    EXPECT_EQ(server.LastRequest().Header("Cookie"), std::string("hdrsid=k33p"));
}

TEST_F(HttpKit, BodiesOfEveryFramingAreReadToTheirEnd) {
    // 300 KiB plus 17 bytes is no multiple of the 10000-byte pieces or the 1024-byte reads, so
    // every framing has to end on a partial block.
    const std::string body = Pattern(300 * 1024 + 17);
    const struct {
        const char* path;
        HttpReply::Framing framing;
        bool hasLength;
    } cases[] = {{"/length", HttpReply::Framing::kLength, true},
                 {"/close", HttpReply::Framing::kClose, false},
                 {"/chunked", HttpReply::Framing::kChunked, false}};
    for (const auto& c : cases) {
        HttpReply reply = HttpReply::Text(body);
        reply.framing = c.framing;
        reply.pieceSize = 10000;
        server.Route(c.path, reply);
        auto r = client.RequestGet(server.Url16(c.path));
        std::uint64_t length = 0;
        // Only the length framing sends a Content-Length; close and chunked framings report none.
        EXPECT_EQ(r->GetContentLength(length), c.hasLength) << c.path;
        EXPECT_EQ(ReadAll(*r, 1024), body) << c.path;
    }
}

TEST_F(HttpKit, SlowBodyIsReadAsItArrives) {
    const std::string body = Pattern(5000);
    // 5000 bytes go out in pieces of 1000 bytes, 100 ms apart.
    server.Route("/slow", HttpReply::Text(body).Pieces(1000, 100ms));
    auto r = client.RequestGet(server.Url16("/slow"));
    std::vector<std::size_t> blocks;
    EXPECT_EQ(ReadAll(*r, 4096, &blocks), body);
    // Each read hands over what has arrived rather than waiting for a full buffer.
    ASSERT_GE(blocks.size(), 5u);
    for (std::size_t n : blocks)
        EXPECT_LE(n, 1000u);
}

TEST_F(HttpKit, CutBodyIsAnErrorAfterWhatArrived) {
    HttpReply reply = HttpReply::Text(Pattern(10000));
    // The server closes the connection after 4000 of the 10000 bytes.
    reply.cutAfter = 4000;
    server.Route("/cut", reply);
    auto r = client.RequestGet(server.Url16("/cut"));
    std::string got;
    std::vector<char> block(1024);
    EXPECT_EQ(ErrorCodeOf([&] {
                  while (std::size_t n = r->ReadContent(block.data(), block.size()))
                      got.append(block.data(), n);
              }),
              Tarvo::kErrConnectionAborted);
    // Everything that arrived before the cut was handed over before the error.
    EXPECT_EQ(got, Pattern(10000).substr(0, 4000));
}

// Content-Length values from the server: one beyond 64 bits reads as absent (the body runs to
// the end of the connection); a negative, junk or conflicting value is refused by the transfer
// as a client error. None of them throws anything but the kit's exception.
TEST_F(HttpKit, UntrustworthyContentLengthIsAbsentOrAClientError) {
    const struct {
        const char* name;
        std::vector<std::string> values;  // one Content-Length header line each
        std::uint32_t requestError;       // 0: the answer arrives
        bool hasLength;
        std::uint64_t length;
        std::uint32_t readError;  // 0: the body reads as "hello"
    } cases[] = {
        // Beyond 64 bits the length is never reached: the body ends short.
        {"overflow", {"99999999999999999999999"}, 0, false, 0, Tarvo::kErrConnectionAborted},
        {"2^64", {"18446744073709551616"}, 0, false, 0, Tarvo::kErrConnectionAborted},
        {"negative", {"-5"}, Tarvo::kErrInvalidServerResponse, false, 0, 0},
        {"junk", {"abc"}, Tarvo::kErrInvalidServerResponse, false, 0, 0},
        // The transfer goes by the leading digits; the header is still no plain length.
        {"digits and junk", {"5x"}, 0, false, 0, 0},
        {"doubled, conflicting", {"5", "500"}, Tarvo::kErrInvalidServerResponse, false, 0, 0},
        {"doubled, equal", {"5", "5"}, 0, true, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply = HttpReply::Text("hello");
        // The close framing adds no length header of its own, so the only Content-Length lines are
        // the listed ones.
        reply.framing = HttpReply::Framing::kClose;  // only the header lines below
        for (const std::string& v : c.values)
            reply.Header("Content-Length", v);
        server.Route("/length", reply);
        if (c.requestError != 0) {
            // For these cases RequestGet itself throws, and there is no body to check.
            EXPECT_EQ(ErrorCodeOf([&] { client.RequestGet(server.Url16("/length")); }),
                      c.requestError);
            continue;
        }
        auto r = client.RequestGet(server.Url16("/length"));
        // 12345 is a marker: GetContentLength must leave the value untouched when it reports no
        // length.
        std::uint64_t length = 12345;
        EXPECT_EQ(r->GetContentLength(length), c.hasLength);
        EXPECT_EQ(length, c.hasLength ? c.length : 12345u);
        if (c.readError != 0) {
            EXPECT_EQ(ErrorCodeOf([&] { ReadAll(*r); }), c.readError);
        } else {
            EXPECT_EQ(ReadAll(*r), "hello");
        }
    }
}

// Where something else frames the body (its chunks, or a status without one), the lengths
// beside it decide nothing and the answer stands; but lengths that disagree are still no
// length to report, nor is the last of them.
TEST_F(HttpKit, DisagreeingLengthsBesideAnotherFramingAreNoLength) {
    const struct {
        const char* name;
        int status;
        HttpReply::Framing framing;
        std::vector<std::string> values;
        bool hasLength;
        const char* body;
    } cases[] = {
        {"chunked", 200, HttpReply::Framing::kChunked, {"5", "500"}, false, "hello"},
        {"chunked, the larger first",
         200,
         HttpReply::Framing::kChunked,
         {"500", "5"},
         false,
         "hello"},
        {"chunked, equal", 200, HttpReply::Framing::kChunked, {"5", "5"}, true, "hello"},
        {"no content", 204, HttpReply::Framing::kClose, {"0", "7"}, false, ""},
        {"not modified", 304, HttpReply::Framing::kClose, {"5", "500"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the 200 case has a body; 204 and 304 are sent with none.
        HttpReply reply = HttpReply::Status(c.status, c.status == 200 ? "hello" : "");
        reply.framing = c.framing;
        for (const std::string& v : c.values)
            reply.Header("Content-Length", v);
        server.Route("/framed", reply);
        auto r = client.RequestGet(server.Url16("/framed"));
        EXPECT_EQ(r->GetStatus(), c.status);
        std::uint64_t length = 12345;
        EXPECT_EQ(r->GetContentLength(length), c.hasLength);
        // Only the case with two equal values reports a length, and that length is 5.
        EXPECT_EQ(length, c.hasLength ? 5u : 12345u);
        EXPECT_EQ(ReadAll(*r), c.body);
    }
}

TEST_F(HttpKit, LargeBodyThroughSmallReads) {
    vidlark::test::TempDir dir;
    // The odd size ends the file in a partial 1000-byte read; comparing with == avoids printing
    // megabytes if the check fails.
    const std::string content = Pattern(6 * 1024 * 1024 + 3);
    std::ofstream(dir / "big.bin", std::ios::binary) << content;
    server.ServeFiles("/files/", dir.path());
    auto r = client.RequestGet(server.Url16("/files/big.bin"));
    ASSERT_EQ(r->GetStatus(), 200);
    EXPECT_TRUE(ReadAll(*r, 1000) == content);
}

TEST_F(HttpKit, HeadersParamsAndCredentialsAreSent) {
    server.Route("/q", HttpReply::Text("ok"));
    client.AddHeader(u"X-Token", u"abc 123");
    client.AddHeader(u"X-Empty", u"");
    client.AddParam(u"q", u"a b&c=d");
    client.AddParam(u"name", u"\u00e4\u4e2d");
    auto r = client.RequestGet(server.Url16("/q"), Tarvo::kFlagsScript, u"http://ref.example/p",
                               u"user", u"p\u00e4ss");
    ASSERT_EQ(r->GetStatus(), 200);
    HttpRequest req = server.LastRequest();
    // Parameters are form-escaped into the query: a space becomes +, & and = are percent-escaped,
    // and non-ASCII characters become percent-escaped UTF-8 bytes.
    EXPECT_EQ(req.query, "q=a+b%26c%3Dd&name=%C3%A4%E4%B8%AD");
    EXPECT_EQ(req.QueryParam("q"), "a b&c=d");
    EXPECT_EQ(req.Header("X-Token"), "abc 123");
    // A header with an empty value is still sent.
    EXPECT_EQ(req.Header("X-Empty"), "");
    EXPECT_EQ(req.Header("Referer"), "http://ref.example/p");
    EXPECT_EQ(req.Header("Pragma"), "no-cache");
    EXPECT_EQ(req.Header("Authorization"), "Basic dXNlcjpww6Rzcw==");  // user:päss in UTF-8
    EXPECT_EQ(req.Header("Accept-Encoding"), std::nullopt);

    // Headers and parameters went with that request only; the default flags send no pragma.
    client.RequestGet(server.Url16("/q?x=1"));
    req = server.LastRequest();
    EXPECT_EQ(req.query, "x=1");
    EXPECT_EQ(req.Header("X-Token"), std::nullopt);
    EXPECT_EQ(req.Header("Pragma"), std::nullopt);
    EXPECT_EQ(req.Header("Authorization"), std::nullopt);

    client.AddParam(u"y", u"2");
    client.RequestGet(server.Url16("/q?x=1#frag"));
    // A parameter added to an address that has a query is joined to it with &, and the fragment is
    // not sent.
    EXPECT_EQ(server.LastRequest().query, "x=1&y=2");
}

TEST_F(HttpKit, AddressesAreEscapedAsABrowserDoes) {
    // Both the raw and the escaped path have routes, so the body shows which target arrived.
    server.Route("/path with space/\xC3\xA4", HttpReply::Text("ok"));
    server.Route("/path%20with%20space/%C3%A4", HttpReply::Text("escaped"));
    auto r = client.RequestGet(server.Url16("/path with space/\xC3\xA4?v=\"x\""));
    EXPECT_EQ(ReadAll(*r), "escaped");
    // Spaces, UTF-8 bytes and double quotes are percent-escaped, both in the path and in the
    // query.
    EXPECT_EQ(server.LastRequest().target, "/path%20with%20space/%C3%A4?v=%22x%22");
}

TEST_F(HttpKit, HeadersThatWouldSplitTheRequestAreRefused) {
    const struct {
        std::u16string name, value;
    } cases[] = {{u"X-A", u"v\r\nX-Injected: 1"},
                 {u"X-B", u"v\nw"},
                 {u"Bad Name", u"v"},
                 {u"", u"v"},
                 {u"X:C", u"v"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { client.AddHeader(c.name, c.value); }),
                  Tarvo::kErrInvalidParameter);
    }
    server.Route("/h", HttpReply::Text("ok"));
    client.RequestGet(server.Url16("/h"));
    // No refused header was kept for the next request.
    EXPECT_EQ(server.LastRequest().Header("X-Injected"), std::nullopt);
}

TEST_F(HttpKit, ParameterEncodingSettings) {
    EXPECT_TRUE(client.GetUseUtf8());
    client.SetUseUtf8(false);
    EXPECT_FALSE(client.GetUseUtf8());
    client.SetAnsiCodePage(1251);
    EXPECT_EQ(client.GetAnsiCodePage(), 1251u);
    // A code page that is refused leaves the previous one in place.
    EXPECT_EQ(ErrorCodeOf([&] { client.SetAnsiCodePage(12345); }), Tarvo::kErrInvalidParameter);
    EXPECT_EQ(client.GetAnsiCodePage(), 1251u);
    // Both access values are refused by SetInternet.
    EXPECT_EQ(ErrorCodeOf([&] { client.SetInternet(u"a", 3, u""); }), Tarvo::kErrInvalidParameter);
    EXPECT_EQ(ErrorCodeOf([&] { client.SetInternet(u"a", 7); }), Tarvo::kErrInvalidParameter);
}

TEST_F(HttpKit, FormPostEncodesParamsInTheChosenEncoding) {
    server.Route("/post",
                 [](const HttpRequest& req) { return HttpReply::Text("got " + req.body); });
    const struct {
        bool utf8;
        unsigned codePage;
        const char* body;
    } cases[] = {
        {true, 0, "city=K%C3%B6ln+%E4%B8%AD&n=1"},
        {false, 1252, "city=K%F6ln+%3F&n=1"},    // 中 is not in 1252
        {false, 936, "city=K%3Fln+%D6%D0&n=1"},  // nor is ö in 936
    };
    for (const auto& c : cases) {
        client.SetUseUtf8(c.utf8);
        if (!c.utf8)
            client.SetAnsiCodePage(c.codePage);
        client.AddParam(u"city", u"K\u00f6ln \u4e2d");
        client.AddParam(u"n", u"1");
        client.BeginPost(server.Url16("/post"));
        // The body is built by BeginPost, so its full size is known before any byte is sent.
        EXPECT_EQ(client.GetPostSize(), std::string(c.body).size());
        // Proceed(0) sends nothing and returns no response. Proceed(UINT64_MAX) sends all that is
        // left and returns the answer.
        EXPECT_EQ(client.Proceed(0), nullptr);
        auto r = client.Proceed(UINT64_MAX);
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(ReadAll(*r), std::string("got ") + c.body);
        HttpRequest req = server.LastRequest();
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(req.Header("Pragma"), "no-cache");
        EXPECT_EQ(req.Header("Expect"), std::nullopt);
    }

    // A content type of the caller's replaces the form's own.
    client.AddHeader(u"Content-Type", u"text/plain; charset=utf-8");
    client.AddParam(u"k", u"v");
    client.BeginPost(server.Url16("/post"));
    ASSERT_TRUE(client.Proceed(100));
    HttpRequest req = server.LastRequest();
    EXPECT_EQ(req.body, "k=v");
    int types = 0;
    for (const auto& [name, value] : req.headers)
        types += name == "Content-Type" ? 1 : 0;
    EXPECT_EQ(types, 1);
    EXPECT_EQ(req.Header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(HttpKit, UploadSendsMultipartWithTheClientsBoundary) {
    vidlark::test::TempDir dir;
    std::ofstream(dir / "clip.bin", std::ios::binary) << std::string("\x00\x01\xFFraw", 6);
    server.Route("/up", HttpReply::Text("stored"));
    const std::string boundary = client.GetBoundary();
    // The boundary is 32 hex digits between fixed dashes and a fixed prefix. A second client gets
    // a different one.
    EXPECT_TRUE(std::regex_match(boundary, std::regex("----MELKO-[0-9A-F]{32}-")));
    CHttpClientT other;
    EXPECT_NE(other.GetBoundary(), boundary);

    const struct {
        bool utf8;
        unsigned codePage;
        std::string value;
    } cases[] = {{true, 0, "\xC3\xA9t\xC3\xA9"}, {false, 1252, "\xE9t\xE9"}};
    for (const auto& c : cases) {
        client.SetUseUtf8(c.utf8);
        if (!c.utf8)
            client.SetAnsiCodePage(c.codePage);
        client.AddParam(u"title", u"\u00e9t\u00e9");
        client.AddParam(u"we\"ird", u"x");
        client.AddParam(u"file", U16((dir / "clip.bin").string()), true);
        client.BeginUpload(server.Url16("/up"));
        auto r = client.Proceed(1 << 20);
        ASSERT_TRUE(r);
        EXPECT_EQ(ReadAll(*r), "stored");
        HttpRequest req = server.LastRequest();
        EXPECT_EQ(req.Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
        // Parts come in the order they were added. Text values are encoded as chosen, and a quote
        // in a field name becomes %22. The file part takes its filename from the last part of the
        // path, is typed application/octet-stream, and carries the file's bytes, zero included.
        const std::string expected =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n" +
            c.value + "\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"we%22ird\"\r\n\r\nx\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
            std::string("\x00\x01\xFFraw", 6) + "\r\n--" + boundary + "--\r\n";
        EXPECT_EQ(req.body, expected);
    }
    client.AddParam(u"file", U16((dir / "absent.bin").string()), true);
    // The missing file is found by BeginUpload, before any request is sent.
    EXPECT_EQ(ErrorCodeOf([&] { client.BeginUpload(server.Url16("/up")); }),
              Tarvo::kErrPathNotFound);

    // The parameters of the failed upload are gone; the next one sends only its own.
    client.AddParam(u"only", u"me");
    client.BeginUpload(server.Url16("/up"));
    ASSERT_TRUE(client.Proceed(1 << 20));
    EXPECT_EQ(server.LastRequest().body,
              "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"only\"\r\n\r\nme\r\n--" + boundary +
                  "--\r\n");
}

TEST_F(HttpKit, ProceedSendsTheBodyInSteps) {
    server.Route("/up", [](const HttpRequest& req) {
        return HttpReply::Text(std::to_string(req.body.size()));
    });
    // The data grows by the multipart framing, so the body is larger than 50000 bytes.
    client.AddParam(u"data", U16(Pattern(50000)));
    client.BeginUpload(server.Url16("/up"));
    const std::uint64_t size = client.GetPostSize();
    ASSERT_GT(size, 50000u);
    const std::uint64_t steps[] = {1000, 20000};
    std::uint64_t sent = 0;
    for (std::uint64_t step : steps) {
        // Each Proceed(n) sends n more bytes and returns nothing until the body is complete;
        // GetPostSent keeps the running total.
        EXPECT_EQ(client.Proceed(step), nullptr);
        sent += step;
        EXPECT_EQ(client.GetPostSent(), sent);
        EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.PartialBodyBytes() == sent; }))
            << server.PartialBodyBytes() << " of " << sent;
    }
    // The pause gives any extra bytes time to reach the server before the check that none were
    // sent.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.PartialBodyBytes(), sent);  // nothing beyond what was allowed
    // One byte is held back, so the final Proceed(1) completes the body and returns the answer.
    EXPECT_EQ(client.Proceed(size - sent - 1), nullptr);
    auto r = client.Proceed(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(ReadAll(*r), std::to_string(size));
    EXPECT_EQ(server.RequestCount(), 1u);
    // After the upload is complete there is nothing to cancel, and a further Proceed is refused.
    EXPECT_FALSE(client.Cancel());
    EXPECT_EQ(ErrorCodeOf([&] { client.Proceed(1); }), Tarvo::kErrInvalidParameter);
}

TEST_F(HttpKit, CancelEndsAnUploadInProgress) {
    server.Route("/up", HttpReply::Text("stored"));
    client.AddParam(u"data", U16(Pattern(40000)));
    client.BeginUpload(server.Url16("/up"));
    EXPECT_EQ(client.Proceed(10000), nullptr);
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.PartialBodyBytes() == 10000; }));
    // Cancel reports true only for an upload in progress, so the second call returns false.
    EXPECT_TRUE(client.Cancel());
    EXPECT_FALSE(client.Cancel());
    // The server sees the upload as an incomplete request and never as a complete one.
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.IncompleteRequests() == 1; }));
    EXPECT_EQ(server.RequestCount(), 0u);

    // Destroying a client also ends its upload.
    {
        CHttpClientT doomed;
        doomed.AddParam(u"data", U16(Pattern(40000)));
        doomed.BeginPost(server.Url16("/up"));
        EXPECT_EQ(doomed.Proceed(100), nullptr);
    }
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.IncompleteRequests() == 2; }));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpKit, RedirectsAreFollowedAsABrowserDoes) {
    server.Route("/final", [](const HttpRequest& req) {
        return HttpReply::Text(req.method + ":" + req.body);
    });
    server.Route("/hop2", HttpReply::Redirect(302, "/final"));
    server.Route("/hop1", HttpReply::Redirect(301, "/hop2"));
    for (int status : {301, 302, 303, 307, 308}) {
        server.Route("/r" + std::to_string(status), HttpReply::Redirect(status, "/final"));
    }
    // The 301 and 302 hops are followed in turn, and GetUrl reports the final address.
    auto r = client.RequestGet(server.Url16("/hop1"));
    EXPECT_EQ(r->GetStatus(), 200);
    EXPECT_EQ(r->GetUrl(), server.Url16("/final"));
    EXPECT_EQ(ReadAll(*r), "GET:");

    // A POST turns into a GET after 301, 302 and 303 and stays a POST after 307 and 308.
    const struct {
        int status;
        const char* result;
    } cases[] = {{301, "GET:"}, {302, "GET:"}, {303, "GET:"}, {307, "POST:a=1"}, {308, "POST:a=1"}};
    for (const auto& c : cases) {
        client.AddParam(u"a", u"1");
        client.BeginPost(server.Url16("/r" + std::to_string(c.status)));
        auto p = client.Proceed(100);
        ASSERT_TRUE(p);
        EXPECT_EQ(ReadAll(*p), c.result) << c.status;
    }

    // With this flag the first redirect is returned as the response, with its Location header.
    auto stay = client.RequestGet(server.Url16("/hop1"), Tarvo::kFlagNoAutoRedirect);
    EXPECT_EQ(stay->GetStatus(), 301);
    EXPECT_EQ(stay->GetHeader(u"Location"), std::optional<std::u16string>(u"/hop2"));

    // The address redirects to itself, so following it can never end and the request fails.
    server.Route("/loop", HttpReply::Redirect(302, "/loop"));
    EXPECT_EQ(ErrorCodeOf([&] { client.RequestGet(server.Url16("/loop")); }),
              Tarvo::kErrRedirectFailed);
}

TEST_F(HttpKit, CookiesAreSharedByEveryClientOfTheProcess) {
    server.Route("/login", HttpReply::Text("in").Header("Set-Cookie", "kitsid=s3cr3t; Path=/"));
    server.Route("/me", [](const HttpRequest& req) {
        return HttpReply::Text(req.Header("Cookie").value_or("-"));
    });
    client.RequestGet(server.Url16("/login"));

    std::string seenByOther;
    // A new client on another thread sends the cookie set through the first client.
    std::thread other([&] {
        CHttpClientT second;
        auto r = second.RequestGet(server.Url16("/me"));
        seenByOther = ReadAll(*r);
    });
    other.join();
    EXPECT_NE(seenByOther.find("kitsid=s3cr3t"), std::string::npos) << seenByOther;

    auto none =
        client.RequestGet(server.Url16("/me"), Tarvo::kFlagsDefault | Tarvo::kFlagNoCookies);
    EXPECT_EQ(ReadAll(*none).find("kitsid"), std::string::npos);
}

TEST_F(HttpKit, SaveContentWritesTheRestOfTheBody) {
    vidlark::test::TempDir dir;
    const std::string body = Pattern(700 * 1024);
    // 64 KiB pieces, 1 ms apart, so the body is still arriving when it is saved.
    server.Route("/file", HttpReply::Text(body).Pieces(64 * 1024, 1ms));
    const std::u16string target = U16((dir / "out.bin").string());

    auto r = client.RequestGet(server.Url16("/file"));
    char head[100];
    ASSERT_EQ(r->ReadContent(head, sizeof(head)), sizeof(head));
    // SaveContent writes only what has not been read yet and returns the number of bytes written.
    EXPECT_EQ(r->SaveContent(target, false), body.size() - 100);
    EXPECT_EQ(FileBytes(dir / "out.bin"), body.substr(100));

    std::ofstream(dir / "keep.bin") << "keep me";
    auto again = client.RequestGet(server.Url16("/file"));
    EXPECT_EQ(ErrorCodeOf([&] { again->SaveContent(U16((dir / "keep.bin").string()), false); }),
              Tarvo::kErrFileExists);
    EXPECT_EQ(FileBytes(dir / "keep.bin"), "keep me");
    EXPECT_EQ(again->SaveContent(U16((dir / "keep.bin").string()), true), body.size());
    EXPECT_EQ(FileBytes(dir / "keep.bin"), body);

    auto third = client.RequestGet(server.Url16("/file"));
    EXPECT_EQ(
        ErrorCodeOf([&] { third->SaveContent(U16((dir / "no/such/dir.bin").string()), true); }),
        Tarvo::kErrPathNotFound);
}

TEST_F(HttpKit, ConnectionsAreKeptAliveAndResponsesOutliveTheirClient) {
    server.Route("/a", HttpReply::Text("A"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadAll(*client.RequestGet(server.Url16("/a"))), "A");
    // All three requests used one kept-alive connection.
    EXPECT_EQ(server.ConnectionCount(), 1);

    std::unique_ptr<CHttpResponseT> orphan;
    {
        CHttpClientT shortLived;
        orphan = shortLived.RequestGet(server.Url16("/a"));
    }
    // The response can still be read after its client is destroyed.
    EXPECT_EQ(ReadAll(*orphan), "A");

    // Deleting a response in the middle of its body ends that exchange; the client goes on.
    server.Route("/long", HttpReply::Text(Pattern(4 << 20)).Pieces(256 * 1024, 20ms));
    auto partial = client.RequestGet(server.Url16("/long"));
    char block[4096];
    EXPECT_GT(partial->ReadContent(block, sizeof(block)), 0u);
    const int before = server.ConnectionCount();
    partial.reset();
    EXPECT_EQ(ReadAll(*client.RequestGet(server.Url16("/a"))), "A");
    // The abandoned connection is not reused, so the next request opens exactly one new
    // connection.
    EXPECT_EQ(server.ConnectionCount(), before + 1);
}

// The far address is on loopback too, so nothing leaves the machine even if the proxy were skipped.
TEST_F(HttpKit, ProxiesFromSettingsOrEnvironment) {
    // The route matches an absolute address, which is the form a proxy receives, so the local
    // server acts as the proxy.
    server.Route("http://127.0.0.2:1/watch", [](const HttpRequest& req) {
        return HttpReply::Text("via proxy " + req.Header("Proxy-Authorization").value_or("-"));
    });
    server.Route("/direct", HttpReply::Text("direct"));
    const std::string proxy = "127.0.0.1:" + std::to_string(server.Port());
    client.SetInternet(u"Agent", Tarvo::kAccessProxy, U16(proxy));
    client.SetProxyAccount(u"pu", u"pw");
    // The header carries the Basic credentials given to SetProxyAccount.
    EXPECT_EQ(ReadAll(*client.RequestGet(u"http://127.0.0.2:1/watch")), "via proxy Basic cHU6cHc=");

    // The system's settings: the proxy of the environment, but never for loopback names.
    setenv("http_proxy", ("http://" + proxy).c_str(), 1);
    CHttpClientT preconfigured;
    preconfigured.SetInternet(u"Agent", Tarvo::kAccessPreconfig);
    const std::string viaEnvironment =
        ReadAll(*preconfigured.RequestGet(u"http://127.0.0.2:1/watch"));
    const std::string local = ReadAll(*preconfigured.RequestGet(server.Url16("/direct")));
    const std::string localTarget = server.LastRequest().target;
    unsetenv("http_proxy");
    // This client has no proxy account, so no Proxy-Authorization is sent.
    EXPECT_EQ(viaEnvironment, "via proxy -");
    EXPECT_EQ(local, "direct");
    // The loopback request went straight to the server in origin form, not through the proxy.
    EXPECT_EQ(localTarget, "/direct");
}

TEST_F(HttpKit, RangeRequestsOfServedFiles) {
    vidlark::test::TempDir dir;
    std::ofstream(dir / "clip.flv", std::ios::binary) << "0123456789abcdef";
    server.ServeFiles("/media/", dir.path());
    const struct {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    } cases[] = {{nullptr, 200, "0123456789abcdef", nullptr},
                 {"bytes=10-13", 206, "abcd", "bytes 10-13/16"},
                 {"bytes=12-", 206, "cdef", "bytes 12-15/16"},
                 {"bytes=-3", 206, "def", "bytes 13-15/16"},
                 {"bytes=99-", 416, "", "bytes */16"}};
    for (const auto& c : cases) {
        // Headers are kept for one request only, so each case adds its own Range.
        if (c.range)
            client.AddHeader(u"Range", U16(c.range));
        auto r = client.RequestGet(server.Url16("/media/clip.flv"));
        EXPECT_EQ(r->GetStatus(), c.status);
        EXPECT_EQ(ReadAll(*r), c.body);
        auto contentRange = r->GetHeader(u"Content-Range");
        EXPECT_EQ(contentRange.has_value(), c.contentRange != nullptr);
        if (c.contentRange) {
            EXPECT_EQ(*contentRange, U16(c.contentRange));
        }
    }
    // An escaped parent-directory step is refused by the file server with 403.
    EXPECT_EQ(client.RequestGet(server.Url16("/media/%2E%2E/secret"))->GetStatus(), 403);
}

TEST_F(HttpKit, ClientsOnManyThreadsAtOnce) {
    const std::string body = Pattern(100 * 1024);
    server.Route("/t", HttpReply::Text(body));
    server.Route("/set", HttpReply::Text("ok").Header("Set-Cookie", "threadcookie=1; Path=/"));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            CHttpClientT c;
            for (int i = 0; i < 15; ++i) {
                // Every fifth request gets a cookie back, so the shared cookie store is written
                // while other threads read it.
                auto r = c.RequestGet(server.Url16(i % 5 == 0 ? "/set" : "/t"));
                const std::string got = ReadAll(*r, 4096);
                if (got == (i % 5 == 0 ? std::string("ok") : body))
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 6 threads each make 15 requests, and every answer must match.
    EXPECT_EQ(good.load(), 6 * 15);
}

}  // namespace
