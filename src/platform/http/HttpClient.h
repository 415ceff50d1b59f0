#pragma once
// The HTTP client kit: one client per thread, synchronous requests, pull-style responses.
// Texts are UTF-16 at this interface. Failures raise Tarvo::httpclientexceptionW.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HttpError.h"

namespace Tarvo {

namespace detail {
class CurlMulti;
class Transfer;
}  // namespace detail

// Access types of SetInternet.
inline constexpr int kAccessPreconfig = 0;  // the system's settings (proxy environment)
inline constexpr int kAccessDirect = 1;     // no proxy
inline constexpr int kAccessProxy = 3;      // the named proxy

// Request flags that change what is sent; the others (reload, no cache write, keep
// connection, resynchronise, hyperlink, no UI) need nothing here: nothing is cached locally
// and connections are always kept.
inline constexpr std::uint32_t kFlagPragmaNoCache = 0x00000100;
inline constexpr std::uint32_t kFlagNoCookies = 0x00080000;
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000;
inline constexpr std::uint32_t kFlagsDefault = 0x00400E00;
inline constexpr std::uint32_t kFlagsScript = 0x84400F00;

class CHttpResponseT {
public:
    ~CHttpResponseT();
    CHttpResponseT(const CHttpResponseT&) = delete;
    CHttpResponseT& operator=(const CHttpResponseT&) = delete;

    int GetStatus() const;
    // The first header of that name (any case) of the final answer; none when absent.
    std::optional<std::u16string> GetHeader(std::u16string_view name) const;
    // The announced body length. Absent (false) when no header gives it, when a value is not
    // plain decimal digits or does not fit 64 bits, and when the values of repeated headers
    // differ. Never throws.
    bool GetContentLength(std::uint64_t& length) const;
    // The length the body is held to: Content-Length by its leading number (one beyond
    // 64 bits is never reached, so such a body always ends short). None for a chunked body,
    // which ends with its last chunk whatever length stands beside it, and without a length.
    // Reading a body that ends short raises kErrConnectionAborted.
    std::optional<std::uint64_t> GetBodyLength() const;
    // The address that answered, after redirects.
    std::u16string GetUrl() const;
    // A header of the request that got the final answer (the client must keep them).
    std::optional<std::u16string> GetRequestHeader(std::u16string_view name) const;

    // Up to `size` bytes of the body: what has arrived, waiting only when nothing has.
    // 0 at the end of the body.
    std::size_t ReadContent(void* buffer, std::size_t size);
    // Writes the rest of the body to the file; returns the bytes written. Without
    // `overwrite` an existing file is an error and stays untouched.
    std::uint64_t SaveContent(std::u16string_view path, bool overwrite);

private:
    friend class CHttpClientT;
    explicit CHttpResponseT(std::unique_ptr<detail::Transfer> transfer);
    std::unique_ptr<detail::Transfer> transfer_;
};

class CHttpClientT {
public:
    CHttpClientT();
    ~CHttpClientT();  // ends a POST or upload in progress
    CHttpClientT(const CHttpClientT&) = delete;
    CHttpClientT& operator=(const CHttpClientT&) = delete;

    void SetInternet(std::u16string_view userAgent, int accessType = kAccessPreconfig,
                     std::u16string_view proxyName = {});
    void SetProxyAccount(std::u16string_view user, std::u16string_view password);
    // Connection time-out, and the longest silence of the peer while a call waits for it.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
    // Once `*flag` is true, calls that wait for the network end soon with
    // kErrOperationCancelled (null: never). The flag must outlive the client's responses.
    void SetAbortFlag(const std::atomic<bool>* flag);
    // The same for a stop condition of the caller's own, asked every few tens of milliseconds
    // on the waiting thread; it must stay callable as long as the client's responses.
    void SetAbortCheck(std::function<bool()> check) { abort_ = std::move(check); }
    // A request that moves fewer than 1024 bytes in any `window` of waiting for the peer
    // fails as kErrTimeout, like a silent one (0: no such rule). Clients start with the
    // process's default, 60 s unless changed.
    void SetLowSpeedWindow(std::chrono::milliseconds window) { lowSpeedWindow_ = window; }
    static void SetDefaultLowSpeedWindow(std::chrono::milliseconds window);
    static std::chrono::milliseconds DefaultLowSpeedWindow();
    // Keeps the headers that went out, such as the cookies chosen for the address, for
    // GetRequestHeader of the responses.
    void SetKeepRequestHeaders(bool keep) { keepRequestHeaders_ = keep; }

    // Empty referer, user or password count as none. Added parameters form the query;
    // added headers and parameters are used by this request and then cleared.
    std::unique_ptr<CHttpResponseT> RequestGet(std::u16string_view url,
                                               std::uint32_t flags = kFlagsDefault,
                                               std::u16string_view referer = {},
                                               std::u16string_view user = {},
                                               std::u16string_view password = {});

    // Start a POST of the added parameters; nothing of the body is sent before Proceed.
    void BeginPost(std::u16string_view url, std::u16string_view referer = {},
                   std::u16string_view user = {}, std::u16string_view password = {});
    void BeginUpload(std::u16string_view url, std::u16string_view referer = {},
                     std::u16string_view user = {}, std::u16string_view password = {});
    // Sends up to `bytes` more of the body; the response once all of it is sent (or the
    // server has answered early), else none.
    std::unique_ptr<CHttpResponseT> Proceed(std::uint64_t bytes);
    // True when a POST or upload in progress was ended.
    bool Cancel();
    // Body size and bytes sent of the POST or upload in progress (0 without one).
    std::uint64_t GetPostSize() const;
    std::uint64_t GetPostSent() const;

    void AddHeader(std::u16string_view name, std::u16string_view value);
    // A file parameter of an upload sends the content of the file named by `value`.
    void AddParam(std::u16string_view name, std::u16string_view value, bool isFile = false);

    void SetUseUtf8(bool useUtf8) { useUtf8_ = useUtf8; }
    bool GetUseUtf8() const { return useUtf8_; }
    void SetAnsiCodePage(unsigned codePage);  // 0: the locale's character set
    unsigned GetAnsiCodePage() const { return codePage_; }

    // "----MELKO-<32 hex digits>-", fixed for the client's life.
    const std::string& GetBoundary() const { return boundary_; }

private:
    struct Param {
        std::u16string name;
        std::u16string value;
        bool isFile;
    };
    struct Request;
    Request MakeRequest(std::u16string_view url, std::uint32_t flags, std::u16string_view referer,
                        std::u16string_view user, std::u16string_view password);
    void BeginBodyRequest(std::u16string_view url, std::u16string_view referer,
                          std::u16string_view user, std::u16string_view password, bool multipart);
    std::string EncodeParam(std::u16string_view text) const;

    std::shared_ptr<detail::CurlMulti> multi_;
    std::unique_ptr<detail::Transfer> pending_;  // POST or upload in progress
    std::string agent_;
    int accessType_ = kAccessPreconfig;
    std::string proxy_;
    std::string proxyUser_;
    std::string proxyPassword_;
    std::chrono::milliseconds connectTimeout_{60000};
    std::chrono::milliseconds receiveTimeout_{60000};
    std::function<bool()> abort_;
    std::chrono::milliseconds lowSpeedWindow_;
    bool keepRequestHeaders_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::vector<Param> params_;
    bool useUtf8_ = true;
    unsigned codePage_ = 0;
    std::string boundary_;
};

}  // namespace Tarvo
