// The engine library loaded at run time: one load shared by every thread that asks, the
// functions it resolves, and the failure of a file that is missing or not the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/mpv/MpvLibrary.h"

namespace vidlark::test {
namespace {

using mpvlib::MpvLibrary;

TEST(MpvLibrary, LoadsInTheBackgroundAndEveryCallerGetsTheOneLoad) {
    MpvLibrary lib(mpvlib::kLibraryName);
    EXPECT_EQ(lib.functions(), nullptr);
    lib.StartLoading();
    lib.StartLoading();  // one load only
    std::atomic<int> loaded{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] { loaded += lib.Load() ? 1 : 0; });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(loaded, 8);
    ASSERT_NE(lib.functions(), nullptr);

    // The resolved functions drive a real engine.
    const auto* f = lib.functions();
    mpv_handle* engine = f->mpv_create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(f->mpv_set_option_string(engine, "vo", "null"), 0);
    EXPECT_EQ(f->mpv_set_option_string(engine, "ao", "null"), 0);
    ASSERT_GE(f->mpv_initialize(engine), 0);
    char* idle = f->mpv_get_property_string(engine, "idle-active");
    ASSERT_NE(idle, nullptr);
    EXPECT_STREQ(idle, "yes");
    f->mpv_free(idle);
    f->mpv_terminate_destroy(engine);
}

TEST(MpvLibrary, ALoadWithoutStartLoadsOnTheCallersThread) {
    MpvLibrary lib(mpvlib::kLibraryName);
    EXPECT_TRUE(lib.Load());
    EXPECT_NE(lib.functions(), nullptr);
}

TEST(MpvLibrary, AMissingFileOrAnotherLibraryFails) {
    // A file that is not there, and a real library without the engine's functions.
    for (const char* file : {"libvidlark-no-such-engine.so.2", "libz.so.1"}) {
        MpvLibrary lib(file);
        lib.StartLoading();
        EXPECT_FALSE(lib.Load()) << file;
        EXPECT_FALSE(lib.Load()) << file;  // the answer stays
        EXPECT_EQ(lib.functions(), nullptr) << file;
    }
}

// Whoever asks for the answer gets it once: before the load from the loading thread before any
// waiter goes on, after it at once.
TEST(MpvLibrary, WhenLoadedHearsTheAnswerBeforeOrAfterTheLoad) {
    for (const auto& [file, loads] : {std::pair{mpvlib::kLibraryName, true},
                                      std::pair{"libvidlark-no-such-engine.so.2", false}}) {
        SCOPED_TRACE(file);
        MpvLibrary lib(file);
        std::atomic<int> early{0};
        std::atomic<bool> earlyAnswer{!loads};
        lib.WhenLoaded([&](bool ok) {
            ++early;
            earlyAnswer = ok;
        });
        EXPECT_EQ(early, 0);
        lib.StartLoading();
        EXPECT_EQ(lib.Load(), loads);
        EXPECT_EQ(early, 1);
        EXPECT_EQ(earlyAnswer, loads);
        int late = 0;
        bool lateAnswer = !loads;
        lib.WhenLoaded([&](bool ok) {
            ++late;
            lateAnswer = ok;
        });
        EXPECT_EQ(late, 1);
        EXPECT_EQ(lateAnswer, loads);
        EXPECT_EQ(early, 1);
    }
}

}  // namespace
}  // namespace vidlark::test
