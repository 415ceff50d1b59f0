/*
 * Serves fixed bodies by exact path on a loopback port that the system picks, from one thread that
 * takes one connection at a time and closes it after a single reply. The constructor binds,
 * listens and starts Serve. The destructor sets stop_, which Serve checks at least every 50 ms
 * between polls, then joins and closes the listener. Each request target is logged under mu_
 * before the reply is built, so Requests can read the log from the test thread while serving goes
 * on.
 */
#include "flashkit/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vidlark::test {

LocalHttpServer::LocalHttpServer(std::map<std::string, std::vector<std::uint8_t>> files)
    : files_(std::move(files)) {
    // addr was zeroed, so its port is 0 and the system picks a free one. getsockname then reads
    // that port back into addr.
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once the listener and port_ are ready.
    thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    // The join comes before close, so Serve never polls a closed descriptor.
    thread_.join();
    close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::Requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

void LocalHttpServer::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int c = accept(listener_, nullptr, nullptr);
        if (c < 0)
            continue;
        std::string head;
        char buffer[4096];
        // Reads until the blank line that ends the headers, or until 64 KiB have arrived. Any body
        // is not read.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // The target is the text between the first two spaces of the request line. A malformed
        // line logs "" and is served 404 unless "" is a key in files_.
        const std::size_t sp1 = head.find(' ');
        const std::size_t sp2 = head.find(' ', sp1 + 1);
        const std::string target = sp1 == std::string::npos || sp2 == std::string::npos
                                       ? ""
                                       : head.substr(sp1 + 1, sp2 - sp1 - 1);
        {
            std::lock_guard lock(mu_);
            requests_.push_back(target);
        }
        // The query is dropped for the lookup but kept in the log: "/a?x=1" is logged whole and
        // served from "/a".
        const auto it = files_.find(target.substr(0, target.find('?')));
        std::string reply;
        if (it == files_.end()) {
            reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        } else {
            reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                    "\r\n\r\n";
            reply.append(it->second.begin(), it->second.end());
        }
        for (std::size_t sent = 0; sent < reply.size();) {
            // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in this
            // process. An error or a zero return stops the send.
            const ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        close(c);
    }
}

}  // namespace vidlark::test
