/*
 * Tests the notice dialog: its title and verification check box, the setting stored under the
 * notice's name in the "Settings" group, silencing, the button sets and their returned ids, the
 * Escape key, plain or linked content, link opening and width. Modal runs are driven by
 * WhenModalShown callbacks that find widgets by object name ("button<id>", "verification",
 * "content", "mainInstruction") and click them, which ends DoModal with that button's id.
 * TempSettings supplies a separate store whose on-disk value is read back, and FakeLauncher with
 * ScopedLauncher records link openings instead of starting anything.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DlgNotice.h"
#include "fake_launcher.h"
#include "ui_app.h"

using vidlark::test::TempSettings;
using vidlark::test::UiApp;
using vidlark::test::WhenModalShown;
using namespace vidlark::ui;

namespace {

// Buttons are found by the object name "button" plus the id DoModal returns, e.g. "button7"; the
// result is null when the dialog has no such button.
QPushButton* Button(QWidget* dlg, int id) {
    return dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

QCheckBox* Check(QWidget* dlg) {
    return dlg->findChild<QCheckBox*>(QStringLiteral("verification"));
}

// Probes ids in the fixed order 1, 6, 7, 4, 2, 8, so the list follows this order and not the
// on-screen order: yes/no gives {6, 7}, OK/Cancel {1, 2}.
std::vector<int> ButtonIds(QWidget* dlg) {
    std::vector<int> ids;
    for (int id : {1, 6, 7, 4, 2, 8})
        if (Button(dlg, id))
            ids.push_back(id);
    return ids;
}

// Counts how often the dialog was shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    // Returning false lets every event, Show included, reach the dialog as usual; the filter only
    // counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

struct CheckBoxCase {
    const char* label;
    std::u16string name;
    std::u16string verification;
    // nullopt leaves the setting unwritten so that defaultState decides the initial state.
    std::optional<int> stored;
    int defaultState;
    bool hasBox;
    QString boxText;
    int state;
};

class NoticeCheckBox : public ::testing::TestWithParam<CheckBoxCase> {};

TEST_P(NoticeCheckBox, TextAndInitialState) {
    UiApp();
    const CheckBoxCase& c = GetParam();
    TempSettings ts;
    if (c.stored)
        ts.settings.WriteInt(u"Settings", c.name, *c.stored);
    CDlgNotice dlg(c.name, nullptr, c.verification, c.defaultState, &ts.settings);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Notify Information"));
    ASSERT_EQ(dlg.HasVerificationCheckBox(), c.hasBox);
    EXPECT_EQ(dlg.GetCheckState(), c.state);
    if (c.hasBox) {
        EXPECT_EQ(Check(&dlg)->text(), c.boxText);
        EXPECT_EQ(Check(&dlg)->isChecked(), c.state != 0);
    } else {
        EXPECT_EQ(Check(&dlg), nullptr);
    }
}

// A stored value beats the default (stored 0 with default 1 gives 0); without one the default
// applies; an unnamed box with its own text starts at 0 even with default 1; no name and no text
// means no box.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeCheckBox,
    ::testing::Values(CheckBoxCase{"named_stored_on", u"Quit Notice", u"", 1, 0, true,
                                   "Don't notify me again.", 1},
                      CheckBoxCase{"named_stored_off", u"Quit Notice", u"", 0, 1, true,
                                   "Don't notify me again.", 0},
                      CheckBoxCase{"named_default", u"Queue Notice", u"", std::nullopt, 0, true,
                                   "Don't notify me again.", 0},
                      CheckBoxCase{"named_own_text", u"Update",
                                   u"Automatically check for program updates", std::nullopt, 1,
                                   true, "Automatically check for program updates", 1},
                      CheckBoxCase{"unnamed_with_text", u"", u"Accept for all.", std::nullopt, 1,
                                   true, "Accept for all.", 0},
                      CheckBoxCase{"no_box", u"", u"", std::nullopt, 1, false, "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A stored 1 silences "Quit Notice"; a name with nothing stored and the empty name are not
// silenced.
TEST(Notice, SilencedNoticeAnswersWithoutShowing) {
    UiApp();
    TempSettings ts;
    ts.settings.WriteInt(u"Settings", u"Quit Notice", 1);
    EXPECT_TRUE(CDlgNotice::IsSilenced(u"Quit Notice", &ts.settings));
    EXPECT_FALSE(CDlgNotice::IsSilenced(u"Queue Notice", &ts.settings));
    EXPECT_FALSE(CDlgNotice::IsSilenced(u"", &ts.settings));

    CDlgNotice dlg(u"Quit Notice", nullptr, u"", 0, &ts.settings);
    dlg.SetCommonButtons(TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
    ShowCounter counter;
    dlg.installEventFilter(&counter);
    // The silenced dialog returns the passed id 6 unchanged and never raises a Show event.
    EXPECT_EQ(dlg.DoModalUnlessSilenced(6), 6);
    EXPECT_EQ(counter.shows, 0);
}

TEST(Notice, NoticeNotSilencedIsShownAndAnswered) {
    UiApp();
    TempSettings ts;
    CDlgNotice dlg(u"Quit Notice", nullptr, u"", 0, &ts.settings);
    dlg.SetCommonButtons(TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
    ShowCounter counter;
    dlg.installEventFilter(&counter);
    WhenModalShown([](QWidget* w) { Button(w, 7)->click(); });
    // Not silenced, the dialog is shown once and returns the clicked id 7, not the passed 6.
    EXPECT_EQ(dlg.DoModalUnlessSilenced(6), 7);
    EXPECT_EQ(counter.shows, 1);
}

struct ClickCase {
    int clicks;
    int stored;
};

class NoticeClicks : public ::testing::TestWithParam<ClickCase> {};

// The setting follows each click at once; the last click is what stays.
TEST_P(NoticeClicks, LastClickIsStored) {
    UiApp();
    TempSettings ts;
    CDlgNotice dlg(u"Quit Notice", nullptr, u"", 0, &ts.settings);
    dlg.SetCommonButtons(TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
    std::vector<int> seen;
    const int clicks = GetParam().clicks;
    WhenModalShown([&](QWidget* w) {
        for (int i = 0; i < clicks; ++i) {
            Check(w)->click();
            // Reading the disk right after each click shows the value is written at click time,
            // not when the dialog closes; -1 would mean nothing was written.
            seen.push_back(ts.OnDisk(u"Settings", u"Quit Notice", -1));
        }
        Button(w, 7)->click();
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    ASSERT_EQ(static_cast<int>(seen.size()), clicks);
    for (int i = 0; i < clicks; ++i)
        EXPECT_EQ(seen[i], i % 2 == 0 ? 1 : 0) << "after click " << i + 1;
    EXPECT_EQ(ts.OnDisk(u"Settings", u"Quit Notice", -1), GetParam().stored);
    EXPECT_EQ(dlg.GetCheckState(), GetParam().stored);
}

// An odd click count leaves 1 stored, an even count 0.
INSTANTIATE_TEST_SUITE_P(Cases, NoticeClicks,
                         ::testing::Values(ClickCase{1, 1}, ClickCase{2, 0}, ClickCase{3, 1}));

// Without a name the box still reports its state (1 after one click) but writes nothing to the
// settings.
TEST(Notice, UnnamedBoxWritesNothingAndReportsItsState) {
    UiApp();
    TempSettings ts;
    CDlgNotice dlg(u"", nullptr, u"Accept for all.", 0, &ts.settings);
    dlg.SetCommonButtons(TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
    WhenModalShown([](QWidget* w) {
        Check(w)->click();
        Button(w, 6)->click();
    });
    EXPECT_EQ(dlg.DoModal(), 6);
    EXPECT_EQ(dlg.GetCheckState(), 1);
    EXPECT_FALSE(ts.Written());
}

// The custom box text does not change the key: the value still goes under "Update", and one click
// from default 1 stores 0.
TEST(Notice, OwnCheckBoxTextStillStoresUnderTheName) {
    UiApp();
    TempSettings ts;
    CDlgNotice dlg(u"Update", nullptr, u"Automatically check for program updates", 1, &ts.settings);
    WhenModalShown([](QWidget* w) {
        Check(w)->click();  // on by default: this switches it off
        Button(w, 1)->click();
    });
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(ts.OnDisk(u"Settings", u"Update", -1), 0);
}

struct ButtonCase {
    const char* label;
    unsigned buttons;  // 0: the caller sets none
    std::vector<int> shown;
};

class NoticeButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(NoticeButtons, EachButtonReturnsItsId) {
    UiApp();
    const ButtonCase& c = GetParam();
    // A fresh dialog for each pressed id, since each DoModal run ends once a button is clicked.
    for (int pressed : c.shown) {
        CDlgNotice dlg(u"", nullptr, u"", 0);
        if (c.buttons)
            dlg.SetCommonButtons(c.buttons);
        std::vector<int> ids;
        WhenModalShown([&](QWidget* w) {
            ids = ButtonIds(w);
            Button(w, pressed)->click();
        });
        EXPECT_EQ(dlg.DoModal(), pressed);
        EXPECT_EQ(ids, c.shown);
    }
}

// With no SetCommonButtons call only button 1 exists, so default_ok checks the fallback set.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeButtons,
    ::testing::Values(ButtonCase{"default_ok", 0, {1}},
                      ButtonCase{"yes_no", TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, {6, 7}},
                      ButtonCase{"ok_cancel", TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, {1, 2}}),
    [](const auto& info) { return std::string(info.param.label); });

// Escape must not answer a yes/no question: only its buttons do.
TEST(Notice, EscapeDoesNotAnswerAQuestion) {
    UiApp();
    CDlgNotice dlg(u"", nullptr, u"", 0);
    dlg.SetCommonButtons(TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
    bool stillOpen = false;
    WhenModalShown([&](QWidget* w) {
        // The key event is sent straight to the dialog; it must still be visible afterwards, and
        // No then closes it with 7.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
        stillOpen = w->isVisible();
        Button(w, 7)->click();
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_TRUE(stillOpen);

    // With only the default OK button, Escape alone ends the run and DoModal returns 1.
    CDlgNotice info(u"", nullptr, u"", 0);
    WhenModalShown([](QWidget* w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
    });
    EXPECT_EQ(info.DoModal(), 1);
}

TEST(Notice, ContentPlainOrWithLinks) {
    UiApp();
    const std::u16string text = u"Get it <a href=\"http://127.0.0.1/dl.htm\">Here</a>";
    for (bool links : {false, true}) {
        CDlgNotice dlg(u"", nullptr, u"", 0);
        dlg.SetContent(text);
        // Without links the markup is shown literally as plain text; with links the label switches
        // to rich text.
        dlg.EnableHyperlinks(links);
        dlg.SetMainInstruction(u"A new version of Vidlark is avlilable.");
        QString shown;
        Qt::TextFormat format{};
        QString instruction;
        WhenModalShown([&](QWidget* w) {
            auto* content = w->findChild<QLabel*>(QStringLiteral("content"));
            shown = content->text();
            format = content->textFormat();
            instruction = w->findChild<QLabel*>(QStringLiteral("mainInstruction"))->text();
            Button(w, 1)->click();
        });
        dlg.DoModal();
        EXPECT_EQ(instruction, QStringLiteral("A new version of Vidlark is avlilable."));
        if (links) {
            EXPECT_EQ(format, Qt::RichText);
            // Only the presence of the anchor is checked, since the rich text may carry more
            // markup around it.
            EXPECT_TRUE(
                shown.contains(QStringLiteral("<a href=\"http://127.0.0.1/dl.htm\">Here</a>")))
                << shown.toStdString();
        } else {
            EXPECT_EQ(format, Qt::PlainText);
            EXPECT_EQ(shown, QString::fromStdU16String(text));
        }
    }
}

// A link goes to the desktop first and, when that fails, to the program registered for ".htm".
TEST(Notice, HyperlinkOpensWithDesktopThenRegisteredProgram) {
    UiApp();
    for (bool desktopAccepts : {true, false}) {
        vidlark::test::FakeLauncher launcher;
        launcher.desktopAccepts = desktopAccepts;
        // Each loop pass installs its own fake launcher and restores the previous one when the
        // pass ends.
        vidlark::test::ScopedLauncher scoped(&launcher);
        CDlgNotice dlg(u"", nullptr, u"", 0);
        dlg.SetContent(u"<a href=\"http://127.0.0.1/a?b=1&c=2\">Here</a>");
        dlg.EnableHyperlinks(true);
        WhenModalShown([](QWidget* w) {
            auto* content = w->findChild<QLabel*>(QStringLiteral("content"));
            // The signal is emitted directly, as a click on the link text would emit it.
            emit content->linkActivated(QStringLiteral("http://127.0.0.1/a?b=1&c=2"));
            Button(w, 1)->click();
        });
        dlg.DoModal();
        EXPECT_EQ(launcher.desktopOpened, QStringList{"http://127.0.0.1/a?b=1&c=2"});
        // An accepted address needs no MIME lookup; a refused one makes the dialog ask for the
        // "text/html" default, and with no data dirs nothing gets started.
        EXPECT_EQ(launcher.mimeAsked, desktopAccepts ? QStringList{} : QStringList{"text/html"});
    }
}

TEST(Notice, WidthIsApplied) {
    UiApp();
    CDlgNotice dlg(u"", nullptr, u"", 0);
    // The width is set before the dialog is shown, and 435 is what the shown window reports.
    dlg.SetWidth(435);
    int width = 0;
    WhenModalShown([&](QWidget* w) {
        width = w->width();
        Button(w, 1)->click();
    });
    dlg.DoModal();
    EXPECT_EQ(width, 435);
}

}  // namespace
