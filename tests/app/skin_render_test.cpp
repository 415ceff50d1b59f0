// The built-in skins as drawn: spin buttons show their arrows and every text stands out from
// its background, in every skin. Compared by contrast, never by exact pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHoverEvent>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/BrowsingShell.h"
#include "app/PlayerShell.h"
#include "app/frame/HyperLink.h"
#include "app/frame/SkinsMenu.h"
#include "app/frame/frame_commands.h"
#include "app/options/OptionsSheet.h"
#include "browse/list/ListSettings.h"
#include "browse/list/PLHeaderCtrl.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "browse/player/PlayerHost.h"
#include "browse/player/ViewPlayer.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/VideoCommands.h"
#include "browse/videos/ViewBars.h"
#include "download/queue/ProgressList.h"
#include "platform/settings/Settings.h"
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

// How well the text drawn in `area` reads: its strongest pixel (antialiased edges are weaker,
// a stroke's core has the text's own colour) against the background of every row that holds
// text, the weakest of those. A row's background is the colour at both its ends (texts keep off
// the ends of their areas) or else its most common colour. 1 when nothing stands out at all.
struct Reading {
    double contrast = 1;
    QRgb text = 0, back = 0;  // the pair that gave it
};

Reading ReadText(const QImage& image, const QRect& area) {
    std::vector<QRgb> backs;
    Reading best;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::map<QRgb, int> count;
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y)];
        const QRgb left = image.pixel(area.left(), y);
        const QRgb back =
            left == image.pixel(area.right(), y)
                ? left
                : std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first;
        backs.push_back(back);
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = Contrast(image.pixel(x, y), back);
            if (c > best.contrast)
                best = {c, image.pixel(x, y), back};
        }
    }
    Reading worst = best;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb back = backs[static_cast<size_t>(y - area.top())];
        bool glyph = false;
        for (int x = area.left(); x <= area.right() && !glyph; ++x)
            glyph = Contrast(image.pixel(x, y), back) > 1.1;
        const double c = Contrast(best.text, back);
        if (glyph && c < worst.contrast)
            worst = {c, best.text, back};
    }
    return worst;
}

// One text of a place: what it is and where, in the grabbed window's coordinates.
struct Sample {
    std::string what;
    QRect area;
};

QRect In(const QWidget* widget, const QRect& r, const QWidget* window) {
    return {widget->mapTo(window, r.topLeft()), r.size()};
}

// Texts in thick strokes, so that their cores have the text's own colour and not a blend with
// the background.
QFont ThickFont(QFont font) {
    font.setPixelSize(20);
    font.setBold(true);
    return font;
}

// Shows `window` active, as a user has it, its texts in thick strokes.
void ShowActive(QWidget* window) {
    const QFont thick = ThickFont(window->font());
    // A skinned application does not hand fonts down to children: each gets its own.
    window->setFont(thick);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // The video lists draw with a font of their own settings.
        const bool ownFont =
            qobject_cast<CPLListCtrl*>(child) || qobject_cast<CPLListCtrl*>(child->parentWidget());
        if (!ownFont)
            child->setFont(thick);
    }
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
}

// The mouse moved onto `at` of `widget`, through the window system as a user moves it.
void Hover(QWidget* widget, const QPoint& at) {
    QTest::mouseMove(widget, at - QPoint(1, 0));
    QTest::mouseMove(widget, at);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->underMouse());
}

// A check box's text, without its box.
QRect CheckText(const QCheckBox* check, const QWidget* window) {
    QStyleOptionButton opt;
    opt.initFrom(check);
    return In(check, check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check),
              window);
}

struct Stage {
    std::unique_ptr<QWidget> window;
    IListSettingsStore* store;
    QWidget* grabbed = nullptr;  // what holds the texts, when not the window itself
};

// Builds a place inside stage.window, shows it and returns its texts.
using Place = std::function<std::vector<Sample>(Stage&)>;

QWidget* NewWindow(Stage& stage) {
    stage.window = std::make_unique<QWidget>();
    stage.window->resize(820, 360);
    return stage.window.get();
}

// The video list with a row as it is and a selected one, the list focused or not, in details or
// as thumbnails with their titles under them.
std::vector<Sample> VideoList(Stage& stage, bool focused, bool thumbnails = false) {
    QWidget* window = NewWindow(stage);
    auto* other = new QLineEdit(window);  // where the focus is when the list has none
    other->setGeometry(0, 330, 100, 24);
    auto* list = new CPLListCtrl(window);
    list->SetSettingsStore(stage.store);
    list->SetSettingsSection(u"Videos");
    list->InitControl();
    list->InsertColumn(0, QString(), Qt::AlignLeft, 32);
    const char* columns[] = {"Video Name", "Duration", "Site", "Author"};
    for (int i = 0; i < 4; ++i)
        list->InsertColumn(i + 1, QString::fromLatin1(columns[i]), Qt::AlignLeft, 170);
    list->SetExtraCaption(QStringLiteral("About This Video"));
    list->SetStyle(thumbnails ? 0 : 1, 0);
    list->setGeometry(0, 0, 820, 320);
    for (int row = 0; row < 2; ++row) {
        list->InsertRow(row);
        list->SetCellText(row, 1, u"Clip", true, u"http://127.0.0.1/watch/1");
        list->SetCellText(row, 2, u"4:05");
        list->SetCellText(row, 3, u"Tube");
        list->SetCellText(row, 4, u"ann");
        list->SetCellText(row, 5, u"About it");
    }
    list->SetSelected(1, true);
    ShowActive(window);
    (focused ? static_cast<QWidget*>(list) : other)->setFocus();
    EXPECT_EQ(list->hasFocus(), focused);
    const char* names[] = {"title", "duration", "site", "author", "description"};
    std::vector<Sample> samples;
    for (int row = 0; row < 2 && thumbnails; ++row) {
        const QRect label = list->GetLabelRect(row);
        samples.push_back(
            {std::string(row ? "selected " : "") + "title",
             In(list->viewport(), QRect(label.x(), label.y(), label.width(), label.height() / 2),
                window)});
    }
    for (int row = 0; row < 2 && !thumbnails; ++row) {
        for (int col = 1; col <= 5; ++col) {
            // Off the grid lines at the cell's right and bottom edges.
            const QRect cell = list->GetCellRect(row, col).adjusted(0, 0, -4, -3);
            samples.push_back({std::string(row ? "selected " : "") + names[col - 1],
                               In(list->viewport(), cell, window)});
        }
    }
    return samples;
}

std::vector<Sample> ListHeader(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* header = new CPLHeaderCtrl(window);
    header->InsertItem(0, QStringLiteral("Wm"), 160, Qt::AlignLeft);
    header->InsertItem(1, QStringLiteral("Wm"), 160, Qt::AlignLeft);
    header->setGeometry(0, 0, 320, header->sizeHint().height());
    ShowActive(window);
    return {{"item", In(header, header->GetItemRect(0).adjusted(2, 2, -2, -2), window)},
            {"second item", In(header, header->GetItemRect(1).adjusted(2, 2, -2, -2), window)}};
}

// The download queue: its header, rows as they are, selected and under the mouse, and the
// captions over the bars, empty and full.
std::vector<Sample> Queue(Stage& stage, bool focused) {
    QWidget* window = NewWindow(stage);
    auto* other = new QLineEdit(window);
    other->setGeometry(0, 330, 100, 24);
    auto* list = new download::CProgressList(window);
    list->setHeaderLabels(
        {QStringLiteral("Wm"), QStringLiteral("Wm"), QStringLiteral("Wm"), QStringLiteral("Wm")});
    for (int i = 0; i < 4; ++i)
        list->setColumnWidth(i, 200);
    list->setGeometry(0, 0, 820, 320);
    for (int row = 0; row < 5; ++row) {
        list->InsertRow(row, QStringLiteral("Wm"));
        list->SetCellText(row, 1, QStringLiteral("Wm"));
    }
    list->AttachProgress(3);
    download::CProgressList::SetProgressText(list->RowData(3), u"Wm");
    list->AttachProgress(4);
    download::CProgressList::SetProgressPos(list->RowData(4), 100);
    list->ApplyPendingProgress();
    list->topLevelItem(1)->setSelected(true);
    ShowActive(window);
    (focused ? static_cast<QWidget*>(list) : other)->setFocus();
    EXPECT_EQ(list->hasFocus(), focused);
    const auto cell = [&](int row, int col) {
        return In(list->viewport(),
                  list->visualRect(list->model()->index(row, col)).adjusted(1, 1, -1, -1), window);
    };
    Hover(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
    QCoreApplication::processEvents();
    std::vector<Sample> samples = {
        {"row", cell(0, 0)},
        {"selected row", cell(1, 0)},
        {"hovered row", cell(2, 0)},
        {"empty bar's caption", cell(3, download::CProgressList::kProgressColumn)},
        {"full bar's caption", cell(4, download::CProgressList::kProgressColumn)}};
    QHeaderView* header = list->header();
    const QRect section(header->sectionViewportPosition(1), 0, header->sectionSize(1),
                        header->height());
    samples.push_back({"header", In(header->viewport(), section.adjusted(2, 2, -2, -2), window)});
    return samples;
}

// The client window's tabs: the current one, another, and one under the mouse.
std::vector<Sample> Tabs(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* tabs = new QTabWidget(window);
    for (int i = 0; i < 3; ++i)
        tabs->addTab(new QWidget, QStringLiteral("Wm"));
    tabs->setGeometry(0, 0, 820, 320);
    ShowActive(window);
    QTabBar* bar = tabs->tabBar();
    Hover(bar, bar->tabRect(2).center());
    const auto tab = [&](int i) { return In(bar, bar->tabRect(i).adjusted(3, 3, -3, -2), window); };
    return {{"current tab", tab(0)}, {"tab", tab(1)}, {"hovered tab", tab(2)}};
}

// The tool bar's buttons with their texts, as they are and under the mouse.
std::vector<Sample> ToolBar(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* bar = new QToolBar(window);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    std::vector<QWidget*> buttons;
    for (int i = 0; i < 2; ++i) {
        buttons.push_back(bar->widgetForAction(bar->addAction(QStringLiteral("Wm"))));
        buttons.back()->setMinimumWidth(100);  // room beside the text for its background
    }
    bar->setGeometry(0, 0, 820, 40);
    // The band with the link to the home page.
    auto* band = new QToolBar(window);
    auto* link = new CHyperLink(u"http://127.0.0.1/", band);
    link->setText(QStringLiteral("Wm"));
    band->addWidget(link);
    band->setGeometry(0, 50, 820, 40);
    ShowActive(window);
    Hover(buttons[1], buttons[1]->rect().center());
    const auto area = [&](QWidget* b) { return In(b, b->rect().adjusted(3, 3, -3, -3), window); };
    return {{"button", area(buttons[0])},
            {"hovered button", area(buttons[1])},
            {"home page link", area(link)}};
}

// The menu bar, and an open menu with its current item (in the colours of a menu bar's
// current menu in every skin).
std::vector<Sample> MenuBar(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* bar = new QMenuBar(window);
    QAction* menu = bar->addMenu(QStringLiteral("Wm"))->menuAction();
    bar->setGeometry(0, 0, 820, 40);
    ShowActive(window);
    return {{"menu", In(bar, bar->actionGeometry(menu).adjusted(2, 2, -2, -2), window)}};
}

std::vector<Sample> Menu(Stage& stage) {
    auto menu = std::make_unique<QMenu>();
    QMenu* raw = menu.get();
    stage.window = std::move(menu);
    std::vector<QAction*> items;
    for (int i = 0; i < 2; ++i)
        items.push_back(raw->addAction(QStringLiteral("Wm")));
    raw->setMinimumWidth(200);
    raw->setFont(ThickFont(raw->font()));
    raw->popup(QPoint(100, 100));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(raw, 30000));
    raw->setActiveAction(items[1]);
    const auto area = [&](QAction* a) { return raw->actionGeometry(a).adjusted(2, 2, -2, -2); };
    return {{"item", area(items[0])}, {"current item", area(items[1])}};
}

// A docking pane's title bar in the main window.
std::vector<Sample> DockTitle(Stage& stage) {
    auto main = std::make_unique<QMainWindow>();
    QMainWindow* raw = main.get();
    stage.window = std::move(main);
    raw->setCentralWidget(new QWidget);
    auto* dock = new QDockWidget(QStringLiteral("Wm"), raw);
    dock->setWidget(new QWidget);
    raw->addDockWidget(Qt::LeftDockWidgetArea, dock);
    raw->resize(820, 360);
    ShowActive(raw);
    // The title bar above the pane's own widget, off its buttons at the right end.
    const QRect title(2, 2, dock->width() / 2, dock->widget()->y() - 4);
    return {{"title", In(dock, title, raw)}};
}

std::vector<Sample> StatusBar(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* bar = new QStatusBar(window);
    auto* pane = new QLabel(QStringLiteral("Wm"), bar);
    bar->addWidget(pane, 1);
    bar->setGeometry(0, 0, 820, 30);
    ShowActive(window);
    return {{"pane", In(pane, pane->rect(), window)}};
}

// The options sheet: its navigator with the current page, and the page's title.
std::vector<Sample> OptionsSheet(Stage& stage, bool focused) {
    auto sheet = std::make_unique<options::CValidsPropertySheet>(QStringLiteral("Options"));
    options::CValidsPropertySheet* raw = sheet.get();
    stage.window = std::move(sheet);
    for (int i = 0; i < options::kPageCount; ++i) {
        auto* page = new options::CValidsPropertyPage(QStringLiteral("Wm"));
        page->layout()->addWidget(new QCheckBox(QStringLiteral("Wm"), page));
        raw->AddPage(page);
    }
    QTreeWidget* tree = raw->navigator();
    options::CCategoriesTreeNavigator::CreateTree(*tree, [&] {
        std::vector<options::CValidsPropertyPage*> pages;
        for (int i = 0; i < raw->GetPageCount(); ++i)
            pages.push_back(raw->GetPage(i));
        return pages;
    }());
    tree->setCurrentItem(tree->topLevelItem(0));
    ShowActive(raw);
    (focused ? static_cast<QWidget*>(tree) : raw->okButton())->setFocus();
    EXPECT_EQ(tree->hasFocus(), focused);
    Hover(tree->viewport(), tree->visualItemRect(tree->topLevelItem(1)).center());
    QCoreApplication::processEvents();
    const auto item = [&](int i) {
        return In(tree->viewport(), tree->visualItemRect(tree->topLevelItem(i)), raw);
    };
    const auto* page = raw->GetPage(0);
    const auto* title = page->findChild<QLabel*>(QStringLiteral("caption"));
    const auto* check = page->findChild<QCheckBox*>();
    EXPECT_TRUE(title && check);
    if (!title || !check)
        return {};
    return {{"current page", item(0)},
            {"hovered page", item(1)},
            {"page", item(2)},
            {"page title", In(title, title->rect(), raw)},
            {"check box", CheckText(check, raw)},
            {"button",
             In(raw->cancelButton(), raw->cancelButton()->rect().adjusted(3, 3, -3, -3), raw)}};
}

// A dialog's texts: a label, a check box, a line edit, buttons as they are and under the mouse.
std::vector<Sample> Dialog(Stage& stage) {
    auto dialog = std::make_unique<QDialog>();
    QDialog* raw = dialog.get();
    stage.window = std::move(dialog);
    auto* label = new QLabel(QStringLiteral("Wm"), raw);
    auto* check = new QCheckBox(QStringLiteral("Wm"), raw);
    auto* edit = new QLineEdit(QStringLiteral("Wm"), raw);
    auto* button = new QPushButton(QStringLiteral("Wm"), raw);
    auto* hovered = new QPushButton(QStringLiteral("Wm"), raw);
    auto* layout = new QVBoxLayout(raw);
    for (QWidget* w : std::initializer_list<QWidget*>{label, check, edit, button, hovered})
        layout->addWidget(w);
    raw->resize(300, 260);
    ShowActive(raw);
    edit->setFocus();
    Hover(hovered, hovered->rect().center());
    const auto inner = [&](QWidget* w) { return In(w, w->rect().adjusted(4, 4, -4, -4), raw); };
    return {{"label", In(label, label->rect(), raw)},
            {"check box", CheckText(check, raw)},
            {"line edit", inner(edit)},
            {"button", inner(button)},
            {"hovered button", inner(hovered)}};
}

// A combo box's open list, as the search box's history: an item and the current one.
std::vector<Sample> ComboList(Stage& stage) {
    QWidget* window = NewWindow(stage);
    auto* box = new QComboBox(window);
    box->addItems({QStringLiteral("Wm"), QStringLiteral("Wm")});
    box->setGeometry(0, 0, 300, 40);
    ShowActive(window);
    box->view()->setFont(ThickFont(box->view()->font()));
    box->showPopup();
    QWidget* popup = box->view()->window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popup, 30000));
    box->view()->setCurrentIndex(box->model()->index(1, 0));
    QCoreApplication::processEvents();
    stage.grabbed = popup;  // a window of its own
    const auto item = [&](int row) {
        return In(box->view()->viewport(),
                  box->view()
                      ->visualRect(box->model()->index(row, 0))
                      .intersected(box->view()->viewport()->rect())
                      .adjusted(1, 1, -1, -1),
                  popup);
    };
    return {{"item", item(0)}, {"current item", item(1)}};
}

struct PlaceCase {
    const char* name;
    Place build;
};

const std::vector<PlaceCase>& Places() {
    static const std::vector<PlaceCase> places = {
        {"video list, focused", [](Stage& s) { return VideoList(s, true); }},
        {"video list, not focused", [](Stage& s) { return VideoList(s, false); }},
        {"video thumbnails, focused", [](Stage& s) { return VideoList(s, true, true); }},
        {"video thumbnails, not focused", [](Stage& s) { return VideoList(s, false, true); }},
        {"video list header", ListHeader},
        {"download queue, focused", [](Stage& s) { return Queue(s, true); }},
        {"download queue, not focused", [](Stage& s) { return Queue(s, false); }},
        {"tabs", Tabs},
        {"tool bar", ToolBar},
        {"status bar", StatusBar},
        {"docking pane", DockTitle},
        {"menu bar", MenuBar},
        {"menu", Menu},
        {"combo box list", ComboList},
        {"options sheet, navigator focused", [](Stage& s) { return OptionsSheet(s, true); }},
        {"options sheet, navigator not focused", [](Stage& s) { return OptionsSheet(s, false); }},
        {"dialog", Dialog},
    };
    return places;
}

TEST_P(SkinRenderTest, EveryTextReadsWellOnItsBackground) {
    const TempDir dir;
    Settings settings(dir / "Vidlark.ini");
    ListSettingsStoreOf<Settings> store(settings);
    for (const PlaceCase& place : Places()) {
        SCOPED_TRACE(place.name);
        Stage stage{nullptr, &store, nullptr};
        const std::vector<Sample> samples = place.build(stage);
        ASSERT_TRUE(stage.window);
        ASSERT_FALSE(samples.empty());
        QCoreApplication::processEvents();
        QWidget* shot = stage.grabbed ? stage.grabbed : stage.window.get();
        const QImage image = shot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const Sample& sample : samples) {
            ASSERT_FALSE(sample.area.isEmpty()) << sample.what;
            ASSERT_TRUE(image.rect().contains(sample.area))
                << sample.what << " " << sample.area.x() << "," << sample.area.y() << " "
                << sample.area.width() << "x" << sample.area.height() << " in " << image.width()
                << "x" << image.height();
            const Reading r = ReadText(image, sample.area);
            EXPECT_GE(r.contrast, 4.5) << place.name << ": " << sample.what << ": text "
                                       << QColor(r.text).name().toStdString() << " on "
                                       << QColor(r.back).name().toStdString();
        }
    }
}

// How far the strongest pixel of `area` stands out from what surrounds it: for each row, the
// colour at column `aroundX` of the same row (off the control, where only its surroundings are).
double StrongestAgainst(const QImage& image, const QRect& area, int aroundX) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb around = image.pixel(aroundX, y);
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Contrast(image.pixel(x, y), around));
    }
    return best;
}

// How far the strokes of an icon in `area` stand out from what surrounds it (the colour at
// column `aroundX` of each row): the median over the pixels that differ from it at all, so that
// an icon drawn in a colour close to its bar's fails however sharp its few brightest pixels.
double StrokesAgainst(const QImage& image, const QRect& area, int aroundX) {
    std::vector<double> ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb around = image.pixel(aroundX, y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = Contrast(image.pixel(x, y), around);
            if (c > 1.5)
                ink.push_back(c);
        }
    }
    if (ink.empty())
        return 1;
    std::nth_element(ink.begin(), ink.begin() + static_cast<std::ptrdiff_t>(ink.size() / 2),
                     ink.end());
    return ink[ink.size() / 2];
}

// The strongest pixel of `area` against one colour.
double StrongestAgainstColour(const QImage& image, const QRect& area, QRgb colour) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Contrast(image.pixel(x, y), colour));
    return best;
}

// Saves `image` as <skin>-<what>.png in the folder that VIDLARK_TEST_SCREENSHOTS names.
void SaveShot(const QImage& image, const std::string& what) {
    const char* folder = std::getenv("VIDLARK_TEST_SCREENSHOTS");
    if (!folder)
        return;
    std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
    name = name.substr(name.find('/') + 1) + "-" + what;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c) && c != '-'; }, '-');
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

QImage Shot(QWidget* window, const std::string& what) {
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(image, what);
    return image;
}

// Check boxes, checked and not, stand out from what surrounds them: in a dialog and in a list
// of checkable items (as Options > Meta Search's sites).
TEST_P(SkinRenderTest, CheckBoxesStandOutCheckedOrNot) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* checked = new QCheckBox(QStringLiteral("Wm"), &dialog);
    checked->setChecked(true);
    auto* unchecked = new QCheckBox(QStringLiteral("Wm"), &dialog);
    auto* list = new QListWidget(&dialog);
    for (const bool on : {true, false}) {
        auto* item = new QListWidgetItem(QStringLiteral("Wm"), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{checked, unchecked, list})
        layout->addWidget(w);
    dialog.resize(300, 260);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 30000));
    const QImage image = Shot(&dialog, "check-boxes");
    // The box of each, where the unchecked one is empty.
    std::vector<QRect> boxes;
    for (QCheckBox* box : {checked, unchecked}) {
        SCOPED_TRACE(box->isChecked() ? "checked box" : "unchecked box");
        QStyleOptionButton opt;
        opt.initFrom(box);
        boxes.push_back(In(
            box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box), &dialog));
        ASSERT_FALSE(boxes.back().isEmpty());
        ASSERT_GE(box->x(), 3);
        EXPECT_GE(StrongestAgainst(image, boxes.back(), box->x() - 2), 3.0);
    }
    std::vector<QRect> items;
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(row == 0 ? "checked item" : "unchecked item");
        const QRect item = In(list->viewport(), list->visualItemRect(list->item(row)), &dialog);
        // The box sits at the item's left end, the text after it; the row's own colour shows at
        // its right end.
        items.emplace_back(item.left(), item.top(), item.height(), item.height());
        EXPECT_GE(StrongestAgainst(image, items.back(), item.right() - 2), 3.0);
    }
    // The mark stands out from the inside of the empty box (its middle), in both places.
    for (const auto& [what, pair] :
         {std::pair{"check box's mark", boxes}, std::pair{"item's mark", items}}) {
        SCOPED_TRACE(what);
        const QRgb empty = image.pixel(pair[1].center());
        EXPECT_GE(StrongestAgainstColour(image, pair[0].adjusted(2, 2, -2, -2), empty), 3.0)
            << "on " << QColor(empty).name().toStdString();
    }
}

// The docking panes' float and close buttons stand out from their title bar.
TEST_P(SkinRenderTest, DockButtonsStandOutFromTheTitleBar) {
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    auto* dock = new QDockWidget(QStringLiteral("Wm"), &main);
    dock->setWidget(new QWidget);
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    main.resize(820, 360);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 30000));
    const QImage image = Shot(&main, "dock");
    const char* names[] = {"qt_dockwidget_floatbutton", "qt_dockwidget_closebutton"};
    int left = dock->width();
    for (const char* name : names) {
        const auto* button = dock->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(button && button->isVisible()) << name;
        left = std::min(left, button->x());
    }
    ASSERT_GE(left, 4);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto* button = dock->findChild<QAbstractButton*>(QLatin1String(name));
        const QRect area = In(button, button->rect(), &main);
        // The title bar just left of both buttons.
        EXPECT_GE(StrokesAgainst(image, area, dock->mapTo(&main, QPoint(left - 3, 0)).x()), 3.0);
    }
}

// The video list takes the skin's colours as the other lists do, and its text reads on it.
TEST_P(SkinRenderTest, VideoListTakesTheSkinsViewColours) {
    const TempDir dir;
    Settings settings(dir / "Vidlark.ini");
    ListSettingsStoreOf<Settings> store(settings);
    Stage stage{nullptr, &store, nullptr};
    const std::vector<Sample> samples = VideoList(stage, false);
    QWidget* window = stage.window.get();
    auto* list = window->findChild<CPLListCtrl*>();
    ASSERT_TRUE(list);
    // A plain view of the skin beside it, as the download queue and the explorer are.
    auto* view = new QTreeWidget(window);
    view->setGeometry(120, 326, 200, 30);
    view->setHeaderHidden(true);
    view->show();
    const QImage image = Shot(window, "video-list");
    const QPoint below = list->viewport()->mapTo(window, list->viewport()->rect().bottomLeft());
    const QRgb listBack = image.pixel(below + QPoint(4, -4));  // under the rows
    const QRgb viewBack = image.pixel(view->viewport()->mapTo(window, QPoint(4, 4)));
    EXPECT_LT(Contrast(listBack, viewBack), 1.5)
        << "the video list " << QColor(listBack).name().toStdString() << ", the skin's views "
        << QColor(viewBack).name().toStdString();
    for (const Sample& sample : samples) {
        if (sample.what.starts_with("selected"))
            continue;  // the selection's colours have a test of their own
        SCOPED_TRACE(sample.what);
        EXPECT_GE(StrongestAgainst(image, sample.area, sample.area.right()), 3.0);
    }
}

// The player view as the program has it before a video plays, without queue or favorites.
class NoPlayerHost : public player::IPlayerHost {
public:
    HFPC FlashHandle() override { return nullptr; }
    std::u16string UserAgent() override { return {}; }
    script::HostContext ScriptContext() override { return {}; }
    void ShowMessage(std::u16string_view) override {}
    videos::IDownloadQueue* DownloadQueue() override { return nullptr; }
    videos::IFavorites* Favorites() override { return nullptr; }
    std::atomic<int>* FavoritesPauseFlag() override { return nullptr; }
};

// How an icon (or a line) in `area` stands out from the background of each of its rows, the
// colour at the row's left end: its strongest pixel, and the mean contrast and the mean
// colourfulness (saturation) of the pixels that differ from the background at all.
struct Standing {
    double strongest = 1;
    double mean = 1;
    double saturation = 0;
};

Standing StandingOf(const QImage& image, const QRect& area) {
    Standing s;
    double contrasts = 0, saturations = 0;
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb bg = image.pixel(area.left(), y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = Contrast(image.pixel(x, y), bg);
            s.strongest = std::max(s.strongest, c);
            if (c > 1.05) {
                contrasts += c;
                saturations += QColor(image.pixel(x, y)).hsvSaturationF();
                ++ink;
            }
        }
    }
    if (ink > 0) {
        s.mean = contrasts / ink;
        s.saturation = saturations / ink;
    }
    return s;
}

std::string Describe(const Standing& s) {
    return "strongest " + std::to_string(s.strongest) + ", mean " + std::to_string(s.mean) +
           ", saturation " + std::to_string(s.saturation);
}

// The bars of the video views and of the player, built as the program builds them, in a
// window: the navigation bar (paging, play and row buttons, the thumbnail size) and the play
// bar.
struct Bars {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    NoPlayerHost host;
    videos::CommandMap commands;
    std::vector<QToolBar*> bars;

    Bars() {
        window->resize(640, 200);
        auto* view = new QWidget(window.get());
        view->setGeometry(0, 0, 640, 60);
        auto* navigation = new CToolBarNoCmdBar(videos::ID_VIEW_TOOLBAR, view);
        videos::ViewBarBuilder builder(*view, "CThumbView", commands);
        builder.AddListingButtons(*navigation, {}, {});
        builder.AddThumbnailSize(*navigation, {}, {});
        navigation->setGeometry(0, 0, 640, navigation->sizeHint().height());
        auto* player = new player::CViewPlayer(host, window.get());
        player->setGeometry(0, 80, 640, 120);
        bars = {navigation, player->toolBar()};
    }
};

// Each button with an icon, and each separator, of a bar: what it is and its action.
std::vector<std::pair<std::string, QAction*>> BarItems(const QToolBar& bar) {
    std::vector<std::pair<std::string, QAction*>> items;
    int separators = 0;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator())
            items.emplace_back("separator " + std::to_string(++separators), a);
        else if (!a->icon().isNull() && qobject_cast<QToolButton*>(bar.widgetForAction(a)))
            items.emplace_back(a->toolTip().toStdString(), a);
    }
    return items;
}

// The icons of `bars`, in the shown `window`, read on their bars: 3:1 at least where they are
// enabled, also under the mouse, and a disabled one is told apart, dimmer or greyed; the
// separators show without glaring. How many icons and separators were looked at.
std::pair<int, int> ExpectBarsReadWell(QWidget* window, const std::vector<QToolBar*>& bars) {
    const QPoint away = window->rect().bottomRight() - QPoint(10, 10);  // off the bars
    int icons = 0, separators = 0;
    for (QToolBar* bar : bars) {
        for (const auto& item : BarItems(*bar)) {
            QAction* action = item.second;
            SCOPED_TRACE(item.first);
            QWidget* button = bar->widgetForAction(action);
            const QRect place = bar->actionGeometry(action);
            EXPECT_FALSE(place.isEmpty());
            // A separator's place, or the icon's with a little of its button at each side.
            QRect area(bar->mapTo(window, place.topLeft()), place.size());
            if (!action->isSeparator()) {
                area = QRect(QPoint(), bar->iconSize() + QSize(4, 0));
                area.moveCenter(button->mapTo(window, button->rect().center()));
            }
            const auto shot = [&](bool enabled, bool hovered) {
                action->setEnabled(enabled);
                QTest::mouseMove(window, away - QPoint(1, 0));
                QTest::mouseMove(window, away);
                if (hovered)
                    Hover(button, button->rect().center());
                QCoreApplication::processEvents();
                const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
                return StandingOf(image, area);
            };
            if (action->isSeparator()) {
                ++separators;
                const Standing line = shot(true, false);
                EXPECT_GE(line.strongest, 1.2) << "the separator does not show";
                EXPECT_LT(line.strongest, 3.0) << "the separator glares";
                continue;
            }
            ++icons;
            const bool wasEnabled = action->isEnabled();
            const Standing enabled = shot(true, false);
            const Standing hovered = shot(true, true);
            const Standing disabled = shot(false, false);
            action->setEnabled(wasEnabled);
            EXPECT_GE(enabled.strongest, 3.0) << "enabled icon: " << Describe(enabled);
            EXPECT_GE(hovered.strongest, 3.0) << "hovered icon: " << Describe(hovered);
            EXPECT_TRUE(disabled.mean < enabled.mean ||
                        disabled.saturation + 0.2 < enabled.saturation)
                << "disabled icon: " << Describe(disabled) << "; enabled icon "
                << Describe(enabled);
        }
    }
    return {icons, separators};
}

// The bars' icons and separators in every skin, whether the skin was chosen before the bars
// were made or while they show.
TEST_P(SkinRenderTest, BarIconsStandOutAndTheirSeparatorsStayQuiet) {
    const QString sheet = qApp->styleSheet();
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "skin at start" : "skin chosen while shown");
        if (!atStart)
            qApp->setStyleSheet(QString());
        Bars stage;
        QWidget* window = stage.window.get();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
        if (!atStart)
            qApp->setStyleSheet(sheet);
        const auto [icons, separators] = ExpectBarsReadWell(window, stage.bars);
        EXPECT_GE(icons, 10);
        EXPECT_GE(separators, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltinSkins, SkinRenderTest,
                         ::testing::Values("blue", "aqua", "classic", "sky", "black", "silver",
                                           "graphite"),
                         [](const auto& info) { return std::string(info.param); });

// The program's own bars, the Videos view's and the player's, after the user chose Black in the
// Skins menu of the running program.
class SkinnedProgramTest : public AppTest {};

TEST_F(SkinnedProgramTest, ItsBarsReadWellAfterBlackIsChosenFromTheMenu) {
    qApp->setStyleSheet(QString());
    fs::copy(BinDir() / "skins", program / "skins", fs::copy_options::recursive);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->resize(1000, 700);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 30000));
    frame->skinsMenu().entry(frame::ID_SKIN_FIRST + 5)->trigger();
    ASSERT_EQ(qApp->styleSheet().toStdString(), ReadFileBytes(program / "skins" / "black.qss"));
    QCoreApplication::processEvents();
    CToolBarNoCmdBar* navigation = frame->browsing()->thumbView()->toolBar();
    CToolBarNoCmdBar* play = frame->player()->player()->toolBar();
    ASSERT_TRUE(navigation->isVisible() && play->isVisible());
    const auto [icons, separators] = ExpectBarsReadWell(frame, {navigation, play});
    EXPECT_GE(icons, 10);
    EXPECT_GE(separators, 3);
    app->ExitInstance();
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace vidlark::test
