#pragma once
// One HTTP exchange driven by a curl multi handle from the caller's thread: the body is
// buffered as it arrives (the transfer pauses while the buffer is full) and a request body
// is handed to the transport only as far as the caller allows.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tarvo::detail {

// The multi handle of one client; its connection cache keeps connections alive between
// that client's requests. Shared by the client and its responses.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;
    CURLM* get() const { return multi_; }
    // Runs what can run now and hands finished transfers their result.
    void Perform();
    void Wait(std::chrono::milliseconds atMost);

private:
    CURLM* multi_;
};

struct RequestSpec {
    std::string url;
    std::vector<std::string> headerLines;  // "Name: value"
    std::string agent;
    std::string referer;
    std::string user;
    std::string password;
    int accessType = 0;
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    bool followRedirects = true;
    bool cookies = true;
    bool post = false;
    std::string body;  // for a POST
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds receiveTimeout{60000};
    std::function<bool()> abort;  // set and true: waiting ends as cancelled
    // Fewer bytes than this moved in any such span of waiting fails as no answer.
    std::uint64_t lowSpeedBytes = 1024;
    std::chrono::milliseconds lowSpeedWindow{60000};
    bool keepRequestHeaders = false;
};

class Transfer {
public:
    // Starts the exchange; a POST sends none of its body before AllowSend.
    Transfer(std::shared_ptr<CurlMulti> multi, RequestSpec spec);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Waits until the final answer's status line and headers have arrived.
    void WaitForHeaders();
    // Lets `bytes` more of the body go and waits until they are handed over, the body is
    // complete or the server has answered. True when the body is complete or answered.
    bool Send(std::uint64_t bytes);
    std::uint64_t BodySize() const { return spec_.body.size(); }
    std::uint64_t BodySent() const { return sent_; }

    std::size_t Read(void* out, std::size_t size);

    int Status() const { return status_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    // What the last request sent, when the spec asked to keep it.
    const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const {
        return requestHeaders_;
    }
    std::string EffectiveUrl() const;
    std::optional<std::uint64_t> BodyLength() const { return bodyLength_; }

    void OnDone(CURLcode result);

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int DebugCallback(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);
    static int SeekCallback(void* self, curl_off_t offset, int origin);
    void Configure();
    // From the final answer's headers: the length its body must reach, and whether two
    // Content-Length headers disagree.
    void ReadBodyLength();
    template <class Ready>
    void Drive(Ready ready);
    void ResumeReceive();
    void CountMoved();
    bool TooSlow() const;
    void EndAsSilent(std::chrono::milliseconds span);
    void EndWithError(CURLcode code, const char* text);
    [[noreturn]] void ThrowFailure() const;
    size_t Available() const { return buffer_.size() - readPos_; }

    std::shared_ptr<CurlMulti> multi_;
    RequestSpec spec_;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string noProxy_;
    char errorText_[CURL_ERROR_SIZE] = {};
    bool attached_ = false;

    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    bool headersReady_ = false;  // the final answer's headers are in, or the exchange ended
    bool answered_ = false;      // the final answer's headers are in
    bool activity_ = false;
    int status_ = 0;
    bool blockHasLocation_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<std::uint64_t> bodyLength_;
    bool lengthsDiffer_ = false;
    std::uint64_t received_ = 0;  // body bytes taken from the transport
    std::vector<std::pair<std::string, std::string>> requestHeaders_;

    std::vector<char> buffer_;
    size_t readPos_ = 0;
    bool receivePaused_ = false;
    // While a reader waits with nothing buffered, the first block goes straight to it.
    char* sink_ = nullptr;
    size_t sinkSize_ = 0;
    size_t sinkFilled_ = 0;

    std::uint64_t sent_ = 0;
    std::uint64_t allowance_ = 0;
    bool sendPaused_ = false;

    // Time spent waiting for the peer, and the latest arrivals (in that time) that together
    // make at least lowSpeedBytes: the oldest of them tells whether the peer is too slow.
    // Time the caller spends elsewhere is not the peer's fault and is not counted.
    std::chrono::steady_clock::duration waited_{};
    std::deque<std::pair<std::chrono::steady_clock::duration, std::uint64_t>> recent_;
    std::uint64_t recentBytes_ = 0;
    std::uint64_t movedSoFar_ = 0;  // as the transport last counted it
};

}  // namespace Tarvo::detail
