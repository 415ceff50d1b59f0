#include "platform/flashkit/HttpResourceLoader.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/utf.h"
#include "platform/flashkit/ContentKind.h"
#include "platform/flashkit/SwfReader.h"
#include "platform/http/HttpClient.h"

namespace vidlark::flashkit {
namespace {

// Enough for every signature that SniffContent knows.
constexpr std::size_t kSniffBytes = 16;

bool IsWebAddress(const std::u16string& url) {
    const auto startsNoCase = [&](std::u16string_view prefix) {
        return url.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(), [](char16_t p, char16_t c) {
                   return p == (c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
               });
    };
    return startsNoCase(u"http://") || startsNoCase(u"https://");
}

// Appends up to `limit` bytes in total; false at the end of the body.
bool ReadUpTo(Tarvo::CHttpResponseT& response, std::vector<std::uint8_t>& out, std::size_t limit) {
    std::uint8_t buffer[64 * 1024];
    while (out.size() < limit) {
        const std::size_t n =
            response.ReadContent(buffer, std::min(sizeof buffer, limit - out.size()));
        if (n == 0)
            return false;
        out.insert(out.end(), buffer, buffer + n);
    }
    return true;
}

std::optional<LoadedResource> Load(const std::u16string& url, const std::atomic<bool>& stop) {
    if (!IsWebAddress(url) || stop)
        return std::nullopt;
    Tarvo::CHttpClientT client;
    client.SetInternet(UserAgent());
    client.SetTimeouts(std::chrono::seconds(20), std::chrono::seconds(30));
    client.SetAbortFlag(&stop);
    client.SetKeepRequestHeaders(true);
    auto response = client.RequestGet(url);
    if (response->GetStatus() >= 400)
        return std::nullopt;  // an error page is not the resource
    LoadedResource loaded;
    ReadUpTo(*response, loaded.content, kSniffBytes);
    switch (SniffContent(loaded.content)) {
        case ContentKind::Movie:
            ReadUpTo(*response, loaded.content, kMaxMovieBytes);
            break;
        case ContentKind::Media:
            // The engine asks the address that answered with the cookies chosen for it, so
            // that no cookie follows a redirect to another host.
            loaded.stream =
                MediaStream{response->GetUrl(),
                            Utf16ToUtf8(response->GetRequestHeader(u"Cookie").value_or(u""))};
            break;
        default:
            break;
    }
    return loaded;
}

}  // namespace

ResourceLoader HttpResourceLoader() {
    return [](const std::u16string& url,
              const std::atomic<bool>& stop) -> std::optional<LoadedResource> {
        try {
            return Load(url, stop);
        } catch (const std::exception&) {
            return std::nullopt;  // the movie goes without it, as a player's would
        }
    };
}

}  // namespace vidlark::flashkit
