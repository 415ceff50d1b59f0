#pragma once
// A small threaded HTTP/1.1 server on 127.0.0.1 for tests: routes with handlers, fixed or
// computed replies, bodies with a length, close-delimited or chunked, slow bodies, cut
// connections, redirects, raw answers sent as they stand and files with Range support. Every
// complete request is recorded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vidlark::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // without the query
    std::string query;   // without "?"
    HttpHeaders headers;
    std::string body;
    int connection = 0;  // 1 for the server's first connection, 2 for the next, ...

    // First header of that name, any case.
    std::optional<std::string> Header(std::string_view name) const;
    // A parameter of the query or of an urlencoded body, decoded to bytes.
    std::optional<std::string> QueryParam(std::string_view name) const;
    std::optional<std::string> FormParam(std::string_view name) const;
};

// "a+b%41" -> "a bA"
std::string FormDecode(std::string_view text);

struct HttpReply {
    enum class Framing { kLength, kClose, kChunked };

    int status = 200;
    HttpHeaders headers;
    std::string body;
    Framing framing = Framing::kLength;
    std::size_t pieceSize = 0;                    // > 0: the body goes out in pieces of this size
    std::size_t firstPieceSize = 0;               // > 0: the first piece's own size
    std::chrono::milliseconds pause{0};           // between pieces
    std::chrono::milliseconds delay{0};           // before the status line
    std::optional<std::size_t> cutAfter;          // close after this many body bytes
    std::optional<std::uint64_t> declaredLength;  // Content-Length to announce instead
    // The whole answer byte for byte (status line, headers, body), then the connection closes.
    std::optional<std::string> raw;

    HttpReply& Header(std::string name, std::string value);
    HttpReply& Pieces(std::size_t size, std::chrono::milliseconds pauseBetween);
    // A burst of `size` bytes before the pieces.
    HttpReply& FirstPiece(std::size_t size);

    static HttpReply Text(std::string body, std::string contentType = "text/plain");
    static HttpReply Status(int status, std::string body = {});
    static HttpReply Redirect(int status, std::string location);
    static HttpReply Raw(std::string bytes);
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

class HttpServer {
public:
    HttpServer();  // listens at once on an ephemeral loopback port
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Url(std::string_view pathAndQuery = "/") const;
    std::u16string Url16(std::string_view pathAndQuery = "/") const;

    // Exact path, or a prefix when the path ends in "*". Later routes win over earlier ones.
    void Route(std::string path, HttpHandler handler);
    void Route(std::string path, HttpReply reply);
    // Files below `folder` under the prefix ("/files/"), with Range requests.
    void ServeFiles(std::string prefix, std::filesystem::path folder);

    std::vector<HttpRequest> Requests() const;
    HttpRequest LastRequest() const;  // throws when there is none
    std::size_t RequestCount() const;
    // Those whose path starts with `pathPrefix`.
    std::size_t RequestCount(std::string_view pathPrefix) const;
    int ConnectionCount() const;
    // Body bytes received so far of a request whose body has not ended yet.
    std::uint64_t PartialBodyBytes() const;
    // Requests whose connection ended before their body did.
    int IncompleteRequests() const;

    // Polls `condition` until it holds or the time is up; its last answer.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void Stop();

private:
    struct Connection {
        int fd;
        std::thread thread;
    };
    void AcceptLoop();
    void Serve(int fd, int number);
    void ServeRequests(int fd, int number);
    HttpReply Handle(const HttpRequest& request);
    bool Send(int fd, std::string_view bytes);
    bool Sleep(std::chrono::milliseconds duration);  // false when the server stops

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::list<Connection> connections_;
    std::vector<std::pair<std::string, HttpHandler>> routes_;
    std::vector<HttpRequest> requests_;
    std::uint64_t partialBodyBytes_ = 0;
    int incompleteRequests_ = 0;
};

// A loopback port on which nothing listens (bound and released again).
std::uint16_t UnusedLoopbackPort();

}  // namespace vidlark::test
