#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/SplashScreenEx.h"
#include "ui_app.h"

using vidlark::test::UiApp;
using namespace vidlark::ui;
using Phase = CSplashScreenEx::Phase;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// A picture from rows of characters: 'W' white, 'w' white with no alpha, 'n' a near white,
// 'o' an opaque colour, 'k' black.
QImage Picture(const std::vector<std::string>& rows,
               QImage::Format format = QImage::Format_ARGB32) {
    const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    QImage image(width, static_cast<int>(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            switch (rows[y][x]) {
                case 'W':
                    image.setPixel(x, y, kWhite);
                    break;
                case 'w':
                    image.setPixel(x, y, 0x00FFFFFF);
                    break;
                case 'n':
                    image.setPixel(x, y, 0xFFFFFFFE);
                    break;
                case 'o':
                    image.setPixel(x, y, 0xFF2080C0);
                    break;
                default:
                    image.setPixel(x, y, 0xFF000000);
                    break;
            }
        }
    }
    return image.convertToFormat(format);
}

bool IsWhite(QRgb pixel) {
    return (pixel & RGB_MASK) == (kWhite & RGB_MASK);
}

// Every pixel of `picture` is in `region` exactly when it is not white, and nothing outside it.
void ExpectExactlyNonWhite(const QRegion& region, const QImage& picture) {
    // The region drawn over a blank copy of the picture: every pixel once, so overlapping
    // rectangles show up as a count above 1.
    std::vector<int> covered(static_cast<size_t>(picture.width()) * picture.height());
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (picture.rect().contains(x, y))
                    ++covered[static_cast<size_t>(y) * picture.width() + x];
    }
    int kept = 0;
    std::string wrong;  // the first pixels the region gets wrong
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool white = IsWhite(picture.pixel(x, y));
            kept += white ? 0 : 1;
            const int times = covered[static_cast<size_t>(y) * picture.width() + x];
            if (times != (white ? 0 : 1) && wrong.size() < 80)
                wrong += " " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    EXPECT_EQ(wrong, "");
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    EXPECT_EQ(area, kept);
    if (kept > 0) {
        EXPECT_TRUE(picture.rect().contains(region.boundingRect()));
    }
}

int WhiteCount(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += IsWhite(picture.pixel(x, y)) ? 1 : 0;
    return count;
}

// The white pixels joined to the picture's edge through white neighbours (4-connected).
int WhiteReachableFromTheEdge(const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    std::vector<char> seen(static_cast<size_t>(w) * h);
    std::vector<QPoint> todo;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || seen[static_cast<size_t>(y) * w + x] ||
            !IsWhite(picture.pixel(x, y)))
            return;
        seen[static_cast<size_t>(y) * w + x] = 1;
        todo.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    int reached = 0;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        ++reached;
        visit(p.x() + 1, p.y());
        visit(p.x() - 1, p.y());
        visit(p.x(), p.y() + 1);
        visit(p.x(), p.y() - 1);
    }
    return reached;
}

// A clock the test moves by hand.
struct DrivenClock {
    std::int64_t now = 0;
    CSplashScreenEx::Clock Get() {
        return [this] { return now; };
    }
};

void ProcessDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Step {
    std::int64_t at;
    Phase phase;
    double opacity;
};

// Moves the clock through `steps`, each showing the splash in its phase and opacity, then to
// `end`, where the splash is hidden and, once deletions ran, gone.
void DriveToTheEnd(QPointer<CSplashScreenEx> splash, DrivenClock& clock,
                   const std::vector<Step>& steps, std::int64_t end) {
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        clock.now = s.at;
        splash->Advance();
        EXPECT_EQ(splash->phase(), s.phase);
        EXPECT_NEAR(splash->windowOpacity(), s.opacity, 1.0 / 255 + 1e-9);
        EXPECT_TRUE(splash->isVisible());
    }
    clock.now = end;
    splash->Advance();
    EXPECT_EQ(splash->phase(), Phase::Done);
    EXPECT_FALSE(splash->isVisible());
    ProcessDeletes();
    EXPECT_TRUE(splash.isNull());
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { UiApp(); }
    // A splash on the test's clock with a plain picture, not shown yet.
    CSplashScreenEx* NewSplash(bool fade) {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(0xFF204060);
        auto* splash = new CSplashScreenEx(fade, clock.Get());
        splash->SetBitmap(picture);
        return splash;
    }
    void TearDown() override {
        // A splash a failed check left behind must not show in the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CSplashScreenEx*>(w))
                delete w;
    }
    DrivenClock clock;
};

}  // namespace

TEST(SplashRegion, LeavesOutExactlyTheWhitePixels) {
    UiApp();
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int rects;  // maximal runs
    } cases[] = {
        {"all white", {"WWW", "WWW"}, 0},
        {"no white", {"ook", "kko"}, 2},
        {"runs between white", {"WooWWkW", "oWoWoWo", "WWWWWWW", "kkkkWWW"}, 7},
        {"white edges", {"WoW", "oWo", "WoW"}, 4},
        {"alpha is ignored", {"wowWo", "wwwww"}, 2},
        {"near white stays", {"nWn", "WnW"}, 3},
        {"one pixel", {"o"}, 1},
        {"empty picture", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888}) {
            const QImage picture = Picture(c.rows, format);
            const QRegion region = PictureRegion(picture, CSplashScreenEx::kTransparent);
            ExpectExactlyNonWhite(region, picture);
            EXPECT_EQ(region.rectCount(), c.rects) << "format " << format;
        }
    }
    // Another transparent colour cuts that colour, and white stays.
    const QImage picture = Picture({"okWo"});
    const QRegion region = PictureRegion(picture, 0x2080C0);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(1, 0)));
    EXPECT_TRUE(region.contains(QPoint(2, 0)));
    EXPECT_FALSE(region.contains(QPoint(3, 0)));
}

TEST_F(SplashTest, WindowTakesThePicturesShapeAndSizeCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        int width, height;
    } cases[] = {{101, 51}, {100, 50}, {screen.width() + 1, screen.height() + 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(0xFF336699);
        for (int x = 0; x < 30; x += 3)  // white dots in the first row and a white last row
            picture.setPixel(x, 0, kWhite);
        for (int x = 0; x < c.width; ++x)
            picture.setPixel(x, c.height - 1, kWhite);
        CSplashScreenEx splash(false, clock.Get());
        ASSERT_TRUE(splash.SetBitmap(picture));
        EXPECT_EQ(splash.size(), picture.size());
        // Centred, the halves truncated towards zero (also when the picture is larger).
        EXPECT_EQ(splash.pos(), screen.topLeft() + QPoint((screen.width() - c.width) / 2,
                                                          (screen.height() - c.height) / 2));
        ExpectExactlyNonWhite(splash.mask(), picture);
        EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    }
}

TEST_F(SplashTest, ProgramPictureIsCompiledInAndCutAlongItsWhiteGround) {
    QPointer<CSplashScreenEx> splash = ShowSplashWindow(false, clock.Get());
    ASSERT_NE(splash, nullptr);
    const QImage& picture = splash->picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(splash->size(), picture.size());
    ExpectExactlyNonWhite(splash->mask(), picture);
    // The corners are cut away, the middle is kept.
    EXPECT_FALSE(splash->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(splash->mask().contains(picture.rect().center()));
    // Every white pixel belongs to the ground around the card: the card itself has no holes
    // through which the desktop would show.
    EXPECT_EQ(WhiteReachableFromTheEdge(picture), WhiteCount(picture));
    delete splash;
}

TEST_F(SplashTest, FadesInStaysAndFadesOutThenIsGone) {
    QPointer<CSplashScreenEx> splash = NewSplash(true);
    EXPECT_EQ(splash->phase(), Phase::Created);
    EXPECT_FALSE(splash->isVisible());
    splash->Show();
    DriveToTheEnd(splash, clock,
                  {
                      {0, Phase::FadingIn, 0.0},
                      {125, Phase::FadingIn, 0.25},
                      {250, Phase::FadingIn, 0.5},
                      {499, Phase::FadingIn, 0.998},
                      {500, Phase::Shown, 1.0},
                      {1500, Phase::Shown, 1.0},
                      {2499, Phase::Shown, 1.0},
                      {2500, Phase::FadingOut, 1.0},
                      {2550, Phase::FadingOut, 0.75},
                      {2650, Phase::FadingOut, 0.25},
                      {2699, Phase::FadingOut, 0.005},
                  },
                  2700);
}

TEST_F(SplashTest, EachPhaseStartsWhenTheLastOneWasSeenToEnd) {
    // A busy start-up dispatches late: the stay is counted from the end of the fade-in, and
    // the fade-out from the first look after the stay, whole.
    QPointer<CSplashScreenEx> splash = NewSplash(true);
    splash->Show();
    DriveToTheEnd(splash, clock,
                  {
                      {9000, Phase::Shown, 1.0},
                      {10999, Phase::Shown, 1.0},
                      {20000, Phase::FadingOut, 1.0},
                      {20100, Phase::FadingOut, 0.5},
                  },
                  20200);
}

TEST_F(SplashTest, WithoutOpacityItShowsAndHidesAtOnce) {
    // The offscreen platform blends no window opacity, as X11 without a compositing manager.
    EXPECT_FALSE(WindowOpacitySupported());
    QPointer<CSplashScreenEx> splash = NewSplash(false);
    splash->Show();
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->phase(), Phase::Shown);
    DriveToTheEnd(splash, clock,
                  {
                      {0, Phase::Shown, 1.0},
                      {300, Phase::Shown, 1.0},
                      {600, Phase::Shown, 1.0},
                      {1999, Phase::Shown, 1.0},
                  },
                  2000);
}

TEST_F(SplashTest, WithoutPictureNothingShowsAndTheSplashGoes) {
    for (bool fade : {true, false}) {
        SCOPED_TRACE(fade);
        QPointer<CSplashScreenEx> splash = new CSplashScreenEx(fade, clock.Get());
        EXPECT_FALSE(splash->SetBitmap(QImage()));
        splash->Show();
        EXPECT_EQ(splash->phase(), Phase::Done);
        EXPECT_FALSE(splash->isVisible());
        ProcessDeletes();
        EXPECT_TRUE(splash.isNull());
    }
}

TEST_F(SplashTest, MouseAndKeysDoNotEndIt) {
    QPointer<CSplashScreenEx> splash = ShowSplashWindow(false, clock.Get());
    ASSERT_NE(splash, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splash, &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(splash, &key);
    ProcessDeletes();
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->phase(), Phase::Shown);
    delete splash;
}

TEST_F(SplashTest, ASplashStillShowingWhenTheEventLoopEndsGoesWithIt) {
    QPointer<CSplashScreenEx> splash = ShowSplashWindow(true, clock.Get());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->phase(), Phase::FadingIn);
    // The user quits within the splash's time: the loop ends before its course does.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_TRUE(splash.isNull());
}
