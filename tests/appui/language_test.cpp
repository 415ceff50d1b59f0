/*
 * Tests that a translation file placed in a folder is loaded, shown in dialog texts and removed
 * again; that a missing or damaged file installs nothing and leaves an earlier good file in place;
 * that the translator looks entries up by context, disambiguation and plural count; and that the
 * layout direction helpers reach child widgets and owned windows. Each test starts the application
 * with UiApp, writes fixture bytes under kLanguageFileName in a TempDir, and holds a
 * LanguageGuard. NoticeTitle builds a fresh dialog on every call, so it shows whatever translation
 * is installed at that moment.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/ui/AboutDlg.h"
#include "platform/ui/DlgNotice.h"
#include "app/ui/language_file.h"
#include "app/ui/language_hooks.h"
#include "support/temp_dir.h"
#include "ui_app.h"

using vidlark::test::TempDir;
using vidlark::test::UiApp;
using namespace vidlark::ui;
namespace fs = std::filesystem;

namespace {

// Folder of the fixture files, taken from the APPUI_FIXTURES macro.
const fs::path kFixtures = APPUI_FIXTURES;

// Runs at scope exit, including after a failed ASSERT returns early, so no later test starts with
// this test's language or a right-to-left application.
struct LanguageGuard {
    ~LanguageGuard() {
        UnloadLanguageFile();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

// Reads the whole file as bytes; a fixture that cannot be opened yields an empty string rather
// than an error.
std::string ReadFixture(const char* name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The good file, cut short or with a closing tag misspelt.
std::string Damaged(const std::string& how) {
    // "truncated" keeps the first 400 bytes, so the document is left unclosed; any other value
    // misspells only the first closing translation tag.
    std::string text = ReadFixture("language-de.ts");
    if (how == "truncated")
        return text.substr(0, 400);
    const std::string tag = "</translation>";
    text.replace(text.find(tag), tag.size(), "</translatio>");
    return text;
}

void PutLanguageFile(const TempDir& dir, const std::string& bytes) {
    vidlark::test::WriteFile(dir / kLanguageFileName, bytes);
}

// Returns title and check box text joined by " | ", e.g. "Notify Information | Don't notify me
// again." when nothing is installed; the TempSettings gives the dialog its own settings store for
// the call.
QString NoticeTitle() {
    vidlark::test::TempSettings ts;
    CDlgNotice dlg(u"Quit Notice", nullptr, u"", 0, &ts.settings);
    return dlg.windowTitle() + " | " + dlg.VerificationText();
}

TEST(LanguageFile, InstalledFileTranslatesTheTexts) {
    UiApp();
    LanguageGuard guard;
    TempDir dir;
    PutLanguageFile(dir, ReadFixture("language-de.ts"));
    // Checking the untranslated text first shows that the German text below can only come from the
    // load.
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Notify Information | Don't notify me again."));

    // A return of 1 means the file was installed.
    ASSERT_EQ(LoadLanguageFile(dir.path()), 1);
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Hinweis | Nicht mehr \"anzeigen\"."));
    // A second dialog class is translated too, so the file covers more than one context.
    CAboutDlg about(nullptr, std::nullopt);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Über Vidlark"));

    UnloadLanguageFile();
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Notify Information | Don't notify me again."));
}

TEST(LanguageFile, StartupHooksLoadAndUnload) {
    UiApp();
    LanguageGuard guard;
    TempDir dir;
    PutLanguageFile(dir, ReadFixture("language-de.ts"));
    LanguageStartupHooks hooks(dir.path());
    // Calls go through the IStartupHooks reference, so the overrides are what is exercised.
    vidlark::IStartupHooks& asHooks = hooks;
    asHooks.LoadLanguageFile();
    EXPECT_EQ(hooks.Loaded(), 1);
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Hinweis | Nicht mehr \"anzeigen\"."));
    asHooks.UnloadLanguage();
    EXPECT_EQ(InstalledLanguage(), nullptr);
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Notify Information | Don't notify me again."));

    // Without a folder, loading does nothing: Loaded() stays 0 and nothing is installed.
    LanguageStartupHooks noFolder(std::nullopt);
    noFolder.LoadLanguageFile();
    EXPECT_EQ(noFolder.Loaded(), 0);
    EXPECT_EQ(InstalledLanguage(), nullptr);
}

// The file asks for right-to-left; the program stays left to right.
TEST(LanguageFile, LayoutStaysLeftToRight) {
    UiApp();
    LanguageGuard guard;
    TempDir dir;
    PutLanguageFile(dir, ReadFixture("language-de.ts"));
    ASSERT_EQ(LoadLanguageFile(dir.path()), 1);
    // The fixture asks for RTL through the entry Qt reads for layout direction; confirming the
    // entry is present makes the next checks meaningful.
    EXPECT_EQ(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"),
              QStringLiteral("RTL"));
    // Delivers the language change event so any handler that would flip the direction has run
    // before the checks.
    QCoreApplication::processEvents();  // the language change event
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    QWidget w;
    EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
}

struct RejectCase {
    const char* label;
    // An empty function means no file is written at all, which is how the "missing" case is built.
    std::function<std::string()> bytes;  // empty: no file at all
};

class LanguageRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LanguageRejected, NothingIsInstalled) {
    UiApp();
    LanguageGuard guard;
    TempDir dir;
    if (GetParam().bytes)
        PutLanguageFile(dir, GetParam().bytes());
    EXPECT_EQ(LoadLanguageFile(dir.path()), 0);
    EXPECT_EQ(InstalledLanguage(), nullptr);
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Notify Information | Don't notify me again."));
}

// The fourth argument names each instance after its label, e.g. LanguageRejected.truncated.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageRejected,
    ::testing::Values(RejectCase{"missing", {}},
                      RejectCase{"truncated", [] { return Damaged("truncated"); }},
                      RejectCase{"mismatched_tags", [] { return Damaged("mismatch"); }},
                      RejectCase{"not_ts", [] { return ReadFixture("not-ts.xml"); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A damaged file after a good one leaves the good one in place.
TEST(LanguageFile, DamagedFileKeepsTheInstalledOne) {
    UiApp();
    LanguageGuard guard;
    TempDir good, bad;
    PutLanguageFile(good, ReadFixture("language-de.ts"));
    PutLanguageFile(bad, Damaged("mismatch"));
    ASSERT_EQ(LoadLanguageFile(good.path()), 1);
    // The failed load returns 0 and the German text from the first file still shows.
    EXPECT_EQ(LoadLanguageFile(bad.path()), 0);
    EXPECT_EQ(NoticeTitle(), QStringLiteral("Hinweis | Nicht mehr \"anzeigen\"."));
}

struct LookupCase {
    const char* context;
    const char* source;
    const char* disambiguation;
    // -1 asks for no plural form; 1 and 3 pick the singular and plural entries.
    int n;
    QString expected;  // empty: not translated
};

class TsLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TsLookup, Translates) {
    UiApp();
    TsTranslator t;
    // The translator is loaded straight from the fixture and never installed, so these lookups do
    // not touch the application's language.
    ASSERT_TRUE(t.LoadTs(QString::fromStdString((kFixtures / "language-de.ts").string())));
    EXPECT_EQ(t.Language(), QStringLiteral("de_DE"));
    const LookupCase& c = GetParam();
    EXPECT_EQ(t.translate(c.context, c.source, c.disambiguation, c.n), c.expected);
}

// A different context, unfinished, obsolete and empty translations all yield an empty result;
// "menu" matches its own entry, while no disambiguation or an unknown one gives the entry without
// one; the tab survives in the translation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsLookup,
    ::testing::Values(LookupCase{"CDlgNotice", "Notify Information", nullptr, -1, "Hinweis"},
                      LookupCase{"CAboutDlg", "Notify Information", nullptr, -1, ""},
                      LookupCase{"CDlgNotice", "OK", nullptr, -1, ""},    // unfinished
                      LookupCase{"CDlgNotice", "&Yes", nullptr, -1, ""},  // obsolete
                      LookupCase{"CDlgNotice", "&No", nullptr, -1, ""},   // empty
                      LookupCase{"Strings", "Open", "menu", -1, "Öffnen"},
                      LookupCase{"Strings", "Open", nullptr, -1, "Offen"},
                      LookupCase{"Strings", "Open", "toolbar", -1, "Offen"},
                      LookupCase{"Strings", "%n video(s)", nullptr, 1, "%n Video"},
                      LookupCase{"Strings", "%n video(s)", nullptr, 3, "%n Videos"},
                      LookupCase{"Strings", "Tab\tstop", nullptr, -1, "Tabulator\thalt"}));

TEST(LayoutDirection, SetsAndRemovesOnAllChildren) {
    UiApp();
    QWidget top;
    auto* mid = new QWidget(&top);
    auto* leaf = new QLabel(mid);
    // True then false, so the second pass checks that clearing right-to-left also reaches every
    // descendant.
    for (bool rtl : {true, false}) {
        SetWindowLayoutRTL(&top, rtl);
        const auto want = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(top.layoutDirection(), want);
        EXPECT_EQ(mid->layoutDirection(), want);
        EXPECT_EQ(leaf->layoutDirection(), want);
    }
}

// owned has main as its parent while stranger has none; only the parented dialog is switched back
// to left to right.
TEST(LayoutDirection, LeftToRightReachesOwnedWindowsOnly) {
    UiApp();
    QWidget main;
    auto* child = new QLabel(&main);
    QDialog owned(&main);
    QDialog stranger;
    for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&owned),
                       static_cast<QWidget*>(&stranger)})
        SetWindowLayoutRTL(w, true);
    SetLeftToRightLayout(&main);
    EXPECT_EQ(main.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(child->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(owned.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(stranger.layoutDirection(), Qt::RightToLeft);
}

}  // namespace
