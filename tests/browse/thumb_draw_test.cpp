/*
 * Tests how ThumbImage::Draw places its bitmap in a target rectangle on a Qt canvas. Each case
 * loads a two-tone image whose decoded bitmap has exactly the given size, draws it onto a white
 * canvas, and compares the bounding box of the non-background pixels with the expected rectangle.
 * A bitmap side smaller than the target's is centred and a larger one squeezed to fit; sampled
 * pixels show blue at the top and red at the bottom. Without a bitmap, Draw returns 0 and paints
 * nothing.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "browse/image_fixtures.h"
#include "browse/thumbs/ThumbImage.h"

using vidlark::ThumbImage;
using namespace vidlark::test;

namespace {

constexpr QRgb kBackground = qRgb(255, 255, 255);
constexpr std::uint32_t kTop = 0x0000C0;     // blue
constexpr std::uint32_t kBottom = 0xC00000;  // red

// Any pixel with all three channels above 220 counts as background.
bool IsBackground(QRgb c) {
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}

// The rectangle of painted pixels.
QRect Painted(const QImage& canvas) {
    // Starts as a null rectangle; the union keeps it null when nothing is painted, which the empty
    // test relies on.
    QRect r;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (!IsBackground(canvas.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

// A thumbnail whose bitmap is exactly width x height: the source already has the target's
// proportions, with a blue upper and a red lower half.
void LoadTwoTone(ThumbImage& t, unsigned width, unsigned height) {
    auto src = MakeTwoTone(width, height, kTop, kBottom);
    const auto bmp = Encode(src.get(), FIF_BMP);
    // Set before loading; the two asserts below make sure the bitmap is exactly width by height,
    // so any later resizing comes from Draw alone.
    t.targetSize = 240;
    t.quality = 75;
    ASSERT_GT(t.LoadFromDownload(bmp.data(), static_cast<std::int32_t>(bmp.size())), 0);
    ASSERT_EQ(FreeImage_GetWidth(t.Bitmap()), width);
    ASSERT_EQ(FreeImage_GetHeight(t.Bitmap()), height);
}

struct DrawCase {
    const char* name;
    unsigned width;
    unsigned height;
    QRect target;  // left, top, width, height
    QRect expected;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbDraw : public testing::TestWithParam<DrawCase> {};

TEST_P(ThumbDraw, CentresSmallerSidesAndSqueezesLargerOnes) {
    const DrawCase& c = GetParam();
    ThumbImage t;
    LoadTwoTone(t, c.width, c.height);
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(kBackground);
    {
        QPainter painter(&canvas);
        // Draw takes left, top, right and bottom, with right and bottom one past the last pixel,
        // and returns 1 when it drew.
        EXPECT_EQ(t.Draw(&painter, c.target.left(), c.target.top(),
                         c.target.left() + c.target.width(), c.target.top() + c.target.height()),
                  1);
    }
    const QRect painted = Painted(canvas);
    EXPECT_EQ(painted, c.expected)
        << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();
    // Rows run top-down: blue at the top, red at the bottom.
    const QRgb top = canvas.pixel(painted.center().x(), painted.top() + 2);
    const QRgb bottom = canvas.pixel(painted.center().x(), painted.bottom() - 2);
    EXPECT_GT(qBlue(top), 150);
    EXPECT_LT(qRed(top), 60);
    EXPECT_GT(qRed(bottom), 150);
    EXPECT_LT(qBlue(bottom), 60);
}

// Centring rounds down: (300 - 240) / 2 gives 30 and (200 - 135) / 2 gives 32; at an offset of 10
// in a target 301 wide, (301 - 240) / 2 is 30, so the image starts at 40.
INSTANTIATE_TEST_SUITE_P(Rectangles, ThumbDraw,
                         testing::Values(DrawCase{"squeezed_both", 240, 180, QRect(0, 0, 120, 90),
                                                  QRect(0, 0, 120, 90)},
                                         DrawCase{"centred_both", 240, 135, QRect(0, 0, 300, 200),
                                                  QRect(30, 32, 240, 135)},
                                         DrawCase{"squeezed_width_centred_height", 240, 135,
                                                  QRect(0, 0, 120, 200), QRect(0, 32, 120, 135)},
                                         DrawCase{"offset_rectangle_centred", 240, 135,
                                                  QRect(10, 20, 301, 200), QRect(40, 52, 240, 135)},
                                         DrawCase{"exact_fit", 240, 180, QRect(50, 60, 240, 180),
                                                  QRect(50, 60, 240, 180)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbDrawEmpty, WithoutBitmapNothingIsDrawn) {
    ThumbImage t;
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(kBackground);
    {
        QPainter painter(&canvas);
        EXPECT_EQ(t.Draw(&painter, 0, 0, 100, 100), 0);
    }
    EXPECT_TRUE(Painted(canvas).isNull());
}

}  // namespace
