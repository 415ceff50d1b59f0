// The kit's own loader against the local test server.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/utf.h"
#include "flashkit/kit_fixture.h"
#include "flashkit/swf_builder.h"
#include "platform/flashkit/HttpResourceLoader.h"
#include "platform/flashkit/SwfReader.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using namespace vidlark::flashkit;

// Copies the bytes one char each, so they can be served as a text body or compared with one.
std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class LoaderTest : public ::testing::Test {
protected:
    // Sets the agent that later tests check, and builds a compressed movie naming next.swf. It
    // then routes the movie, the media, a redirect to the media, an XML file, and a 404 page whose
    // body is the movie itself.
    void SetUp() override {
        SetUserAgent(u"FlashLoadTest/3");
        SwfBuilder b;
        b.DoAction(Actions().PushStrings({"next.swf"}).End());
        movie = b.Cws();
        server.Route("/m.swf", HttpReply::Text(Text(movie), "application/x-shockwave-flash"));
        server.Route("/media/v.flv", HttpReply::Text(flv, "video/x-flv"));
        server.Route("/hop.flv", HttpReply::Redirect(302, "/media/v.flv"));
        server.Route("/data.xml", HttpReply::Text(xml, "text/xml"));
        server.Route("/gone.swf", HttpReply::Status(404, Text(movie)));
    }
    // Restores an empty agent, so later tests in the process do not send this one.
    void TearDown() override { SetUserAgent({}); }

    std::optional<LoadedResource> Load(const std::u16string& url) {
        // A new loader for each call, sharing the fixture's stop flag, so setting stop affects
        // every later Load.
        return HttpResourceLoader()(url, stop);
    }

    HttpServer server;
    std::atomic<bool> stop{false};
    Bytes movie;
    // Both bodies run to thousands of bytes, so a partial read shows up as shorter content that is
    // still a prefix.
    const std::string flv = "FLV\x01\x05" + std::string(4000, '\0');
    const std::string xml = "<config>" + std::string(5000, ' ') + "</config>";
};

TEST_F(LoaderTest, MoviesAreReadWholeMediaIsLeftToStreamOtherContentIsOnlySniffed) {
    const auto m = Load(server.Url16("/m.swf"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->content, movie);
    EXPECT_FALSE(m->stream);

    // Media: only its first bytes come; the engine streams it from where it answered.
    for (const char* path : {"/media/v.flv", "/hop.flv"}) {
        const auto v = Load(server.Url16(path));
        ASSERT_TRUE(v) << path;
        ASSERT_TRUE(v->stream) << path;
        // The stream's address is where the media finally answered: for /hop.flv it is the
        // redirect's target, /media/v.flv.
        EXPECT_EQ(v->stream->url, server.Url16("/media/v.flv")) << path;
        EXPECT_LT(v->content.size(), flv.size()) << path;
        EXPECT_TRUE(flv.starts_with(Text(v->content))) << path;
    }

    const auto x = Load(server.Url16("/data.xml"));
    ASSERT_TRUE(x);
    EXPECT_FALSE(x->stream);
    EXPECT_LT(x->content.size(), xml.size());
    EXPECT_TRUE(xml.starts_with(Text(x->content)));

    // The 404 body is the exact movie, so only the status can make the loader refuse it.
    EXPECT_FALSE(Load(server.Url16("/gone.swf"))) << "an error page is not the movie";
    // No server listens on an unused port, so the refused connection must come back as no result.
    EXPECT_FALSE(
        Load(Utf8ToUtf16("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/m.swf")));
}

TEST_F(LoaderTest, OnlyWebAddressesAreAskedFor) {
    const std::string port = std::to_string(server.Port());
    const struct {
        std::string url;
        bool loads;
    } cases[] = {
        {"HTTP://127.0.0.1:" + port + "/m.swf", true},
        {"ftp://127.0.0.1:" + port + "/m.swf", false},
        {"file:///etc/hostname", false},
        {"rtmp://127.0.0.1:" + port + "/vod/m", false},
        {"gopher://127.0.0.1:" + port + "/m.swf", false},
        {"javascript:alert(1)", false},
        {"//127.0.0.1:" + port + "/m.swf", false},
    };
    // The request count shows that a refused address never reaches the server. Only the upper-case
    // HTTP case is fetched, so the scheme is matched regardless of case, and the scheme-relative
    // address is refused too.
    for (const auto& c : cases) {
        const std::size_t before = server.RequestCount();
        const auto got = Load(Utf8ToUtf16(c.url));
        EXPECT_EQ(got.has_value(), c.loads) << c.url;
        EXPECT_EQ(server.RequestCount() - before, c.loads ? 1u : 0u) << c.url;
    }
    // A redirect never leaves the web either.
    server.Route("/to-file.swf", HttpReply::Redirect(302, "file:///etc/hostname"));
    EXPECT_FALSE(Load(server.Url16("/to-file.swf")));

    // Once stop is set, even the good movie gives nothing.
    stop = true;
    EXPECT_FALSE(Load(server.Url16("/m.swf"))) << "a stopped run asks nothing more";
}

TEST_F(LoaderTest, RequestsCarryTheKitsUserAgentAndTheProcesssCookies) {
    // The Set-Cookie from /login must come back on the next request.
    server.Route("/login", HttpReply::Text("ok").Header("Set-Cookie", "flsid=abc; Path=/"));
    ASSERT_TRUE(Load(server.Url16("/login")));
    ASSERT_TRUE(Load(server.Url16("/m.swf")));
    const HttpRequest asked = server.LastRequest();
    EXPECT_EQ(asked.Header("User-Agent"), std::string("FlashLoadTest/3"));
    EXPECT_EQ(asked.Header("Cookie"), std::string("flsid=abc"));

    // The engine is given the cookies that the media's own request carried.
    const auto v = Load(server.Url16("/hop.flv"));
    ASSERT_TRUE(v && v->stream);
    // The stream carries the Cookie header the media's request was sent with, so the engine can
    // repeat it.
    EXPECT_EQ(v->stream->cookie, "flsid=abc");
}

TEST_F(LoaderTest, AMovieIsReadNoFurtherThanTheReaderLooks) {
    Bytes big = SwfBuilder().Fws();
    // An uncompressed movie padded with 1 MiB of zeros past the limit. The loader must keep
    // exactly the first kMaxMovieBytes bytes, unchanged.
    big.resize(kMaxMovieBytes + (1u << 20), 0);
    server.Route("/big.swf", HttpReply::Text(Text(big), "application/x-shockwave-flash"));
    const auto m = Load(server.Url16("/big.swf"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->content.size(), kMaxMovieBytes);
    EXPECT_TRUE(std::equal(m->content.begin(), m->content.end(), big.begin()));
}

}  // namespace
}  // namespace vidlark::test
