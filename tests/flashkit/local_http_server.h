#pragma once
// A small HTTP/1.0 server on 127.0.0.1 that serves fixed bytes by path and logs the paths
// asked for. It answers one connection at a time on its own thread.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidlark::test {

class LocalHttpServer {
public:
    explicit LocalHttpServer(std::map<std::string, std::vector<std::uint8_t>> files);
    ~LocalHttpServer();
    int port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests();

private:
    void Serve();
    std::map<std::string, std::vector<std::uint8_t>> files_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace vidlark::test
