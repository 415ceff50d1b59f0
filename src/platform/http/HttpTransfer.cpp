/*
 * Runs one HTTP exchange on a libcurl easy handle attached to the client's multi handle, driven
 * only on the caller's thread. The constructor configures and attaches the handle. WaitForHeaders,
 * Send and Read then call Drive, which pumps the multi handle until a condition holds, enforcing
 * the silence time-out, the low-speed rule and the abort check. The transport's callbacks fill
 * shared state: the latest answer's status and headers, the outgoing headers, and the body, which
 * goes straight into a waiting Read's buffer or into a bounded buffer. An allowance raised by Send
 * and spent by ReadCallback paces uploads.
 */
#include "platform/http/HttpTransfer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/http/HttpError.h"
#include "platform/http/HttpText.h"

namespace Tarvo::detail {
namespace {

// Beyond this much unread body the transfer pauses until the reader catches up.
// Small enough that the block stays in cache between the transport's copy and the reader's.
constexpr size_t kBufferLimit = 256 * 1024;
// This is passed as the transport's buffer size. The body buffer reserves kBufferLimit plus this
// amount: room for unread bytes up to the limit and one more block.
constexpr long kTransportBuffer = 256 * 1024;
constexpr long kMaxRedirects = 20;

// Cookies, name look-ups and TLS sessions are one store for the whole process, as a
// browser keeps them: a login through one client is seen by the next.
class ProcessShare {
public:
    // The first call runs curl_global_init. A function-local static is initialised once, even when
    // threads race to it.
    static CURLSH* Get() {
        // Never destroyed: responses may outlive any static destructor order.
        static ProcessShare* instance = new ProcessShare();
        return instance->share_;
    }

private:
    ProcessShare() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // There is one mutex per kind of shared data, so cookie access does not wait on name look-ups.
    // The modulo keeps any value passed in inside the array.
    static std::mutex& MutexFor(curl_lock_data data) {
        static std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes;
        return mutexes[static_cast<size_t>(data) % mutexes.size()];
    }
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void*) { MutexFor(data).lock(); }
    static void Unlock(CURL*, curl_lock_data data, void*) { MutexFor(data).unlock(); }

    CURLSH* share_;
};

std::uint32_t ErrorCodeFor(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kErrUnrecognizedScheme;
        case CURLE_URL_MALFORMAT:
            return kErrInvalidUrl;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return kErrNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kErrCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kErrTimeout;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_BAD_CONTENT_ENCODING:
            return kErrInvalidServerResponse;
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return kErrConnectionAborted;
        case CURLE_TOO_MANY_REDIRECTS:
            return kErrRedirectFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
            return kErrInvalidCa;
        case CURLE_SSL_CONNECT_ERROR:
            return kErrSecureChannel;
        case CURLE_OUT_OF_MEMORY:
            return kErrNotEnoughMemory;
        case CURLE_ABORTED_BY_CALLBACK:
            return kErrOperationCancelled;
        default:
            return kErrInternal;
    }
}

// The leading decimal number of a length (blanks and a plus sign first), saturating: a value
// beyond 64 bits is never reached. None without digits.
std::optional<std::uint64_t> LeadingLength(std::string_view text) {
    // Examples: " +123abc" gives 123, "abc" gives none, and a 20-digit value above
    // 18446744073709551615 gives UINT64_MAX.
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // value * 10 + digit would exceed UINT64_MAX exactly when value is above (UINT64_MAX -
        // digit) / 10, so the test comes before the multiplication.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// A plain substring test after lowering the case: "gzip, Chunked" counts as chunked.
bool NamesChunked(std::string_view codings) {
    std::string lower(codings);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("chunked") != std::string::npos;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

CurlMulti::CurlMulti() {
    ProcessShare::Get();  // global initialisation before the first handle
    multi_ = curl_multi_init();
    if (!multi_)
        ThrowHttpError("Cannot create a transfer handle", kErrNotEnoughMemory);
}

CurlMulti::~CurlMulti() {
    curl_multi_cleanup(multi_);
}

// Finished transfers reach their Transfer through the pointer stored as CURLINFO_PRIVATE in
// Configure. Messages other than CURLMSG_DONE are skipped.
void CurlMulti::Perform() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        if (transfer)
            transfer->OnDone(msg->data.result);
    }
}

void CurlMulti::Wait(std::chrono::milliseconds atMost) {
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(atMost.count()), nullptr);
}

Transfer::Transfer(std::shared_ptr<CurlMulti> multi, RequestSpec spec)
    : multi_(std::move(multi)), spec_(std::move(spec)) {
    easy_ = curl_easy_init();
    if (!easy_)
        ThrowHttpError("Cannot create a request handle", kErrNotEnoughMemory);
    // The destructor does not run when the constructor throws, so a failed Configure or a failed
    // attach frees the header list and the handle here.
    try {
        Configure();
    } catch (...) {
        curl_slist_free_all(headerList_);
        curl_easy_cleanup(easy_);
        throw;
    }
    if (curl_multi_add_handle(multi_->get(), easy_) != CURLM_OK) {
        curl_slist_free_all(headerList_);
        curl_easy_cleanup(easy_);
        ThrowHttpError("Cannot start the request", kErrInternal);
    }
    attached_ = true;
}

// The handle leaves the multi handle before it is cleaned up, and the header list is freed only
// after the handle that used it.
Transfer::~Transfer() {
    if (attached_)
        curl_multi_remove_handle(multi_->get(), easy_);
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

// CURLOPT_PRIVATE lets Perform find this object, and the error buffer collects the detail text for
// ThrowFailure. Limiting protocols to http and https, for redirects too, makes other schemes fail
// as kErrUnrecognizedScheme.
void Transfer::Configure() {
    // Any option the library refuses throws kErrInternal, which the constructor catches so it can
    // free what was built.
    auto set = [this](CURLoption option, auto value) {
        if (curl_easy_setopt(easy_, option, value) != CURLE_OK) {
            ThrowHttpError("Unsupported request setting", kErrInternal);
        }
    };
    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_ERRORBUFFER, errorText_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, spec_.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, spec_.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(spec_.connectTimeout.count()));
    set(CURLOPT_BUFFERSIZE, kTransportBuffer);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &HeaderCallback);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &WriteCallback);
    set(CURLOPT_WRITEDATA, this);
    // An empty agent, referer or user leaves the option unset. A user turns on basic
    // authentication alone.
    if (!spec_.agent.empty())
        set(CURLOPT_USERAGENT, spec_.agent.c_str());
    if (!spec_.referer.empty())
        set(CURLOPT_REFERER, spec_.referer.c_str());
    if (!spec_.user.empty()) {
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, spec_.user.c_str());
        set(CURLOPT_PASSWORD, spec_.password.c_str());
    }
    if (spec_.accessType == 0) {
        // The system's proxy settings never send loopback traffic to the proxy.
        const char* env = std::getenv("no_proxy");
        if (!env)
            env = std::getenv("NO_PROXY");
        noProxy_ = std::string(env ? env : "");
        noProxy_ += noProxy_.empty() ? "" : ",";
        noProxy_ += "localhost,127.0.0.1,::1";
        set(CURLOPT_NOPROXY, noProxy_.c_str());
    } else if (spec_.accessType == 1) {
        set(CURLOPT_PROXY, "");
    } else if (spec_.accessType == 3) {
        set(CURLOPT_PROXY, spec_.proxy.c_str());
    }
    if (!spec_.proxyUser.empty()) {
        set(CURLOPT_PROXYUSERNAME, spec_.proxyUser.c_str());
        set(CURLOPT_PROXYPASSWORD, spec_.proxyPassword.c_str());
    }
    if (spec_.abort) {
        // An aborted name look-up must not hold up the caller until the look-up ends.
        set(CURLOPT_QUICK_EXIT, 1L);
    }
    // The debug callback runs only in verbose mode, and it is the way the outgoing header block is
    // seen.
    if (spec_.keepRequestHeaders) {
        set(CURLOPT_DEBUGFUNCTION, &DebugCallback);
        set(CURLOPT_DEBUGDATA, this);
        set(CURLOPT_VERBOSE, 1L);
    }
    // An empty cookie file name turns on the cookie engine without reading any file. The share
    // makes those cookies the process's.
    if (spec_.cookies) {
        set(CURLOPT_SHARE, ProcessShare::Get());
        set(CURLOPT_COOKIEFILE, "");
    }
    // ReadCallback supplies the body under the allowance that Send grants. SeekCallback lets the
    // transport send the body again.
    if (spec_.post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec_.body.size()));
        set(CURLOPT_READFUNCTION, &ReadCallback);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, &SeekCallback);
        set(CURLOPT_SEEKDATA, this);
        // An empty "Expect:" removes the transport's "Expect: 100-continue", so the body is not
        // held back waiting for an interim answer.
        spec_.headerLines.push_back("Expect:");
    }
    for (const auto& line : spec_.headerLines) {
        curl_slist* next = curl_slist_append(headerList_, line.c_str());
        if (!next)
            ThrowHttpError("Not enough memory for the request headers", kErrNotEnoughMemory);
        headerList_ = next;
    }
    set(CURLOPT_HTTPHEADER, headerList_);
}

// Called for every header line of every answer, including interim answers and redirects. Lines
// arriving after headersReady_ is set are trailers and are ignored.
size_t Transfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t length = size * count;
    t->activity_ = true;
    if (t->headersReady_)
        return length;  // trailers
    std::string_view line = Trim(std::string_view(data, length));
    // The raw first byte is tested because Trim has already removed the leading blanks from line.
    if (length > 0 && (data[0] == ' ' || data[0] == '\t')) {
        // A folded line continues the previous header's value; it is never a header itself.
        if (!line.empty() && !t->headers_.empty())
            t->headers_.back().second.append(" ").append(line);
    } else if (line.starts_with("HTTP/")) {
        // A new answer (after an interim answer or a redirect) replaces what came before.
        t->headers_.clear();
        t->blockHasLocation_ = false;
        // The transport's own reading of the status line, which the rest of it acts on.
        long code = 0;
        curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &code);
        t->status_ = static_cast<int>(code);
    } else if (line.empty()) {
        const bool redirect = t->status_ >= 300 && t->status_ < 400 && t->blockHasLocation_ &&
                              t->spec_.followRedirects;
        // A followed redirect is known to be final only once its body or end arrives.
        if (t->status_ >= 200 && !redirect) {
            t->headersReady_ = t->answered_ = true;
            t->ReadBodyLength();
        }
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string name(Trim(line.substr(0, colon)));
        if (EqualsNoCase(name, "Location"))
            t->blockHasLocation_ = true;
        t->headers_.emplace_back(std::move(name), std::string(Trim(line.substr(colon + 1))));
    }
    return length;
}

// Runs for each final header block. Chunked coding wins wherever it stands, since it clears what
// earlier Content-Length headers set. Unreadable lengths are skipped. Example: "10" and "+10"
// agree, while "10" and "12" set lengthsDiffer_ and leave 12.
void Transfer::ReadBodyLength() {
    bodyLength_.reset();
    lengthsDiffer_ = false;
    // No body, or one framed by its chunks: a length beside it means nothing.
    if (status_ == 204 || status_ == 304)
        return;
    for (const auto& [name, value] : headers_) {
        if (EqualsNoCase(name, "Transfer-Encoding") && NamesChunked(value)) {
            bodyLength_.reset();
            lengthsDiffer_ = false;
            return;
        }
        if (!EqualsNoCase(name, "Content-Length"))
            continue;
        const std::optional<std::uint64_t> length = LeadingLength(value);
        if (!length)
            continue;
        if (bodyLength_ && *bodyLength_ != *length)
            lengthsDiffer_ = true;
        bodyLength_ = length;
    }
}

// Only outgoing headers are kept. Each request's block replaces the one before, so the list ends
// as the request that got the final answer.
int Transfer::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    auto* t = static_cast<Transfer*>(self);
    std::string_view block(data, size);
    // Each request (a redirect makes another) comes as one block that starts with its
    // request line.
    t->requestHeaders_.clear();
    // The loop starts after the first newline, which skips the request line. The empty text after
    // the last newline has no colon and adds nothing.
    size_t end = block.find('\n');
    while (end != std::string_view::npos) {
        block = block.substr(end + 1);
        end = block.find('\n');
        const std::string_view line = Trim(block.substr(0, end));
        if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            t->requestHeaders_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                            std::string(Trim(line.substr(colon + 1))));
        }
    }
    return 0;
}

// Body data means the final answer's headers are complete. A waiting Read's buffer (sink_) takes
// as much of the block as fits, and the rest goes to buffer_. Without a sink, a block that would
// push unread bytes past kBufferLimit is refused with a pause and delivered again after
// ResumeReceive.
size_t Transfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t length = size * count;
    t->activity_ = true;
    t->headersReady_ = t->answered_ = true;
    size_t taken = 0;
    if (t->sink_) {
        taken = t->sinkFilled_ = std::min(length, t->sinkSize_);
        std::memcpy(t->sink_, data, taken);
        t->sink_ = nullptr;
    } else if (t->Available() > 0 && t->Available() + length > kBufferLimit) {
        t->receivePaused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Counted after the pause test, so a paused block is counted once, when it is finally taken.
    // Read compares this count with the announced length.
    t->received_ += length;
    if (taken == length)
        return length;
    if (t->buffer_.capacity() == 0)
        t->buffer_.reserve(kBufferLimit + kTransportBuffer);
    // Consumed bytes are dropped only when the append would outgrow the reserved capacity.
    if (t->readPos_ > 0 && t->buffer_.size() + length > t->buffer_.capacity()) {
        t->buffer_.erase(t->buffer_.begin(), t->buffer_.begin() + t->readPos_);
        t->readPos_ = 0;
    }
    t->buffer_.insert(t->buffer_.end(), data + taken, data + length);
    return length;
}

// Returning 0 tells the transport the body is complete. Example: a 1000-byte body with an
// allowance of 300 sends 300 even when 64 KiB is asked for, and the next call pauses sending until
// Send adds more.
size_t Transfer::ReadCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::uint64_t left = t->spec_.body.size() - t->sent_;
    if (left == 0)
        return 0;
    const size_t n =
        static_cast<size_t>(std::min<std::uint64_t>({size * count, left, t->allowance_}));
    if (n == 0) {
        t->sendPaused_ = true;
        return CURL_READFUNC_PAUSE;
    }
    std::memcpy(data, t->spec_.body.data() + t->sent_, n);
    t->sent_ += n;
    t->allowance_ -= n;
    t->activity_ = true;
    return n;
}

int Transfer::SeekCallback(void* self, curl_off_t offset, int origin) {
    // A redirect that keeps the method, or a retry on a fresh connection, sends the body
    // again: what was allowed before is allowed again.
    auto* t = static_cast<Transfer*>(self);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > t->spec_.body.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    const auto to = static_cast<std::uint64_t>(offset);
    // Example: after 800 bytes are sent, a rewind to 0 adds 800 to the allowance, so the caller
    // need not allow those bytes again.
    t->allowance_ += t->sent_ > to ? t->sent_ - to : 0;
    t->sent_ = to;
    return CURL_SEEKFUNC_OK;
}

void Transfer::OnDone(CURLcode result) {
    done_ = true;
    result_ = result;
    headersReady_ = true;
}

// Each way out through EndWithError (an abort, silence or a peer that is too slow) leaves done_
// set with an error result.
template <class Ready>
void Transfer::Drive(Ready ready) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto deadline = last + spec_.receiveTimeout;
    activity_ = false;
    for (;;) {
        multi_->Perform();
        const auto now = Clock::now();
        // waited_ sums only the time spent inside Drive, across calls, so the low-speed rule
        // measures waiting for the peer and not the caller's time between reads.
        waited_ += now - last;
        last = now;
        CountMoved();
        if (done_ || ready())
            return;
        if (spec_.abort && spec_.abort()) {
            EndWithError(CURLE_ABORTED_BY_CALLBACK, "The operation was canceled");
            return;
        }
        if (activity_) {
            activity_ = false;
            deadline = now + spec_.receiveTimeout;
        } else if (now >= deadline) {
            EndAsSilent(spec_.receiveTimeout);
            return;
        }
        // A peer that keeps a transfer alive with a trickle is no better than a silent one.
        if (TooSlow()) {
            EndAsSilent(spec_.lowSpeedWindow);
            return;
        }
        // With an abort check the wait is short, so that an abort is seen soon.
        const auto longest = std::chrono::milliseconds(spec_.abort ? 50 : 1000);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The wait is at least 1 ms, and at most 50 ms with an abort check or 1 s without one. A
        // nearer deadline shortens it.
        multi_->Wait(std::clamp(left, std::chrono::milliseconds(1), longest));
    }
}

// Turns the transport's byte counts, headers included, into (waited time, bytes) arrivals. The
// oldest are trimmed while the rest still reach lowSpeedBytes.
void Transfer::CountMoved() {
    curl_off_t down = 0;
    curl_off_t up = 0;
    long headers = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &headers);
    const std::uint64_t total = static_cast<std::uint64_t>(std::max<curl_off_t>(down, 0)) +
                                static_cast<std::uint64_t>(std::max<curl_off_t>(up, 0)) +
                                static_cast<std::uint64_t>(std::max<long>(headers, 0));
    // A redirect starts the transport's counts again.
    const std::uint64_t moved = total >= movedSoFar_ ? total - movedSoFar_ : total;
    movedSoFar_ = total;
    if (moved == 0)
        return;
    recent_.emplace_back(waited_, moved);
    recentBytes_ += moved;
    // Example with lowSpeedBytes 1024: arrivals of 600, 600 and 600 make 1800. Dropping the first
    // leaves 1200, and dropping the next would leave 600, so the second arrival becomes the front.
    while (recentBytes_ - recent_.front().second >= spec_.lowSpeedBytes) {
        recentBytes_ -= recent_.front().second;
        recent_.pop_front();
    }
}

// Example with a 60 s window: if the latest 1024 bytes began arriving at 10 s of waiting, the
// request is too slow at 70 s. With fewer than 1024 bytes in all, the span counts from 0.
bool Transfer::TooSlow() const {
    if (spec_.lowSpeedWindow.count() <= 0)
        return false;
    // The span since the latest arrivals that make enough began, else since waiting began.
    const auto since = recentBytes_ >= spec_.lowSpeedBytes ? recent_.front().first
                                                           : std::chrono::steady_clock::duration{};
    return waited_ - since >= spec_.lowSpeedWindow;
}

void Transfer::EndAsSilent(std::chrono::milliseconds span) {
    const std::string text =
        "No answer from the server for " + std::to_string(span.count()) + " ms";
    EndWithError(CURLE_OPERATION_TIMEDOUT, text.c_str());
}

// Detaching the handle stops the transport at once. The text goes into the error buffer that
// ThrowFailure reads.
void Transfer::EndWithError(CURLcode code, const char* text) {
    curl_multi_remove_handle(multi_->get(), easy_);
    attached_ = false;
    std::snprintf(errorText_, sizeof(errorText_), "%s", text);
    OnDone(code);
}

void Transfer::ThrowFailure() const {
    const std::string text = errorText_[0] ? std::string(errorText_) : curl_easy_strerror(result_);
    ThrowHttpError(text, ErrorCodeFor(result_));
}

// A failure before any answer throws here. One after the headers have arrived is kept for Read, so
// the caller still gets the status and headers.
void Transfer::WaitForHeaders() {
    Drive([this] { return headersReady_; });
    // Two lengths leave the end of the body to guesswork: such an answer is not trusted.
    // Whatever the transport made of it (a cut body, say), the answer is refused as such.
    if (answered_ && lengthsDiffer_) {
        EndWithError(CURLE_WEIRD_SERVER_REPLY,
                     "The server announced two different lengths for the body");
        ThrowFailure();
    }
    // A failure after the answer's headers shows when the body is read.
    if (done_ && result_ != CURLE_OK && !answered_)
        ThrowFailure();
}

// Returns true once the whole body is sent, the answer's headers have arrived (an early answer) or
// the transfer has ended. Drive stops sooner when the allowance is spent.
bool Transfer::Send(std::uint64_t bytes) {
    // Saturating: a caller may allow "everything" more than once.
    allowance_ = bytes > UINT64_MAX - allowance_ ? UINT64_MAX : allowance_ + bytes;
    if (sendPaused_ && !done_) {
        sendPaused_ = false;
        // Resumes sending, and keeps reception paused if it was paused.
        curl_easy_pause(easy_, receivePaused_ ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
    const auto complete = [this] { return sent_ == spec_.body.size() || headersReady_ || done_; };
    Drive([&] { return allowance_ == 0 || complete(); });
    if (done_ && result_ != CURLE_OK && !answered_)
        ThrowFailure();
    return complete();
}

void Transfer::ResumeReceive() {
    if (!receivePaused_ || done_)
        return;
    receivePaused_ = false;
    // Delivers the held block at once, which may pause again.
    curl_easy_pause(easy_, sendPaused_ ? CURLPAUSE_SEND : CURLPAUSE_CONT);
}

// With unread bytes, the call copies from the buffer. With none, the caller's buffer becomes the
// sink so the next block lands there directly, and Drive waits until something arrives or the
// transfer ends.
std::size_t Transfer::Read(void* out, std::size_t size) {
    if (size == 0)
        return 0;
    if (Available() == 0) {
        buffer_.clear();
        readPos_ = 0;
        sink_ = static_cast<char*>(out);
        sinkSize_ = size;
        sinkFilled_ = 0;
        ResumeReceive();
        if (sinkFilled_ == 0 && Available() == 0 && !done_)
            Drive([this] { return sinkFilled_ > 0 || Available() > 0; });
        sink_ = nullptr;
        if (sinkFilled_ > 0)
            return sinkFilled_;
        // At the end, a failed result throws. A body shorter than its announced length throws
        // kErrConnectionAborted, for example 600 of 1000 bytes. Otherwise 0 marks the end.
        if (Available() == 0) {
            if (result_ != CURLE_OK)
                ThrowFailure();
            // The transport takes a length it cannot hold for none and reads to the close.
            if (bodyLength_ && received_ < *bodyLength_) {
                ThrowHttpError("The connection ended before the whole body arrived",
                               kErrConnectionAborted);
            }
            return 0;
        }
    }
    const size_t n = std::min(size, Available());
    std::memcpy(out, buffer_.data() + readPos_, n);
    readPos_ += n;
    return n;
}

std::string Transfer::EffectiveUrl() const {
    char* url = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : spec_.url;
}

}  // namespace Tarvo::detail
