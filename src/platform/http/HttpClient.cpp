/*
 * A client that collects settings, headers and parameters, then hands them to one request at a
 * time. MakeRequest copies the settings into a request spec and takes the added headers and
 * parameters away from the client. RequestGet puts the parameters into the query and waits for the
 * response headers at once. BeginPost and BeginUpload instead leave a pending transfer, which
 * Proceed drives until the body is sent and then turns into a response; Cancel drops it. Every
 * transfer of a client shares its one CurlMulti.
 */
#include "platform/http/HttpClient.h"

#include "common/utf.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpText.h"
#include "platform/http/HttpTransfer.h"

namespace Tarvo {
namespace {

// Visible ASCII outside the separator set: "X-Id" passes, while "X Id" fails on the space.
bool IsTokenChar(char16_t c) {
    return c > 0x20 && c < 0x7F &&
           std::u16string_view(u"()<>@,;:\\\"/[]?={}").find(c) == std::u16string_view::npos;
}

// A header must stay one header: no line breaks or NULs that would start another.
void CheckHeader(std::u16string_view name, std::u16string_view value) {
    // An empty name fails. The check runs before anything is stored, so a rejected header leaves
    // the client unchanged.
    bool ok = !name.empty();
    for (char16_t c : name)
        ok = ok && IsTokenChar(c);
    for (char16_t c : value)
        ok = ok && c != u'\r' && c != u'\n' && c != 0;
    if (!ok)
        ThrowHttpError("Invalid request header " + vidlark::U8(name), kErrInvalidParameter);
}

// Process-wide and read only when a client is constructed, so a change reaches clients made after
// it.
std::atomic<std::int64_t> g_defaultLowSpeedWindowMs{60000};

}  // namespace

// Parameters stay unencoded here: GET and body requests encode file parameters differently.
struct CHttpClientT::Request {
    detail::RequestSpec spec;
    std::vector<Param> params;
};

// One boundary per client, reused by each of its uploads.
CHttpClientT::CHttpClientT()
    : multi_(std::make_shared<detail::CurlMulti>()),
      lowSpeedWindow_(DefaultLowSpeedWindow()),
      boundary_(detail::NewBoundary()) {}

CHttpClientT::~CHttpClientT() = default;

void CHttpClientT::SetInternet(std::u16string_view userAgent, int accessType,
                               std::u16string_view proxyName) {
    // A proxy type needs a proxy name. An invalid type throws before any field changes.
    if (accessType != kAccessPreconfig && accessType != kAccessDirect &&
        !(accessType == kAccessProxy && !proxyName.empty())) {
        ThrowHttpError("Invalid Internet access type " + std::to_string(accessType),
                       kErrInvalidParameter);
    }
    agent_ = vidlark::U8(userAgent);
    accessType_ = accessType;
    proxy_ = accessType == kAccessProxy ? vidlark::U8(proxyName) : std::string();
    // A per-scheme list ("http=host:port https=...") names the HTTP proxy for everything.
    if (auto at = proxy_.find("http="); at != std::string::npos) {
        // "http=p1:8080 https=p2:443" gives at 0 and a space at 12, so the substring from 5 of
        // length 7 is "p1:8080". With no space or ';', the length overflows and the rest of the
        // string is taken.
        proxy_ = proxy_.substr(at + 5, proxy_.find_first_of(" ;", at) - (at + 5));
    }
}

void CHttpClientT::SetProxyAccount(std::u16string_view user, std::u16string_view password) {
    proxyUser_ = vidlark::U8(user);
    proxyPassword_ = vidlark::U8(password);
}

void CHttpClientT::SetTimeouts(std::chrono::milliseconds connect,
                               std::chrono::milliseconds receive) {
    connectTimeout_ = connect;
    receiveTimeout_ = receive;
}

// Only the pointer is captured: the atomic must outlive every request made while it is set. Each
// request copies abort_ when it is made.
void CHttpClientT::SetAbortFlag(const std::atomic<bool>* flag) {
    if (flag)
        abort_ = [flag] { return flag->load(); };
    else
        abort_ = nullptr;
}

void CHttpClientT::SetDefaultLowSpeedWindow(std::chrono::milliseconds window) {
    g_defaultLowSpeedWindowMs.store(window.count());
}

std::chrono::milliseconds CHttpClientT::DefaultLowSpeedWindow() {
    return std::chrono::milliseconds(g_defaultLowSpeedWindowMs.load());
}

void CHttpClientT::SetAnsiCodePage(unsigned codePage) {
    // An unknown code page throws and the previous one stays.
    if (!detail::IsKnownCodePage(codePage)) {
        ThrowHttpError("Unsupported code page " + std::to_string(codePage), kErrInvalidParameter);
    }
    codePage_ = codePage;
}

void CHttpClientT::AddHeader(std::u16string_view name, std::u16string_view value) {
    CheckHeader(name, value);
    headers_.emplace_back(vidlark::U8(name), vidlark::U8(value));
}

void CHttpClientT::AddParam(std::u16string_view name, std::u16string_view value, bool isFile) {
    // Encoded only when a request is made, with the code page and UTF-8 setting in effect then.
    params_.push_back({std::u16string(name), std::u16string(value), isFile});
}

std::string CHttpClientT::EncodeParam(std::u16string_view text) const {
    return detail::EncodeText(text, useUtf8_, codePage_);
}

CHttpClientT::Request CHttpClientT::MakeRequest(std::u16string_view url, std::uint32_t flags,
                                                std::u16string_view referer,
                                                std::u16string_view user,
                                                std::u16string_view password) {
    Request r;
    auto& s = r.spec;
    s.url = detail::RequestUrl(url);
    s.agent = agent_;
    s.referer = vidlark::U8(referer);
    s.user = vidlark::U8(user);
    s.password = vidlark::U8(password);
    s.accessType = accessType_;
    s.proxy = proxy_;
    s.proxyUser = proxyUser_;
    s.proxyPassword = proxyPassword_;
    // Both behaviours are on by default; a flag bit turns each off.
    s.followRedirects = (flags & kFlagNoAutoRedirect) == 0;
    s.cookies = (flags & kFlagNoCookies) == 0;
    s.connectTimeout = connectTimeout_;
    s.receiveTimeout = receiveTimeout_;
    s.abort = abort_;
    s.lowSpeedWindow = lowSpeedWindow_;
    s.keepRequestHeaders = keepRequestHeaders_;
    if (flags & kFlagPragmaNoCache)
        s.headerLines.push_back("Pragma: no-cache");
    // Added headers and parameters belong to this request, whatever becomes of it.
    const auto headers = std::exchange(headers_, {});
    // The next request starts with no headers or parameters, even if this one fails after this
    // point.
    r.params = std::exchange(params_, {});
    for (const auto& [name, value] : headers) {
        // "Name;" is how an empty value is sent rather than the header dropped.
        s.headerLines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    return r;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::RequestGet(std::u16string_view url,
                                                         std::uint32_t flags,
                                                         std::u16string_view referer,
                                                         std::u16string_view user,
                                                         std::u16string_view password) {
    Request r = MakeRequest(url, flags, referer, user, password);
    // In a GET, every parameter goes into the query as text; isFile is ignored.
    std::vector<detail::EncodedParam> params;
    for (const auto& p : r.params)
        params.push_back({EncodeParam(p.name), EncodeParam(p.value)});
    r.spec.url = detail::AppendQuery(std::move(r.spec.url), detail::FormBody(params));
    auto transfer = std::make_unique<detail::Transfer>(multi_, std::move(r.spec));
    // Blocks until the response headers arrive; the response then owns the transfer.
    transfer->WaitForHeaders();
    return std::unique_ptr<CHttpResponseT>(new CHttpResponseT(std::move(transfer)));
}

void CHttpClientT::BeginBodyRequest(std::u16string_view url, std::u16string_view referer,
                                    std::u16string_view user, std::u16string_view password,
                                    bool multipart) {
    // A new body request drops any unfinished one first.
    pending_.reset();
    Request r = MakeRequest(url, kFlagsScript, referer, user, password);
    std::vector<detail::EncodedParam> params;
    for (const auto& p : r.params) {
        // Only a multipart file keeps its path as UTF-8, for MultipartBody to open. In a form POST
        // the path is sent as plain encoded text.
        params.push_back({EncodeParam(p.name),
                          p.isFile && multipart ? vidlark::U8(p.value) : EncodeParam(p.value),
                          p.isFile && multipart});
    }
    r.spec.post = true;
    // Upload files are read here. A read error throws after pending_ was cleared, so no request
    // remains pending.
    r.spec.body = multipart ? detail::MultipartBody(params, boundary_) : detail::FormBody(params);
    bool hasType = false;
    // A header name before ':' or ';' that equals "Content-Type" in any case, such as
    // "content-type: text/plain", keeps the default type out.
    for (const auto& line : r.spec.headerLines) {
        hasType = hasType ||
                  detail::EqualsNoCase(line.substr(0, line.find_first_of(":;")), "Content-Type");
    }
    if (!hasType) {
        // Inserted first, ahead of the caller's headers.
        r.spec.headerLines.insert(r.spec.headerLines.begin(),
                                  multipart
                                      ? "Content-Type: multipart/form-data; boundary=" + boundary_
                                      : "Content-Type: application/x-www-form-urlencoded");
    }
    pending_ = std::make_unique<detail::Transfer>(multi_, std::move(r.spec));
}

void CHttpClientT::BeginPost(std::u16string_view url, std::u16string_view referer,
                             std::u16string_view user, std::u16string_view password) {
    BeginBodyRequest(url, referer, user, password, false);
}

void CHttpClientT::BeginUpload(std::u16string_view url, std::u16string_view referer,
                               std::u16string_view user, std::u16string_view password) {
    BeginBodyRequest(url, referer, user, password, true);
}

std::unique_ptr<CHttpResponseT> CHttpClientT::Proceed(std::uint64_t bytes) {
    // Proceed without BeginPost or BeginUpload, or after the request completed, failed or was
    // cancelled, throws.
    if (!pending_)
        ThrowHttpError("No POST or upload in progress", kErrInvalidParameter);
    bool complete = false;
    try {
        // Until Send reports the body complete, the caller gets null and calls again with more
        // bytes.
        complete = pending_->Send(bytes);
        if (complete)
            pending_->WaitForHeaders();
    } catch (...) {
        // Any failure drops the transfer, so Cancel then returns false and the next Proceed
        // throws.
        pending_.reset();
        throw;
    }
    if (!complete)
        return nullptr;
    // The transfer moves into the response, leaving the client with nothing pending.
    return std::unique_ptr<CHttpResponseT>(new CHttpResponseT(std::move(pending_)));
}

bool CHttpClientT::Cancel() {
    // False when nothing was pending; true after dropping the unfinished transfer.
    if (!pending_)
        return false;
    pending_.reset();
    return true;
}

std::uint64_t CHttpClientT::GetPostSize() const {
    // Both sizes read 0 whenever no body request is pending, including after it completed.
    return pending_ ? pending_->BodySize() : 0;
}
std::uint64_t CHttpClientT::GetPostSent() const {
    return pending_ ? pending_->BodySent() : 0;
}

}  // namespace Tarvo
