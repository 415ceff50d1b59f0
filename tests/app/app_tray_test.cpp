// The tray icon on a real X display of the test's own: Xvfb with a window manager and a tray
// (openbox and trayer). Without them the tests are skipped; the offscreen tests cover the
// program without a tray.
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/InstanceChecker.h"
#include "app/app_commands.h"
#include "app/frame/TrayHost.h"
#include "app/frame/frame_commands.h"
#include "app/frame_fixture.h"
#include "app/x_desktop.h"
#include "common/messages.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::test {
namespace {

namespace fs = std::filesystem;

// Qt's own balloon on an X11 tray: the visible one, if any.
QWidget* VisibleBalloon() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QBalloonTip")
            return w;
    }
    return nullptr;
}

// The balloon's texts (its icon is a label without one).
std::string TextsOf(QWidget* w) {
    QStringList texts;
    for (auto* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    return texts.join('|').toStdString();
}

class AppTrayTest : public AppShellFrameTest {
protected:
    void SetUp() override {
        if (!XDesktop::Missing().empty())
            GTEST_SKIP() << XDesktop::Missing();
        AppShellFrameTest::SetUp();
    }
    // The window manager has shown the window: mapped and not minimised.
    static bool WaitShown(CMainFrame* frame) {
        return PumpFor([frame] {
            return frame->isVisible() && !frame->isMinimized() &&
                   frame->windowHandle()->isExposed();
        });
    }
    static bool WaitHidden(CMainFrame* frame) {
        return PumpFor([frame] { return !frame->isVisible() && frame->tray()->hiddenInTray(); });
    }
    static void CloseBalloons() {
        while (QWidget* balloon = VisibleBalloon())
            balloon->close();
    }
};

TEST_F(AppTrayTest, MinimisingHidesInTheTrayWithABalloonUntilTheWindowIsFirstBroughtBack) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame::TrayHost* tray = frame->tray();
    ASSERT_TRUE(tray->hasIcon());
    EXPECT_TRUE(tray->icon()->isVisible());
    EXPECT_EQ(tray->icon()->toolTip(), QStringLiteral("Vidlark Dove"));
    EXPECT_EQ(tray->icon()->contextMenu(), tray->menu());
    EXPECT_TRUE(tray->menuEntry(frame::ID_SHOW_HIDE)->isEnabled());

    // Only a window the window manager shows can be minimised by the user.
    ASSERT_TRUE(WaitShown(frame));
    frame->showMinimized();
    ASSERT_TRUE(WaitHidden(frame));
    QWidget* balloon = VisibleBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(TextsOf(balloon),
              "Vidlark is still running|Double click here to show Vidlark main window again.");
    EXPECT_EQ(settings->GetInt(u"Settings", u"TrayIconNotice", -1), -1);  // only read so far
    CloseBalloons();

    // A double click on the icon brings it back, no longer minimised, and ends the balloons.
    emit tray->icon()->activated(QSystemTrayIcon::DoubleClick);
    // A "minimised" report before the window manager has shown the window again is its late
    // answer to the minimise above and must not send the window back into the tray.
    EXPECT_FALSE(tray->OnMinimized());
    ASSERT_TRUE(WaitShown(frame));
    EXPECT_FALSE(tray->hiddenInTray());
    EXPECT_EQ(Settings(settings->file()).GetInt(u"Settings", u"TrayIconNotice", 1), 0);
    // Back in front once the window manager has mapped it again.
    ASSERT_TRUE(PumpFor([frame] { return frame->isActiveWindow(); }))
        << frame->isVisible() << frame->isMinimized() << tray->hiddenInTray()
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                         : "none");

    frame->showMinimized();
    ASSERT_TRUE(WaitHidden(frame));
    EXPECT_EQ(VisibleBalloon(), nullptr);
    // The menu's default entry brings it back as well.
    tray->menuEntry(frame::ID_SHOW_HIDE)->trigger();
    EXPECT_FALSE(tray->OnMinimized());
    ASSERT_TRUE(WaitShown(frame));
    EXPECT_FALSE(tray->hiddenInTray());
    // And hides it again, straight from a shown window.
    tray->menuEntry(frame::ID_SHOW_HIDE)->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(tray->hiddenInTray());
    EXPECT_EQ(VisibleBalloon(), nullptr);
    app->ExitInstance();
}

// The later start runs on its own thread (it blocks while it waits for the answer).
CInstanceChecker::Activation HandOver(const fs::path& run) {
    std::atomic<int> result{-1};
    std::thread later([&] {
        CInstanceChecker checker(QStringLiteral("Vidlark"), run, 20000);
        checker.TakeStartupLock();
        result = static_cast<int>(checker.ActivateOtherInstance());
    });
    PumpFor([&] { return result.load() >= 0; }, 20);
    later.join();
    return static_cast<CInstanceChecker::Activation>(result.load());
}

TEST_F(AppTrayTest, AnotherStartBringsBackTheWindowFromTheTray) {
    const fs::path run = dir / "run";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    CInstanceChecker checker(QStringLiteral("Vidlark"), run);
    checker.TakeStartupLock();
    ASSERT_TRUE(checker.PublishMainWindow(*frame));

    ASSERT_TRUE(WaitShown(frame));
    frame->showMinimized();
    ASSERT_TRUE(WaitHidden(frame));
    CloseBalloons();
    EXPECT_EQ(HandOver(run), CInstanceChecker::Activation::Answered);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->tray()->hiddenInTray());
    // No longer minimised once the window manager has answered both the minimise and the
    // bringing back.
    EXPECT_TRUE(WaitShown(frame));
    EXPECT_FALSE(frame->tray()->hiddenInTray());
    EXPECT_EQ(settings->GetInt(u"Settings", u"TrayIconNotice", 1), 0);
    // So the next Show/Hide hides it again.
    frame->menuCommand(frame::ID_SHOW_HIDE)->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(frame->tray()->hiddenInTray());
    app->ExitInstance();
}

// Whether a window has been unexposed and exposed again since the log began: the window
// manager has answered both a minimise and the bringing back. The flag alone can flip twice
// in one pump.
class ExposeLog : public QObject {
public:
    explicit ExposeLog(QWindow* window) : window_(window) { window_->installEventFilter(this); }
    bool ShownAgain() const { return unexposed_ && exposedAfter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose) {
            if (!window_->isExposed())
                unexposed_ = true;
            else if (unexposed_)
                exposedAfter_ = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow* window_;
    bool unexposed_ = false;
    bool exposedAfter_ = false;
};

// Minimised a moment ago, the window is not yet in the tray when another start asks for it
// (the message its hand-over sends): it comes back in front, and the window manager's late
// report of the minimise does not send it into the tray. A later minimise still does.
TEST_F(AppTrayTest, AnotherStartRestoresAWindowMinimisedButNotYetInTheTray) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame::TrayHost* tray = frame->tray();
    ASSERT_TRUE(tray->hasIcon());
    ASSERT_TRUE(WaitShown(frame));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const ExposeLog log(frame->windowHandle());
        // No event is handled in between: the tray's wait before hiding has not ended.
        frame->showMinimized();
        ASSERT_TRUE(frame->isMinimized());
        ASSERT_FALSE(tray->hiddenInTray());
        EXPECT_EQ(msg::SendMessage(frame, WM_INSTANCE_SHOW), 1);
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(tray->OnMinimized());
        ASSERT_TRUE(PumpFor([&] { return log.ShownAgain(); }));
        ASSERT_TRUE(WaitShown(frame));
        ASSERT_TRUE(PumpFor([frame] { return frame->isActiveWindow(); }));
        EXPECT_FALSE(tray->hiddenInTray());
    }
    frame->showMinimized();
    EXPECT_TRUE(WaitHidden(frame));
    app->ExitInstance();
}

TEST_F(AppTrayTest, NoticesShowWhileTheWindowIsInTheTray) {
    settings->WriteInt(u"Settings", u"PlaySound", 0);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->menuCommand(frame::ID_SHOW_HIDE)->trigger();
    ASSERT_TRUE(WaitHidden(frame));
    Completed(*app, AddDownloaded(*app, u"Clip", u"/v/clip.flv"));
    Completed(*app, AddDownloaded(*app, u"Clip 2", u"/v/clip2.flv"));
    const auto& open = frame->notices()->openPopups();
    ASSERT_EQ(open.size(), 2u);
    for (frame::CDownloadPopup* popup : open) {
        EXPECT_TRUE(PumpFor([popup] { return popup->isVisible(); }));
        EXPECT_FALSE(popup->isActiveWindow());
    }
    const QRect area = frame->screen()->availableGeometry();
    EXPECT_EQ(open.front()->corner(), area.bottomRight() + QPoint(1, 1));
    EXPECT_EQ(open.back()->corner(), area.bottomRight() + QPoint(1, 1 - 54));
    app->ExitInstance();
}

TEST_F(AppTrayTest, TheTraysExitAsksWhileDownloadingAndNoKeepsTheProgramInTheTray) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    QueueOneVideo(*app);
    frame->menuCommand(frame::ID_SHOW_HIDE)->trigger();
    ASSERT_TRUE(WaitHidden(frame));
    CloseBalloons();
    int asked = 0;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            ++asked;
            modal->findChild<QPushButton*>(QStringLiteral("button7"))->click();
        }
    });
    answer.start();
    frame->tray()->menuEntry(frame::ID_APP_EXIT)->trigger();
    answer.stop();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame->tray()->hiddenInTray());
    EXPECT_FALSE(settings->GetBinary(u"Settings", u"Window Position").has_value());
    app->ExitInstance();
}

TEST_F(AppTrayTest, ExitFromTheTrayEndsTheProgram) {
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    frame->menuCommand(frame::ID_SHOW_HIDE)->trigger();
    ASSERT_TRUE(WaitHidden(frame));
    CloseBalloons();
    QTimer::singleShot(0, frame,
                       [frame] { frame->tray()->menuEntry(frame::ID_APP_EXIT)->trigger(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    giveUp.stop();
    EXPECT_TRUE(settings->GetBinary(u"Settings", u"Window Position").has_value());
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vidlark::test::XDesktop(true));
    return RUN_ALL_TESTS();
}
