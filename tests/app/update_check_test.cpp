// The update check: reading the update file, fetching it from the local server, the notice
// and the "latest version" message, the start-up worker and the application's use of both.
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_commands.h"
#include "app/app_fixture.h"
#include "appui/fake_launcher.h"
#include "browse/player/WorkerAnswer.h"
#include "common/version.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using update::CheckUpdateReply;
using update::UpdateOutcome;

constexpr std::u16string_view kNoNewVersion = u"There is now new version available at this time!";

// Widens each byte to one char16_t, so only ASCII text converts correctly; every input passed to
// it here is ASCII.
std::u16string U16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// Passes the view's length explicitly, so the view needs no terminating zero.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds an update file body: build, version and change log joined by CRLF, with nothing after the
// log. For example, Reply(201, "1.2.1", "log") gives "201\r\n1.2.1\r\nlog".
std::string Reply(long build, std::string_view version, std::string_view log) {
    return std::to_string(build) + "\r\n" + std::string(version) + "\r\n" + std::string(log);
}

// What a notice showed. The watcher reads the first modal dialog that shows, lets `act` work
// on it, then presses OK; it stops polling when it goes.
struct NoticeSeen {
    // Set only once a visible modal dialog has been found; every other field is meaningful only
    // when this is true.
    bool shown = false;
    QString instruction;
    QString content;
    QString checkText;
    bool checked = false;
    int width = 0;
    // Lets the cases check that the dialog is owned by the frame passed to the check.
    QWidget* parent = nullptr;
};

// Polls every 5 ms on a QTimer, which fires only while an event loop runs, such as the dialog's
// own modal loop or PumpFor. It must therefore be constructed before the call that shows the
// dialog.
class NoticeWatcher {
public:
    explicit NoticeWatcher(std::function<void(QWidget*)> act = {}) : act_(std::move(act)) {
        timer_.setInterval(5);
        // The lambda captures this; timer_ is a member, so the timer and its connection end
        // together with the watcher.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    const NoticeSeen& seen() const { return seen_; }

private:
    // Returns quietly until a visible modal widget exists. Only the first such dialog is recorded,
    // because the timer is stopped before anything else.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopping first keeps later ticks, for example during act_ or the click, from reading the
        // same or a second dialog again.
        timer_.stop();
        seen_.shown = true;
        seen_.parent = modal->parentWidget();
        seen_.width = modal->width();
        // Children are found by object name; one that is absent leaves its field at the default
        // value.
        if (auto* l = modal->findChild<QLabel*>(QStringLiteral("mainInstruction")))
            seen_.instruction = l->text();
        if (auto* l = modal->findChild<QLabel*>(QStringLiteral("content")))
            seen_.content = l->text();
        if (auto* c = modal->findChild<QCheckBox*>(QStringLiteral("verification"))) {
            seen_.checkText = c->text();
            seen_.checked = c->isChecked();
        }
        // Runs before OK is pressed, so whatever act_ changes, such as unticking the box, is the
        // state the dialog closes with.
        if (act_)
            act_(modal);
        // Pressing this button ends the modal loop, which lets the blocking check call return.
        // Without the button, the dialog would stay open.
        if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("button1")))
            ok->click();
    }

    std::function<void(QWidget*)> act_;
    QTimer timer_;
    NoticeSeen seen_;
};

// ---- Reading the update file ----

TEST(UpdateReplyTest, ReadsBuildVersionAndChangeLog) {
    struct Case {
        const char16_t* reply;
        bool read;
        long build;
        const char16_t* version;
        const char16_t* changeLog;
    };
    // Worked rows: leading spaces and a plus sign still give 305; the run of line ends after the
    // first and second lines is skipped. A number too large for long is clamped to LONG_MAX. A
    // text without digits gives build 0 but is still read.
    const Case cases[] = {
        {u"201\r\n1.2.1\r\nFixed the player.\r\n", true, 201, u"1.2.1", u"Fixed the player.\r\n"},
        // Any run of line ends between the lines is skipped, inside the log nothing is.
        {u"  +305\n\n\r2.0 beta\n\nline one\n\nline two", true, 305, u"2.0 beta",
         u"line one\n\nline two"},
        {u"not a number\r\n9.9\r\nlog", true, 0, u"9.9", u"log"},
        {u"-7\r\nminus seven\r\nlogs", true, -7, u"minus seven", u"logs"},
        {u"99999999999999999999999\r\nhuge\r\n", true, LONG_MAX, u"huge", u""},
        {u"123\r\nno line break after it", true, 123, u"no line break after it", u""},
        {u"12345678901234567890", false, 0, u"", u""},  // exactly 20 characters
        {u"", false, 0, u"", u""},
    };
    for (const Case& c : cases) {
        // Converts the UTF-16 reply to a std::string so that a failure names its row.
        SCOPED_TRACE(QString::fromStdU16String(c.reply).toStdString());
        const auto file = update::ParseUpdateReply(c.reply);
        // ASSERT stops the whole test at the first row whose read flag differs, so later rows are
        // not checked after it.
        ASSERT_EQ(file.has_value(), c.read);
        // A refused reply has no fields to compare.
        if (!file)
            continue;
        EXPECT_EQ(file->build, c.build);
        EXPECT_EQ(file->version, c.version);
        EXPECT_EQ(file->changeLog, c.changeLog);
    }
}

TEST(UpdateReplyTest, BuildIsTheLastComponentOfTheVersion) {
    // The build is the number after the last dot. "1.2." and "1.2.x" give 0 because that part is
    // empty or not digits, and "17", which has no dot, is taken whole.
    const std::pair<const char16_t*, long> cases[] = {
        {u"1.0.0.200", 200}, {u"0.1.0.1", 1}, {u"17", 17}, {u"1.2.", 0}, {u"1.2.x", 0}, {u"", 0},
    };
    for (const auto& [version, build] : cases)
        EXPECT_EQ(update::BuildOfVersion(version), build)
            << QString::fromStdU16String(version).toStdString();
    // The program's own build comes from its four-part product version.
    EXPECT_EQ(update::LocalBuild(), update::BuildOfVersion(U16(VIDLARK_PRODUCT_VERSION)));
    // Three dots means four parts, so the local build is the fourth part of the product version.
    EXPECT_EQ(QString::fromUtf8(VIDLARK_PRODUCT_VERSION).count(u'.'), 3);
}

TEST(UpdateReplyTest, SummaryKeepsTheFileTextsAsWritten) {
    const auto file = update::ParseUpdateReply(u"201\r\n1.2.1\r\nFixed the player.\r\n");
    ASSERT_TRUE(file);
    // The summary is "version Build build", a newline, then the log exactly as read, including its
    // trailing CRLF.
    EXPECT_EQ(update::UpdateSummary(*file), u"1.2.1 Build 201\nFixed the player.\r\n");
    // Markers inside the file's texts are text, not format.
    const auto marked = update::ParseUpdateReply(u"5\r\n%s %d 100%\r\n%s and %%\r\n");
    ASSERT_TRUE(marked);
    // Percent signs pass through untouched, which shows the texts are never used as a format
    // string.
    EXPECT_EQ(update::UpdateSummary(*marked), u"%s %d 100% Build 5\n%s and %%\r\n");
}

// ---- Fetching ----

TEST(UpdateFetchTest, WhatTheServerAnswersBecomesTheReply) {
    // The 5000-byte log makes this body longer than the reply limit. Its expected result is the
    // first kMaxReplyBytes bytes.
    const std::string huge = Reply(900, "9.0", std::string(5000, 'x'));
    struct Case {
        const char* name;
        HttpReply reply;
        std::string expected;
    };
    // The 404 and 500 rows carry well-formed bodies that still give an empty reply, so the status
    // decides the outcome, not the body.
    const Case cases[] = {
        {"plain file", HttpReply::Text(Reply(201, "1.2.1", "log\r\n")),
         Reply(201, "1.2.1", "log\r\n")},
        {"arrives in pieces",
         HttpReply::Text(Reply(202, "1.2.2", std::string(300, 'p')))
             .Pieces(7, std::chrono::milliseconds(1)),
         Reply(202, "1.2.2", std::string(300, 'p'))},
        {"chunked",
         [] {
             // Built in a lambda because framing is set after Text() returns, and the table entry
             // needs a single expression.
             auto r = HttpReply::Text(Reply(203, "1.2.3", "chunked log"));
             r.framing = HttpReply::Framing::kChunked;
             return r;
         }(),
         Reply(203, "1.2.3", "chunked log")},
        {"huge body is cut", HttpReply::Text(huge), huge.substr(0, update::kMaxReplyBytes)},
        {"empty body", HttpReply::Text(""), ""},
        {"not found page", HttpReply::Status(404, Reply(999, "error page", "long enough body")),
         ""},
        {"server error", HttpReply::Status(500, Reply(999, "error page", "long enough body")), ""},
    };
    // One server serves every row; each Route call replaces the reply for the same path before
    // that row's fetch.
    HttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("/update.txt", c.reply);
        // The expected body is ASCII, so widening it with U16 matches the fetched UTF-16 text.
        EXPECT_EQ(update::FetchUpdateReply(server.Url16("/update.txt"), u"UpdateAgent/1"),
                  U16(c.expected));
    }
}

TEST(UpdateFetchTest, SendsTheAgentAndAsksPastCaches) {
    HttpServer server;
    server.Route("/update.txt", HttpReply::Text(Reply(1, "v", "a long enough change log")));
    EXPECT_FALSE(update::FetchUpdateReply(server.Url16("/update.txt"), u"UpdateAgent/1").empty());
    const HttpRequest request = server.LastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("User-Agent"), "UpdateAgent/1");
    EXPECT_EQ(request.Header("Pragma"), "no-cache");
    // The request carries no Referer header at all, not even an empty one.
    EXPECT_FALSE(request.Header("Referer").has_value());
}

TEST(UpdateFetchTest, RefusedConnectionGivesNothing) {
    // A loopback port with nothing listening makes the connection fail at once; the result is the
    // same empty string as a failed status.
    const std::u16string address =
        U16("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/update.txt");
    EXPECT_EQ(update::FetchUpdateReply(address, u"UpdateAgent/1"), u"");
}

// ---- The notice and the message ----

class UpdateNoticeTest : public ::testing::Test {
protected:
    // Lets the fake launcher report success, so opened links are recorded in desktopOpened.
    UpdateNoticeTest() { launcher.desktopAccepts = true; }

    // Members initialise in declaration order, so this comma expression creates the QApplication
    // before the QWidget frame below, which needs one.
    bool qt = (EnsureQApplication(), true);  // before the frame

    TempDir dir;
    Settings settings{dir / "Vidlark.ini"};
    RecordingMessageBox boxes;
    FakeLauncher launcher;
    // Installs the fake launcher for the lifetime of the fixture, so link opens go to it.
    ScopedLauncher scoped{&launcher};
    QWidget frame;
};

TEST_F(UpdateNoticeTest, NewerBuildShowsTheNoticeAtStartAndOnDemand) {
    // The notice's link must point at this configured page rather than the default one.
    settings.WriteString(u"Settings", u"Download Page", u"https://downloads.test/get.htm");
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "at start");
        NoticeWatcher watcher;
        // The local build 200 is older than the file's 201, so the notice shows both at start and
        // on demand.
        EXPECT_EQ(CheckUpdateReply(u"201\r\n1.2.1\r\nFixed the player.\r\n", &frame, manual,
                                   settings, boxes, 200),
                  UpdateOutcome::kNoticeShown);
        const NoticeSeen& seen = watcher.seen();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.parent, &frame);
        EXPECT_EQ(seen.instruction, QStringLiteral("A new version of Vidlark is avlilable."));
        EXPECT_EQ(seen.checkText, QStringLiteral("Automatically check for program updates"));
        EXPECT_TRUE(seen.checked) << "the start-up check is on by default";
        // The dialog's width is fixed, whichever way the check was started.
        EXPECT_EQ(seen.width, 435);
        EXPECT_TRUE(seen.content.contains(
            QStringLiteral("<a href=\"https://downloads.test/get.htm\">Here</a>")))
            << seen.content.toStdString();
        EXPECT_TRUE(
            seen.content.contains(QStringLiteral("Version: 1.2.1 Build 201<br>Fixed the player.")))
            << seen.content.toStdString();
    }
    // The notice path uses no message box.
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(UpdateNoticeTest, NothingNewerSaysSoOnlyOnDemand) {
    struct Case {
        long local;
        bool manual;
        UpdateOutcome outcome;
        bool message;
    };
    // An equal local build (201) counts as up to date just like a newer one (500); only a manual
    // check reports it in a message.
    const Case cases[] = {
        {201, false, UpdateOutcome::kUpToDate, false},
        {201, true, UpdateOutcome::kUpToDate, true},
        {500, false, UpdateOutcome::kUpToDate, false},
        {500, true, UpdateOutcome::kUpToDate, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.local) + (c.manual ? " manual" : " at start"));
        // A fresh recorder for each row keeps messages from earlier rows out of the comparison.
        RecordingMessageBox caseBoxes;
        NoticeWatcher watcher;
        EXPECT_EQ(CheckUpdateReply(u"201\r\n1.2.1\r\nFixed the player.\r\n", &frame, c.manual,
                                   settings, caseBoxes, c.local),
                  c.outcome);
        EXPECT_FALSE(watcher.seen().shown);
        if (c.message) {
            ASSERT_EQ(caseBoxes.texts(),
                      std::vector<std::u16string>{std::u16string(kNoNewVersion)});
            // Masking with MB_ICONMASK compares the icon bits alone, ignoring the button and other
            // flags.
            EXPECT_EQ(caseBoxes.boxes()[0].type & MB_ICONMASK, MB_ICONINFORMATION);
        } else {
            EXPECT_TRUE(caseBoxes.texts().empty());
        }
    }
}

TEST_F(UpdateNoticeTest, TooShortOrUnreadableRepliesShowNothingEvenOnDemand) {
    // A 20-character reply, an empty one and "999" are all refused by the reader, so even a manual
    // check returns kIgnored silently.
    const char16_t* replies[] = {u"12345678901234567890", u"", u"999"};
    for (const char16_t* reply : replies) {
        NoticeWatcher watcher;
        // The local build of 1 would make any readable reply look newer, so the outcome comes from
        // the refusal alone.
        EXPECT_EQ(CheckUpdateReply(reply, &frame, true, settings, boxes, 1),
                  UpdateOutcome::kIgnored);
        EXPECT_FALSE(watcher.seen().shown);
    }
    // A first line without a number is build 0: nothing newer.
    EXPECT_EQ(CheckUpdateReply(u"version one\r\n1.0\r\nlong change log", &frame, true, settings,
                               boxes, 1),
              UpdateOutcome::kUpToDate);
    // Holds only the message from the call just above, since the refused replies added none to the
    // shared recorder.
    EXPECT_EQ(boxes.texts(), std::vector<std::u16string>{std::u16string(kNoNewVersion)});
}

TEST_F(UpdateNoticeTest, UntickingTheBoxSwitchesTheStartupCheckOff) {
    NoticeWatcher watcher(
        [](QWidget* dlg) { dlg->findChild<QCheckBox*>(QStringLiteral("verification"))->click(); });
    CheckUpdateReply(u"201\r\n1.2.1\r\nFixed the player.\r\n", &frame, false, settings, boxes, 1);
    ASSERT_TRUE(watcher.seen().shown);
    // Reads a new Settings from the same file, so the 0 must have been stored there. The default
    // of 1 makes a missing key fail.
    EXPECT_EQ(Settings(dir / "Vidlark.ini").GetInt(u"Settings", u"Update", 1), 0);
}

TEST_F(UpdateNoticeTest, OnlyTheDownloadLinkOpens) {
    // The change log comes from the network; an anchor in it must open nothing.
    NoticeWatcher watcher([](QWidget* dlg) {
        auto* content = dlg->findChild<QLabel*>(QStringLiteral("content"));
        // Emits the label's signal directly, as clicking a link in it would.
        emit content->linkActivated(QStringLiteral("file:///etc/passwd"));
        // No Download Page is written in this case, so the notice's link is the default page.
        emit content->linkActivated(Q(update::kDefaultDownloadPage));
    });
    CheckUpdateReply(u"201\r\n1.2.1\r\nSee <a href=\"file:///etc/passwd\">this</a>\r\n", &frame,
                     false, settings, boxes, 1);
    ASSERT_TRUE(watcher.seen().shown);
    // Only the download page reached the launcher; the file link from the change log opened
    // nothing.
    EXPECT_EQ(launcher.desktopOpened, QStringList{Q(update::kDefaultDownloadPage)});
}

// ---- The start-up worker ----

// Records the update replies it receives and the thread that handled them.
class ReplyReceiver : public QObject {
public:
    // Accepts only the update-reply window message. It takes ownership of the record carried in
    // lParam through TakeAnswer and notes the thread that handled it.
    bool event(QEvent* e) override {
        if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_UPDATE_CHECK_REPLY) {
            const auto record = player::TakeAnswer<update::UpdateCheckRecord>(m->lParam);
            replies.push_back(record->reply);
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            return true;
        }
        // Any other event goes to the base handler.
        return QObject::event(e);
    }
    std::vector<std::u16string> replies;
    bool onUiThread = false;
};

TEST(UpdateWorkerTest, TheReplyReachesTheFrameByMessageOnItsThread) {
    EnsureQApplication();
    HttpServer server;
    const std::string file = Reply(201, "1.2.1", "Fixed the player.\r\n");
    server.Route("/update.txt", HttpReply::Text(file));
    ReplyReceiver frame;
    // True means the worker was started; the reply arrives later as a posted event.
    ASSERT_TRUE(update::StartUpdateCheck(&frame, server.Url16("/update.txt"), u"StartAgent/2"));
    // PumpFor runs the event loop until the predicate holds, which gives the posted message a
    // chance to be delivered.
    ASSERT_TRUE(PumpFor([&] { return !frame.replies.empty(); }));
    EXPECT_EQ(frame.replies, std::vector<std::u16string>{U16(file)});
    // The worker fetched off the UI thread, yet the reply was handled on the application's thread.
    EXPECT_TRUE(frame.onUiThread);
    EXPECT_EQ(server.LastRequest().Header("User-Agent"), "StartAgent/2");
    // Waits for the detached worker to count itself out, so it no longer uses the server when the
    // case ends.
    EXPECT_TRUE(PumpFor([] { return player::RunningDetachedRequests() == 0; }));
}

TEST(UpdateWorkerTest, FailedChecksPostNothing) {
    EnsureQApplication();
    HttpServer server;
    server.Route("/missing.txt", HttpReply::Status(404, Reply(999, "error", "page body text")));
    server.Route("/empty.txt", HttpReply::Text(""));
    const std::u16string addresses[] = {
        server.Url16("/missing.txt"),
        server.Url16("/empty.txt"),
        U16("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/update.txt"),
    };
    for (const std::u16string& address : addresses) {
        ReplyReceiver frame;
        ASSERT_TRUE(update::StartUpdateCheck(&frame, address, u"StartAgent/2"));
        // A reply would have been posted before the worker counts itself out.
        ASSERT_TRUE(PumpFor([] { return player::RunningDetachedRequests() == 0; }));
        // Delivers anything still queued after the worker finished, so an empty list means nothing
        // was posted.
        msg::PumpMessages();
        EXPECT_TRUE(frame.replies.empty());
    }
}

TEST(UpdateWorkerTest, AFrameThatWentFreesTheReply) {
    EnsureQApplication();
    HttpServer server;
    server.Route("/update.txt", HttpReply::Text(Reply(201, "1.2.1", "Fixed the player.\r\n")));
    // Held on the heap so the receiver can be destroyed while the worker is still fetching.
    auto frame = std::make_unique<ReplyReceiver>();
    ASSERT_TRUE(update::StartUpdateCheck(frame.get(), server.Url16("/update.txt"), u"A"));
    frame.reset();  // the record is freed, not delivered (the sanitizer build checks the leak)
    ASSERT_TRUE(PumpFor([] { return player::RunningDetachedRequests() == 0; }));
    msg::PumpMessages();
    // The request was still made exactly once even though no receiver remained.
    EXPECT_EQ(server.RequestCount(), 1u);
}

// ---- Through the application ----

class AppUpdateTest : public AppTest {
protected:
    // Writes the start-up flag and the file address. Both are read at Start, and the menu check
    // uses the address current when it is triggered.
    void PointAt(std::string_view path, bool atStart) {
        settings->WriteInt(u"Settings", u"Update", atStart ? 1 : 0);
        settings->WriteString(u"Settings", u"Update File", server.Url16(path));
    }
    HttpServer server;
};

TEST_F(AppUpdateTest, StartupCheckShowsTheNoticeOverTheFrame) {
    // One build above the local one, so the notice must show.
    const long newer = update::LocalBuild() + 1;
    server.Route("/update.txt", HttpReply::Text(Reply(newer, "9.9.9", "New player.\r\n")));
    PointAt("/update.txt", true);
    NoticeWatcher watcher;
    auto app = Start();
    ASSERT_TRUE(PumpFor([&] { return watcher.seen().shown; }));
    // The notice is parented to the application's main frame.
    EXPECT_EQ(watcher.seen().parent, app->mainFrame());
    EXPECT_TRUE(watcher.seen().content.contains(
        QStringLiteral("Version: 9.9.9 Build %1<br>New player.").arg(newer)));
    // The start-up check identifies itself with the application's own user agent.
    EXPECT_EQ(server.LastRequest().Header("User-Agent"),
              QString::fromStdU16String(app->m_userAgent).toStdString());
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

TEST_F(AppUpdateTest, StartupCheckWithNothingNewerShowsNothing) {
    server.Route("/update.txt",
                 HttpReply::Text(Reply(update::LocalBuild(), "same", "nothing new here")));
    PointAt("/update.txt", true);
    NoticeWatcher watcher;
    auto app = Start();
    // There is no notice to wait for here, so the case waits for the request, then the worker's
    // end, then the queued messages.
    ASSERT_TRUE(PumpFor([&] { return server.RequestCount() == 1; }));
    ASSERT_TRUE(PumpFor([] { return player::RunningDetachedRequests() == 0; }));
    msg::PumpMessages();
    EXPECT_FALSE(watcher.seen().shown);
    EXPECT_TRUE(boxes.texts().empty());
    app->ExitInstance();
}

TEST_F(AppUpdateTest, UntickingTheNoticeEndsTheCheckFromTheNextStart) {
    server.Route("/update.txt",
                 HttpReply::Text(Reply(update::LocalBuild() + 1, "9.9.9", "New player.\r\n")));
    PointAt("/update.txt", true);
    {
        NoticeWatcher watcher([](QWidget* dlg) {
            dlg->findChild<QCheckBox*>(QStringLiteral("verification"))->click();
        });
        auto app = Start();
        ASSERT_TRUE(PumpFor([&] { return watcher.seen().shown; }));
        // The box was ticked when shown because the start-up check was on.
        EXPECT_TRUE(watcher.seen().checked);
        app->ExitInstance();
    }
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(settings->GetInt(u"Settings", u"Update", 1), 0);

    auto app = Start();
    // With Update now 0, the second start launches no worker.
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    // The menu's check still asks, and still shows the notice, its box now unticked.
    NoticeWatcher watcher;
    // The menu command checks regardless of the start-up setting.
    app->mainFrame()->menuCommand(ID_CHECK_FOR_UPDATES)->trigger();
    EXPECT_TRUE(PumpFor([&] { return watcher.seen().shown; }));
    // The box now reflects the stored 0.
    EXPECT_FALSE(watcher.seen().checked);
    EXPECT_EQ(server.RequestCount(), 2u);
    app->ExitInstance();
}

TEST_F(AppUpdateTest, UpdateOffMakesNoRequestAtStart) {
    server.Route("/update.txt", HttpReply::Text(Reply(update::LocalBuild() + 1, "v", "log text")));
    PointAt("/update.txt", false);
    auto app = Start();
    // No worker was started, and the server count after exit confirms no request was sent.
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    app->ExitInstance();
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AppUpdateTest, CheckForUpdatesFromTheHelpMenu) {
    server.Route("/same.txt",
                 HttpReply::Text(Reply(update::LocalBuild(), "same", "nothing new here")));
    server.Route("/newer.txt", HttpReply::Text(Reply(update::LocalBuild() + 1, "next",
                                                     "a new build with fixes")));
    server.Route("/missing.txt", HttpReply::Status(404, Reply(999, "error", "page body text")));
    PointAt("/same.txt", false);
    auto app = Start();
    QAction* command = app->mainFrame()->menuCommand(ID_CHECK_FOR_UPDATES);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Check for updates"));

    {
        NoticeWatcher noNotice;  // a wrong notice is closed and seen, not waited on forever
        command->trigger();
        EXPECT_TRUE(PumpFor([&] { return !boxes.texts().empty(); }));
        EXPECT_EQ(boxes.texts(), std::vector<std::u16string>{std::u16string(kNoNewVersion)});
        // Exactly one request was made, and the equal build produced only the message.
        EXPECT_EQ(server.RequestCount(), 1u);

        // A 404 gives an empty reply, which a manual check passes over without any message.
        PointAt("/missing.txt", false);
        command->trigger();
        ASSERT_TRUE(PumpFor(
            [&] { return server.RequestCount() == 2u && player::RunningDetachedRequests() == 0; }));
        msg::PumpMessages();
        // Still only the message from the first check.
        EXPECT_EQ(boxes.texts().size(), 1u) << "a failed check says nothing";
        EXPECT_FALSE(noNotice.seen().shown);
    }

    PointAt("/newer.txt", false);
    {
        NoticeWatcher watcher;
        command->trigger();
        EXPECT_TRUE(PumpFor([&] { return watcher.seen().shown; }));
        EXPECT_EQ(watcher.seen().parent, app->mainFrame());
        EXPECT_TRUE(watcher.seen().content.contains(QStringLiteral("next Build")));
    }
    app->ExitInstance();
}

// A site that takes the request and never answers: the window goes on handling events, the
// answer shows whenever it comes, and the exit ends a check that still waits.
TEST_F(AppUpdateTest, CheckForUpdatesLeavesTheWindowWorkingWhileTheSiteIsSilent) {
    HttpReply silent = HttpReply::Text(Reply(update::LocalBuild(), "same", "nothing new here"));
    silent.delay = std::chrono::minutes(10);  // ended by the server's stop
    server.Route("/silent.txt", silent);
    HttpReply late = HttpReply::Text(Reply(update::LocalBuild(), "same", "nothing new here"));
    // Atomic because the route handler runs on the server's thread while this thread sets the
    // flag.
    std::atomic<bool> release{false};
    server.Route("/late.txt", [&](const HttpRequest&) {
        // Holds the server's handler until release is set, for at most 60 seconds.
        HttpServer::WaitUntil([&] { return release.load(); }, std::chrono::seconds(60));
        return late;
    });
    PointAt("/silent.txt", false);
    auto app = Start();
    QAction* command = app->mainFrame()->menuCommand(ID_CHECK_FOR_UPDATES);
    NoticeWatcher noNotice;
    bool handled = false;
    // Queued before the trigger; it runs only if the event loop keeps turning while the request is
    // pending.
    QTimer::singleShot(0, app->mainFrame(), [&] { handled = true; });
    command->trigger();
    EXPECT_TRUE(PumpFor([&] { return handled && server.RequestCount() == 1u; }));
    // The first check is still waiting on the silent route.
    EXPECT_EQ(player::RunningDetachedRequests(), 1) << "the check still waits for its answer";

    // A check whose answer comes later says it then.
    PointAt("/late.txt", false);
    // A second check starts while the first one still waits.
    command->trigger();
    ASSERT_TRUE(PumpFor([&] { return server.RequestCount() == 2u; }));
    msg::PumpMessages();
    // Pumping shows no message before the answer has been released.
    EXPECT_TRUE(boxes.texts().empty());
    release = true;
    EXPECT_TRUE(PumpFor([&] { return !boxes.texts().empty(); }));
    // The late answer carries the local build, so it brings the up-to-date message as soon as it
    // arrives.
    EXPECT_EQ(boxes.texts(), std::vector<std::u16string>{std::u16string(kNoNewVersion)});

    // The silent one is ended by the exit, well before its own time limits.
    app->ExitInstance();
    // ExitInstance has ended the silent check by the time it returns.
    EXPECT_EQ(player::RunningDetachedRequests(), 0);
    EXPECT_FALSE(noNotice.seen().shown);
}

TEST_F(AppUpdateTest, HomeAndSupportPagesOpenTheirSettings) {
    // This local launcher, installed through its own ScopedLauncher, records the pages opened.
    FakeLauncher launcher;
    launcher.desktopAccepts = true;
    ScopedLauncher scoped(&launcher);
    settings->WriteString(u"Settings", u"Support Page", u"https://help.test/support");
    auto app = Start();
    app->mainFrame()->menuCommand(ID_HOME_PAGE)->trigger();
    app->mainFrame()->menuCommand(ID_TECHNICAL_SUPPORT)->trigger();
    // The home page uses the default because none was set; the support page comes from the
    // setting. The order matches the order of the triggers.
    EXPECT_EQ(launcher.desktopOpened, (QStringList{Q(update::kDefaultHomePage),
                                                   QStringLiteral("https://help.test/support")}));
    app->ExitInstance();
}

}  // namespace
}  // namespace vidlark::test
