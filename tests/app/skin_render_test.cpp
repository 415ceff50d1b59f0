// The built-in skins as drawn: spin buttons show their arrows and the video lists' header text
// stands out from its background, in every skin. Compared by contrast, never by exact pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "app/app_fixture.h"
#include "browse/list/PLHeaderCtrl.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;

double Luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// How far each pixel of `area` stands out from the background of its row: the colour at the
// row's left end (backgrounds may be gradients from top to bottom, glyphs keep off the ends).
template <class Each>
void ForEachContrast(const QImage& image, const QRect& area, Each&& each) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb bg = image.pixel(area.left(), y);
        for (int x = area.left(); x <= area.right(); ++x)
            each(y - area.top(), Contrast(image.pixel(x, y), bg));
    }
}

// The pixels of `area` that stand out from their background, as the width of each row.
std::vector<int> GlyphRows(const QImage& image, const QRect& area) {
    std::vector<int> widths(static_cast<size_t>(area.height()), 0);
    ForEachContrast(image, area, [&](int row, double c) { widths[row] += c >= 2.0; });
    std::vector<int> rows;
    std::copy_if(widths.begin(), widths.end(), std::back_inserter(rows),
                 [](int n) { return n > 0; });
    return rows;
}

class SkinRenderTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        EnsureQApplication();
        const fs::path file = BinDir() / "skins" / (std::string(GetParam()) + ".qss");
        ASSERT_TRUE(fs::exists(file)) << file;
        qApp->setStyleSheet(QString::fromStdString(ReadFileBytes(file)));
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(SkinRenderTest, SpinButtonsShowArrowsPointingTheirWay) {
    QSpinBox box;
    box.setRange(0, 20);
    box.setValue(5);  // both ways open
    box.resize(120, box.sizeHint().height() + 6);
    box.ensurePolished();
    const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStyleOptionSpinBox opt;
    opt.initFrom(&box);
    opt.rect = box.rect();
    opt.subControls = QStyle::SC_All;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = true;
    for (const auto sub : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        SCOPED_TRACE(sub == QStyle::SC_SpinBoxUp ? "up" : "down");
        const QRect button = box.style()->subControlRect(QStyle::CC_SpinBox, &opt, sub, &box);
        ASSERT_GE(button.width(), 8);
        ASSERT_GE(button.height(), 6);
        // Inside the button's own edges: a glyph of a few rows, not a flat line.
        const std::vector<int> rows = GlyphRows(image, button.adjusted(2, 2, -2, -2));
        ASSERT_GE(rows.size(), 3u) << "no arrow drawn";
        // An arrow narrows towards its point: up at the top, down at the bottom.
        const int tip = sub == QStyle::SC_SpinBoxUp ? rows.front() : rows.back();
        const int base = sub == QStyle::SC_SpinBoxUp ? rows.back() : rows.front();
        EXPECT_LT(tip, base) << testing::PrintToString(rows);
    }
}

TEST_P(SkinRenderTest, ListHeaderTextStandsOutFromItsBackground) {
    CPLHeaderCtrl header;
    header.InsertItem(0, QStringLiteral("WWWWWW"), 120, Qt::AlignLeft);
    header.InsertItem(1, QStringLiteral("MMMMMM"), 120, Qt::AlignLeft);
    header.resize(240, header.sizeHint().height());
    header.ensurePolished();
    const QImage image = header.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < header.GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        const QRect area = header.GetItemRect(i).adjusted(2, 2, -2, -2);
        ASSERT_FALSE(area.isEmpty());
        double best = 1;
        ForEachContrast(image, area, [&](int, double c) { best = std::max(best, c); });
        EXPECT_GE(best, 3.0) << "text hardly differs from its background";
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltinSkins, SkinRenderTest,
                         ::testing::Values("blue", "aqua", "classic", "sky", "black", "silver",
                                           "graphite"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vidlark::test
