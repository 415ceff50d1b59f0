/*
 * Binds a loopback listening socket in the constructor, and an accept thread gives each connection
 * its own serving thread. That thread parses requests in a loop, records each complete one, runs
 * the newest matching route and writes the reply with the framing, pacing, delay or cut it asks
 * for. Routes, recorded requests, the connection list, the partial-body counters and the stopping
 * flag all share one mutex, and the query methods copy under that lock. Stop sets the flag, shuts
 * down every socket so blocked accept and recv calls return, wakes paused replies, then joins the
 * threads and closes the descriptors.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/utf.h"

namespace vidlark::test {
namespace {

// Lengths are compared first, so strncasecmp reads exactly a.size() bytes of each view. Neither
// view needs a terminating null.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Also strips a trailing '\r', which getline leaves on header lines when it splits CRLF text at
// '\n'.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Walks the '&'-separated pairs and decodes each name before comparing, so the first match wins. A
// name without '=' yields an empty value: in "a=1&b&a=2", "b" gives "" and "a" gives "1".
std::optional<std::string> FindParam(std::string_view encoded, std::string_view name) {
    while (!encoded.empty()) {
        const size_t amp = encoded.find('&');
        std::string_view pair = encoded.substr(0, amp);
        const size_t eq = pair.find('=');
        if (FormDecode(pair.substr(0, eq)) == name) {
            return eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos)
            break;
        encoded.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Any status can be sent, because codes not listed here still get a generic reason word.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Matching is case-sensitive, so ".JPG" falls back to application/octet-stream.
std::string ContentTypeFor(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html" || ext == ".htm")
        return "text/html";
    if (ext == ".txt")
        return "text/plain";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".png")
        return "image/png";
    if (ext == ".swf")
        return "application/x-shockwave-flash";
    if (ext == ".flv")
        return "video/x-flv";
    if (ext == ".mp4")
        return "video/mp4";
    return "application/octet-stream";
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range of a file of `size` bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseRange(std::string_view spec,
                                                                  std::uint64_t size) {
    // Only a single range is handled. A list with commas is refused, and the caller then answers
    // 416.
    if (!spec.starts_with("bytes=") || spec.find(',') != std::string_view::npos)
        return std::nullopt;
    spec.remove_prefix(6);
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string first(Trim(spec.substr(0, dash)));
    const std::string last(Trim(spec.substr(dash + 1)));
    try {
        // Suffix form: the last n bytes, clamped to the file. For a 10-byte file, "-4" gives 6-9
        // and "-50" gives 0-9.
        if (first.empty()) {
            const std::uint64_t n = std::stoull(last);
            // A zero-length suffix, or any range of an empty file, has no bytes to serve.
            if (n == 0 || size == 0)
                return std::nullopt;
            return std::make_pair(size - std::min(n, size), size - 1);
        }
        // An open end runs to the last byte and a late end is clamped. For 10 bytes, "3-" and
        // "3-100" both give 3-9, while "10-" is refused.
        const std::uint64_t a = std::stoull(first);
        std::uint64_t b = last.empty() ? size - 1 : std::stoull(last);
        if (a >= size || b < a)
            return std::nullopt;
        return std::make_pair(a, std::min(b, size - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// "%" is decoded only when two hex digits follow it, so a trailing "%4" or a "%zz" stays as
// written.
std::string FormDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Converts the two checked hex digits to the byte they encode. Bytes above 127 come
            // through as raw chars.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns the first name that matches without regard to case. Later headers with the same name are
// never returned.
std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (EqualsNoCase(n, name))
            return v;
    }
    return std::nullopt;
}

// The query was stored without its "?", so FindParam sees bare name=value pairs.
std::optional<std::string> HttpRequest::QueryParam(std::string_view name) const {
    return FindParam(query, name);
}

std::optional<std::string> HttpRequest::FormParam(std::string_view name) const {
    return FindParam(body, name);
}

// Appends instead of replacing, so one name can be sent several times, for example two
// Content-Length lines. Returns *this for chaining.
HttpReply& HttpReply::Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// A size of 0 leaves the body as a single write. The pause applies only between pieces.
HttpReply& HttpReply::Pieces(std::size_t size, std::chrono::milliseconds pauseBetween) {
    pieceSize = size;
    pause = pauseBetween;
    return *this;
}

// Only the first piece uses this size; every later piece uses pieceSize.
HttpReply& HttpReply::FirstPiece(std::size_t size) {
    firstPieceSize = size;
    return *this;
}

// Framing stays kLength, so ServeRequests adds the Content-Length line itself.
HttpReply HttpReply::Text(std::string body, std::string contentType) {
    HttpReply r;
    r.body = std::move(body);
    r.Header("Content-Type", std::move(contentType));
    return r;
}

HttpReply HttpReply::Status(int status, std::string body) {
    HttpReply r = Text(std::move(body));
    r.status = status;
    return r;
}

// Once raw is set, ServeRequests ignores status, headers and framing, sends these bytes and
// closes.
HttpReply HttpReply::Raw(std::string bytes) {
    HttpReply r;
    r.raw = std::move(bytes);
    return r;
}

// Sends a "moved" body plus a Location header; the status chooses which kind of redirect.
HttpReply HttpReply::Redirect(int status, std::string location) {
    HttpReply r = Status(status, "moved");
    r.Header("Location", std::move(location));
    return r;
}

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back.
HttpServer::HttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // Any failure closes the socket and throws before any thread exists, so no thread is left to
    // join.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, so AcceptLoop runs only after listenFd_ and port_ are set.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// Stop returns at once on a second call, so an explicit Stop before destruction is harmless.
HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        // Shutting down each connection's socket makes its blocked recv return 0, which ends that
        // serving thread's loop.
        for (auto& c : connections_)
            ::shutdown(c.fd, SHUT_RDWR);
    }
    // Wakes any reply waiting in Sleep, so it abandons its delay or pause.
    stopSignal_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // The shutdown just above makes accept4 fail, and AcceptLoop returns on that failure, so this
    // join completes.
    acceptThread_.join();
    ::close(listenFd_);
    // No new connection can appear now; the list is only read.
    for (auto& c : connections_) {
        // Each serving thread is joined before its descriptor is closed, so no thread can touch a
        // closed or reused descriptor.
        c.thread.join();
        ::close(c.fd);
    }
}

// The argument is appended unchanged, so it should begin with "/".
std::string HttpServer::Url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::u16string HttpServer::Url16(std::string_view pathAndQuery) const {
    return Utf8ToUtf16(Url(pathAndQuery));
}

// Handle scans this list from the end, so a later route for the same path overrides an earlier
// one.
void HttpServer::Route(std::string path, HttpHandler handler) {
    std::lock_guard lock(mutex_);
    routes_.emplace_back(std::move(path), std::move(handler));
}

// The reply is captured by value and copied out fresh for every request.
void HttpServer::Route(std::string path, HttpReply reply) {
    Route(std::move(path), [reply](const HttpRequest&) { return reply; });
}

void HttpServer::ServeFiles(std::string prefix, std::filesystem::path folder) {
    Route(prefix + "*", [prefix, folder](const HttpRequest& req) {
        // Decoding happens before the ".." check, so an encoded "%2E%2E" is refused with 403 as
        // well.
        const std::filesystem::path rel = FormDecode(req.path.substr(prefix.size()));
        for (const auto& part : rel) {
            if (part == "..")
                return HttpReply::Status(403, "forbidden");
        }
        std::ifstream in(folder / rel, std::ios::binary);
        // An empty relative path would name the folder itself, so it is answered as not found.
        if (rel.empty() || !in)
            return HttpReply::Status(404, "not found");
        std::ostringstream content;
        content << in.rdbuf();
        std::string data = std::move(content).str();
        HttpReply reply = HttpReply::Text({}, ContentTypeFor(rel));
        reply.Header("Accept-Ranges", "bytes");
        if (auto range = req.Header("Range")) {
            auto r = ParseRange(*range, data.size());
            if (!r) {
                reply.status = 416;
                reply.Header("Content-Range", "bytes */" + std::to_string(data.size()));
                return reply;
            }
            reply.status = 206;
            reply.Header("Content-Range", "bytes " + std::to_string(r->first) + "-" +
                                              std::to_string(r->second) + "/" +
                                              std::to_string(data.size()));
            // Both ends are inclusive: the range 3-9 yields 7 bytes.
            reply.body = data.substr(r->first, r->second - r->first + 1);
            return reply;
        }
        reply.body = std::move(data);
        return reply;
    });
}

// Returns a copy taken under the lock, so callers can read it while connections keep recording.
std::vector<HttpRequest> HttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

HttpRequest HttpServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty())
        throw std::runtime_error("the server has had no request");
    return requests_.back();
}

std::size_t HttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t HttpServer::RequestCount(std::string_view pathPrefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // The bool converts to 0 or 1, so this counts the paths that start with the prefix.
    for (const HttpRequest& r : requests_)
        n += r.path.starts_with(pathPrefix);
    return n;
}

// Entries are never removed, so this counts every connection accepted so far, whether open or
// closed.
int HttpServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
}

// Nonzero only while a Content-Length body is still arriving. It is reset to 0 once that request
// completes or is abandoned.
std::uint64_t HttpServer::PartialBodyBytes() const {
    std::lock_guard lock(mutex_);
    return partialBodyBytes_;
}

int HttpServer::IncompleteRequests() const {
    std::lock_guard lock(mutex_);
    return incompleteRequests_;
}

// Polls every 5 ms. At the deadline the condition is asked once more, so a condition that becomes
// true late still counts.
bool HttpServer::WaitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Once Stop shuts down listenFd_, accept4 fails; any error other than EINTR ends the loop.
void HttpServer::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::lock_guard lock(mutex_);
        // A connection accepted while Stop runs is closed instead of getting a thread.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Numbers start at 1 and follow accept order; each request stores its connection's number.
        const int number = static_cast<int>(connections_.size()) + 1;
        // std::list keeps element addresses stable, so this reference stays valid as later
        // connections are added.
        auto& c = connections_.emplace_back(Connection{fd, {}});
        c.thread = std::thread([this, fd, number] { Serve(fd, number); });
    }
}

// wait_for returns the predicate's value, so this is false if stopping_ became set and true after
// the full duration.
bool HttpServer::Sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopSignal_.wait_for(lock, duration, [this] { return stopping_; });
}

// Loops until every byte is out, since send may write only part. MSG_NOSIGNAL makes a closed peer
// give an error instead of SIGPIPE.
bool HttpServer::Send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

HttpReply HttpServer::Handle(const HttpRequest& request) {
    HttpHandler handler;
    {
        std::lock_guard lock(mutex_);
        for (auto it = routes_.rbegin(); it != routes_.rend() && !handler; ++it) {
            const std::string& route = it->first;
            const bool prefix = !route.empty() && route.back() == '*';
            if (prefix ? request.path.starts_with(route.substr(0, route.size() - 1))
                       : request.path == route) {
                handler = it->second;
            }
        }
    }
    if (!handler)
        return HttpReply::Status(404, "no route");
    try {
        // A handler that throws gets a 500 reply whose body is the exception's message.
        return handler(request);
    } catch (const std::exception& e) {
        // A failing handler must not take the server thread down with it.
        return HttpReply::Status(500, e.what());
    }
}

void HttpServer::Serve(int fd, int number) {
    try {
        // Both the stoul calls on a bad length and the stoull inside a range can throw. Here any
        // throw ends the connection.
        ServeRequests(fd, number);
    } catch (const std::exception&) {
        // A request the server cannot parse ends its connection.
    }
    ::shutdown(fd, SHUT_RDWR);
}

// Repeats read head, parse, read body, record, reply for as long as the connection stays open.
// Bytes left over in `in` carry into the next request, so pipelined requests are served in order.
void HttpServer::ServeRequests(int fd, int number) {
    std::string in;
    char chunk[65536];
    // Reads more bytes into `in`; false at the end of the connection.
    auto receive = [&] {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        in.append(chunk, static_cast<size_t>(n));
        return true;
    };
    for (bool open = true; open;) {
        size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            if (!receive())
                return;
        }
        HttpRequest req;
        req.connection = number;
        std::istringstream head(in.substr(0, headEnd));
        // Removes the head together with its blank line, leaving only the body bytes and anything
        // after them.
        in.erase(0, headEnd + 4);
        std::string line;
        std::getline(head, line);
        std::istringstream requestLine(line);
        std::string version;
        // Reading with >> leaves fields empty on a short request line instead of failing.
        requestLine >> req.method >> req.target >> version;
        const size_t q = req.target.find('?');
        req.path = req.target.substr(0, q);
        req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        // Header lines with no colon are skipped.
        while (std::getline(head, line)) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            req.headers.emplace_back(std::string(Trim(std::string_view(line).substr(0, colon))),
                                     std::string(Trim(std::string_view(line).substr(colon + 1))));
        }

        bool complete = true;
        // Reads each chunk as a hex size line, the data, then CRLF, and a size of 0 ends the body.
        // For example, "5\r\nhello\r\n0\r\n\r\n" gives "hello". A connection ending mid-chunk
        // marks the request incomplete.
        if (auto te = req.Header("Transfer-Encoding"); te && EqualsNoCase(*te, "chunked")) {
            for (;;) {
                size_t eol;
                while ((eol = in.find("\r\n")) == std::string::npos && (complete = receive())) {
                }
                if (!complete)
                    break;
                const size_t size = std::stoul(in.substr(0, eol), nullptr, 16);
                while (in.size() < eol + 2 + size + 2 && (complete = receive())) {
                }
                if (!complete)
                    break;
                req.body.append(in, eol + 2, size);
                in.erase(0, eol + 2 + size + 2);
                if (size == 0)
                    break;
            }
        } else if (auto cl = req.Header("Content-Length")) {
            // Throws on a value that is not a number, which ends the connection.
            const size_t length = std::stoul(*cl);
            while (in.size() < length) {
                {
                    std::lock_guard lock(mutex_);
                    // Updated before each recv, so a test can watch an unfinished body grow.
                    partialBodyBytes_ = in.size();
                }
                if (!(complete = receive()))
                    break;
            }
            if (complete) {
                req.body = in.substr(0, length);
                in.erase(0, length);
            }
        }
        {
            std::lock_guard lock(mutex_);
            partialBodyBytes_ = 0;
            // A body that ended early is only counted; it is never recorded as a request.
            if (!complete) {
                ++incompleteRequests_;
            } else {
                requests_.push_back(req);
            }
        }
        if (!complete)
            break;

        HttpReply reply = Handle(req);
        // Waits before the status line. If Stop happens during the wait, the connection ends
        // without a reply.
        if (reply.delay.count() > 0 && !Sleep(reply.delay))
            break;
        if (reply.raw) {
            Send(fd, *reply.raw);
            break;
        }
        const bool chunked = reply.framing == HttpReply::Framing::kChunked;
        const bool clientCloses =
            req.Header("Connection") && EqualsNoCase(*req.Header("Connection"), "close");
        // The connection stays open only with length or chunked framing, no cut and no
        // "Connection: close" from the client. Otherwise the reply announces that it will close.
        open = reply.framing != HttpReply::Framing::kClose && !reply.cutAfter && !clientCloses;
        std::string out =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        for (const auto& [n, v] : reply.headers)
            out += n + ": " + v + "\r\n";
        if (reply.framing == HttpReply::Framing::kLength) {
            // declaredLength can announce a length that differs from the body actually sent.
            out += "Content-Length: " +
                   std::to_string(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
        } else if (chunked) {
            out += "Transfer-Encoding: chunked\r\n";
        }
        if (!open)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!Send(fd, out))
            break;

        // A HEAD request gets the headers only, including a Content-Length for the full body.
        std::string_view body =
            req.method == "HEAD" ? std::string_view() : std::string_view(reply.body);
        if (reply.cutAfter)
            body = body.substr(0, *reply.cutAfter);
        // For a 10-byte body with firstPieceSize 6 and pieceSize 4, the pieces are 6 bytes then 4.
        // Without pieceSize, the whole body is one piece.
        const size_t piece = reply.pieceSize ? reply.pieceSize : std::max<size_t>(body.size(), 1);
        bool sent = true;
        for (size_t at = 0; sent && at < body.size();) {
            // Pauses only between pieces; a Stop during a pause ends the connection.
            if (at > 0 && reply.pause.count() > 0 && !Sleep(reply.pause)) {
                sent = false;
                break;
            }
            std::string_view part =
                body.substr(at, at == 0 && reply.firstPieceSize ? reply.firstPieceSize : piece);
            at += part.size();
            if (chunked) {
                char size[32];
                // Chunk sizes are written in lowercase hex, as chunked framing expects.
                std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
                sent = Send(fd, size) && Send(fd, part) && Send(fd, "\r\n");
            } else {
                sent = Send(fd, part);
            }
        }
        // The final zero chunk is left out when the body is cut, so the client sees an unfinished
        // chunked body.
        if (sent && chunked && !reply.cutAfter)
            sent = Send(fd, "0\r\n\r\n");
        if (!sent)
            break;
    }
    // The descriptor is closed by Stop after the join, so a concurrent shutdown never hits
    // a reused descriptor.
}

// Binds port 0 to learn a free port, then closes the socket, so nothing listens there unless
// something else binds it afterwards.
std::uint16_t UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace vidlark::test
