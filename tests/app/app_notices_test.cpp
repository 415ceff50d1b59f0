// The main frame's download-complete notices, its close question and its tray menu, through the
// real application object on the offscreen platform (which has no tray).
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

#include "app/app_commands.h"
#include "app/frame/PopupStack.h"
#include "app/frame/TrayHost.h"
#include "app/frame/frame_commands.h"
#include "app/frame_fixture.h"
#include "appui/fake_launcher.h"

namespace vidlark::test {
namespace {

using frame::CDownloadPopup;
using frame::PopupSpot;

// Checks the download-complete notices in two layers: a table test of the pure placement function,
// then whole-program tests that finish downloads through the fixture's AddDownloaded and Completed
// and inspect the popups, remembered position and sound held by the frame's DownloadNotices.
// ModalWatcher polls for a modal dialog on a short timer, so a test can answer the close question
// from inside the close() call that raised it; AppQuitTest builds on it. The tray tests check that
// each tray entry runs the frame's own action and takes that action's enabled state whenever the
// menu is about to show.
constexpr QSize kPopup{369, 54};

// Runs `act` on the first modal dialog shown while it lives; counts the dialogs seen.
class ModalWatcher {
public:
    // A timer is used instead of waiting on the dialog because close() does not return while the
    // question is up; a 5 ms repeating timer still fires while the dialog is showing, so `act_`
    // can answer it.
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A modal widget can be active before it is shown; acting on it then would click into
            // a dialog not yet on screen.
            if (!modal || !modal->isVisible())
                return;
            // This counts timer ticks that found a visible dialog, not distinct dialogs: it equals
            // the number of dialogs only when `act_` dismisses each one on its first tick, as both
            // users here do.
            ++seen_;
            act_(modal);
        });
        // The timer lives in the watcher and stops with it, so the watcher must outlive the call
        // that may raise the dialog.
        timer_.start();
    }
    int seen() const { return seen_; }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    int seen_ = 0;
};

// Corners are bottom-right points and a popup covers the 369 by 54 box above and left of its
// corner. Example "partly over, to the left": the new one spans x 231..600, y 546..600; the open
// one spans x 431..800, y 526..580; they overlap, so the new corner rises to that popup's top,
// 526. In "stacked, oldest on top", 546 only touches the upper one, the lower one then pushes the
// new one to 546, and a second pass lifts it to 492.
TEST(PopupPlacement, ANewPopupMovesUpAboveEveryOpenOneItWouldCoverAndKeepsItsX) {
    struct Case {
        const char* name;
        QPoint corner;
        std::vector<PopupSpot> open;
        QPoint expected;
    };
    const Case cases[] = {
        {"nothing open", {800, 600}, {}, {800, 600}},
        {"one at the corner", {800, 600}, {{{800, 600}, kPopup}}, {800, 546}},
        {"two stacked", {800, 600}, {{{800, 600}, kPopup}, {{800, 546}, kPopup}}, {800, 492}},
        // The older popup above is met first; the pass repeats until nothing moves.
        {"stacked, oldest on top",
         {800, 600},
         {{{800, 546}, kPopup}, {{800, 600}, kPopup}},
         {800, 492}},
        {"a gap the new one fits in stays used", {800, 600}, {{{800, 492}, kPopup}}, {800, 600}},
        {"touching edges do not count", {800, 600}, {{{800, 546}, kPopup}}, {800, 600}},
        {"beside, not over", {400, 600}, {{{800, 600}, kPopup}}, {400, 600}},
        {"partly over, to the left", {600, 600}, {{{800, 580}, kPopup}}, {600, 526}},
        {"a taller one", {800, 600}, {{{800, 600}, QSize(369, 200)}}, {800, 400}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the gtest output, since every case shares one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame::PlacePopup(c.corner, kPopup, c.open), c.expected);
    }
}

class AppNoticeTest : public AppShellFrameTest {
protected:
    // Helpers that read the running frame's notice state, so each test states only the downloads
    // it finishes.
    static frame::DownloadNotices& Notices(CKestoClientApp& app) {
        return *app.mainFrame()->notices();
    }
    // Copied so that later closes do not change a vector already taken; the order is the order of
    // completion, so the last entry is the newest popup.
    static std::vector<CDownloadPopup*> Open(CKestoClientApp& app) {
        const auto& open = Notices(app).openPopups();
        return {open.begin(), open.end()};
    }
    static QPoint ScreenCorner(CKestoClientApp& app) {
        // One past the bottom-right pixel of the usable screen area: an area at 0,0 sized 1024 by
        // 768 gives (1024, 768), the corner a first popup takes.
        const QRect area = app.mainFrame()->screen()->availableGeometry();
        return {area.x() + area.width(), area.y() + area.height()};
    }
};

TEST_F(AppNoticeTest, ThreeFinishedDownloadsGiveThreePopupsStackedUpwardsFromTheCorner) {
    // PlaySound off keeps this test to popups; the final check proves no sound was even requested.
    settings->WriteInt(u"Settings", u"PlaySound", 0);
    auto app = Start();
    const QPoint corner = ScreenCorner(*app);
    // (-1, -1) means nothing has been dragged yet, so placement starts at the screen corner.
    EXPECT_EQ(Notices(*app).rememberedPosition(), QPoint(-1, -1));
    // A quote and a percent sign check that the name reaches the title as is.
    const std::u16string names[] = {u"First clip", u"It's 100% \"fun\"", u"Third"};
    for (int i = 0; i < 3; ++i) {
        // The path's digit comes from u'1' + i, giving clip1, clip2 and clip3 to match the
        // expected texts.
        const auto row =
            AddDownloaded(*app, names[i], u"/videos/clip" + std::u16string(1, u'1' + i) + u".flv");
        EXPECT_EQ(Completed(*app, row), 1);
    }
    const auto open = Open(*app);
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(Notices(*app).popupShown(), open[2]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(open[i]->isVisible());
        EXPECT_EQ(open[i]->size(), kPopup);
        EXPECT_EQ(open[i]->title(),
                  QStringLiteral("Download Completed - ") + QString::fromStdU16String(names[i]));
        EXPECT_EQ(open[i]->text(), QStringLiteral("/videos/clip%1.flv").arg(i + 1));
        // Each newer popup sits one popup height higher: the third is at corner - (0, 108).
        EXPECT_EQ(open[i]->corner(), corner - QPoint(0, 54 * i));
    }
    EXPECT_EQ(Notices(*app).sound().requested(), 0);

    // One closed in the middle leaves a gap that the next popup fills.
    Click(open[1], CDownloadPopup::kCloseRect.center());
    // With popups at the corner and at 108 above it, the space 54 above is free, so the fourth
    // goes there rather than on top.
    AddDownloaded(*app, u"Fourth", u"/videos/4.flv");
    Completed(*app, app->m_downloadedDb.lastRowId());
    const auto now = Open(*app);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[2]->corner(), corner - QPoint(0, 54));

    // Closing the program takes the popups still open with the frame.
    std::vector<QPointer<CDownloadPopup>> kept(now.begin(), now.end());
    app->ExitInstance();
    for (const auto& p : kept)
        EXPECT_TRUE(p.isNull());
}

TEST_F(AppNoticeTest, PopupsStackFromWhereTheUserLastDraggedOne) {
    settings->WriteInt(u"Settings", u"PlaySound", 0);
    auto app = Start();
    const QPoint corner = ScreenCorner(*app);
    Completed(*app, AddDownloaded(*app, u"One", u"/v/1.flv"));
    Completed(*app, AddDownloaded(*app, u"Two", u"/v/2.flv"));
    CDownloadPopup* dragged = Open(*app)[1];
    // Grabbed beside its texts, it moves; it does not close.
    Drag(dragged, QPoint(200, 4), QPoint(-300, -200));
    // The second popup started 54 above the corner and was moved 300 left and 200 up, hence these
    // offsets.
    const QPoint there = corner - QPoint(300, 54 + 200);
    EXPECT_EQ(dragged->corner(), there);
    EXPECT_EQ(dragged->state(), CDownloadPopup::State::kShown);
    // The drag end becomes the remembered starting place for later popups.
    EXPECT_EQ(Notices(*app).rememberedPosition(), there);

    // New popups start there and stack above the dragged one; x stays that of the drag.
    Completed(*app, AddDownloaded(*app, u"Three", u"/v/3.flv"));
    Completed(*app, AddDownloaded(*app, u"Four", u"/v/4.flv"));
    const auto open = Open(*app);
    ASSERT_EQ(open.size(), 4u);
    // The first popup, never dragged, keeps the corner; the dragged one is open[1].
    EXPECT_EQ(open[0]->corner(), corner);
    // The new popup starts at the remembered place, finds the dragged one there, and rises one
    // height, keeping the dragged x.
    EXPECT_EQ(open[2]->corner(), there - QPoint(0, 54));
    EXPECT_EQ(open[3]->corner(), there - QPoint(0, 108));

    // With all of them closed the next one still goes to the remembered place.
    for (CDownloadPopup* p : open)
        p->ClosePopup();
    EXPECT_TRUE(Open(*app).empty());
    EXPECT_EQ(Notices(*app).popupShown(), nullptr);
    Completed(*app, AddDownloaded(*app, u"Five", u"/v/5.flv"));
    ASSERT_EQ(Open(*app).size(), 1u);
    // The remembered place outlives every popup that used it.
    EXPECT_EQ(Open(*app)[0]->corner(), there);
    app->ExitInstance();
}

TEST_F(AppNoticeTest, AClickOnTheTitleOrTheCloseButtonClosesThePopupAtOnce) {
    settings->WriteInt(u"Settings", u"PlaySound", 0);
    auto app = Start();
    struct Case {
        const char* name;
        QPoint at;
        bool closes;
    };
    // Points are in popup coordinates; only the title strip and the close box close the popup.
    const Case cases[] = {{"title", CDownloadPopup::kTitleRect.topLeft() + QPoint(20, 5), true},
                          {"close button", CDownloadPopup::kCloseRect.center(), true},
                          {"path line", CDownloadPopup::kTextRect.center(), false},
                          {"margin", QPoint(3, 3), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Completed(*app, AddDownloaded(*app, u"Clip", u"/v/clip.flv"));
        // A QPointer so the deletion that follows the close can be observed without touching a
        // freed popup.
        QPointer<CDownloadPopup> popup = Notices(*app).popupShown();
        ASSERT_TRUE(popup);
        Click(popup, c.at);
        // Popups that survive the click are closed by hand so the checks below hold for every case
        // and each round starts with none open.
        if (!c.closes) {
            EXPECT_EQ(popup->state(), CDownloadPopup::State::kShown);
            EXPECT_EQ(Open(*app).size(), 1u);
            popup->ClosePopup();
        }
        EXPECT_EQ(popup->state(), CDownloadPopup::State::kClosed);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(Open(*app).empty());
        EXPECT_EQ(Notices(*app).popupShown(), nullptr);
        EXPECT_TRUE(PumpFor([&] { return popup.isNull(); }));  // deleted once back in the loop
    }
    app->ExitInstance();
}

TEST_F(AppNoticeTest, APopupGoesAwayByItselfAfterItsTime) {
    settings->WriteInt(u"Settings", u"PlaySound", 0);
    auto app = Start();
    // Short times let the popup's whole life pass within PumpFor's wait.
    Notices(*app).SetPopupTimes({10, 100, 10});
    Completed(*app, AddDownloaded(*app, u"Clip", u"/v/clip.flv"));
    QPointer<CDownloadPopup> popup = Notices(*app).popupShown();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(PumpFor([&] { return popup.isNull(); }));
    EXPECT_TRUE(Open(*app).empty());
    app->ExitInstance();
}

TEST_F(AppNoticeTest, PlaySoundAndDcNoticeChooseBetweenPopupAndSound) {
    struct Case {
        std::optional<int> playSound;
        std::optional<int> notice;
        bool popup;
        bool sound;
    };
    // An unset value behaves as on, and so do 7 for PlaySound and -1 for DC Notice; PlaySound
    // decides the sound and DC Notice the popup, each on its own.
    const Case cases[] = {{std::nullopt, std::nullopt, true, true},
                          {1, 1, true, true},
                          {1, 0, false, true},
                          {0, 1, true, false},
                          {0, 0, false, false},
                          {7, -1, true, true}};
    for (const Case& c : cases) {
        // value_or(-9) marks an unset value in the trace.
        SCOPED_TRACE(testing::Message()
                     << c.playSound.value_or(-9) << "/" << c.notice.value_or(-9));
        // Both keys are cleared before each case, so a value from the previous case cannot leak
        // into a fresh start.
        settings->Remove(u"Settings", u"PlaySound");
        settings->Remove(u"Settings", u"DC Notice");
        if (c.playSound)
            settings->WriteInt(u"Settings", u"PlaySound", *c.playSound);
        if (c.notice)
            settings->WriteInt(u"Settings", u"DC Notice", *c.notice);
        auto app = Start();
        EXPECT_EQ(Completed(*app, AddDownloaded(*app, u"Clip", u"/v/clip.flv")), 1);
        EXPECT_EQ(Open(*app).size(), c.popup ? 1u : 0u);
        frame::CompletionSound& sound = Notices(*app).sound();
        EXPECT_EQ(sound.requested(), c.sound ? 1 : 0);
        if (c.sound) {
            // The program's own chime, from its folder, is played to its end.
            EXPECT_TRUE(PumpFor([&] { return sound.played() + sound.failed() > 0; }));
            EXPECT_EQ(sound.played(), 1);
            EXPECT_EQ(sound.failed(), 0);
        }
        app->ExitInstance();
    }
}

TEST_F(AppNoticeTest, TheSoundSettingNamesTheFileAndAMissingFilePlaysNothing) {
    // A copy of the shipped chime under another name proves the path comes from the setting, not
    // the default.
    std::filesystem::copy_file(program / "download-complete.wav", dir / "other chime.wav");
    settings->WriteString(u"Settings", u"Sound", (dir / "other chime.wav").u16string());
    auto app = Start();
    // Both popups stay while the sounds are awaited, however slow the machine.
    Notices(*app).SetPopupTimes({500, 600000, 500});
    EXPECT_EQ(Notices(*app).SoundFile(), dir / "other chime.wav");
    Completed(*app, AddDownloaded(*app, u"Clip", u"/v/clip.flv"));
    frame::CompletionSound& sound = Notices(*app).sound();
    EXPECT_TRUE(PumpFor([&] { return sound.played() == 1; }));

    // Changed after start: the setting is read again for each completion.
    settings->WriteString(u"Settings", u"Sound", (dir / "gone.wav").u16string());
    Completed(*app, AddDownloaded(*app, u"Clip 2", u"/v/clip2.flv"));
    EXPECT_TRUE(PumpFor([&] { return sound.failed() == 1; }));
    EXPECT_EQ(sound.played(), 1);
    EXPECT_EQ(Open(*app).size(), 2u);  // the popup shows all the same

    // The default is the program's own file.
    settings->Remove(u"Settings", u"Sound");
    // With the key removed, SoundFile falls back to the chime in the program folder.
    EXPECT_EQ(Notices(*app).SoundFile(), app->m_programFolder / "download-complete.wav");
    app->ExitInstance();
}

TEST_F(AppNoticeTest, EmptyFieldsGiveEmptyTextsAndADatabaseErrorGivesNothing) {
    auto app = Start();
    // Null name and path give an empty suffix after the fixed title and an empty text, not a
    // failure.
    Completed(*app, AddDownloaded(*app, std::nullopt, std::nullopt));
    ASSERT_EQ(Open(*app).size(), 1u);
    EXPECT_EQ(Open(*app)[0]->title(), QStringLiteral("Download Completed - "));
    EXPECT_EQ(Open(*app)[0]->text(), QString());
    Open(*app)[0]->ClosePopup();
    frame::CompletionSound& sound = Notices(*app).sound();
    const int before = sound.requested();

    // Without the table the completion still returns 1 but shows no popup and requests no sound.
    app->m_downloadedDb.execDML("drop table t_item");
    EXPECT_EQ(Completed(*app, 1), 1);
    EXPECT_TRUE(Open(*app).empty());
    EXPECT_EQ(sound.requested(), before);
    app->ExitInstance();
}

// The close question: shown only while a download is active and the user has not silenced it.
class AppQuitTest : public AppShellFrameTest {
protected:
    // What the watcher saw in the close question, copied out before it answers.
    struct Asked {
        bool shown = false;
        QString content;
        QString checkText;
        bool checked = false;
    };
    // Closes the frame through `close`, answering a question with `button` (6 Yes, 7 No) after
    // setting its check box to `tick`.
    static Asked CloseAnswering(const std::function<void()>& close, int button, bool tick = false) {
        Asked asked;
        ModalWatcher watcher([&](QWidget* dlg) {
            asked.shown = true;
            // Only the label holding the message mentions downloads; other labels are ignored.
            for (auto* l : dlg->findChildren<QLabel*>())
                if (l->text().contains(QStringLiteral("downloads")))
                    asked.content = l->text();
            if (auto* box = dlg->findChild<QCheckBox*>()) {
                asked.checkText = box->text();
                asked.checked = box->isChecked();
                // Clicked only when it differs, so the box ends at `tick` whatever its starting
                // state.
                if (box->isChecked() != tick)
                    box->click();
            }
            // The buttons are found by object name built from the answer's number.
            dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(button))->click();
        });
        // The watcher is alive across this call, which is where the question appears and is
        // answered.
        close();
        return asked;
    }
    // Closes the frame; the number of questions asked.
    static int QuestionsOnClose(CMainFrame* frame) {
        // Dismissing the dialog rather than answering it; the count is what these tests check.
        ModalWatcher watcher([](QWidget* dlg) { dlg->close(); });
        EXPECT_TRUE(frame->close());
        // Lets work queued by the close run before the count is read.
        msg::PumpMessages();
        return watcher.seen();
    }
};

TEST_F(AppQuitTest, ClosingWithoutAnActiveDownloadNeverAsks) {
    auto app = Start();
    EXPECT_EQ(QuestionsOnClose(app->mainFrame()), 0);
    EXPECT_FALSE(app->mainFrame()->isVisible());
    // A completed close saves the window position; a refused one does not, as the next test
    // checks.
    EXPECT_TRUE(settings->GetBinary(u"Settings", u"Window Position").has_value());
    app->ExitInstance();
}

TEST_F(AppQuitTest, ASilencedQuestionIsNotAskedWhileDownloading) {
    settings->WriteInt(u"Settings", u"Quit Notice", 1);
    auto app = Start();
    // One queued video counts as an active download and would raise the question if not silenced.
    QueueOneVideo(*app);
    EXPECT_EQ(QuestionsOnClose(app->mainFrame()), 0);
    EXPECT_FALSE(app->mainFrame()->isVisible());
    app->ExitInstance();
}

TEST_F(AppQuitTest, DecliningKeepsTheWindowOpenAndSavesNothingYesCloses) {
    auto app = Start();
    QueueOneVideo(*app);
    CMainFrame* frame = app->mainFrame();
    // Starts true so that false can only come from close() refusing.
    bool closed = true;
    const Asked no = CloseAnswering([&] { closed = frame->close(); }, 7);
    EXPECT_TRUE(no.shown);
    EXPECT_EQ(
        no.content,
        QStringLiteral("Some downloads are in progress.\nDo you really want to exit Vidlark?"));
    EXPECT_EQ(no.checkText, QStringLiteral("Don't notify me again."));
    EXPECT_FALSE(no.checked);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(settings->GetBinary(u"Settings", u"Window Position").has_value());

    // File > Exit and the tray's Exit take the same road; ticked, the box silences the question.
    const Asked yes =
        CloseAnswering([&] { frame->menuCommand(frame::ID_APP_EXIT)->trigger(); }, 6, true);
    EXPECT_TRUE(yes.shown);
    EXPECT_FALSE(frame->isVisible());
    // Ticking the box stores the same value the silenced-question test writes beforehand.
    EXPECT_EQ(settings->GetInt(u"Settings", u"Quit Notice", 0), 1);
    EXPECT_TRUE(settings->GetBinary(u"Settings", u"Window Position").has_value());
    app->ExitInstance();
}

TEST_F(AppShellFrameTest, WithoutATrayMinimisingStaysAnOrdinaryMinimise) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    // The offscreen platform offers no tray, which this test depends on.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(frame->tray()->hasIcon());
    EXPECT_FALSE(frame->menuCommand(frame::ID_SHOW_HIDE)->isEnabled());
    frame->showMinimized();
    msg::PumpMessages();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->tray()->hiddenInTray());
    // Show/Hide has nowhere to put the window.
    frame->OnShowHide();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->tray()->hiddenInTray());
    // A later start of the program brings the window back.
    EXPECT_EQ(msg::SendMessage(frame, WM_INSTANCE_SHOW), 1);
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
    app->ExitInstance();
}

TEST_F(AppShellFrameTest, TheTrayMenuRunsTheFramesOwnCommands) {
    FakeLauncher launcher;
    // The fake launcher records each opened address instead of opening it; desktopAccepts makes it
    // report success.
    launcher.desktopAccepts = true;
    ScopedLauncher scoped(&launcher);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame::TrayHost* tray = frame->tray();
    QStringList entries;
    for (QAction* a : tray->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries.join('|'), QStringLiteral("Show/Hide Vidlark|-|Home Page|Upgrade...|"
                                                "Check for updates|-|Options|-|Exit"));
    EXPECT_EQ(tray->menu()->defaultAction(), tray->menuEntry(frame::ID_SHOW_HIDE));
    tray->menuEntry(ID_HOME_PAGE)->trigger();
    tray->menuEntry(ID_UPGRADE)->trigger();
    EXPECT_EQ(launcher.desktopOpened,
              (QStringList{QStringLiteral("https://vidlark.example/"),
                           QStringLiteral("https://vidlark.example/download.htm")}));

    // Options open on the "General" page, as from the File menu, and not while a search runs.
    std::vector<int> pages;
    // The handler captures the page asked for instead of opening the options dialog.
    frame->SetOptionsHandler([&](int page) { pages.push_back(page); });
    // Emitting aboutToShow makes the tray copy the frame actions' enabled state, as it does before
    // the real menu opens.
    emit tray->menu()->aboutToShow();
    EXPECT_TRUE(tray->menuEntry(frame::ID_OPTIONS)->isEnabled());
    tray->menuEntry(frame::ID_OPTIONS)->trigger();
    EXPECT_EQ(pages, std::vector<int>{frame::kOptionsGeneralPage});
    frame->menuCommand(frame::ID_OPTIONS)->setEnabled(false);
    emit tray->menu()->aboutToShow();
    EXPECT_FALSE(tray->menuEntry(frame::ID_OPTIONS)->isEnabled());
    // A disabled QAction ignores trigger(), so no page is added.
    tray->menuEntry(frame::ID_OPTIONS)->trigger();
    EXPECT_EQ(pages.size(), 1u);
    // No tray here: Show/Hide is off like the frame's own.
    EXPECT_FALSE(tray->menuEntry(frame::ID_SHOW_HIDE)->isEnabled());

    tray->menuEntry(frame::ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame->isVisible());
    app->ExitInstance();
}

TEST(TrayMenu, EntriesRunAndFollowTheFramesOwnEntries) {
    EnsureQApplication();
    TempDir t;
    Settings settings(t / "Vidlark.ini");
    QWidget window;
    std::map<int, std::unique_ptr<QAction>> own;
    std::vector<int> ran;
    for (int id : {ID_HOME_PAGE, ID_UPGRADE, ID_CHECK_FOR_UPDATES, frame::ID_APP_EXIT}) {
        own[id] = std::make_unique<QAction>();
        QObject::connect(own[id].get(), &QAction::triggered, [&ran, id] { ran.push_back(id); });
    }
    // The lookup stands in for the frame: it returns the action for an id, or nullptr for one the
    // frame lacks.
    frame::TrayHost tray(window, settings, [&](int id) {
        const auto it = own.find(id);
        return it == own.end() ? nullptr : it->second.get();
    });
    // An entry the frame lacks is off and runs nothing.
    EXPECT_FALSE(tray.menuEntry(frame::ID_OPTIONS)->isEnabled());
    tray.menuEntry(frame::ID_OPTIONS)->trigger();
    // Disabled after the tray was built, so only the refresh on aboutToShow can carry it over.
    own[ID_UPGRADE]->setEnabled(false);
    emit tray.menu()->aboutToShow();
    EXPECT_FALSE(tray.menuEntry(ID_UPGRADE)->isEnabled());
    EXPECT_TRUE(tray.menuEntry(ID_HOME_PAGE)->isEnabled());
    for (int id : {ID_HOME_PAGE, ID_UPGRADE, ID_CHECK_FOR_UPDATES, frame::ID_APP_EXIT})
        tray.menuEntry(id)->trigger();
    // Upgrade and Options are missing because their entries were disabled when triggered.
    EXPECT_EQ(ran, (std::vector<int>{ID_HOME_PAGE, ID_CHECK_FOR_UPDATES, frame::ID_APP_EXIT}));
}

}  // namespace
}  // namespace vidlark::test
