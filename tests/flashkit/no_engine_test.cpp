// A process whose engine library cannot be loaded: no engine is made anywhere, and the Flash
// check says so, which is how start-up learns that the engine is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "platform/flashkit/FlashKit.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/mpv/EngineHost.h"

namespace vidlark::test {
namespace {

TEST(NoEngine, TheFlashCheckFailsAndNoEngineIsMade) {
    mpvlib::Engine().StartLoading();
    EXPECT_EQ(FPCIsFlashInstalled(), 0);
    EXPECT_FALSE(mpvlib::Engine().Load());
    EXPECT_EQ(mpvlib::mpv_create(), nullptr);

    QWidget video;
    flashkit::MediaEngine engine(&video);
    EXPECT_FALSE(engine.ok());
    // Without an engine its calls do nothing.
    engine.Load(QStringLiteral("/nonexistent.flv"), true);
    engine.SetProperty("pause", "yes");
    EXPECT_TRUE(engine.Property("pause").isEmpty());
}

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    // Before anything asks for the engine.
    vidlark::mpvlib::SetEngineFileForTesting("libvidlark-no-such-engine.so.2");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
