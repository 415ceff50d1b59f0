// The download queue's list: bars on their cells, captions, and progress that workers report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <atomic>
#include <thread>

#include "download/queue/ProgressList.h"
#include "platform/msg/WindowMessage.h"
#include "browse/widget_app.h"

namespace vidlark::download {
namespace {

// Counts the progress hand-overs that reach the list.
class ProgressEventCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_PROGRESS_CHANGED)
            ++count;
        return false;
    }
};

class ProgressListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.setHeaderLabels({"Video Name", "Status", "Persent", "Local File"});
        list.resize(600, 200);
        list.show();
        list.installEventFilter(&counter);
    }
    int AddRowWithBar(const QString& title) {
        const int row = list.InsertRow(list.RowCount(), title);
        EXPECT_EQ(list.AttachProgress(row), 1);
        return row;
    }
    void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The list as it shows `text` as the caption of `data`'s bar.
    QImage Drawn(XPROGRESSITEM* data, const QString& text) {
        EXPECT_EQ(CProgressList::SetProgressText(data, text.toStdU16String()), 0);
        Settle();
        EXPECT_EQ(data->progress->Caption(), text);
        return list.viewport()->grab().toImage();
    }

    struct AppFirst {
        AppFirst() { test::WidgetApp(); }
    } app_;  // the application exists before the list
    CProgressList list;
    ProgressEventCounter counter;
};

TEST_F(ProgressListTest, PercentageShowsBarAndCaptionAndARepeatChangesNothing) {
    const int row = AddRowWithBar("clip");
    XPROGRESSITEM* data = list.RowData(row);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->progressColumn, CProgressList::kProgressColumn);

    EXPECT_EQ(CProgressList::SetProgressPos(data, 57), 57);
    Settle();
    EXPECT_EQ(data->progress->value(), 57);
    EXPECT_EQ(data->progress->Caption(), "57%");
    const int handed = counter.count;

    EXPECT_EQ(CProgressList::SetProgressPos(data, 57), 57);
    Settle();
    EXPECT_EQ(counter.count, handed) << "a repeated percentage must not reach the window";
    EXPECT_EQ(data->progress->Caption(), "57%");
}

TEST_F(ProgressListTest, TextCaptionPutsTheBarAtZero) {
    const int row = AddRowWithBar("clip");
    XPROGRESSITEM* data = list.RowData(row);
    CProgressList::SetProgressPos(data, 80);
    Settle();
    EXPECT_EQ(CProgressList::SetProgressText(data, u"1234 Kb"), 0);
    Settle();
    EXPECT_EQ(data->progress->value(), 0);
    EXPECT_EQ(data->progress->Caption(), "1234 Kb");
    // The bar is at 0 now, so 0 is no change but 1 is.
    CProgressList::SetProgressPos(data, 0);
    Settle();
    EXPECT_EQ(data->progress->Caption(), "1234 Kb");
    CProgressList::SetProgressPos(data, 1);
    Settle();
    EXPECT_EQ(data->progress->Caption(), "1%");
}

TEST_F(ProgressListTest, RowsWithoutBarIgnoreBothSetters) {
    const int row = list.InsertRow(0, "no bar");
    XPROGRESSITEM* data = list.RowData(row);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->progressColumn, -1);
    EXPECT_EQ(CProgressList::SetProgressPos(data, 10), -1);
    EXPECT_EQ(CProgressList::SetProgressText(data, u"x"), -1);
    EXPECT_EQ(CProgressList::SetProgressPos(nullptr, 10), -1);
    Settle();
    EXPECT_EQ(counter.count, 0);
}

TEST_F(ProgressListTest, RowRecordsAndOutOfRangeRows) {
    const int row = list.InsertRow(0, "a");
    auto* entry = reinterpret_cast<XDOWNLOADINGPARA*>(0x10);  // never dereferenced by the list
    EXPECT_EQ(list.SetRowRecord(row, entry), 1);
    EXPECT_EQ(list.RowData(row)->entry, entry);
    EXPECT_EQ(list.SetRowRecord(5, entry), 0);
    EXPECT_EQ(list.SetRowRecord(-1, entry), 0);
    EXPECT_EQ(list.AttachProgress(7), 0);
    EXPECT_EQ(list.RowData(1), nullptr);
    // Inserting at the end keeps the earlier row's data with its row.
    EXPECT_EQ(list.InsertRow(list.RowCount(), "b"), 1);
    EXPECT_EQ(list.RowData(0)->entry, entry);
    EXPECT_EQ(list.CellText(1, 0), "b");
}

// A 256 MiB transfer reports 65,536 blocks; the worker must never wait for the window per
// block, and the window shows the latest value. The worker runs to its end while the UI thread
// handles nothing: a worker that waited for the window would never finish.
TEST_F(ProgressListTest, WorkerReportsCoalesceAndTheRowShowsTheLatestValue) {
    const int row = AddRowWithBar("big");
    XPROGRESSITEM* data = list.RowData(row);
    Settle();
    const int before = counter.count;
    std::thread worker([data] {
        constexpr long long kBlocks = 65536;
        for (long long block = 1; block <= kBlocks; ++block)
            data->SetProgressPos(static_cast<int>(block * 100 / kBlocks));
    });
    worker.join();
    Settle();
    EXPECT_EQ(counter.count - before, 1) << "one hand-over for the whole burst";
    EXPECT_EQ(data->progress->value(), 100);
    EXPECT_EQ(data->progress->Caption(), "100%");

    std::thread texts([data] {
        for (int kb = 0; kb < 5000; ++kb)
            data->SetProgressText(u"RTMP Stream: " + std::u16string(1, u'0' + kb % 10) + u" Kb");
    });
    texts.join();
    Settle();
    EXPECT_EQ(data->progress->Caption(), "RTMP Stream: 9 Kb");
    EXPECT_EQ(data->progress->value(), 0);
}

// The window applies reports while workers keep making them; a row it finds busy is applied on
// a later pass, so the last report of each worker always reaches its bar.
TEST_F(ProgressListTest, ReportsDuringAPassAreNeverLost) {
    const int percentRow = AddRowWithBar("percent");
    const int textRow = AddRowWithBar("text");
    XPROGRESSITEM* percent = list.RowData(percentRow);
    XPROGRESSITEM* text = list.RowData(textRow);
    Settle();
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{2};
        std::thread percents([&] {
            for (int block = 0; block < 20000; ++block)
                percent->SetProgressPos(block % 100);
            percent->SetProgressPos(round + 1);
            --running;
        });
        std::thread texts([&] {
            for (int kb = 0; kb < 20000; ++kb)
                text->SetProgressText(u"Kb " + std::u16string(1, u'a' + kb % 26));
            text->SetProgressText(u"last " + std::u16string(1, u'A' + round));
            --running;
        });
        while (running.load() > 0)
            QApplication::processEvents();
        percents.join();
        texts.join();
        Settle();
        ASSERT_EQ(percent->progress->value(), round + 1) << "round " << round;
        ASSERT_EQ(text->progress->Caption(), QString("last ") + QChar('A' + round))
            << "round " << round;
    }
}

// A pass applies many rows; a bar that painted itself there and then would hold the window up
// once per row. The bars are painted with the next paint of the list instead.
TEST_F(ProgressListTest, APassMarksTheBarsAndPaintsNothingItself) {
    std::vector<XPROGRESSITEM*> rows;
    for (const char* title : {"a", "b", "c"})
        rows.push_back(list.RowData(AddRowWithBar(title)));
    Settle();
    struct PaintCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    for (XPROGRESSITEM* row : rows) {
        ASSERT_TRUE(row->progress->isVisible());
        row->progress->installEventFilter(&paints);
    }
    const struct Case {
        int pos;
        const char16_t* text;
    } cases[] = {{40, nullptr}, {90, nullptr}, {0, u"512 Kb"}};
    for (const Case& c : cases) {
        for (XPROGRESSITEM* row : rows) {
            if (c.text)
                row->SetProgressText(c.text);
            else
                row->SetProgressPos(c.pos);
        }
        paints.count = 0;
        list.ApplyPendingProgress();
        EXPECT_EQ(paints.count, 0) << c.pos;
        EXPECT_EQ(rows[0]->progress->value(), c.pos);
        Settle();
        EXPECT_GE(paints.count, 3) << c.pos;
    }
}

TEST_F(ProgressListTest, BarsFollowTheirCellsAndHideOutOfView) {
    for (int i = 0; i < 40; ++i)
        AddRowWithBar(QString("row %1").arg(i));
    Settle();
    XPROGRESSITEM* first = list.RowData(0);
    XPROGRESSITEM* last = list.RowData(39);
    EXPECT_TRUE(first->progress->isVisible());
    EXPECT_FALSE(last->progress->isVisible());
    const QRect cell = list.visualItemRect(list.topLevelItem(0));
    EXPECT_EQ(first->progress->geometry().top(), cell.top());
    EXPECT_EQ(first->progress->geometry().left(), list.header()->sectionPosition(2));

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    Settle();
    EXPECT_FALSE(first->progress->isVisible());
    EXPECT_TRUE(last->progress->isVisible());

    list.verticalScrollBar()->setValue(0);
    Settle();
    EXPECT_TRUE(first->progress->isVisible());
    EXPECT_EQ(first->progress->geometry().top(), list.visualItemRect(list.topLevelItem(0)).top());

    // Widening a column moves the bar along.
    list.header()->resizeSection(0, list.header()->sectionSize(0) + 50);
    Settle();
    EXPECT_EQ(first->progress->geometry().left(), list.header()->sectionPosition(2));
}

// The pixels where two pictures of the same size differ: their bounding rectangle.
QRect Differences(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A worker's percentage becomes the caption, written centred over the bar and nowhere else.
TEST_F(ProgressListTest, CaptionIsPaintedOverTheBar) {
    list.header()->resizeSection(CProgressList::kProgressColumn, 120);
    const int row = AddRowWithBar("clip");
    XPROGRESSITEM* data = list.RowData(row);
    Settle();
    ASSERT_TRUE(data->progress->isVisible());
    data->progress->SetState(42, QString());
    const QImage plain = list.viewport()->grab().toImage();

    EXPECT_EQ(CProgressList::SetProgressPos(data, 42), 42);
    Settle();
    EXPECT_EQ(data->progress->Caption(), QStringLiteral("42%"));
    EXPECT_EQ(data->progress->value(), 42);
    const QImage captioned = list.viewport()->grab().toImage();
    ASSERT_EQ(captioned.size(), plain.size());

    const QRect bar = data->progress->geometry();
    const QRect ink = Differences(plain, captioned);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(bar.contains(ink)) << "ink outside the bar";
    // Where a centred "42%" goes in the bar's font, and about as wide as its glyphs.
    const QFontMetrics metrics(data->progress->font());
    const QRect text = metrics.boundingRect(bar, Qt::AlignCenter | Qt::TextSingleLine, "42%");
    EXPECT_TRUE(text.adjusted(-2, -2, 2, 2).contains(ink))
        << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height()
        << " text " << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
    EXPECT_GE(ink.width(), metrics.tightBoundingRect("42%").width() - 2);
}

// A caption exactly as wide as its bar still fits: it is written whole, both its ends.
TEST_F(ProgressListTest, ACaptionAsWideAsItsBarIsWrittenWhole) {
    // Two captions of one width that differ in their last character only (figures share a
    // width in the common fonts; the test finds a pair in whatever font it has).
    const QFontMetrics metrics(list.font());
    const QString base = QStringLiteral("Received: 71 Kb, 4");
    QString caption, otherEnd;
    for (char a = '0'; a <= '9' && otherEnd.isEmpty(); ++a)
        for (char b = static_cast<char>(a + 1); b <= '9' && otherEnd.isEmpty(); ++b)
            if (metrics.horizontalAdvance(base + QChar(a)) ==
                metrics.horizontalAdvance(base + QChar(b))) {
                caption = base + QChar(a);
                otherEnd = base + QChar(b);
            }
    ASSERT_FALSE(otherEnd.isEmpty()) << "no two figures of one width in this font";
    list.header()->resizeSection(CProgressList::kProgressColumn,
                                 metrics.horizontalAdvance(caption));
    const int row = AddRowWithBar("exact");
    XPROGRESSITEM* data = list.RowData(row);
    Settle();
    ASSERT_TRUE(data->progress->isVisible());
    ASSERT_EQ(QFontMetrics(data->progress->font()).horizontalAdvance(caption),
              data->progress->width())
        << "the caption must be exactly as wide as its bar here";
    const auto drawn = [&](const QString& text) { return Drawn(data, text); };
    const QImage plain = drawn(QString());
    const QImage shown = drawn(caption);
    const QRect bar = data->progress->geometry();
    const QRect ink = Differences(plain, shown);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(bar.contains(ink)) << "ink outside the bar";
    EXPECT_NE(Differences(shown, drawn(QLatin1Char('B') + caption.mid(1))), QRect())
        << "its first character is not shown";
    EXPECT_NE(Differences(shown, drawn(otherEnd)), QRect()) << "its last character is cut";
}

// A caption wider than its bar (a stream's size at the queue's default width) shows its start,
// whole, and is cut at its end only, inside the bar: the start is at the left, or at the right
// in a right-to-left layout.
TEST_F(ProgressListTest, ACaptionWiderThanItsBarShowsItsStart) {
    const QString caption = QStringLiteral("RTMP Stream: 71 Kb");
    // Large letters, so that the room a cut leaves beside the caption tells which end it keeps.
    QFont font = list.font();
    font.setPixelSize(28);
    list.setFont(font);
    const QFontMetrics metrics(font);
    // A width at which the cut caption leaves some pixels free, whatever few pixels the bar
    // keeps off its ends.
    const auto freeBeside = [&](int width) {
        int least = width;
        for (int room = width - 6; room <= width - 2; ++room)
            least = std::min(least, room - metrics.horizontalAdvance(
                                               metrics.elidedText(caption, Qt::ElideRight, room)));
        return least;
    };
    int width = metrics.horizontalAdvance(caption) * 2 / 3;
    while (width > 40 && freeBeside(width) < 6)
        --width;
    ASSERT_GE(freeBeside(width), 6) << "no width leaves room beside the cut caption";
    list.header()->resizeSection(CProgressList::kProgressColumn, width);

    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        list.setLayoutDirection(direction);
        const int row = AddRowWithBar("stream");
        XPROGRESSITEM* data = list.RowData(row);
        list.scrollToItem(list.topLevelItem(row));
        Settle();
        ASSERT_TRUE(data->progress->isVisible());
        ASSERT_EQ(data->progress->layoutDirection(), direction);
        const QRect bar = data->progress->geometry();
        const auto drawn = [&](const QString& text) { return Drawn(data, text); };
        const QImage plain = drawn(QString());
        ASSERT_GT(QFontMetrics(data->progress->font()).horizontalAdvance(caption), bar.width())
            << "the caption must be wider than its bar here";
        const QImage shown = drawn(caption);

        // Nothing is cut at the bar's ends, and the caption keeps to its start's end.
        const QRect ink = Differences(plain, shown);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(bar.adjusted(1, 0, -1, 0).contains(ink))
            << "ink " << ink.left() << ".." << ink.right() << " bar " << bar.left() << ".."
            << bar.right();
        const int fromLeft = ink.left() - bar.left();
        const int fromRight = bar.right() - ink.right();
        EXPECT_LT(rtl ? fromRight : fromLeft, rtl ? fromLeft : fromRight)
            << "ink " << ink.left() << ".." << ink.right() << " bar " << bar.left() << ".."
            << bar.right();
        // Its first letter shows, and a longer end leaves the start where it was.
        EXPECT_NE(Differences(shown, drawn(QStringLiteral("BTMP Stream: 71 Kb"))), QRect());
        const QRect start(rtl ? bar.left() + bar.width() / 2 : bar.left(), bar.top(),
                          bar.width() / 2, bar.height());
        EXPECT_EQ(drawn(caption + QStringLiteral(" and the rest")).copy(start), shown.copy(start));
    }
}

TEST_F(ProgressListTest, DeleteAllRowsFreesRowsAndBars) {
    const int row = AddRowWithBar("a");
    AddRowWithBar("b");
    QPointer<CTxtProgressCtrl> bar = list.RowData(row)->progress;
    list.DeleteAllRows();
    Settle();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(bar.isNull());
    EXPECT_EQ(list.RowData(0), nullptr);
}

}  // namespace
}  // namespace vidlark::download
