#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browse/list/ListRules.h"
#include "browse/list/ListSettings.h"

using namespace vidlark;
using namespace vidlark::list;

TEST(ListRules, RatingBadgeForEachValue) {
    const struct {
        double value;
        char badge;
    } cases[] = {
        {0.0, 0},
        {-1.0, 0},
        {0.01, '1'},
        {1.0, '1'},
        {1.5, '1'},
        {1.51, '2'},
        {2.5, '2'},
        {3.0, '3'},
        {3.5, '3'},
        {4.0, '4'},
        {4.5, '4'},
        {4.51, '5'},
        {5.0, '5'},
        {100, '5'},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RatingFromValue(c.value), c.badge) << c.value;
}

TEST(ListRules, HyperlinkAreaWrapsToTheCellWidth) {
    const struct {
        QRect cell;
        int width, height;
        QRect area;
    } cases[] = {
        {QRect(10, 20, 100, 30), 250, 13, QRect(10, 20, 100, 39)},  // three lines
        {QRect(10, 20, 100, 30), 60, 13, QRect(10, 20, 60, 13)},    // one line, text wide
        {QRect(0, 0, 100, 30), 100, 13, QRect(0, 0, 100, 26)},      // exactly one cell wide
        {QRect(5, 5, 0, 30), 60, 13, QRect()},                      // no width: no area
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HyperlinkArea(c.cell, c.width, c.height), c.area)
            << c.cell.width() << " " << c.width;
    }
}

TEST(ListRules, TwoRowHeaderLayout) {
    // Four columns of a 41-pixel header (odd, so the halves truncate).
    const std::vector<QRect> items = {QRect(0, 0, 32, 41), QRect(32, 0, 100, 41),
                                      QRect(132, 0, 60, 41), QRect(192, 0, 80, 41)};
    const std::vector<QRect> r = TwoRowHeaderRects(items);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], QRect(0, 0, 32, 41));    // both rows
    EXPECT_EQ(r[1], QRect(32, 0, 100, 21));  // bottom 41 - 20
    EXPECT_EQ(r[3], QRect(192, 0, 80, 21));
    // Extra caption: from column 1's left to the last column's right, below the middle.
    EXPECT_EQ(r[4], FromEdges(32, 21, 272, 41));
    EXPECT_TRUE(TwoRowHeaderRects({QRect(0, 0, 32, 40)})[1].isNull());
}

TEST(ListRules, CellRectsMirrorTheHeader) {
    const std::vector<QRect> row = {QRect(0, 100, 120, 90), QRect(120, 100, 340, 90),
                                    QRect(460, 100, 60, 90)};
    const int hh = 20;
    EXPECT_EQ(CellRect(row, 0, hh), QRect(0, 100, 120, 90));
    EXPECT_EQ(CellRect(row, 1, hh), QRect(120, 100, 340, 20));
    EXPECT_EQ(CellRect(row, 2, hh), QRect(460, 100, 60, 20));
    EXPECT_EQ(CellRect(row, 3, hh), FromEdges(120, 120, 520, 190));  // the extra column
    EXPECT_TRUE(CellRect(row, 4, hh).isNull());
    EXPECT_TRUE(CellRect(row, -1, hh).isNull());
}

// The ratio that decides whether a link colour reads on a row: the same either way round,
// 1 for a colour on itself, 21 for black on white, and the known pairs on either side of the
// readable line.
TEST(ListRules, ContrastOfTwoColours) {
    const struct {
        QColor a, b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // just below the line
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},  // just above it
        {QColor(0, 0, 255), Qt::white, 8.59},
        {QColor(255, 255, 0), QColor(0xff, 0xd8, 0x7a), 1.27},
        {QColor(0x3d, 0x6f, 0xb4), QColor(0x3d, 0x6f, 0xb4), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Contrast(c.a, c.b), c.ratio, 0.01)
            << c.a.name().toStdString() << " on " << c.b.name().toStdString();
    EXPECT_LT(Contrast(QColor(0x77, 0x77, 0x77), Qt::white), kReadableContrast);
    EXPECT_GE(Contrast(QColor(0x76, 0x76, 0x76), Qt::white), kReadableContrast);
}

TEST(ListSettingsText, ColumnWidths) {
    const struct {
        std::u16string text;
        std::vector<int> widths;
    } cases[] = {
        {u"32,340,60,120,95,95,", {32, 340, 60, 120, 95, 95}},
        {u"32,340", {32, 340}},
        {u"", {}},
        {u"32,x,60,", {32}},
        {u"32,,60,", {32}},
        {u"99999999,", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColumnWidths(c.text), c.widths);
    EXPECT_EQ(FormatColumnWidths({32, 340, 60}), u"32,340,60,");
    EXPECT_EQ(ParseColumnWidths(FormatColumnWidths({1, 0, 250})), (std::vector<int>{1, 0, 250}));
}

TEST(ListRules, OnlyWebAddressesGoToTheOpener) {
    const struct {
        std::u16string address;
        bool open;
    } cases[] = {
        {u"http://127.0.0.1/watch?v=1", true},
        {u"HTTPS://example.invalid/a b", false},  // strict parsing: raw space
        {u"https://example.invalid/a%20b", true},
        {u"file:///etc/passwd", false},
        {u"/usr/bin/xterm", false},
        {u"javascript:alert(1)", false},
        {u"smb://host/share", false},
        {u"http:///nohost", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.open)
            << std::string(c.address.begin(), c.address.end());
}
