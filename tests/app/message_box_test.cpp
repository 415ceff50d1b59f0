/*
 * Checks the message box service. AfxMessageBox sends each box through the current, replaceable
 * service, adding the app caption and, when the type has no icon, a default one; with no service
 * set, a fallback answers with the first button. QtMessageBoxService turns MB_ flags into Qt
 * buttons and icons, passes text and caption through a loaded language file, and shows every box
 * on the UI thread, even when a worker thread asks for it. BoxAnswerer polls with a timer for a
 * visible QMessageBox, records what it shows and clicks one button; it must exist before the call
 * that shows the box, because that call blocks inside the box's own loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "app/app_fixture.h"
#include "app/qt_message_box.h"
#include "app/ui/language_file.h"
#include "app/recording_message_box.h"
#include "common/message_box.h"

using namespace vidlark;
using vidlark::test::RecordingMessageBox;

namespace {

// Restores the service in use when a test ends.
struct ServiceGuard {
    // SetMessageBoxService returns the service it replaced; the guard keeps that one and
    // reinstalls it when it is destroyed.
    explicit ServiceGuard(IMessageBoxService* s) : previous(SetMessageBoxService(s)) {}
    ~ServiceGuard() { SetMessageBoxService(previous); }
    IMessageBoxService* previous;
};

// Returns the first visible QMessageBox among the top-level windows, or null, so that the timer
// keeps polling until one appears.
QMessageBox* VisibleBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Clicks `button` on the next box that shows up, recording what it saw.
struct BoxAnswerer {
    QMessageBox::StandardButton button;
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool onUiThread = false;
    int buttonCount = 0;
    std::function<void()> beforeClick;
    QTimer timer;

    // The timer starts here, so the answerer must be created before the box is shown; its timeout
    // then fires inside the box's modal loop, and stopping the timer after the first box means
    // each answerer answers exactly one.
    explicit BoxAnswerer(QMessageBox::StandardButton b) : button(b) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QMessageBox* box = VisibleBox();
            if (!box)
                return;
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            // True only when the timer's thread, the box's thread and the application's thread are
            // all the same.
            onUiThread = QThread::currentThread() == box->thread() &&
                         box->thread() == QApplication::instance()->thread();
            buttonCount = static_cast<int>(box->buttons().size());
            timer.stop();
            // The hook runs while the box is still open, before the click ends it.
            if (beforeClick)
                beforeClick();
            box->button(button)->click();
        });
        timer.start(5);
    }
};

}  // namespace

// A type with no icon gains a default one, a warning for MB_OK and a question for MB_YESNO; an
// icon already given is kept; every call returns the recording's fixed IDNO.
TEST(MessageBoxService, AfxMessageBoxUsesTheCurrentServiceWithTheAppCaption) {
    RecordingMessageBox boxes(IDNO);
    ServiceGuard guard(&boxes);
    struct Case {
        unsigned type;
        unsigned shown;
    };
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONWARNING},
        {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
        {MB_OKCANCEL | MB_ICONERROR, MB_OKCANCEL | MB_ICONERROR},
        {MB_YESNOCANCEL | MB_ICONINFORMATION, MB_YESNOCANCEL | MB_ICONINFORMATION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AfxMessageBox(u"Question?", c.type), IDNO);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, u"Question?");
        EXPECT_EQ(shown[i].caption, u"Vidlark");
        EXPECT_EQ(shown[i].type, cases[i].shown);
    }
}

TEST(MessageBoxService, ReplacingAndRestoringTheService) {
    RecordingMessageBox first, second;
    ServiceGuard guard(&first);
    EXPECT_EQ(SetMessageBoxService(&second), &first);
    EXPECT_EQ(&CurrentMessageBoxService(), &second);
    // Passing null leaves the fallback as the current service; it answers with the first button,
    // for example MB_RETRYCANCEL with IDRETRY and MB_ABORTRETRYIGNORE with IDABORT.
    EXPECT_EQ(SetMessageBoxService(nullptr), &second);
    // The fallback answers with the first button.
    const std::pair<unsigned, int> answers[] = {
        {MB_OK, IDOK},           {MB_OKCANCEL, IDOK},       {MB_YESNO, IDYES},
        {MB_YESNOCANCEL, IDYES}, {MB_RETRYCANCEL, IDRETRY}, {MB_ABORTRETRYIGNORE, IDABORT}};
    for (const auto& [type, id] : answers) {
        EXPECT_EQ(DefaultAnswer(type), id);
        EXPECT_EQ(CurrentMessageBoxService().Show(u"t", u"c", type), id);
    }
    // Neither recording saw a call, so the fallback alone gave the answers.
    EXPECT_TRUE(first.boxes().empty());
    EXPECT_TRUE(second.boxes().empty());
}

// The button count and icon follow the MB_ flags, and the clicked button maps back to its ID, for
// example Ignore to IDIGNORE.
TEST(QtMessageBox, ButtonsIconsAndAnswersOnTheUiThread) {
    test::EnsureQApplication();
    struct Case {
        unsigned type;
        QMessageBox::StandardButton click;
        int buttons;
        QMessageBox::Icon icon;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, QMessageBox::Ok, 1, QMessageBox::Information, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, 2, QMessageBox::Warning, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, 2, QMessageBox::Question, IDNO},
        {MB_YESNOCANCEL | MB_ICONERROR, QMessageBox::Yes, 3, QMessageBox::Critical, IDYES},
        {MB_RETRYCANCEL, QMessageBox::Retry, 2, QMessageBox::NoIcon, IDRETRY},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, 3, QMessageBox::NoIcon, IDIGNORE},
    };
    QtMessageBoxService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A new answerer is made for each case, before Show blocks.
        BoxAnswerer answerer(c.click);
        EXPECT_EQ(service.Show(u"Line one\nline two", u"Caption", c.type), c.answer);
        EXPECT_EQ(answerer.text, QStringLiteral("Line one\nline two"));
        EXPECT_EQ(answerer.caption, QStringLiteral("Caption"));
        EXPECT_EQ(answerer.buttonCount, c.buttons);
        EXPECT_EQ(answerer.icon, c.icon);
        EXPECT_TRUE(answerer.onUiThread);
    }
}

// Texts of code without a window system reach the language file where the box shows them.
TEST(QtMessageBox, TextAndCaptionGoThroughTheLanguageFile) {
    test::EnsureQApplication();
    test::TempDir dir;
    // The translation entry for "a" shows that the text "a\0b" is matched whole, not cut short at
    // the zero character.
    std::ofstream(dir / ui::kLanguageFileName) << R"(<?xml version="1.0" encoding="utf-8"?>
<TS version="2.1" language="de_DE">
<context><name>AfxMessageBox</name>
  <message><source>Database error, please re-install the program.</source>
    <translation>Datenbankfehler, bitte neu installieren.</translation></message>
  <message><source>Vidlark</source><translation>Vidlark (de)</translation></message>
  <message><source>a</source><translation>TRUNCATED</translation></message>
</context>
</TS>)";
    ASSERT_EQ(ui::LoadLanguageFile(dir.path()), 1);
    QtMessageBoxService service;
    struct Case {
        std::u16string_view text;
        QString shown;
    } const cases[] = {
        {u"Database error, please re-install the program.",
         QStringLiteral("Datenbankfehler, bitte neu installieren.")},
        {u"Not in the file.", QStringLiteral("Not in the file.")},
        {std::u16string_view(u"a\0b", 3), QString::fromUtf16(u"a\0b", 3)},  // kept whole
    };
    for (const Case& c : cases) {
        BoxAnswerer answerer(QMessageBox::Ok);
        // The caption is the app caption, which is translated as well.
        EXPECT_EQ(service.Show(c.text, kAppCaption, MB_OK), IDOK);
        EXPECT_EQ(answerer.text, c.shown);
        EXPECT_EQ(answerer.caption, QStringLiteral("Vidlark (de)"));
    }
    // Unloading keeps later tests from seeing translated texts.
    ui::UnloadLanguageFile();
}

TEST(QtMessageBox, AWorkerWaitsForTheBoxShownOnTheUiThread) {
    test::EnsureQApplication();
    QtMessageBoxService service;
    ServiceGuard guard(&service);
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    // This starts true, so if the hook never runs the final check fails.
    bool doneWhileShown = true;
    std::thread worker([&] {
        // The worker blocks in AfxMessageBox while the service shows the box on this thread.
        answer = AfxMessageBox(u"From a worker", MB_YESNO);
        done = true;
    });
    // The box runs its own loop on this thread; the answerer's timer fires inside it.
    BoxAnswerer answerer(QMessageBox::No);
    // After waiting 50 ms with the box still open, done must still be false, which shows the
    // worker is waiting for the answer.
    answerer.beforeClick = [&] {
        QThread::msleep(50);
        doneWhileShown = done.load();
    };
    QElapsedTimer clock;
    clock.start();
    // Pumping for at most 10 seconds lets this thread pick up the worker's request and show the
    // box.
    while (!done.load() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_FALSE(doneWhileShown);  // the worker waited for the answer
    EXPECT_TRUE(answerer.onUiThread);
    EXPECT_EQ(answerer.text, QStringLiteral("From a worker"));
    EXPECT_EQ(answerer.caption, QStringLiteral("Vidlark"));
    EXPECT_EQ(answerer.icon, QMessageBox::Question);
}
