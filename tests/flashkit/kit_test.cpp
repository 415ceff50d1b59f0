/*
 * Tests the kit's process and handle lifecycle and how AskResourceHandlers walks the registered
 * load handlers. Most tests use the KitTest fixture for an attached kit and a loaded handle. They
 * register TestHandlers whose acts log or write into the offered stream, then ask and compare the
 * answer, the call log and the stream content. Table tests remove their handlers by cookie after
 * each case, because the handle outlives the handlers built in each iteration.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "flashkit/kit_fixture.h"

namespace vidlark::test {
namespace {

using flashkit::AskResourceHandlers;

// Turns supplied bytes into a string so expected contents compare as text; empty content gives an
// empty string.
std::string Text(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// A stream of the handler's own that counts its deletions.
class CountedStream : public FlashMemoryStream {
public:
    CountedStream(std::string text, int* deleted)
        : FlashMemoryStream(std::vector<std::uint8_t>(text.begin(), text.end())),
          deleted_(deleted) {}
    // Each destruction bumps the caller's counter, so a test can see whether the kit released a
    // stream it was handed.
    ~CountedStream() override { ++*deleted_; }

private:
    int* deleted_;
};

// Writes text into the stream currently in the slot and returns hr as the handler's answer; the
// slot must hold a stream when this is called.
HRESULT Writes(IFlashStream** slot, std::string_view text, HRESULT hr) {
    (*slot)->Write(text.data(), text.size());
    return hr;
}

TEST(FlashKitProcess, FlashIsInstalledWhenTheMediaEngineCanBeCreated) {
    EXPECT_NE(FPCIsFlashInstalled(), 0);
}

// Runs without the fixture, so it detaches first to show that loading then fails; unloading a
// handle twice, or one that detach already released, reports false.
TEST(FlashKitProcess, HandlesNeedAnAttachedKit) {
    FPC_DetachFromProcess();
    EXPECT_EQ(FPC_LoadRegisteredOCX(), nullptr);
    ASSERT_TRUE(FPC_AttachToProcess());
    HFPC h = FPC_LoadRegisteredOCX();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(FPC_UnloadCode(h));
    EXPECT_FALSE(FPC_UnloadCode(h)) << "a handle is released once";
    HFPC left = FPC_LoadRegisteredOCX();
    FPC_DetachFromProcess();
    EXPECT_FALSE(FPC_UnloadCode(left)) << "detach releases the handles still loaded";
}

TEST_F(KitTest, HandlersAreAskedInOrderUntilOneSupplies) {
    struct Case {
        const char* name;
        std::vector<HRESULT> answers;  // of handlers a, b, c
        bool supplied;
        std::vector<std::string> asked;
        std::string content;
    };
    // The asked column shows the walk stopping at the first S_OK or MK_S_ASYNCHRONOUS, while
    // E_FAIL and other failure codes pass on. The content comes from the handler that stopped it;
    // for example, in "second supplies" a fails, b writes "b" and wins, and c is never asked.
    const Case cases[] = {
        {"all fail", {E_FAIL, E_FAIL, E_FAIL}, false, {"a", "b", "c"}, ""},
        {"first supplies", {S_OK, S_OK, S_OK}, true, {"a"}, "a"},
        {"second supplies", {E_FAIL, S_OK, E_FAIL}, true, {"a", "b"}, "b"},
        {"asynchronous counts as supplied",
         {E_FAIL, MK_S_ASYNCHRONOUS, S_OK},
         true,
         {"a", "b"},
         "b"},
        {"other failure codes pass on",
         {static_cast<HRESULT>(0x80070057u), E_FAIL, S_OK},
         true,
         {"a", "b", "c"},
         "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        std::vector<std::unique_ptr<TestHandler>> handlers;
        std::vector<std::uint32_t> cookies;
        for (std::size_t i = 0; i < 3; ++i) {
            auto h = std::make_unique<TestHandler>();
            h->name = std::string(1, static_cast<char>('a' + i));
            // Captures asked and c by reference and i by value, so each handler returns its own
            // entry of the case's answers and writes its one-letter name.
            h->act = [&, i, name = h->name](const std::u16string&, IFlashStream** slot, HFPC) {
                asked.push_back(name);
                return Writes(slot, name, c.answers[i]);
            };
            cookies.push_back(h->AddTo(handle));
            handlers.push_back(std::move(h));
        }
        const auto answer = AskResourceHandlers(handle, u"http://127.0.0.1/x.flv");
        EXPECT_EQ(answer.supplied, c.supplied);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Text(answer.content), c.content);
        // Without this, the next case would share the handle with handlers whose TestHandler
        // objects were destroyed at the end of this iteration.
        for (auto cookie : cookies)
            FPC_RemoveOnLoadExternalResourceHandler(handle, cookie);
    }
}

TEST_F(KitTest, HandlerGetsTheAddressHandleAndUserValue) {
    TestHandler h{"h", &log, [&](const std::u16string&, IFlashStream**, HFPC got) {
                      EXPECT_EQ(got, handle);
                      return E_FAIL;
                  }};
    h.AddTo(handle);
    // The address holds a non-ASCII character, and the expected log entry shows it survives the
    // UTF-16 to UTF-8 conversion in Thunk.
    AskResourceHandlers(handle, u"http://127.0.0.1/p\u00e4th.swf?a=1");
    EXPECT_EQ(log.calls, std::vector<std::string>{"h:http://127.0.0.1/päth.swf?a=1"});
}

TEST_F(KitTest, StreamInTheSlotWinsOverTheGivenOne) {
    // Shared by every case through reference captures and reset before each one, so deletedAfter
    // counts only that case's released streams.
    int deleted = 0;
    struct Case {
        const char* name;
        std::function<HRESULT(IFlashStream**)> act;
        bool supplied;
        std::string content;
        int deletedAfter;
    };
    // Whatever stream sits in the slot after the call is the answer: the given stream, a
    // replacement the kit deletes once, or none. A replacement is deleted even when the handler
    // fails, and the answer is then unsupplied.
    const Case cases[] = {
        {"written into the given stream", [](IFlashStream** s) { return Writes(s, "given", S_OK); },
         true, "given", 0},
        {"nothing written: the movie gets nothing", [](IFlashStream**) { return S_OK; }, true, "",
         0},
        {"own stream placed in the slot",
         [&](IFlashStream** s) {
             // This text goes into the given stream, which the replacement below supersedes, so
             // "ignored" never reaches the answer.
             Writes(s, "ignored", S_OK);
             *s = new CountedStream("own", &deleted);
             return S_OK;
         },
         true, "own", 1},
        {"own stream placed, then failure: taken and released",
         [&](IFlashStream** s) {
             *s = new CountedStream("own", &deleted);
             return E_FAIL;
         },
         false, "", 1},
        {"slot emptied",
         [](IFlashStream** s) {
             *s = nullptr;
             // An emptied slot still counts as supplied, with empty content.
             return S_OK;
         },
         true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleted = 0;
        TestHandler h{"h", nullptr,
                      [&](const std::u16string&, IFlashStream** s, HFPC) { return c.act(s); }};
        const auto cookie = h.AddTo(handle);
        const auto answer = AskResourceHandlers(handle, u"http://127.0.0.1/a");
        EXPECT_EQ(answer.supplied, c.supplied);
        EXPECT_EQ(Text(answer.content), c.content);
        EXPECT_EQ(deleted, c.deletedAfter);
        FPC_RemoveOnLoadExternalResourceHandler(handle, cookie);
    }
}

TEST_F(KitTest, RemovalByCookieStopsFurtherCalls) {
    TestHandler a{"a", &log, {}}, b{"b", &log, {}};
    const auto ca = a.AddTo(handle);
    const auto cb = b.AddTo(handle);
    // Cookies are nonzero and distinct for each registration, so one cookie names exactly one
    // handler.
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    FPC_RemoveOnLoadExternalResourceHandler(handle, ca);
    FPC_RemoveOnLoadExternalResourceHandler(handle, 9999);  // unknown: nothing happens
    AskResourceHandlers(handle, u"u");
    EXPECT_EQ(log.calls, std::vector<std::string>{"b:u"});
}

TEST_F(KitTest, HandlersMayAddAndRemoveHandlersFromInsideACallback) {
    TestHandler late{"late", &log, {}};
    TestHandler c{"c", &log, {}};
    // Captured by reference, so a's callback sees the cookies assigned after its lambda is built.
    std::uint32_t cookieC = 0, cookieA = 0;
    TestHandler b{"b", &log, {}};
    // During the first ask c is skipped at once and a is gone, while late, added mid-walk, is only
    // called from the next ask on; b runs both times.
    TestHandler a{"a", &log, [&](const std::u16string&, IFlashStream**, HFPC) {
                      FPC_RemoveOnLoadExternalResourceHandler(handle, cookieC);  // a later one
                      FPC_RemoveOnLoadExternalResourceHandler(handle, cookieA);  // itself
                      late.AddTo(handle);
                      return E_FAIL;
                  }};
    cookieA = a.AddTo(handle);
    b.AddTo(handle);
    cookieC = c.AddTo(handle);
    AskResourceHandlers(handle, u"1");
    AskResourceHandlers(handle, u"2");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1", "b:1", "b:2", "late:2"}));
}

TEST_F(KitTest, SoundSwitchIsPerHandle) {
    HFPC other = FPC_LoadRegisteredOCX();
    ASSERT_NE(other, nullptr);
    // Sound starts enabled, and switching it on one handle leaves the other untouched.
    EXPECT_TRUE(FPC_IsSoundEnabled(handle));
    FPC_EnableSound(handle, false);
    EXPECT_FALSE(FPC_IsSoundEnabled(handle));
    EXPECT_TRUE(FPC_IsSoundEnabled(other));
    FPC_EnableSound(handle, true);
    EXPECT_TRUE(FPC_IsSoundEnabled(handle));
    FPC_UnloadCode(other);
    EXPECT_FALSE(FPC_IsSoundEnabled(other)) << "a released handle has no sound";
}

TEST_F(KitTest, HandlesAreIndependent) {
    HFPC other = FPC_LoadRegisteredOCX();
    TestHandler a{"a", &log, {}}, b{"b", &log, {}};
    a.AddTo(handle);
    const auto cb = b.AddTo(other);
    AskResourceHandlers(handle, u"x");
    AskResourceHandlers(other, u"y");
    // A cookie from other removes nothing on handle, so b still answers z.
    FPC_RemoveOnLoadExternalResourceHandler(handle, cb);  // the other handle's cookie
    AskResourceHandlers(other, u"z");
    FPC_UnloadCode(other);
    // Asking an unloaded handle calls none of its handlers, and the other handle keeps working.
    AskResourceHandlers(other, u"gone");
    AskResourceHandlers(handle, u"still");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:x", "b:y", "b:z", "a:still"}));
}

}  // namespace
}  // namespace vidlark::test
