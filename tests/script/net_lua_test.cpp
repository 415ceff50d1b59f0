// The net module as site scripts see it, against a local HTTP server on loopback.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/lua_fixture.h"
#include "script/net/net_handles.h"
#include "script/net/net_module.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

using vidlark::test::HttpReply;
using vidlark::test::HttpRequest;
using vidlark::test::HttpServer;
using vidlark::test::LuaFixture;
using Results = std::vector<std::string>;

namespace {

// A state with the stock libraries, `wstring` and `net`; the globals U (the server's base
// address as a byte string) and W (the same as a wide string), and a helper `body(r)` that
// reads a response with ReadBlock to its end and closes it.
class NetLua : public ::testing::Test {
protected:
    // The module is opened by calling luaopen_net with its name. The setup chunk then defines U,
    // W, body and client. body stops at the first nil block and raises the text of any second
    // value ReadBlock returns. client passes the agent "TestAgent" and three empty wide texts.
    NetLua() {
        lua_State* L = lua.L();
        lua_pushcfunction(L, luaopen_net);
        lua_pushliteral(L, "net");
        lua_call(L, 1, 0);
        const std::string base = server.Url("");
        // The same base text is pasted once as a byte literal and once as an L'' wide literal, so
        // U and W differ only in their kind of string.
        EXPECT_EQ(lua.Run("U = '" + base + "'; W = L'" + base +
                          "'\n"
                          "function body(r) local t = {}\n"
                          "  while true do local b, e = net.ReadBlock(r, 4096)\n"
                          "    if e then error(tostring(e)) end\n"
                          "    if not b then break end; t[#t + 1] = b end\n"
                          "  net.Close(r); return table.concat(t) end\n"
                          "function client() return net.Init(L'TestAgent', L'', L'', L'') end"),
                  "");
    }
    // Each case's results are compared in their Describe form. If Results throws because the chunk
    // failed, the failure is recorded and the loop goes on, so one bad case does not hide the
    // others.
    void ExpectAll(std::initializer_list<std::pair<std::string, Results>> cases) {
        for (const auto& [code, expected] : cases) {
            try {
                EXPECT_EQ(lua.Results(code), expected) << code;
            } catch (const std::exception& e) {
                ADD_FAILURE() << code << ": " << e.what();
            }
        }
    }
    // The handle table is dereferenced without a check, so this is only called on states that have
    // already opened net, which the constructor does.
    vidlark::net::NetHandles& Handles() { return *vidlark::net::HandlesOf(lua.L()); }

    // Members are destroyed in reverse order, so lua (declared after server) is closed first and
    // frees its handles while the server still answers.
    HttpServer server;
    LuaFixture lua;
};

// Answers with the request line's method and target, for example "GET /echo?q=a+b%26%C3%A4&7=x",
// so a test sees exactly what the client sent.
HttpReply Echo(const HttpRequest& req) {
    return HttpReply::Text(req.method + " " + req.target);
}

}  // namespace

// The sorted key list shows the module table holding every function plus __gc and __index. Because
// __index points back at the table, c:Open and net.Open reach the same function. A fresh client
// reports UTF-8 on and code page 0.
TEST_F(NetLua, ModuleTableIsTheClientsMetatable) {
    ExpectAll({
        {"local n = {}; for k in pairs(net) do n[#n + 1] = k end; table.sort(n);"
         " return table.concat(n, ',')",
         {"b:AddHeader,AddParam,BeginPost,BeginUpload,Cancel,Close,GetAnsiCodePage,GetHeader,"
          "GetLength,GetUseUtf8,Init,Open,Proceed,ReadBlock,SaveToFile,SetAnsiCodePage,SetUseUtf8,"
          "UrlEscape,UrlUnEscape,__gc,__index"}},
        {"local c = client(); return net.__index == net, getmetatable(c) == net, type(c)",
         {"true", "true", "b:userdata"}},
        {"local c = client(); return c:GetUseUtf8(), net.GetAnsiCodePage(c)", {"true", "n:0"}},
    });
}

TEST_F(NetLua, GetSendsParamsHeadersAndAgent) {
    server.Route("/echo", Echo);
    server.Route("/h", HttpReply::Text("12345").Header("X-Answer", "\xC3\xA4-yes"));
    // In the expected query, the space in the parameter value becomes "+", "&" becomes %26 and the
    // two escaped bytes go out as %C3%A4. The number 7 given as a name is sent as its text.
    ExpectAll({
        {"local c = client(); c:AddParam(L'q', L'a b&\\195\\164'); net.AddParam(c, 7, L'x');"
         " c:AddHeader(L'X-Test', L'v1'); return body(c:Open(W .. L'/echo', L'http://ref/'))",
         {"b:GET /echo?q=a+b%26%C3%A4&7=x"}},
        {"local c = client(); local r = c:Open(U .. '/h');"
         " return net.GetHeader(r, 'x-answer'), net.GetHeader(r, L'X-Missing'),"
         " net.GetLength(r), body(r)",
         {"w:\xC3\xA4-yes", "nil", "n:5", "b:12345"}},
    });
    // The first recorded request is the /echo one, sent before /h, and it carries the parameter,
    // header, agent and referrer set on that client.
    const HttpRequest first = server.Requests().front();
    EXPECT_EQ(first.QueryParam("q"), "a b&\xC3\xA4");
    EXPECT_EQ(first.Header("X-Test"), "v1");
    EXPECT_EQ(first.Header("User-Agent"), "TestAgent");
    EXPECT_EQ(first.Header("Referer"), "http://ref/");
    // Headers and parameters belong to one request only.
    EXPECT_EQ(server.LastRequest().Header("X-Test"), std::nullopt);
    // The second request to /h arrives with neither the X-Test header nor a query, so Open clears
    // what AddParam and AddHeader gathered.
    EXPECT_EQ(server.LastRequest().query, "");
}

TEST_F(NetLua, ByteTextsAreUtf8AndWideTextsUnchanged) {
    server.Route("/echo*", Echo);
    // The byte path is read as UTF-8, so the byte and wide forms of the same address produce
    // identical request lines.
    ExpectAll({
        {"local c = client(); local a = body(c:Open(U .. '/echo/\\195\\164?x=\\226\\130\\172'));"
         " local b = body(c:Open(W .. L'/echo/\\195\\164?x=\\226\\130\\172'));"
         " return a == b, a",
         {"true", "b:GET /echo/%C3%A4?x=%E2%82%AC"}},
        // Bytes that are not UTF-8 decode as U+FFFD, as everywhere in the program.
        {"return body(client():Open(U .. '/echo?x=\\255'))", {"b:GET /echo?x=%EF%BF%BD"}},
        {"return net.UrlEscape(wstring.char(0xD800))", {"b:%EF%BF%BD"}},
        // A number stands for its text.
        {"local c = client(); c:AddHeader(L'X-N', L'1'); return body(c:Open(U .. '/echo', 12.5))",
         {"b:GET /echo"}},
    });
    // The number 12.5 passed as Open's referrer arrives as the text "12.5".
    EXPECT_EQ(server.LastRequest().Header("Referer"), "12.5");
}

TEST_F(NetLua, ClientOnlyFunctionsThroughMethodsOrModule) {
    server.Route("/echo", Echo);
    ExpectAll({
        {"local c = client(); return body(c:Open(U .. '/echo')) == body(net.Open(c, U .. '/echo'))",
         {"true"}},
    });
    // Two requests reach the server, so both the method call and the module call really sent one.
    EXPECT_EQ(server.RequestCount(), 2u);
}

// BeginPost returns nil on success. Proceed with a count far above the body size sends everything
// in one step and returns the response.
TEST_F(NetLua, PostAndUpload) {
    server.Route("/form", [](const HttpRequest& req) { return HttpReply::Text(req.body); });
    ExpectAll({
        {"local c = client(); c:AddParam(L'a', L'1'); c:AddParam(L'b', L'x y\\195\\164');"
         " assert(c:BeginPost(U .. '/form') == nil); return body(c:Proceed(1e9))",
         {"b:a=1&b=x+y%C3%A4"}},
    });
    HttpRequest post = server.LastRequest();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.FormParam("b"), "x y\xC3\xA4");

    ExpectAll({
        {"local c = client(); c:AddParam(L'title', L'T\\195\\164'); c:AddParam(L'n', L'2');"
         " assert(net.BeginUpload(c, W .. L'/form') == nil); local r = c:Proceed(1e9);"
         " return type(r), #body(r) > 0",
         {"b:userdata", "true"}},
    });
    const HttpRequest upload = server.LastRequest();
    const std::string type = upload.Header("Content-Type").value_or("");
    // rfind with start position 0 can only match at the very beginning, so this checks that the
    // type starts with the given text.
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=----MELKO-", 0), 0u) << type;
    // The boundary is everything after the first '=' in the Content-Type value.
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_NE(upload.body.find("--" + boundary +
                               "\r\nContent-Disposition: form-data; "
                               "name=\"title\"\r\n\r\nT\xC3\xA4\r\n"),
              std::string::npos)
        << upload.body;
    // The last part must be followed directly by the closing delimiter "--boundary--".
    EXPECT_NE(upload.body.find("name=\"n\"\r\n\r\n2\r\n--" + boundary + "--"), std::string::npos)
        << upload.body;
}

TEST_F(NetLua, ProceedInStepsThenCancel) {
    // The count 3.9 is expected to act as 3: "k=0123456789" is 12 bytes, and 3 + 3 + 3 + 3 gives
    // three nil steps and then the response.
    server.Route("/form", [](const HttpRequest& req) { return HttpReply::Text(req.body); });
    // Each Proceed(3) sends three more of the 12 bytes; the response comes with the fourth.
    ExpectAll({
        {"local c = client(); c:AddParam(L'k', L'0123456789'); c:BeginPost(U .. '/form');"
         " local steps = {}; local r; repeat r = c:Proceed(3.9); steps[#steps + 1] = type(r)"
         " until r; return table.concat(steps, ','), body(r)",
         {"b:nil,nil,nil,userdata", "b:k=0123456789"}},
    });
    // A 20000-byte parameter keeps Proceed(100) from finishing. The first Cancel returns true and
    // the second false. A Proceed after the cancel returns nil and the system text.
    ExpectAll({
        {"local c = client(); c:AddParam(L'k', L'" + std::string(20000, 'z') +
             "'); c:BeginPost(U .. '/form'); local first = c:Proceed(100);"
             " return first, c:Cancel(), net.Cancel(c), c:Proceed(10)",
         {"nil", "true", "false", "nil", "w:The parameter is incorrect."}},
    });
    // WaitUntil keeps checking the condition for a while instead of checking once. Exactly one
    // request stays incomplete on the server, the cancelled post.
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.IncompleteRequests() == 1; }));
}

TEST_F(NetLua, ReadBlockLoopToNilAndSaveToFile) {
    // The body is 10000 bytes of the alphabet repeated, so any lost, doubled or reordered block
    // changes the text compared below.
    std::string big;
    for (int i = 0; i < 10000; ++i)
        big += static_cast<char>('a' + i % 26);
    // Sent in 3000-byte pieces 5 ms apart. Each ReadBlock of at most 4096 bytes therefore needs at
    // least 3 blocks for the 10000 bytes.
    server.Route("/big", HttpReply::Text(big).Pieces(3000, std::chrono::milliseconds(5)));
    // Chunked framing sends no Content-Length, and GetLength is expected to give 0 for it.
    server.Route("/chunked", [&](const HttpRequest&) {
        HttpReply reply = HttpReply::Text(big);
        reply.framing = HttpReply::Framing::kChunked;
        return reply;
    });
    // In the third case, a block size of 0 gives an empty byte string rather than nil, and 2.7 is
    // taken as 2, giving "ab".
    ExpectAll({
        {"local r = client():Open(U .. '/big'); local n, t = 0, {};"
         " while true do local b = net.ReadBlock(r, 4096); if not b then break end;"
         " assert(#b <= 4096); n = n + 1; t[n] = b end;"
         " local again = net.ReadBlock(r, 4096); net.Close(r);"
         " return n >= 3, again, #table.concat(t)",
         {"true", "nil", "n:10000"}},
        {"local r = client():Open(U .. '/chunked'); return net.GetLength(r), #body(r)",
         {"n:0", "n:10000"}},
        {"local r = client():Open(U .. '/big'); local z = net.ReadBlock(r, 0);"
         " local b = net.ReadBlock(r, 2.7); net.Close(r); return z, b",
         {"b:", "b:ab"}},
        // A block far larger than any body is read as far as the body goes.
        {"local r = client():Open(U .. '/big'); local t = {};"
         " while true do local b = net.ReadBlock(r, 2^40); if not b then break end;"
         " t[#t + 1] = b end; net.Close(r); local s = table.concat(t);"
         " return #s, s == body(client():Open(U .. '/big'))",
         {"n:10000", "true"}},
    });
    // The body has only letters, so it can be pasted inside a [[ ]] long string without any
    // escaping.
    EXPECT_EQ(lua.Results("return body(client():Open(U .. '/big')) == [[" + big + "]]"),
              Results{"true"});

    vidlark::test::TempDir dir;
    const std::string file = (dir.path() / "saved.bin").string();
    // F holds the target path as a wide text for the SaveToFile cases below.
    lua.Run("F = L'" + file + "'");
    // A save returns nil on success. The second save to the same path, with false as the third
    // argument, returns "The file exists.".
    ExpectAll({
        {"local r = client():Open(U .. '/big'); local a = net.SaveToFile(r, F, false);"
         " net.Close(r); return a",
         {"nil"}},
        {"local r = client():Open(U .. '/chunked'); local a = net.SaveToFile(r, F, false);"
         " net.Close(r); return a",
         {"w:The file exists."}},
    });
    std::ifstream in(file, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The file holds the 10000 bytes of the body.
    EXPECT_EQ(saved.str(), big);

    // A path written with backslashes, as iox takes paths, names the file iox would.
    const std::string folder = dir.path().string();
    // The Lua text '\\\\' inside this C++ literal reaches Lua as '\\', which is one backslash, so
    // the path given to SaveToFile ends in "\back.bin".
    lua.Run("D = L'" + folder + "'");
    ExpectAll({
        {"local r = client():Open(U .. '/chunked');"
         " local a = net.SaveToFile(r, D .. L'\\\\back.bin', false); net.Close(r);"
         " return a",
         {"nil"}},
    });
    // The file lands inside the folder, and no file is created whose name contains the backslash.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "back.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder + "\\back.bin"));
}

// A 404 is an ordinary response whose body is read. Refused connections, unknown schemes, bad URLs
// and bad arguments come back as values (nil and a wide system text, or the text alone), not as
// script errors.
TEST_F(NetLua, StatusAnswersAndNetworkFailuresAreValues) {
    server.Route("/missing", HttpReply::Status(404, "no such page"));
    // UnusedLoopbackPort gives a port with no listener, so the connection is refused at once.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(vidlark::test::UnusedLoopbackPort()) + "/x";
    // BeginPost to the refused address returns nil, and the failure only shows in Proceed, which
    // returns nil and the text. A rejected code page returns the error text and leaves the page at
    // 0.
    ExpectAll({
        {"return body(client():Open(U .. '/missing'))", {"b:no such page"}},
        {"return client():Open('" + refused + "')",
         {"nil", "w:A connection with the server could not be established"}},
        {"local c = client(); c:AddParam(L'a', L'b'); return c:BeginPost('" + refused +
             "'), c:Proceed(100)",
         {"nil", "nil", "w:A connection with the server could not be established"}},
        {"return client():Open(L'ftp://127.0.0.1/x')",
         {"nil", "w:The URL does not use a recognized protocol"}},
        // Bytes that are not UTF-8 decode as U+FFFD, as everywhere in the program.
        {"return client():Open('http://\\255/')", {"nil", "w:The URL is invalid"}},
        {"local c = client(); return c:AddHeader(L'Bad:Name', L'v')",
         {"w:The parameter is incorrect."}},
        {"local c = client(); return c:SetAnsiCodePage(123456), c:GetAnsiCodePage()",
         {"w:The parameter is incorrect.", "n:0"}},
    });
}

TEST_F(NetLua, AnsiCodePageForParameters) {
    server.Route("/echo", Echo);
    // 1252.8 is stored as 1252. With UTF-8 off, the ä is sent as the single byte %E4 instead of
    // %C3%A4.
    ExpectAll({
        {"local c = client(); c:SetUseUtf8(false); c:SetAnsiCodePage(1252.8);"
         " c:AddParam(L'q', L'\\195\\164'); return c:GetUseUtf8(), c:GetAnsiCodePage(),"
         " body(c:Open(U .. '/echo'))",
         {"false", "n:1252", "b:GET /echo?q=%E4"}},
    });
}

TEST_F(NetLua, ProxyAndProxyAccount) {
    // The far address is on loopback too, so nothing leaves the machine.
    server.Route("http://127.0.0.2:1/watch", [](const HttpRequest& req) {
        // The local server plays the proxy. A proxied request names the absolute far address as
        // its target, and this route matches that target.
        return HttpReply::Text("via proxy " + req.Header("Proxy-Authorization").value_or("-"));
    });
    const std::string proxy = "127.0.0.1:" + std::to_string(server.Port());
    // With a proxy user, a Proxy-Authorization header is sent. With an empty byte user and only a
    // password, none is sent.
    ExpectAll({
        {"local c = net.Init('A', '" + proxy +
             "', L'pu', L'pw');"
             " return body(c:Open('http://127.0.0.2:1/watch'))",
         {"b:via proxy Basic cHU6cHc="}},
        {"local c = net.Init('A', '" + proxy +
             "', '', L'pw');"
             " return body(c:Open('http://127.0.0.2:1/watch'))",
         {"b:via proxy -"}},
    });
    // Four empty texts: the system's settings, here the proxy of the environment.
    setenv("http_proxy", ("http://" + proxy).c_str(), 1);
    const Results viaEnvironment =
        lua.Results("return body(client():Open('http://127.0.0.2:1/watch'))");
    // The variable is removed before the expectation, so a failing check cannot leave the proxy
    // set for tests that run later.
    unsetenv("http_proxy");
    EXPECT_EQ(viaEnvironment, Results{"b:via proxy -"});
}

TEST_F(NetLua, CollectingAClientEndsItsPost) {
    server.Route("/form", [](const HttpRequest& req) { return HttpReply::Text(req.body); });
    // 50000 bytes keep Proceed(100) from finishing. The client is then dropped and the collector
    // run twice while the post is still open.
    ASSERT_EQ(lua.Run("local c = client(); c:AddParam(L'k', L'" + std::string(50000, 'z') +
                      "'); c:BeginPost(U .. '/form'); assert(c:Proceed(100) == nil);"
                      " c = nil; collectgarbage(); collectgarbage()"),
              "");
    // Collection freed the client, and the server kept the unfinished post as one incomplete
    // request.
    EXPECT_EQ(Handles().ClientCount(), 0u);
    EXPECT_TRUE(HttpServer::WaitUntil([&] { return server.IncompleteRequests() == 1; }));
}

TEST_F(NetLua, ArgumentErrors) {
    server.Route("/x", HttpReply::Text("x"));
    // C is a client and R a response, so the cases can hand each function the wrong kind of handle
    // as well as wrong kinds of value.
    ASSERT_EQ(lua.Run("C = client(); R = C:Open(U .. '/x')"), "");
    // Calls made inside a Lua function carry the chunk position, so every message starts with this
    // prefix and then the function's name.
    const std::string at = "[string \"?\"]:1: net.";
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"net.Init(L'a', L'', L'')", "Init error:Wrong type of arguments"},
        {"net.Init(L'a', {}, L'', L'')", "Init error:Wrong type of arguments"},
        {"net.Open(L'x', U)", "Open error:argument error"},
        {"net.Open(R, U)", "Open error:argument error"},
        {"net.Open(C)", "Open error:Wrong type of arguments"},
        {"net.Open(C, true)", "Open error:Wrong type of arguments"},
        {"net.BeginPost(nil, U)", "BeginPost error:argument error"},
        {"net.BeginUpload(C, {})", "BeginUpload error:Wrong type of arguments"},
        {"net.AddParam(C, 'name', L'v')", "AddParam error:Wrong type of arguments"},
        {"net.AddParam(C, L'name', 'v')", "AddParam error:Wrong type of arguments"},
        {"net.AddHeader(C, L'name', 5)", "AddHeader error:Wrong type of arguments"},
        {"net.AddHeader(1, L'name', L'v')", "AddHeader error:argument error"},
        {"net.SetUseUtf8(C, 1)", "SetUseUtf8 error:Wrong type of arguments"},
        {"net.SetUseUtf8(C)", "SetUseUtf8 error:Wrong type of arguments"},
        {"net.GetUseUtf8(R)", "GetUseUtf8 error:argument error"},
        {"net.SetAnsiCodePage(C, '1252')", "SetAnsiCodePage error:Wrong type of arguments"},
        {"net.GetAnsiCodePage()", "GetAnsiCodePage error:argument error"},
        {"net.Proceed(C, '10')", "Proceed error:argument error"},
        {"net.Proceed(R, 10)", "Proceed error:argument error"},
        {"net.Cancel({})", "Cancel error:argument error"},
        {"net.GetHeader(C, L'x')", "GetHeader error:argument error"},
        {"net.GetHeader(R)", "GetHeader error:Wrong type of arguments"},
        {"net.GetLength(C)", "GetLength error:argument error"},
        {"net.ReadBlock(R)", "ReadBlock error:argument error"},
        {"net.ReadBlock(R, '10')", "ReadBlock error:argument error"},
        {"net.ReadBlock(C, 10)", "ReadBlock error:argument error"},
        {"net.SaveToFile(R, 'path', true)", "SaveToFile error:argument error"},
        {"net.SaveToFile(R, L'path', nil)", "SaveToFile error:argument error"},
        {"net.SaveToFile(C, L'path', true)", "SaveToFile error:argument error"},
        {"net.Close(C)", "Close error:argument error"},
        {"net.Close(newproxy())", "Close error:argument error"},
        {"net.UrlEscape({})", "UrlEscape error:Wrong type of arguments"},
        {"net.UrlEscape()", "UrlEscape error:Wrong type of arguments"},
        {"net.UrlUnEscape(true)", "UrlUnEscape error:Wrong type of arguments"},
    };
    for (const auto& c : cases) {
        // Each call is wrapped in a function inside pcall so the error gets the position prefix,
        // and the expected result is false and the full byte message.
        EXPECT_EQ(lua.Results(std::string("return pcall(function() return ") + c.call + " end)"),
                  (Results{"false", "b:" + at + c.error}))
            << c.call;
    }
}

TEST_F(NetLua, EscapeAndUnEscape) {
    // Empty results give nil, and '%00x' ends at the zero, so it is empty too. 1.5 is escaped
    // through its text, so "." becomes %2E. 1000 '/' would take 3000 bytes but are cut at 2082,
    // which is 694 escapes.
    ExpectAll({
        {"return net.UrlEscape('a b+c/\\195\\164'), net.UrlEscape(L'a b+c/\\195\\164')",
         {"b:a%20b+c%2F%C3%A4", "b:a%20b+c%2F%C3%A4"}},
        {"return net.UrlUnEscape('%u00e4%41'), net.UrlUnEscape(L'%u00e4%41')",
         {"b:\xC3\xA4"
          "A",
          "b:\xC3\xA4"
          "A"}},
        {"return net.UrlEscape(''), net.UrlUnEscape(L''), net.UrlUnEscape('%00x')",
         {"nil", "nil", "nil"}},
        {"return net.UrlEscape(1.5), net.UrlUnEscape(12)", {"b:1%2E5", "b:12"}},
        {"return #net.UrlEscape(string.rep('/', 1000)), #net.UrlUnEscape(string.rep('x', 3000))",
         {"n:2082", "n:2083"}},
    });
}

// The client is collected while its two responses stay reachable through R1 and R2. R1 is still
// read to its end and closed by body.
TEST_F(NetLua, HandlesAreCheckedAndFreed) {
    server.Route("/x", HttpReply::Text("xyz"));
    // A response outlives its client; leftovers are counted by the state's table of handles.
    ExpectAll({
        {"local c = client(); R1 = c:Open(U .. '/x'); R2 = c:Open(U .. '/x'); c = nil;"
         " collectgarbage(); collectgarbage(); return body(R1)",
         {"b:xyz"}},
    });
    EXPECT_EQ(Handles().ClientCount(), 0u);
    EXPECT_EQ(Handles().ResponseCount(), 1u);  // R2 is still open
    // Closing R2 twice raises on the second call. __gc on the same client twice, on a number and
    // on the response R1 raises nothing, and the finalized client then fails as an argument.
    ExpectAll({
        {"net.Close(R2); return pcall(net.Close, R2)",
         {"false", "b:net.Close error:argument error"}},
        {"local c = client(); net.__gc(c); net.__gc(c); net.__gc(5); net.__gc(R1);"
         " return pcall(net.Open, c, U)",
         {"false", "b:net.Open error:argument error"}},
    });
    // R2 was closed and R1 finalized by the explicit __gc, so no handles are left.
    EXPECT_EQ(Handles().ResponseCount(), 0u);
    EXPECT_EQ(Handles().ClientCount(), 0u);

    // What a script leaves open goes with its state (the sanitizer build checks for leaks).
    server.Route(
        "/long",
        HttpReply::Text(std::string(1 << 20, 'x')).Pieces(4096, std::chrono::milliseconds(20)));
    {
        // A separate state opens net without a name argument. It leaves a response open in the
        // middle of a 1 MiB body that takes about 256 pieces × 20 ms ≈ 5 s to send, so that
        // response is still open when the fixture closes the state at the end of the block.
        LuaFixture other;
        lua_pushcfunction(other.L(), luaopen_net);
        lua_call(other.L(), 0, 0);
        ASSERT_EQ(other.Run("C = net.Init(L'', L'', L'', L''); R = C:Open('" + server.Url("/long") +
                            "'); assert(net.ReadBlock(R, 10))"),
                  "");
        EXPECT_EQ(vidlark::net::HandlesOf(other.L())->ResponseCount(), 1u);
    }
}
