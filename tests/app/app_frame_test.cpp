// The main window of the running program: its menus and commands, the main toolbar's search
// box with the search history, the panes, the bars and layout kept between runs, and how the
// whole window is laid out.
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <algorithm>

#include "app/BrowsingShell.h"
#include "app/MainFrameOwner.h"
#include "app/PlayerShell.h"
#include "app/UpdateCheck.h"
#include "app/app_commands.h"
#include "app/app_search_fixture.h"
#include "app/ui/language_file.h"
#include "app/frame/HyperLink.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/frame_commands.h"
#include "appui/fake_launcher.h"
#include "browse/child/ChildView.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/player/WorkerAnswer.h"
#include "browse/search/SearchView.h"

namespace vidlark::test {
namespace {

using namespace vidlark::frame;

QStringList BoxEntries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

void WriteHistory(Settings& settings, const QStringList& texts, int first = 1) {
    for (int i = 0; i < texts.size(); ++i)
        settings.WriteString(u"History", u"URL" + QString::number(first + i).toStdU16String(),
                             texts[i].toStdU16String());
}

QString StoredHistory(const Settings& settings, int number) {
    return QString::fromStdU16String(
        settings.GetString(u"History", u"URL" + QString::number(number).toStdU16String(), u"-"));
}

// The texts of a menu's entries, "-" for a separator, ">" before a submenu's title.
QString MenuEntries(const QMenu* menu) {
    QStringList entries;
    for (const QAction* a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-")
                    : a->menu()      ? QStringLiteral(">") + a->text()
                                     : a->text());
    return entries.join('|');
}

QMenu* TopMenu(CMainFrame* frame, const char* title) {
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == QLatin1String(title))
            return a->menu();
    return nullptr;
}

TEST_F(AppTest, MenusHoldEveryCommandAndOnlyWorkingOnesAreEnabled) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    ASSERT_NE(frame, nullptr);
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Help"}));
    EXPECT_EQ(MenuEntries(TopMenu(frame, "&File")), QStringLiteral("&Options...|-|E&xit"));
    QMenu* view = TopMenu(frame, "&View");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(MenuEntries(view), QStringLiteral("&Toolbar|&Status Bar|>Tool&bars|-|"
                                                "Kesto &Explorer Pane|Video &Player Pane|-|"
                                                ">S&kins"));
    QMenu* skins = view->actions().last()->menu();
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->actions().size(), 10);  // 8 skins, a separator, the custom skins' place

    struct Case {
        int id;
        bool enabled;
        const char* shortcut;
    };
    // The tray's Show/Hide stays disabled until the tray connects it.
    const Case cases[] = {
        {ID_OPTIONS, true, ""},
        {ID_APP_EXIT, true, "Ctrl+Q"},
        {ID_VIEW_TOOLBAR, true, ""},
        {ID_VIEW_STATUS_BAR, true, ""},
        {ID_CUSTOMIZE, true, ""},
        {ID_EXPLORER_PANE, true, ""},
        {ID_PLAYER_PANE, true, ""},
        {32775, true, ""},
        {32778, true, ""},
        {32782, true, ""},
        {ID_SHOW_HIDE, false, ""},
        {ID_HELP_FINDER, true, "F1"},
        {ID_CONTEXT_HELP, true, "Shift+F1"},
        {ID_TIP_OF_THE_DAY, true, ""},
        {ID_HOME_PAGE, true, ""},
        {ID_TECHNICAL_SUPPORT, true, ""},
        {ID_UPGRADE, true, ""},
        {ID_CHECK_FOR_UPDATES, true, ""},
        {ID_APP_ABOUT, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* a = frame->menuCommand(c.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->data().toInt(), c.id);
        EXPECT_EQ(a->isEnabled(), c.enabled);
        EXPECT_EQ(a->shortcut().toString(), QLatin1String(c.shortcut));
    }
    EXPECT_TRUE(frame->menuCommand(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_TRUE(frame->menuCommand(ID_VIEW_STATUS_BAR)->isChecked());
    app->ExitInstance();
}

// Help topics, F1 and Shift+F1 open the support page (no help file ships with the program);
// the upgrade command the download page, the hyperlink band the home page.
TEST_F(AppTest, HelpUpgradeAndTheHyperlinkOpenTheirPages) {
    FakeLauncher launcher;
    launcher.desktopAccepts = true;
    const ScopedLauncher scoped(&launcher);
    settings->WriteString(u"Settings", u"Support Page", u"https://help.test/support");
    settings->WriteString(u"Settings", u"Download Page", u"https://help.test/get");
    settings->WriteString(u"Settings", u"Home Page", u"https://help.test/");
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->menuCommand(ID_HELP_FINDER)->trigger();
    frame->menuCommand(ID_CONTEXT_HELP)->trigger();
    frame->menuCommand(ID_UPGRADE)->trigger();
    ASSERT_NE(frame->hyperLink(), nullptr);
    EXPECT_EQ(frame->hyperLink()->text(), QStringLiteral("Vidlark Home Page"));
    QTest::mouseClick(frame->hyperLink(), Qt::LeftButton);
    EXPECT_EQ(launcher.desktopOpened,
              (QStringList{"https://help.test/support", "https://help.test/support",
                           "https://help.test/get", "https://help.test/"}));
    // The help keys reach their commands from anywhere in the window.
    EXPECT_TRUE(frame->actions().contains(frame->menuCommand(ID_CONTEXT_HELP)));
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

TEST_F(AppTest, SearchHistoryFillsTheToolbarBoxUpToTheFirstGap) {
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("text %1").arg(i);
    struct Case {
        const char* name;
        QStringList stored;
        int missing;  // the value number left out, 0 for none
        QStringList expected;
    };
    const Case cases[] = {
        {"twenty fill twenty", twenty, 0, twenty},
        {"a missing fifth leaves four", twenty, 5, twenty.mid(0, 4)},
        {"a missing first leaves none", twenty, 1, {}},
        {"nothing stored", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = std::make_unique<Settings>(dir / c.name / "Vidlark.ini");
        settings->WriteInt(u"Settings", u"Update", 0);
        WriteHistory(*settings, c.stored);
        settings->WriteString(u"History", u"URL21", u"beyond twenty");
        if (c.missing)
            settings->Remove(u"History", u"URL" + QString::number(c.missing).toStdU16String());
        auto app = Start();
        QComboBox* box = app->mainFrame()->mainToolBar()->searchBox();
        EXPECT_EQ(BoxEntries(box), c.expected);
        EXPECT_TRUE(box->currentText().isEmpty());
        EXPECT_EQ(box->width(), CMainToolBar::kSearchBoxWidth);
        app->ExitInstance();
    }
}

TEST_F(AppTest, SetSearchTextInsertsOnlyTextsNoEntryBeginsWith) {
    WriteHistory(*settings, {"Music", "news"});
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QComboBox* box = frame->mainToolBar()->searchBox();
    struct Case {
        const char16_t* text;
        QStringList after;
    };
    const Case cases[] = {
        {u"Music", {"Music", "news"}},
        {u"mus", {"Music", "news"}},  // the beginning of an entry, in any case
        {u"NEWS", {"Music", "news"}},
        {u"news today", {"news today", "Music", "news"}},
        {u"Musical", {"Musical", "news today", "Music", "news"}},
        {u"music", {"Musical", "news today", "Music", "news"}},  // no entry moves
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        frame->SetSearchText(c.text);
        EXPECT_EQ(BoxEntries(box), c.after);
        EXPECT_EQ(box->currentText(), text);
    }
    app->ExitInstance();
}

// At close the list is written as URL1..; values beyond it stay, and never more than 20.
TEST_F(AppTest, SearchHistoryIsWrittenAtClose) {
    WriteHistory(*settings, {"a", "b", "c"});
    settings->WriteString(u"History", u"URL7", u"left alone");
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->SetSearchText(u"new");
    EXPECT_EQ(StoredHistory(*settings, 1), QStringLiteral("a"));  // nothing before the close
    frame->close();
    app->ExitInstance();
    EXPECT_EQ((QStringList{StoredHistory(*settings, 1), StoredHistory(*settings, 2),
                           StoredHistory(*settings, 3), StoredHistory(*settings, 4),
                           StoredHistory(*settings, 5), StoredHistory(*settings, 7)}),
              (QStringList{"new", "a", "b", "c", "-", "left alone"}));

    // A full list that grows keeps only its first 20; what was stored as URL21 stays.
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("t%1").arg(i);
    WriteHistory(*settings, twenty);
    settings->WriteString(u"History", u"URL21", u"stored 21");
    app = Start();
    app->mainFrame()->SetSearchText(u"newest");
    EXPECT_EQ(app->mainFrame()->mainToolBar()->searchBox()->count(), 21);
    app->mainFrame()->close();
    app->ExitInstance();
    EXPECT_EQ(StoredHistory(*settings, 1), QStringLiteral("newest"));
    EXPECT_EQ(StoredHistory(*settings, 20), QStringLiteral("t19"));
    EXPECT_EQ(StoredHistory(*settings, 21), QStringLiteral("stored 21"));
}

class AppFrameSearchTest : public AppSearchTest {};

// The toolbar's box searches in the "Meta Search" tab; while the search runs the frame's
// search controls and Options are off, and both boxes keep the text.
TEST_F(AppFrameSearchTest, TheToolbarSearchesInTheMetaSearchTabAndIsOffWhileBusy) {
    WriteHistory(*settings, {"older"});
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    CSearchView* view = frame->searchView();
    ASSERT_NE(view, nullptr);
    CMainToolBar* bar = frame->mainToolBar();
    std::vector<int> pages;
    frame->SetOptionsHandler([&](int page) { pages.push_back(page); });
    QAction* options = bar->command(ID_OPTIONS);
    QAction* search = bar->command(search::ID_SEARCH);
    ASSERT_TRUE(options && search);
    EXPECT_TRUE(options->isEnabled());
    EXPECT_TRUE(frame->menuCommand(ID_OPTIONS)->isEnabled());
    options->trigger();
    frame->menuCommand(ID_OPTIONS)->trigger();
    EXPECT_EQ(pages, (std::vector<int>{kOptionsSearchPage, kOptionsGeneralPage}));

    QTabWidget* tabs = frame->browsing()->childView()->tabs();
    tabs->setCurrentIndex(CChildView::kFavoritesTab);
    const QString text = QStringLiteral("dogs youtube=30 google=0 yahoo=0");
    TypeAndEnter(bar->searchBox(), text);
    EXPECT_EQ(tabs->currentWidget(), view);
    EXPECT_TRUE(view->logic().busy());
    for (QObject* control :
         {static_cast<QObject*>(bar->searchBox()), static_cast<QObject*>(search),
          static_cast<QObject*>(options), static_cast<QObject*>(frame->menuCommand(ID_OPTIONS)),
          static_cast<QObject*>(view->searchBox())})
        EXPECT_FALSE(control->property("enabled").toBool()) << control->objectName().toStdString();
    options->trigger();  // disabled: nothing
    EXPECT_EQ(pages.size(), 2u);

    ASSERT_TRUE(
        PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 24; }));
    EXPECT_EQ(view->list().GetCellText(0, 1), u"YouTube search #0: " + text.toStdU16String());
    for (QObject* control :
         {static_cast<QObject*>(bar->searchBox()), static_cast<QObject*>(search),
          static_cast<QObject*>(options), static_cast<QObject*>(view->searchBox())})
        EXPECT_TRUE(control->property("enabled").toBool()) << control->objectName().toStdString();
    EXPECT_EQ(BoxEntries(bar->searchBox()), (QStringList{text, "older"}));
    EXPECT_EQ(BoxEntries(view->searchBox()), (QStringList{text, "older"}));
    EXPECT_EQ(view->searchBox()->currentText(), text);

    // The view's own box searches through the frame too: the toolbar's box learns the text.
    tabs->setCurrentIndex(CChildView::kVideosTab);
    const QString second = QStringLiteral("birds youtube=2 google=0 yahoo=0");
    TypeAndEnter(view->searchBox(), second);
    ASSERT_TRUE(PumpFor([&] { return !view->logic().busy() && view->list().GetItemCount() == 2; }));
    EXPECT_EQ(tabs->currentWidget(), view);
    EXPECT_EQ(BoxEntries(bar->searchBox()), (QStringList{second, text, "older"}));
    EXPECT_EQ(bar->searchBox()->currentText(), second);

    // An empty text searches nothing.
    TypeAndEnter(bar->searchBox(), QString());
    EXPECT_FALSE(view->logic().busy());
    EXPECT_EQ(view->list().GetItemCount(), 2);
    EXPECT_TRUE(boxes.texts().empty());

    frame->close();
    app->ExitInstance();
    EXPECT_EQ(StoredHistory(*settings, 1), second);
    EXPECT_EQ(StoredHistory(*settings, 2), text);
    EXPECT_EQ(StoredHistory(*settings, 3), QStringLiteral("older"));
}

// Typed key by key into the focused box, as a user does (a completer acts only then): the
// history offers its matches but never changes the text, and Enter searches exactly what was
// typed. Both boxes behave alike.
TEST_F(AppFrameSearchTest, EnterSearchesExactlyTheTypedTextWhateverTheHistoryHolds) {
    WriteHistory(*settings, {"cats", "Music"});
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    CSearchView* view = frame->searchView();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* typed;
        bool added;  // whether the history gains it
    };
    const Case cases[] = {
        {"ca", false},                     // the beginning of an entry: the list stays
        {"mus", false}, {"music", false},  // an entry in another case is not taken for it
        {"cat", false}, {"dogs", true},
    };
    QComboBox* bar = frame->mainToolBar()->searchBox();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    for (QComboBox* box : {bar, view->searchBox()}) {
        SCOPED_TRACE(box == bar ? "toolbar's box" : "view's box");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            const QString typed = QString::fromLatin1(c.typed);
            QStringList expected = BoxEntries(bar);
            if (c.added && !expected.contains(typed))
                expected.prepend(typed);
            // The box is off while a search runs, which takes the focus away.
            box->setFocus();
            ASSERT_TRUE(PumpFor([&] { return box->lineEdit()->hasFocus(); }));
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), typed);
            EXPECT_EQ(box->lineEdit()->text(), typed);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            ASSERT_TRUE(PumpFor([&] { return !view->logic().busy(); }));
            EXPECT_EQ(bar->currentText(), typed);
            EXPECT_EQ(view->searchBox()->currentText(), typed);
            EXPECT_EQ(BoxEntries(bar), expected);
        }
    }
    app->ExitInstance();
}

// The panes start docked at the left, the player below the explorer; the View menu shows a
// closed pane again and gives it the focus. The frame passes its focus to the client area.
TEST_F(AppTest, ViewMenuShowsClosedPanesAndTheFrameFocusGoesToTheTabs) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QDockWidget* explorer = frame->explorerDock();
    QDockWidget* player = frame->playerDock();
    ASSERT_TRUE(explorer && player);
    EXPECT_EQ(explorer->windowTitle(), QStringLiteral("Vidlark"));
    EXPECT_EQ(player->windowTitle(), QStringLiteral("Video Player"));
    EXPECT_EQ(frame->dockWidgetArea(explorer), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(player), Qt::LeftDockWidgetArea);
    EXPECT_GE(player->geometry().top(), explorer->geometry().bottom());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    for (const int id : {ID_EXPLORER_PANE, ID_PLAYER_PANE}) {
        SCOPED_TRACE(id);
        QDockWidget* dock = id == ID_EXPLORER_PANE ? explorer : player;
        dock->close();
        ASSERT_TRUE(dock->isHidden());
        frame->menuCommand(id)->trigger();
        EXPECT_TRUE(dock->isVisible());
        ASSERT_NE(dock->widget(), nullptr);
        EXPECT_TRUE(dock->widget()->isAncestorOf(QApplication::focusWidget()) ||
                    dock->widget() == QApplication::focusWidget());
    }
    ASSERT_NE(frame->browsing()->explorerPane(), nullptr);

    frame->setFocus();
    CChildView* child = frame->browsing()->childView();
    EXPECT_TRUE(child == QApplication::focusWidget() ||
                child->isAncestorOf(QApplication::focusWidget()));
    app->ExitInstance();
}

// A bar hidden and a pane closed stay so at the next start; values that are not a saved state
// leave the frame as built.
TEST_F(AppTest, BarsAndPanesAreKeptBetweenRuns) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->menuCommand(ID_VIEW_TOOLBAR)->trigger();
    frame->menuCommand(ID_VIEW_STATUS_BAR)->trigger();
    frame->playerDock()->close();
    EXPECT_TRUE(frame->mainToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    frame->close();
    app->ExitInstance();
    EXPECT_TRUE(settings->GetBinary(u"Settings", u"CommandBars").has_value());
    EXPECT_TRUE(settings->GetBinary(u"Settings", u"NormalLayout").has_value());

    app = Start();
    frame = app->mainFrame();
    EXPECT_TRUE(frame->mainToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_TRUE(frame->playerDock()->isHidden());
    EXPECT_TRUE(frame->explorerDock()->isVisible());
    EXPECT_TRUE(frame->hyperlinkBand()->isVisible());
    EXPECT_FALSE(frame->menuCommand(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_FALSE(frame->menuCommand(ID_VIEW_STATUS_BAR)->isChecked());
    // Shown again, and so kept.
    frame->menuCommand(ID_VIEW_TOOLBAR)->trigger();
    frame->menuCommand(ID_PLAYER_PANE)->trigger();
    frame->close();
    app->ExitInstance();

    app = Start();
    frame = app->mainFrame();
    EXPECT_TRUE(frame->mainToolBar()->isVisible());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_TRUE(frame->playerDock()->isVisible());
    app->ExitInstance();

    settings->WriteBinary(u"Settings", u"CommandBars", {1, 2, 3});
    settings->WriteBinary(u"Settings", u"NormalLayout", {4, 5, 6});
    app = Start();
    frame = app->mainFrame();
    for (QWidget* w :
         {static_cast<QWidget*>(frame->mainToolBar()), static_cast<QWidget*>(frame->statusBar()),
          static_cast<QWidget*>(frame->playerDock()), static_cast<QWidget*>(frame->explorerDock())})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    app->ExitInstance();
}

TEST_F(AppTest, TheFrameIsNeverSmallerThan640By480) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    EXPECT_EQ(frame->minimumSize(), QSize(640, 480));
    frame->resize(300, 200);
    EXPECT_EQ(frame->size(), QSize(640, 480));
    app->ExitInstance();
}

// The frame's rectangle of a widget.
QRect InFrame(const QWidget* w, const QWidget* frame) {
    return QRect(w->mapTo(frame, QPoint(0, 0)), w->size());
}

// The frame's texts come from the language file under its own context.
TEST_F(AppTest, TheFrameTextsComeFromTheLanguageFile) {
    WriteFileBytes(program / ui::kLanguageFileName, R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>CMainFrame</name>
<message><source>&amp;File</source><translation>&amp;Datei</translation></message>
<message><source>Kesto &amp;Explorer Pane</source><translation>&amp;Explorer</translation></message>
<message><source>Search videos</source><translation>Videos suchen</translation></message>
<message><source>Ready</source><translation>Bereit</translation></message>
<message><source>Vidlark Home Page</source><translation>Vidlark im Netz</translation></message>
</context>
</TS>
)");
    ASSERT_EQ(ui::LoadLanguageFile(program), 1);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    EXPECT_EQ(TopMenu(frame, "&Datei"), frame->menuBar()->actions().first()->menu());
    EXPECT_EQ(frame->menuCommand(ID_EXPLORER_PANE)->text(), QStringLiteral("&Explorer"));
    EXPECT_EQ(frame->mainToolBar()->searchBox()->toolTip(), QStringLiteral("Videos suchen"));
    EXPECT_EQ(frame->statusPane()->text(), QStringLiteral("Bereit"));
    EXPECT_EQ(frame->hyperLink()->text(), QStringLiteral("Vidlark im Netz"));
    app->ExitInstance();
    ui::UnloadLanguageFile();
}

// The whole window at 1280x800: every part shows, inside the window, and none covers another.
TEST_F(AppTest, TheMainWindowShowsAllItsPartsWithoutOverlap) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    const int startWidth = frame->width();
    frame->showNormal();
    frame->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QApplication::processEvents();
    ASSERT_EQ(frame->size(), QSize(1280, 800));

    CChildView* child = frame->browsing()->childView();
    const std::vector<std::pair<const char*, QWidget*>> parts = {
        {"menu bar", frame->menuBar()},
        {"main toolbar", frame->mainToolBar()},
        {"hyperlink band", frame->hyperlinkBand()},
        {"status bar", frame->statusBar()},
        {"explorer pane", frame->explorerDock()},
        {"player pane", frame->playerDock()},
        {"tabs", child},
    };
    const QRect window = frame->rect();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, w] = parts[i];
        SCOPED_TRACE(name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        const QRect r = InFrame(w, frame);
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(window.contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(InFrame(parts[j].second, frame))) << "and " << parts[j].first;
    }
    // The bars' own controls show in full, not folded into an extension menu.
    for (QWidget* w :
         {static_cast<QWidget*>(frame->mainToolBar()->searchBox()),
          static_cast<QWidget*>(frame->hyperLink()), static_cast<QWidget*>(frame->statusPane())}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(window.contains(InFrame(w, frame))) << w->objectName().toStdString();
    }
    // Neither pane squeezes the other: the tree and the player's picture both have room.
    const int column = frame->explorerDock()->height() + frame->playerDock()->height();
    EXPECT_GE(frame->explorerDock()->height(), column / 3);
    EXPECT_GE(frame->playerDock()->height(), column / 3);
    // The panes keep their width from the start: the default one, or a third of a window made
    // small for a small screen (the test platform's).
    EXPECT_EQ(frame->explorerDock()->width(), std::min(CMainFrame::kPaneWidth, startWidth / 3));
    EXPECT_EQ(frame->statusPane()->text(), QStringLiteral("Ready"));
    EXPECT_GE(frame->hyperLink()->width(), CHyperLink::kMinimumSize.width());

    // The five tabs side by side within the tab bar, each caption whole.
    QTabBar* bar = child->tabs()->tabBar();
    ASSERT_EQ(bar->count(), 5);
    EXPECT_TRUE(bar->isVisible());
    const QStringList captions = {"Videos", "Meta Search", "Downloaded Videos", "My Favorites",
                                  "Downloading..."};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar->tabText(i), captions[i]);
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab));
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(captions[i]));
        if (i > 0) {
            EXPECT_FALSE(tab.intersects(bar->tabRect(i - 1)));
        }
    }
    app->ExitInstance();
}

// An owner of the frame other than the application object: what reached it.
class RecordingOwner : public IMainFrameOwner {
public:
    explicit RecordingOwner(catalogs::CatalogEnvironment env) : catalogs_(std::move(env)) {}
    catalogs::KestoCatalogs& catalogs() override { return catalogs_; }
    bool OnCmdMsg(int id) override {
        commands.push_back(id);
        return id == handled;
    }
    void CheckUpdateReply(std::u16string_view reply, bool manual) override {
        replies.emplace_back(reply, manual);
    }

    catalogs::KestoCatalogs catalogs_;
    int handled = 0;
    std::vector<int> commands;
    std::vector<std::pair<std::u16string, bool>> replies;
};

TEST_F(AppTest, TheFrameHandsWhatItDoesNotHandleToItsOwner) {
    RecordingOwner owner(Env().catalogs);
    owner.handled = ID_APP_ABOUT;
    CMainFrame frame(*settings, owner);

    EXPECT_TRUE(frame.OnCmdMsg(ID_APP_ABOUT));
    EXPECT_FALSE(frame.OnCmdMsg(ID_HOME_PAGE));
    EXPECT_TRUE(frame.OnCmdMsg(ID_SKIN_FIRST));  // the frame's own: the owner never sees it
    EXPECT_EQ(owner.commands, (std::vector<int>{ID_APP_ABOUT, ID_HOME_PAGE}));

    auto record = std::make_unique<update::UpdateCheckRecord>();
    record->owner = &frame;
    record->reply = u"[Update]";
    player::PostAnswer(std::move(record), WM_UPDATE_CHECK_REPLY);
    ASSERT_TRUE(PumpFor([&] { return !owner.replies.empty(); }, 20));
    EXPECT_EQ(owner.replies, (std::vector<std::pair<std::u16string, bool>>{{u"[Update]", false}}));
}

}  // namespace
}  // namespace vidlark::test
