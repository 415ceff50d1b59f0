// The program's own Flash handles load what no handler supplies, with the program's agent.
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "app/app_fixture.h"
#include "app/catalogs/catalog_files.h"
#include "common/utf.h"
#include "flashkit/swf_builder.h"
#include "platform/flashkit/ui/FlashWindow.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

// The handler always fails, so each handle has to fetch every resource itself.
HRESULT NeverSupplies(const char16_t*, IFlashStream**, HFPC, std::intptr_t) {
    return E_FAIL;  // what the player view's handler answers
}

TEST_F(AppTest, FlashHandlesOfTheProgramLoadMoviesByAddressThemselves) {
    SwfBuilder movie;
    // The movie pushes a relative path, which resolves against the movie's own address to
    // /p/skin/next.xml.
    movie.DoAction(Actions().PushStrings({"skin/next.xml"}).End());
    const Bytes swf = movie.Cws();
    HttpServer server;
    server.Route("/p/player.swf", HttpReply::Text(std::string(swf.begin(), swf.end()),
                                                  "application/x-shockwave-flash"));
    // The agent is set here so that every request the handles send can be checked for it.
    settings->WriteString(catalogs::kSettingsSection, u"Agent", u"VidlarkAppTest/8");
    AppEnvironment env = Env();
    env.flash = FlashApi{};  // the real kit
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.mainFrame(), nullptr);

    const struct {
        HFPC handle;
        const char* name;
    } handles[] = {{app.m_hFlashPlayer, "player"}, {app.m_hFlashQueue, "queue"}};
    for (const auto& h : handles) {
        SCOPED_TRACE(h.name);
        // The cookie is kept so this handler can be removed again before the next handle is tried.
        const std::uint32_t cookie =
            FPC_AddOnLoadExternalResourceHandlerW(h.handle, &NeverSupplies, 0);
        FlashWindow* window = FPC_CreateFlashWindow(h.handle, app.mainFrame());
        // The query names the data file by its full address on the server; loading that file is
        // the second request.
        const std::string query = std::string("?file=") + server.Url("/data/") + h.name + ".xml";
        // The server keeps the requests of both handles, so only those after this count belong to
        // the current handle.
        const std::size_t before = server.RequestCount();
        FPC_PutMovieW(window, Utf8ToUtf16(server.Url("/p/player.swf" + query)).c_str());
        // Events are pumped while waiting, until three requests arrive: the movie, its data file
        // and the skin file.
        const bool allAsked = HttpServer::WaitUntil([&] {
            QCoreApplication::processEvents();
            return server.RequestCount() - before >= 3;
        });
        ASSERT_TRUE(allAsked);
        const auto requests = server.Requests();
        std::vector<std::string> targets;
        for (std::size_t i = before; i < requests.size(); ++i) {
            targets.push_back(requests[i].target);
            EXPECT_EQ(requests[i].Header("User-Agent"), std::string("VidlarkAppTest/8"));
        }
        EXPECT_EQ(targets, (std::vector<std::string>{"/p/player.swf" + query,
                                                     std::string("/data/") + h.name + ".xml",
                                                     "/p/skin/next.xml"}));
        FPC_RemoveOnLoadExternalResourceHandler(h.handle, cookie);
        // The window is deleted before the next handle gets its own window.
        delete window;
    }
    // The test also expects that no message box was shown by either load.
    EXPECT_TRUE(boxes.texts().empty());
    app.ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
