// Quitting while a site script waits for a server that drips its answer, also with downloads
// running and their question answered Yes: the program ends at once, and the failure that its
// own abort causes is shown to nobody. The program's real
// message boxes are used; a dialog that shows is noted and closed, so a run with the fault
// fails instead of waiting for a click.
#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/PlayerShell.h"
#include "app/app_listing.h"
#include "app/app_search_fixture.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/ThumbView.h"
#include "app/frame/frame_commands.h"
#include "app/qt_message_box.h"
#include "browse/player/ViewPlayer.h"
#include "browse/player/WorkerAnswer.h"
#include "browse/search/SearchView.h"
#include "download/queue/FormDownloading.h"
#include "common/utf.h"

namespace vidlark::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Notes the text of every dialog that shows on the user-interface thread, and closes it. The
// question about running downloads, when it is expected, is answered Yes instead.
class DialogWatch : public QObject {
public:
    explicit DialogWatch(bool answerQuitQuestion) : answerQuitQuestion_(answerQuitQuestion) {
        qApp->installEventFilter(this);
    }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;
    int questions = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog)
            return false;
        auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("button6"));
        if (answerQuitQuestion_ && yes && questions == 0 && IsQuitQuestion(*dialog)) {
            ++questions;
            QTimer::singleShot(0, yes, &QPushButton::click);
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        shown << (box ? box->text() : dialog->windowTitle());
        QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        return false;
    }

private:
    static bool IsQuitQuestion(const QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Some downloads are in progress.")))
                return true;
        return false;
    }
    const bool answerQuitQuestion_;
};

// An answer that trickles in a byte every 200 ms: the script waits for it for minutes.
HttpReply Drip() {
    return HttpReply::Text(std::string(4000, 'x')).Pieces(1, std::chrono::milliseconds(200));
}

class AppQuitBusyTest : public AppSearchTest {
protected:
    void SetUp() override {
        AppSearchTest::SetUp();
        for (const char* path : {"/list/*", "/drip/*", "/page/*"})
            server.Route(path, Drip());
        previous_ = SetMessageBoxService(&realBoxes_);
    }
    void TearDown() override {
        SetMessageBoxService(previous_);
        unsetenv("VIDLARK_FIXTURE_BASE");
        AppSearchTest::TearDown();
    }

    std::unique_ptr<CKestoClientApp> StartWithRealBoxes() {
        AppEnvironment env = Env();
        env.catalogs.messages = &realBoxes_;
        return Start(std::move(env));
    }
    // Ctrl+Q in the main window, then the program's end as main() runs it; how long both took.
    static Clock::duration Quit(std::unique_ptr<CKestoClientApp>& app) {
        CMainFrame* frame = app->mainFrame();
        QAction* exit = frame->menuCommand(frame::ID_APP_EXIT);
        EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        const auto start = Clock::now();
        QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(frame->isVisible());
        app->ExitInstance();
        app.reset();
        return Clock::now() - start;
    }

    QtMessageBoxService realBoxes_;
    IMessageBoxService* previous_ = nullptr;
};

TEST_F(AppQuitBusyTest, QuittingWhileAScriptWaitsForTheServerEndsAtOnceAndShowsNothing) {
    struct Case {
        const char* name;
        const char* served;  // where the script's request goes
        std::function<void(CKestoClientApp&)> begin;
        bool downloads = false;  // downloads run: the quit question comes first, answered Yes
    };
    // A video whose page the fixture site's script fetches to find its player.
    const auto dripping = [this](CKestoClientApp& app, const char* page) {
        videos::VideoHandOff video;
        video.title = u"dripping";
        video.pageUrl = Utf8ToUtf16(server.Url(page));
        video.siteKey = 1;
        video.siteName = u"YouTube";
        video.script = &app.m_sites.at(1)->script;
        video.relate = 1;
        return video;
    };
    const Case cases[] = {
        {"listing", "/list/", [](CKestoClientApp& app) { ASSERT_TRUE(OpenRemoteListing(app)); }},
        {"search page", "/drip/",
         [](CKestoClientApp& app) {
             CSearchView* view = app.mainFrame()->searchView();
             ASSERT_NE(view, nullptr);
             TypeAndEnter(view->searchBox(), QStringLiteral("cats remote=/drip/search"));
         }},
        {"player address", "/page/",
         [&](CKestoClientApp& app) {
             app.mainFrame()->player()->player()->Play(dripping(app, "/page/play"));
         }},
        {"download's player address", "/page/",
         [&](CKestoClientApp& app) {
             ASSERT_EQ(app.mainFrame()->downloading()->AddToQueue(dripping(app, "/page/queued")),
                       1);
         },
         true},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            DialogWatch dialogs(c.downloads);
            auto app = StartWithRealBoxes();
            const std::size_t before = server.RequestCount(c.served);
            c.begin(*app);
            ASSERT_TRUE(PumpFor([&] { return server.RequestCount(c.served) > before; }, 20));
            // The script now waits for the server; it would for minutes.
            EXPECT_LT(Quit(app), 2s);
            EXPECT_EQ(player::RunningDetachedRequests(), 0);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
            EXPECT_EQ(dialogs.questions, c.downloads ? 1 : 0);
        }
    }
}

// Everything slow at once: a listing page, the Videos list's thumbnails, a search page, the
// player's address, a download's address and the update check all wait for the server. Ctrl+Q
// ends them all within the same time, silently, each stopped and waited for while the windows
// still stood (the fixture's TearDown finds no closing fault).
TEST_F(AppQuitBusyTest, QuittingWhileEveryKindOfWorkWaitsForTheServerEndsAtOnce) {
    server.Route("/thumb/*", Drip());
    server.Route("/update.txt", Drip());
    settings->WriteInt(u"Settings", u"Update", 1);
    settings->WriteString(u"Settings", u"Update File", server.Url16("/update.txt"));
    DialogWatch dialogs(true);
    auto app = StartWithRealBoxes();
    const auto asked = [&](const char* path) {
        return PumpFor([&] { return server.RequestCount(path) > 0; }, 20);
    };
    ASSERT_TRUE(asked("/update.txt"));
    ASSERT_TRUE(OpenRemoteListing(*app));
    ASSERT_TRUE(asked("/list/"));
    CThumbView* videos = OpenMostViewed(*app);
    ASSERT_TRUE(asked("/thumb/"));
    EXPECT_TRUE(videos->list().IsThumbnailThreadRunning());
    TypeAndEnter(app->mainFrame()->searchView()->searchBox(),
                 QStringLiteral("cats remote=/drip/search"));
    ASSERT_TRUE(asked("/drip/"));
    videos::VideoHandOff video;
    video.title = u"dripping";
    video.siteKey = 1;
    video.siteName = u"YouTube";
    video.script = &app->m_sites.at(1)->script;
    video.relate = 1;
    video.pageUrl = Utf8ToUtf16(server.Url("/page/play"));
    app->mainFrame()->player()->player()->Play(video);
    video.pageUrl = Utf8ToUtf16(server.Url("/page/queued"));
    ASSERT_EQ(app->mainFrame()->downloading()->AddToQueue(video), 1);
    ASSERT_TRUE(PumpFor([&] { return server.RequestCount("/page/") >= 2; }, 20));

    EXPECT_LT(Quit(app), 2s);
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
    EXPECT_EQ(dialogs.questions, 1);
}

}  // namespace
}  // namespace vidlark::test
