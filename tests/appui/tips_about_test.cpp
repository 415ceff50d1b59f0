/*
 * Tests reading the tips file, the remembered tip rotation, the Tip of the Day dialog and the
 * About box. Tips files are written as raw bytes into a temporary folder and read through
 * ReadTipsFile. TipCycle keeps its place in a settings object that later instances share, so the
 * tip one instance marks seen decides where the next begins. The dialog tests read text and
 * buttons back through accessors and child lookup, and check what did or did not reach the
 * settings file.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "app/ui/AboutDlg.h"
#include "app/ui/tips.h"
#include "common/version.h"
#include "support/temp_dir.h"
#include "ui_app.h"

using vidlark::test::TempDir;
using vidlark::test::TempSettings;
using vidlark::test::UiApp;
using namespace vidlark::ui;
namespace fs = std::filesystem;

namespace {

struct FileCase {
    const char* label;
    std::string bytes;
};

class TipsFile : public ::testing::TestWithParam<FileCase> {};

// Every encoding and line form gives the same three tips.
TEST_P(TipsFile, ReadsTipsSkippingCommentsAndBlankLines) {
    TempDir dir;
    // Written byte for byte, so the byte order mark and line ends reach the reader unchanged.
    vidlark::test::WriteFile(dir / kTipsFileName, GetParam().bytes);
    EXPECT_EQ(ReadTipsFile(dir / kTipsFileName),
              (QStringList{"First tip.", "Zweiter Tipp: \u00fcber", "Third; with semicolon."}));
}

std::string Utf16Le(const std::u16string& s) {
    std::string out = "\xFF\xFE";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// UTF-8 with LF and a final line end; UTF-8 with BOM, CRLF, an indented comment and no final line
// end; UTF-16LE with BOM and CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TipsFile,
    ::testing::Values(
        FileCase{"utf8_lf",
                 "; comment\nFirst tip.\n\nZweiter Tipp: \xC3\xBC"
                 "ber\n"
                 "Third; with semicolon.\n"},
        FileCase{"utf8_bom_crlf",
                 "\xEF\xBB\xBF"
                 "First tip.\r\n  ;indented comment\r\n"
                 "Zweiter Tipp: \xC3\xBC"
                 "ber\r\n\r\nThird; with semicolon."},
        FileCase{
            "utf16le_bom",
            Utf16Le(u"First tip.\r\n;c\r\nZweiter Tipp: \u00fcber\r\nThird; with semicolon.\r\n")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TipsFile, MissingFileHasNoTips) {
    TempDir dir;
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE(ReadTipsFile(dir / kTipsFileName).isEmpty());
}

TEST(TipCycle, OpeningsContinueWhereTheLastOneEnded) {
    TempSettings ts;
    const QStringList tips{"a", "b", "c"};
    {
        TipCycle run1(tips, ts.settings);
        EXPECT_EQ(run1.Current(), "a");
        run1.MarkSeen();
    }
    {
        TipCycle run2(tips, ts.settings);
        EXPECT_EQ(run2.Current(), "b");
        run2.MarkSeen();
        EXPECT_EQ(run2.Next(), "c");
        EXPECT_EQ(run2.Next(), "a");  // wraps
        EXPECT_EQ(run2.Next(), "b");
    }
    // Run2 marked "b" seen and then only called Next, yet run3 opens at "c": the stored place
    // follows MarkSeen, not Next.
    TipCycle run3(tips, ts.settings);
    EXPECT_EQ(run3.Current(), "c");
}

TEST(TipCycle, StoredPlaceBeyondAShorterFileStartsOver) {
    TempSettings ts;
    // With three tips the places are 0 to 2; 3, 17 and -2 all give "a", so an out-of-range place
    // starts over rather than wrapping (17 would wrap to "c").
    for (int stored : {3, 17, -2}) {
        ts.settings.WriteInt(u"Tip", u"TipIndex", stored);
        EXPECT_EQ(TipCycle({"a", "b", "c"}, ts.settings).Current(), "a") << stored;
    }
}

// Start-up never shows tips: the dialog offers no choice to show them there, and opening it
// stores nothing about it.
TEST(TipDialog, ShowsTipsInTurnAndOffersNoStartUpChoice) {
    UiApp();
    TempDir dir;
    vidlark::test::WriteFile(dir / kTipsFileName, "one\ntwo\nthree\n");
    TempSettings ts;
    {
        CXTTipOfTheDay dlg(dir / kTipsFileName, nullptr, &ts.settings);
        EXPECT_EQ(dlg.windowTitle(), "Tip of the Day");
        EXPECT_EQ(dlg.TipText(), "one");
        dlg.findChild<QPushButton*>("next")->click();
        EXPECT_EQ(dlg.TipText(), "two");
        EXPECT_TRUE(dlg.findChildren<QCheckBox*>().isEmpty());
    }
    // Read through a fresh Settings on the file; -1 comes back only when no StartUp value was
    // stored.
    EXPECT_EQ(ts.OnDisk(u"Tip", u"StartUp", -1), -1);
    CXTTipOfTheDay again(dir / kTipsFileName, nullptr, &ts.settings);
    // The first dialog showed "one" then "two", so the next opening continues after "two".
    EXPECT_EQ(again.TipText(), "three");
}

TEST(TipDialog, MissingFileSaysSoAndOffersNoNextTip) {
    UiApp();
    TempDir dir;
    TempSettings ts;
    CXTTipOfTheDay dlg(dir / kTipsFileName, nullptr, &ts.settings);
    EXPECT_EQ(dlg.TipText(), "The tips file could not be read.");
    EXPECT_FALSE(dlg.findChild<QPushButton*>("next")->isEnabled());
    // Only the settings file's existence is checked, so nothing at all may be written.
    EXPECT_FALSE(ts.Written());
}

TEST(AboutBox, VersionLineFromTheBuild) {
    UiApp();
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Vidlark Dove");
    EXPECT_EQ(dlg.VersionLine(), QStringLiteral("Vidlark Dove V" VIDLARK_PRODUCT_VERSION));
    EXPECT_FALSE(dlg.NoticeLine().isEmpty());

    // The second argument replaces the build's name and version; the title becomes the name
    // followed by " Dove".
    CAboutDlg custom(nullptr, ProductVersionInfo{"Name", "1.2.3.4"});
    EXPECT_EQ(custom.windowTitle(), "Name Dove");
    EXPECT_EQ(custom.VersionLine(), "Name Dove V1.2.3.4");
}

TEST(AboutBox, WithoutVersionTheLineIsEmpty) {
    UiApp();
    // Without version information the title falls back to "About Vidlark".
    CAboutDlg dlg(nullptr, std::nullopt);
    EXPECT_EQ(dlg.windowTitle(), "About Vidlark");
    EXPECT_TRUE(dlg.VersionLine().isEmpty());
}

}  // namespace
