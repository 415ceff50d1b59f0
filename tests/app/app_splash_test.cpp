#include <QIcon>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app_fixture.h"
#include "app/ui/SplashScreenEx.h"
#include "app/ui/shell_hooks.h"

using namespace vidlark::test;
using vidlark::ui::CSplashScreenEx;

namespace {

std::vector<CSplashScreenEx*> Splashes() {
    std::vector<CSplashScreenEx*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* splash = dynamic_cast<CSplashScreenEx*>(w))
            found.push_back(splash);
    return found;
}

// Where `shown` is not the picture `source`, beyond what a round trip through premultiplied
// alpha may round (each way by a step, depending on the processor's instructions): opaque
// pixels are equal, and blended over any background no channel of another moves by more than
// two steps. Empty when it is the same picture.
std::string DifferencesBeyondRounding(const QImage& shown, const QImage& source) {
    if (shown.size() != source.size())
        return "size " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32);
    const QImage b = source.convertToFormat(QImage::Format_ARGB32);
    std::string where;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int alpha = qAlpha(q);
            bool same = qAlpha(p) == alpha;
            for (const int shift : {16, 8, 0}) {
                const int step = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
                same = same && (alpha == 255 ? step == 0 : step * alpha <= 2 * 255);
            }
            if (!same && count++ < 8)
                where += " " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels:" + where;
}

}  // namespace

TEST_F(AppTest, StartUpShowsTheSplashWhenTheSettingSaysSo) {
    struct Case {
        const char* name;
        std::optional<int> setting;
        bool shown;
    } cases[] = {
        {"not set", std::nullopt, true},
        {"1", 1, true},
        {"0", 0, false},
        {"-1", -1, true},
        {"2", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "config");
        settings = std::make_unique<vidlark::Settings>(dir / "config" / "Vidlark.ini");
        if (c.setting)
            settings->WriteInt(u"Settings", u"Show Splash Window", *c.setting);
        // The splash's clock stands still: it stays in its first phase however long start-up
        // takes.
        std::int64_t now = 0;
        vidlark::ui::ShellStartupHooks shell(program, [&now] { return now; });
        auto env = Env();
        env.hooks = &shell;
        CKestoClientApp app(std::move(env));
        ASSERT_TRUE(app.InitInstance());
        const auto splashes = Splashes();
        if (c.shown) {
            ASSERT_EQ(splashes.size(), 1u);
            CSplashScreenEx* splash = splashes[0];
            EXPECT_TRUE(splash->isVisible());
            EXPECT_FALSE(splash->picture().isNull());
            EXPECT_EQ(splash->size(), splash->picture().size());
            // No compositing offscreen: shown at once, no fade.
            EXPECT_EQ(splash->phase(), CSplashScreenEx::Phase::Shown);
            EXPECT_EQ(splash->windowOpacity(), 1.0);
            // It goes by itself once its time is up; start-up does not touch it.
            QPointer<CSplashScreenEx> watched = splash;
            now = CSplashScreenEx::kTimeoutMs;
            splash->Advance();
            EXPECT_FALSE(splash->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(watched.isNull());
        } else {
            EXPECT_TRUE(splashes.empty());
        }
        EXPECT_TRUE(app.mainFrame()->isVisible());
        app.ExitInstance();
        for (CSplashScreenEx* left : Splashes())
            delete left;
    }
}

TEST_F(AppTest, TheProgramsOwnHooksShowTheSplash) {
    // The settings the real environment opens must be the test's own.
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> previous =
        before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (dir / "real-config").c_str(), 1);
    auto env = vidlark::AppEnvironment::Real();
    if (previous)
        setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(dynamic_cast<vidlark::ui::ShellStartupHooks*>(env.hooks), nullptr);
    ASSERT_NE(env.hooks, nullptr);
    env.hooks->ShowSplash();
    const auto splashes = Splashes();
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_TRUE(splashes[0]->isVisible());
    delete splashes[0];
}

TEST_F(AppTest, TheMainWindowWearsTheProgramsIcon) {
    const QImage committed(QStringLiteral(VIDLARK_ICON_DIR "/vidlark-256.png"));
    ASSERT_FALSE(committed.isNull());
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    const QIcon icon = app->mainFrame()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(DifferencesBeyondRounding(icon.pixmap(QSize(256, 256)).toImage(), committed), "");
    app->ExitInstance();
}
