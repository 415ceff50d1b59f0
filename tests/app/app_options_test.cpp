// The options sheet of the running program: opened from File > Options and from the search
// box's button, its pages read the settings, OK writes them and hands the views their values,
// Cancel leaves everything as it was, and values that cannot be taken keep the sheet open.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "app/BrowsingShell.h"
#include "app/DownloadedShell.h"
#include "app/FavoritesShell.h"
#include "app/app_commands.h"
#include "app/app_fixture.h"
#include "app/frame/MainToolBar.h"
#include "app/frame/frame_commands.h"
#include "app/options/OptionPages.h"
#include "appui/ui_app.h"
#include "browse/downloaded/DownloadedView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"

namespace vidlark::test {
namespace {

using options::COptionsSheet;

// Drives the application's options sheet through its real entry points, the File menu command, the
// search box's toolbar button and `ShowOptions` with a page index, and checks the stored settings,
// the site database and the live views afterwards. `WithSheet` installs a modal hook before the
// sheet opens, so each test's body runs while the sheet is on screen, and any sheet still open
// afterwards is cancelled. The fixture seeds a download folder, starts the app and reads settings
// back through a fresh `Settings` reader, so only values that reached the file count.
// `ChangeEverything` is shared by the OK and Cancel tests, which makes the two outcomes
// comparable.
constexpr std::u16string_view S = u"Settings";

// Runs `open`, which shows the sheet modally, and `act` on the sheet; a sheet that `act`
// leaves open is cancelled. False when no sheet was shown.
bool WithSheet(const std::function<void()>& open, const std::function<void(COptionsSheet&)>& act) {
    // Stays false when the first modal to appear is not an options sheet, so callers can assert
    // that the right dialog opened.
    bool shown = false;
    // The hook is registered before `open` runs: a modal sheet only returns from `open` once it is
    // closed, so the hook is the only place the test can reach it while it is shown.
    WhenModalShown([&](QWidget* modal) {
        auto* sheet = dynamic_cast<COptionsSheet*>(modal);
        shown = sheet != nullptr;
        if (sheet)
            act(*sheet);
        // `act` may already have closed the sheet with OK or Cancel; rejecting only a visible
        // modal avoids closing twice and guarantees `open` returns.
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    // Runs last, after the hook is in place, and returns only once the modal is gone.
    open();
    return shown;
}

class AppOptionsTest : public AppTest {
protected:
    // The download folder is written before `Start` so the queue reads it at start-up; the queue
    // then reports it with a trailing slash, which the tests compare against.
    void SetUp() override {
        AppTest::SetUp();
        // All three folders must exist on disk, because the pages reject a folder that is not
        // there.
        for (const auto& d : {downloads, otherDownloads, cacheFolder})
            std::filesystem::create_directories(d);
        settings->WriteString(S, u"Download Folder", downloads.u16string());
        // A failed start stops the test here, so `frame` is only used once the app is up.
        app = Start();
        ASSERT_TRUE(app);
        frame = app->mainFrame();
        ASSERT_TRUE(frame);
    }
    // `app` is null when `SetUp` stopped early, and only a started app is shut down.
    void TearDown() override {
        if (app)
            app->ExitInstance();
        AppTest::TearDown();
    }

    // Opens the sheet the way a user does from the File menu. The expectation flags a missing
    // command, and the `&&` then skips opening entirely.
    bool FromMenu(const std::function<void(COptionsSheet&)>& act) {
        QAction* entry = frame->menuCommand(frame::ID_OPTIONS);
        EXPECT_TRUE(entry);
        return entry && WithSheet([entry] { entry->trigger(); }, act);
    }

    // Looks a control up by page index and control id and casts it to the expected widget class. A
    // missing control or one of another class yields null and a failure that names the page and
    // id.
    template <class W>
    static W* Ctl(COptionsSheet& sheet, int page, int id) {
        auto* w = qobject_cast<W*>(sheet.GetPage(page)->Control(id));
        EXPECT_TRUE(w) << "page " << page << " control " << id;
        return w;
    }
    // Replaces the spin box text by keystrokes rather than `setValue`, so the page meets the text
    // a user typed, including empty text and values outside the range.
    static void Type(QSpinBox* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    // Changes every control of every page away from what a fresh user has.
    void ChangeEverything(COptionsSheet& s) {
        using namespace options;
        // Each box is toggled rather than set, so every box ends up opposite to its fresh default
        // whatever that default is.
        for (int id : {1012, 1017, 1018, 1013, 1014})
            Ctl<QCheckBox>(s, kGeneralPage, id)->toggle();
        Ctl<QLineEdit>(s, kGeneralPage, 1005)
            ->setText(QString::fromStdString(cacheFolder.string()));
        // The tab in this text is expected to be dropped when it is stored, so the value saved is
        // the text without it.
        Ctl<QComboBox>(s, kDownloadingPage, 1011)->setEditText(QStringLiteral("Test Agent\tX: 1"));
        Type(Ctl<QSpinBox>(s, kDownloadingPage, 1004), "7");
        Ctl<QLineEdit>(s, kDownloadingPage, 1005)
            ->setText(QString::fromStdString(otherDownloads.string()));
        Ctl<QCheckBox>(s, kDownloadingPage, 1013)->toggle();
        Ctl<QLineEdit>(s, kDownloadingPage, 1006)->setText(QStringLiteral("/sounds/ding.wav"));
        for (int id : {1013, 1017, 1014, 1016, 1018, 1012, 1015})
            Ctl<QCheckBox>(s, kAppearancePage, id)->toggle();
        // Clicks control 1015 on each of the five window pages, which moves each toolbar and page
        // bar setting from 0 to 1.
        for (int page :
             {kVideosPage, kSearchPage, kDownloadedPage, kFavoritesPage, kDownloadingViewPage})
            Ctl<QRadioButton>(s, page, 1015)->click();
        for (int page : {kVideosPage, kSearchPage})
            Ctl<QRadioButton>(s, page, 1017)->click();
        Type(Ctl<QSpinBox>(s, kVideosPage, 1004), "30");
        Type(Ctl<QSpinBox>(s, kSearchPage, 1004), "40");
        // With three sites, row 2 is the last one. Two clicks on control 1003 move it up to the
        // top, so the order goes from rows 0, 1, 2 to 2, 0, 1.
        auto* sites = Ctl<QListWidget>(s, kSearchPage, 1046);
        sites->setCurrentRow(2);
        Ctl<QPushButton>(s, kSearchPage, 1003)->click();
        Ctl<QPushButton>(s, kSearchPage, 1003)->click();
        sites->item(0)->setCheckState(Qt::Checked);    // Yahoo! Video, now first
        sites->item(2)->setCheckState(Qt::Unchecked);  // Google Video, now last
    }

    // Reads the site rows from the database the app holds open, so tests see what the sheet wrote
    // there and not what the list widget shows.
    std::vector<SiteSearchRow> Sites() { return SiteSearchRows(app->m_siteDb); }
    // A setting as a fresh reader of the file sees it; -7 when it was never written.
    int Stored(std::u16string_view name, std::u16string_view section = S) const {
        // A new reader on the settings file proves the value reached the file, not just an
        // in-memory copy. The fallback -7 tells "never written" apart from 0 and 1.
        return Settings(settings->file()).GetInt(section, name, -7);
    }
    std::u16string StoredText(std::u16string_view name) const {
        return Settings(settings->file()).GetString(S, name, u"<none>");
    }

    // The accessors below reach the live view objects through the main frame, so the tests check
    // the values the views actually hold after OK or Cancel.
    download::CFormDownloading* queue() const { return frame->downloading(); }
    CThumbView* videos() const { return frame->browsing()->thumbView(); }
    CSearchView* search() const { return frame->searchView(); }
    CFavoritesView* favorites() const { return frame->favorites()->view(); }
    CDownloadedView* downloaded() const { return frame->downloaded()->view(); }

    std::filesystem::path downloads = dir / "downloads";
    std::filesystem::path otherDownloads = dir / "other downloads";
    std::filesystem::path cacheFolder = dir / "cache";
    std::unique_ptr<CKestoClientApp> app;
    CMainFrame* frame = nullptr;
};

// Checks both ways into the sheet. The menu opens on page 0 and the toolbar button opens on page
// 4, the search page. Neither way shows a message box.
TEST_F(AppOptionsTest, FileMenuOpensGeneralAndTheSearchBoxButtonMetaSearch) {
    QAction* entry = frame->menuCommand(frame::ID_OPTIONS);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data().toInt(), 32827);
    // The command must be the first entry of the first menu bar menu.
    EXPECT_EQ(frame->menuBar()->actions().first()->menu()->actions().first(), entry);
    EXPECT_TRUE(entry->isEnabled());

    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Vidlark Options"));
        EXPECT_EQ(s.parentWidget(), frame);
        // Eight pages: three tree roots, plus the five children of the third root.
        EXPECT_EQ(s.GetPageCount(), 8);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_EQ(s.GetPage(0)->findChild<QLabel*>("caption")->text(), QStringLiteral("General"));
        ASSERT_TRUE(s.navigator()->currentItem());
        EXPECT_EQ(s.navigator()->currentItem()->text(0), QStringLiteral("General"));

        // The tree: three roots, "Appearance" open with the five window pages.
        QTreeWidget* tree = s.navigator();
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        QStringList roots;
        for (int i = 0; i < 3; ++i)
            roots << tree->topLevelItem(i)->text(0);
        EXPECT_EQ(roots.join('|'), QStringLiteral("General|Downloading|Appearance"));
        QTreeWidgetItem* appearance = tree->topLevelItem(2);
        // The third root is expected to be expanded when the sheet opens, showing its five
        // children without a click.
        EXPECT_TRUE(appearance->isExpanded());
        QStringList children;
        for (int i = 0; i < appearance->childCount(); ++i)
            children << appearance->child(i)->text(0);
        EXPECT_EQ(children.join('|'),
                  QStringLiteral("Videos|Meta Search|Downloaded Videos|My Favorites|Downloading"));
        // Choosing an entry shows its page.
        tree->setCurrentItem(appearance->child(4));
        EXPECT_EQ(s.GetActiveIndex(), 7);
        EXPECT_EQ(s.GetPage(7)->caption(), QStringLiteral("Downloading"));
        EXPECT_TRUE(qobject_cast<QRadioButton*>(s.GetPage(7)->Control(1015)));

        // OK and Cancel only.
        QStringList buttons;
        // Only direct children are collected, so buttons inside the pages, such as the move and
        // browse buttons, are not counted.
        for (auto* b : s.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            buttons << b->text();
        EXPECT_EQ(buttons.join('|'), QStringLiteral("OK|Cancel"));
        s.cancelButton()->click();
    }));

    EXPECT_TRUE(WithSheet([&] { frame->mainToolBar()->command(frame::ID_OPTIONS)->trigger(); },
                          [&](COptionsSheet& s) {
                              EXPECT_EQ(s.GetActiveIndex(), 4);
                              ASSERT_TRUE(s.navigator()->currentItem());
                              EXPECT_EQ(s.navigator()->currentItem()->text(0),
                                        QStringLiteral("Meta Search"));
                              // The list starts in its stored order: the first site ticked and the
                              // third unticked.
                              auto* list = Ctl<QListWidget>(s, 4, 1046);
                              ASSERT_EQ(list->count(), 3);
                              EXPECT_EQ(list->item(0)->text(), QStringLiteral("YouTube"));
                              EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
                              EXPECT_EQ(list->item(2)->text(), QStringLiteral("Yahoo! Video"));
                              EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
                          }));
    // `boxes` collects every message box text the app showed; an empty list means neither opening
    // raised one.
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(AppOptionsTest, OkWritesEveryPageAndHandsTheViewsTheirValues) {
    // Seeded as 1 so the test can see that ticking the matching box writes 0 back.
    settings->WriteInt(S, u"Quit Notice", 1);  // the exit question was silenced
    // The defaults of a fresh queue: five connections and toolbar location 0.
    ASSERT_EQ(queue()->MaxConnections(), 5);
    ASSERT_EQ(queue()->ToolbarLocation(), 0);

    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        using namespace options;
        // Both boxes start unticked, so after `ChangeEverything` they are ticked and the values
        // written are 1.
        EXPECT_FALSE(Ctl<QCheckBox>(s, kAppearancePage, 1018)->isChecked());
        EXPECT_FALSE(Ctl<QCheckBox>(s, kGeneralPage, 1012)->isChecked());  // "Update" is 0
        ChangeEverything(s);
        s.okButton()->click();
        // A valid OK closes the sheet at once; `WithSheet` then has nothing left to cancel.
        EXPECT_FALSE(s.isVisible());
    }));
    EXPECT_TRUE(boxes.texts().empty());

    // Written by the pages.
    EXPECT_EQ(Stored(u"Update"), 1);
    EXPECT_EQ(Stored(u"StartUp", u"Tip"), 1);  // the hidden box was toggled off
    EXPECT_EQ(Stored(u"Show Splash Window"), 0);
    EXPECT_EQ(Stored(u"Cache"), 0);
    EXPECT_EQ(Stored(u"Clear Cache On Exit"), 1);
    EXPECT_EQ(StoredText(u"Thumbnail Cache Folder"), cacheFolder.u16string());
    EXPECT_EQ(StoredText(u"Agent"), u"Test AgentX: 1");
    EXPECT_EQ(Stored(u"PlaySound"), 0);
    EXPECT_EQ(StoredText(u"Sound"), u"/sounds/ding.wav");
    EXPECT_EQ(Stored(u"Queue Notice"), 1);
    EXPECT_EQ(Stored(u"Move Video Notice"), 1);
    EXPECT_EQ(Stored(u"Favorites Notice"), 1);
    EXPECT_EQ(Stored(u"Delete Favorites"), 1);
    EXPECT_EQ(Stored(u"Quit Notice"), 0);  // ticking "on exit" asks again
    EXPECT_EQ(Stored(u"DC Notice"), 0);
    EXPECT_EQ(Stored(u"Adult Notify"), 0);
    // Written by the views' setters.
    EXPECT_EQ(Stored(u"Max Connections"), 7);
    EXPECT_EQ(StoredText(u"Download Folder"), otherDownloads.u16string() + u"/");
    for (const auto* key :
         {u"Downloading Toolbar Location", u"Favorites Toolbar Location",
          u"Downloaded Toolbar Location", u"Videos Toolbar Location", u"Videos Pagebar Location",
          u"Search Toolbar Location", u"Search Pagebar Location"})
        EXPECT_EQ(Stored(key), 1) << QString::fromUtf16(key).toStdString();
    EXPECT_EQ(Stored(u"Videos Per Page"), 30);
    EXPECT_EQ(Stored(u"Search Per Page"), 40);

    // The views hold the new values.
    EXPECT_EQ(queue()->MaxConnections(), 7);
    EXPECT_EQ(queue()->DownloadFolder(), otherDownloads.u16string() + u"/");
    EXPECT_EQ(queue()->ToolbarLocation(), 1);
    EXPECT_EQ(favorites()->logic().toolbarLocation(), 1);
    EXPECT_EQ(downloaded()->logic().toolbarLocation(), 1);
    EXPECT_EQ(videos()->logic().toolbarLocation(), 1);
    EXPECT_EQ(videos()->logic().pagebarLocation(), 1);
    EXPECT_EQ(videos()->logic().paging().perPage(), 30);
    EXPECT_EQ(search()->logic().toolbarLocation(), 1);
    EXPECT_EQ(search()->logic().pagebarLocation(), 1);
    EXPECT_EQ(search()->logic().perPage(), 40);

    // The search sites in their new order with their ticks.
    const std::vector<SiteSearchRow> expected = {
        {u"YouTube", 1, 2}, {u"Google Video", 0, 3}, {u"Yahoo! Video", 1, 1}};
    EXPECT_EQ(Sites(), expected);

    // The next opening reads what was stored.
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        EXPECT_EQ(Ctl<QSpinBox>(s, options::kDownloadingPage, 1004)->value(), 7);
        EXPECT_TRUE(Ctl<QRadioButton>(s, options::kVideosPage, 1015)->isChecked());
        EXPECT_EQ(Ctl<QListWidget>(s, options::kSearchPage, 1046)->item(0)->text(),
                  QStringLiteral("Yahoo! Video"));
    }));
}

TEST_F(AppOptionsTest, CancelAfterChangingEverythingChangesNothing) {
    // The settings file is compared byte by byte, so Cancel must not write even a value that is
    // unchanged.
    const std::string before = ReadFileBytes(settings->file());
    const auto sitesBefore = Sites();
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        ChangeEverything(s);
        s.cancelButton()->click();
    }));
    EXPECT_EQ(ReadFileBytes(settings->file()), before);
    EXPECT_EQ(Sites(), sitesBefore);
    // The views keep their start-up values; 24 per page is the default for both the videos and
    // search views.
    EXPECT_EQ(queue()->MaxConnections(), 5);
    EXPECT_EQ(queue()->DownloadFolder(), downloads.u16string() + u"/");
    EXPECT_EQ(queue()->ToolbarLocation(), 0);
    EXPECT_EQ(favorites()->logic().toolbarLocation(), 0);
    EXPECT_EQ(downloaded()->logic().toolbarLocation(), 0);
    EXPECT_EQ(videos()->logic().paging().perPage(), 24);
    EXPECT_EQ(search()->logic().perPage(), 24);
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(AppOptionsTest, OkWithoutVisitingAPageWritesWhatItReadAndCallsEverySetter) {
    // Stored behind the views' backs: the sheet reads these and hands them on.
    settings->WriteInt(S, u"Videos Per Page", 30);
    settings->WriteInt(S, u"Max Connections", 9);
    settings->WriteInt(S, u"Search Toolbar Location", 1);
    settings->WriteInt(S, u"Downloading Toolbar Location", 1);
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) { s.okButton()->click(); }));
    EXPECT_TRUE(boxes.texts().empty());

    // Every page's values, as read at opening (defaults where nothing was stored).
    EXPECT_EQ(Stored(u"Update"), 0);
    EXPECT_EQ(Stored(u"StartUp", u"Tip"), 0);
    EXPECT_EQ(Stored(u"Show Splash Window"), 1);
    EXPECT_EQ(Stored(u"Cache"), 1);
    EXPECT_EQ(Stored(u"Clear Cache On Exit"), 0);
    // With no cache folder stored, the page shows the fixture's temp folder and writes it.
    EXPECT_EQ(StoredText(u"Thumbnail Cache Folder"), temp.u16string());
    EXPECT_EQ(StoredText(u"Agent"), u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    // The page writes the edit's text; the queue already holds that folder, so its setter
    // leaves it.
    EXPECT_EQ(StoredText(u"Download Folder"), downloads.u16string());
    EXPECT_EQ(queue()->DownloadFolder(), downloads.u16string() + u"/");
    EXPECT_EQ(Stored(u"PlaySound"), 1);
    EXPECT_EQ(StoredText(u"Sound"), (program / "download-complete.wav").u16string());
    for (const auto* key :
         {u"Queue Notice", u"Move Video Notice", u"Favorites Notice", u"Delete Favorites",
          u"Quit Notice", u"Downloaded Toolbar Location", u"Favorites Toolbar Location"})
        EXPECT_EQ(Stored(key), 0) << QString::fromUtf16(key).toStdString();
    EXPECT_EQ(Stored(u"DC Notice"), 1);
    EXPECT_EQ(Stored(u"Adult Notify"), 1);

    EXPECT_EQ(videos()->logic().paging().perPage(), 30);
    EXPECT_EQ(queue()->MaxConnections(), 9);
    EXPECT_EQ(search()->logic().toolbarLocation(), 1);
    EXPECT_EQ(queue()->ToolbarLocation(), 1);
    // The search sites are written back as they were read.
    const std::vector<SiteSearchRow> expected = {
        {u"YouTube", 1, 1}, {u"Google Video", 1, 2}, {u"Yahoo! Video", 0, 3}};
    EXPECT_EQ(Sites(), expected);
}

TEST_F(AppOptionsTest, AnAgentOfOlderVersionsShowsAsTheDefaultAndOkStoresIt) {
    // The stored agent is not one of the list's entries, so the combo box shows the default agent
    // in its place.
    settings->WriteString(S, u"Agent", u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2)");
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        auto* agent = Ctl<QComboBox>(s, options::kDownloadingPage, 1011);
        EXPECT_EQ(agent->currentText(),
                  QStringLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"));
        QStringList entries;
        for (int i = 0; i < agent->count(); ++i)
            entries << agent->itemText(i);
        EXPECT_EQ(entries.join('|'),
                  QStringLiteral("Anonymous|Mozilla/4.0 (compatible; MSIE 7.0; Windows.NT 5.1)|"
                                 "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)|Vidlark"));
        // Until OK the stored agent stays.
        EXPECT_EQ(StoredText(u"Agent"), u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2)");
        s.okButton()->click();
    }));
    EXPECT_EQ(StoredText(u"Agent"), u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    // A choice of the list is stored as it stands.
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        // Index 3 is the last of the four entries checked above.
        Ctl<QComboBox>(s, options::kDownloadingPage, 1011)->setCurrentIndex(3);
        s.okButton()->click();
    }));
    EXPECT_EQ(StoredText(u"Agent"), u"Vidlark");
}

TEST_F(AppOptionsTest, MoveButtonsFollowTheSelectionAndOkStoresTheOrder) {
    // Opens straight on the search page through `ShowOptions`, rather than through the menu.
    EXPECT_TRUE(WithSheet(
        [&] { frame->ShowOptions(options::kSearchPage); },
        [&](COptionsSheet& s) {
            auto* list = Ctl<QListWidget>(s, options::kSearchPage, 1046);
            auto* up = Ctl<QPushButton>(s, options::kSearchPage, 1003);
            auto* down = Ctl<QPushButton>(s, options::kSearchPage, 1005);
            // Encodes the two buttons as a two-letter string: "U" or "D" when enabled, "-" when
            // disabled. With nothing selected both are off; the top row disables up and the bottom
            // row disables down.
            auto buttons = [&] {
                return std::string(up->isEnabled() ? "U" : "-") + (down->isEnabled() ? "D" : "-");
            };
            EXPECT_EQ(buttons(), "--");  // nothing selected
            list->setCurrentRow(1);
            EXPECT_EQ(buttons(), "UD");
            list->setCurrentRow(2);
            EXPECT_EQ(buttons(), "U-");
            // Each move keeps the moved row selected, so the button states follow it: row 2 goes
            // to 1 ("UD"), then to 0 ("-D").
            up->click();
            EXPECT_EQ(list->currentRow(), 1);
            EXPECT_EQ(buttons(), "UD");
            up->click();
            EXPECT_EQ(list->currentRow(), 0);
            EXPECT_EQ(buttons(), "-D");
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Yahoo! Video"));
            EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);  // its tick moved with it
            // Two moves down bring the top row to the bottom ("U-"), and two moves up bring it
            // back to the top.
            down->click();
            down->click();
            EXPECT_EQ(list->currentRow(), 2);
            EXPECT_EQ(buttons(), "U-");
            up->click();
            up->click();
            list->item(0)->setCheckState(Qt::Checked);
            // Final order: the third site first, ticked, then the other two, so positions come out
            // as 2, 3, 1 with every tick set.
            s.okButton()->click();
        }));
    const std::vector<SiteSearchRow> expected = {
        {u"YouTube", 1, 2}, {u"Google Video", 1, 3}, {u"Yahoo! Video", 1, 1}};
    EXPECT_EQ(Sites(), expected);
}

TEST_F(AppOptionsTest, ValuesThatCannotBeTakenKeepTheSheetOpenOnTheirPage) {
    // Each case spoils one or two controls and names the one message box expected, plus the page
    // and control that must end up active and focused.
    struct Case {
        const char* name;
        std::function<void(COptionsSheet&)> spoil;
        std::u16string message;
        int page;
        int control;
    };
    using namespace options;
    // A path under the test folder that is never created, so it fails the folder check.
    const auto missing = QString::fromStdString((dir / "missing").string());
    const std::vector<Case> cases = {
        {"cache folder",
         [&](COptionsSheet& s) { Ctl<QLineEdit>(s, kGeneralPage, 1005)->setText(missing); },
         u"Not a valid folder.", kGeneralPage, 1005},
        {"download folder",
         [&](COptionsSheet& s) { Ctl<QLineEdit>(s, kDownloadingPage, 1005)->setText(missing); },
         u"Not a valid folder.", kDownloadingPage, 1005},
        {"both folders: the first page wins",
         [&](COptionsSheet& s) {
             Ctl<QLineEdit>(s, kDownloadingPage, 1005)->setText(missing);
             Ctl<QLineEdit>(s, kGeneralPage, 1005)->setText(QString());
         },
         u"Not a valid folder.", kGeneralPage, 1005},
        {"connections above the range",
         [&](COptionsSheet& s) { Type(Ctl<QSpinBox>(s, kDownloadingPage, 1004), "25"); },
         u"Please enter an integer between 1 and 20.", kDownloadingPage, 1004},
        {"connections before the folder of the same page",
         [&](COptionsSheet& s) {
             Ctl<QLineEdit>(s, kDownloadingPage, 1005)->setText(missing);
             Type(Ctl<QSpinBox>(s, kDownloadingPage, 1004), "0");
         },
         u"Please enter an integer between 1 and 20.", kDownloadingPage, 1004},
        {"connections left empty",
         [&](COptionsSheet& s) { Type(Ctl<QSpinBox>(s, kDownloadingPage, 1004), ""); },
         u"Please enter an integer between 1 and 20.", kDownloadingPage, 1004},
        {"videos per page below the range",
         [&](COptionsSheet& s) { Type(Ctl<QSpinBox>(s, kVideosPage, 1004), "5"); },
         u"Please enter an integer between 10 and 50.", kVideosPage, 1004},
        {"search results per page above the range",
         [&](COptionsSheet& s) { Type(Ctl<QSpinBox>(s, kSearchPage, 1004), "60"); },
         u"Please enter an integer between 10 and 50.", kSearchPage, 1004},
    };
    // Every case starts on the Appearance page, so the sheet has to switch to the failing page
    // itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadFileBytes(settings->file());
        // `boxes` keeps texts from earlier cases, so each case counts only what its own OK added.
        const auto texts0 = boxes.texts().size();
        EXPECT_TRUE(WithSheet([&] { frame->ShowOptions(kAppearancePage); },
                              [&](COptionsSheet& s) {
                                  c.spoil(s);
                                  s.okButton()->click();
                                  EXPECT_TRUE(s.isVisible());
                                  EXPECT_EQ(s.GetActiveIndex(), c.page);
                                  // Focus must land on the very control that failed, so the user
                                  // can correct it at once.
                                  EXPECT_EQ(s.focusWidget(), s.GetPage(c.page)->Control(c.control));
                                  s.cancelButton()->click();
                              }));
        const auto texts = boxes.texts();
        // Exactly one message per rejected OK: checking stops at the first failure.
        ASSERT_EQ(texts.size(), texts0 + 1);
        EXPECT_EQ(texts.back(), c.message);
        EXPECT_EQ(ReadFileBytes(settings->file()), before);  // no page wrote anything
    }
    // No case reached the queue's setter, so it still holds its default of five.
    EXPECT_EQ(queue()->MaxConnections(), 5);
}

TEST_F(AppOptionsTest, AStoredNumberOutOfRangeMustBeCorrectedBeforeOk) {
    // Stored above the 1 to 20 range that OK accepts.
    settings->WriteInt(S, u"Max Connections", 50);
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        auto* number = Ctl<QSpinBox>(s, options::kDownloadingPage, 1004);
        // The spin box shows 50 unclamped, so the page reads the stored value as it stands.
        EXPECT_EQ(number->cleanText(), QStringLiteral("50"));  // shown as stored
        s.okButton()->click();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.GetActiveIndex(), options::kDownloadingPage);
        // The arrows bring it back into the range; then OK goes through.
        number->stepDown();
        EXPECT_EQ(number->value(), 20);
        s.okButton()->click();
        EXPECT_FALSE(s.isVisible());
    }));
    // Only the first OK raised a message; the second went through silently.
    EXPECT_EQ(boxes.texts(),
              std::vector<std::u16string>{u"Please enter an integer between 1 and 20."});
    EXPECT_EQ(queue()->MaxConnections(), 20);
    EXPECT_EQ(Stored(u"Max Connections"), 20);
}

TEST_F(AppOptionsTest, ADatabaseErrorOnOpeningLeavesTheSitesAlone) {
    // With the database closed, the search page has no sites to show, which leads to one database
    // error message.
    app->m_siteDb.close();
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        EXPECT_EQ(Ctl<QListWidget>(s, options::kSearchPage, 1046)->count(), 0);
        // The database error does not block OK: the sheet closes and the other pages still write
        // their values.
        s.okButton()->click();
        EXPECT_FALSE(s.isVisible());
    }));
    EXPECT_EQ(boxes.texts(),
              std::vector<std::u16string>{u"Database error, please re-install the program."});
    // Reopened only so the test can read the rows and see that nothing was written to them.
    app->m_siteDb.open(Data("Kestos.qzd"));
    const std::vector<SiteSearchRow> unchanged = {
        {u"YouTube", 1, 1}, {u"Google Video", 1, 2}, {u"Yahoo! Video", 0, 3}};
    EXPECT_EQ(Sites(), unchanged);
    EXPECT_EQ(Stored(u"Show Splash Window"), 1);  // the other pages still wrote theirs
}

TEST_F(AppOptionsTest, BrowseStartsAtTheFolderShownAndTakesTheOneChosen) {
    // The stored folder is what the picker should start in.
    settings->WriteString(S, u"Thumbnail Cache Folder", cacheFolder.u16string());
    QString startedAt;
    EXPECT_TRUE(FromMenu([&](COptionsSheet& s) {
        // This hook replaces the outer one while the sheet is open. Any modal that is not a file
        // dialog is closed at once, so an unexpected box cannot hang the test.
        WhenModalShown([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            if (!picker) {
                modal->close();
                return;
            }
            startedAt = picker->directory().absolutePath();
            picker->setDirectory(QString::fromStdString(downloads.string()));
            // Accepting after `setDirectory` makes the page take the directory the picker now
            // shows.
            static_cast<QDialog*>(picker)->accept();
        });
        s.GetPage(options::kGeneralPage)->findChild<QPushButton*>("browse1005")->click();
        EXPECT_EQ(Ctl<QLineEdit>(s, options::kGeneralPage, 1005)->text(),
                  QString::fromStdString(downloads.string()));
        s.okButton()->click();
    }));
    // The start folder is compared without a trailing separator, the form `absolutePath` returns.
    EXPECT_EQ(startedAt, QString::fromStdString(cacheFolder.string()));
    // The chosen folder is stored as the edit shows it, with no slash added.
    EXPECT_EQ(StoredText(u"Thumbnail Cache Folder"), downloads.u16string());
}

TEST(OptionsNavigator, BuildsItsTreeOnlyForTheEightPages) {
    EnsureQApplication();
    // Builds the tree from bare pages, with no app, so only the navigator's own rules are tested.
    options::CValidsPropertySheet sheet(QStringLiteral("Sheet"));
    std::vector<options::CValidsPropertyPage*> pages;
    for (int i = 0; i < 8; ++i)
        pages.push_back(new options::CValidsPropertyPage(QStringLiteral("Page %1").arg(i), &sheet));
    QTreeWidget tree;
    // A list one page short is refused, and the tree is left with no roots at all.
    EXPECT_FALSE(
        options::CCategoriesTreeNavigator::CreateTree(tree, {pages.begin(), pages.end() - 1}));
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    ASSERT_TRUE(options::CCategoriesTreeNavigator::CreateTree(tree, pages));
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(2)->child(1)->text(0), QStringLiteral("Page 4"));
    // Each tree item keeps its page index under `Qt::UserRole`; the second child of the third root
    // refers to page 4.
    EXPECT_EQ(tree.topLevelItem(2)->child(1)->data(0, Qt::UserRole).toInt(), 4);
}

// Uses the plain fixture, so this test builds and shuts down its own app with no temp folder in
// its environment.
TEST_F(AppTest, WithoutATempFolderTheCacheFolderStaysEmptyUntilOneIsChosen) {
    const auto downloads = dir / "downloads";
    std::filesystem::create_directories(downloads);
    settings->WriteString(S, u"Download Folder", downloads.u16string());
    auto env = Env();
    // Dropping the temp folder leaves the cache folder page nothing to default to.
    env.catalogs.tempFolder.reset();
    CKestoClientApp app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(WithSheet([&] { app.mainFrame()->ShowOptions(options::kGeneralPage); },
                          [&](COptionsSheet& s) {
                              auto* folder = qobject_cast<QLineEdit*>(
                                  s.GetPage(options::kGeneralPage)->Control(1005));
                              ASSERT_TRUE(folder);
                              EXPECT_TRUE(folder->text().isEmpty());
                              // The empty cache folder is refused and the sheet stays open until a
                              // real folder is typed.
                              s.okButton()->click();
                              EXPECT_TRUE(s.isVisible());
                              folder->setText(QString::fromStdString(downloads.string()));
                              s.okButton()->click();
                              EXPECT_FALSE(s.isVisible());
                          }));
    // The temp folder message is expected before the folder message, which only comes from the
    // first OK.
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::u16string>{u"Can not get temp folder.", u"Not a valid folder."}));
    EXPECT_EQ(settings->GetString(S, u"Thumbnail Cache Folder", u""), downloads.u16string());
    // Shut down by hand, because this fixture's `TearDown` does not know about this app.
    app.ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
