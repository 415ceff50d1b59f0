#pragma once
// Content-Length headers a server may send, and what a site script sees of each through `net`:
// the length outside and inside pcall and the body, or the client's error.
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/http/HttpError.h"
#include "support/http_server.h"

namespace vidlark::test {

struct ContentLengthCase {
    const char* name;
    std::vector<std::string> values;  // one Content-Length line each; the body is "hello"
    std::string seen;                 // what the script returns
};

// ProbeLength(url): opens `url`, calls net.GetLength outside and inside pcall, reads the body
// and returns what it saw as a wide string.
inline constexpr const char* kProbeLengthLua = R"(
function ProbeLength(url)
  local c = net.Init(L'TestAgent', L'', L'', L'')
  local r, e = net.Open(c, url)
  if not r then return L'open failed: ' .. e end
  local n = net.GetLength(r)
  local ok, m = pcall(net.GetLength, r)
  local seen = L'length ' .. n .. L', in pcall ' .. tostring(ok) .. L' ' .. m
  local t = {}
  while true do
    local b, err = net.ReadBlock(r, 4096)
    if err then net.Close(r) return seen .. L', read failed: ' .. err end
    if not b then break end
    t[#t + 1] = b
  end
  net.Close(r)
  return seen .. L', body ' .. table.concat(t)
end
)";

inline std::vector<ContentLengthCase> ContentLengthCases() {
    const std::string invalid = U8(Tarvo::HttpErrorText(Tarvo::kErrInvalidServerResponse));
    const std::string cut = U8(Tarvo::HttpErrorText(Tarvo::kErrConnectionAborted));
    return {
        {"plain", {"5"}, "length 5, in pcall true 5, body hello"},
        // Beyond 64 bits the length is never reached: the body ends short.
        {"overflow is never reached",
         {"99999999999999999999999"},
         "length 0, in pcall true 0, read failed: " + cut},
        {"negative", {"-5"}, "open failed: " + invalid},
        {"junk", {"abc"}, "open failed: " + invalid},
        // Two different values leave the body's end unknown: the answer is refused.
        {"doubled", {"5", "500"}, "open failed: " + invalid},
    };
}

// The address of case `index` once RouteContentLengthCases has run.
inline std::string ContentLengthUrl(const HttpServer& server, std::size_t index) {
    return server.Url("/length/" + std::to_string(index));
}

inline void RouteContentLengthCases(HttpServer& server,
                                    const std::vector<ContentLengthCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        HttpReply reply = HttpReply::Text("hello");
        reply.framing = HttpReply::Framing::kClose;  // no length of the server's own
        for (const std::string& value : cases[i].values)
            reply.Header("Content-Length", value);
        server.Route("/length/" + std::to_string(i), reply);
    }
}

}  // namespace vidlark::test
