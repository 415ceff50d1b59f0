/*
 * Tests how an address is opened with a desktop program: splitting an Exec line, building the
 * command from a desktop entry and an address, reading .desktop files and finding them in data
 * dirs, and mapping file extensions to MIME types. OpenAddress first hands the address to the
 * desktop opener; OpenUrlWithRegisteredApp asks the launcher for the default entry id of the
 * extension's MIME type, finds that entry in the data dirs, builds the command and starts it
 * detached. FakeLauncher tests check the recorded calls, while SystemRoad runs the real
 * SystemDesktopLauncher with shell scripts as the lookup program and the started program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/open_url.h"
#include "fake_launcher.h"
#include "support/temp_dir.h"
#include "ui_app.h"

using vidlark::test::FakeLauncher;
using vidlark::test::ScopedLauncher;
using vidlark::test::TempDir;
using namespace vidlark::ui;
namespace fs = std::filesystem;

namespace {

struct SplitCase {
    const char* label;
    QString exec;
    // nullopt is expected when the line cannot be split: an unterminated quote or nothing but
    // blanks.
    std::optional<QStringList> args;
};

class ExecSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ExecSplit, Splits) {
    EXPECT_EQ(SplitExecLine(GetParam().exec), GetParam().args);
}

// Runs of spaces and tabs separate arguments; double quotes group words; inside quotes backslash
// escapes the quote, $, backslash and backquote; "" yields an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecSplit,
    ::testing::Values(
        SplitCase{"plain", "firefox  --new-tab\t%u", QStringList{"firefox", "--new-tab", "%u"}},
        SplitCase{"quoted_program", "\"/opt/My App/app\" %f", QStringList{"/opt/My App/app", "%f"}},
        SplitCase{"escapes_in_quotes", R"("sh" -c "echo \"hi\" \$HOME \\ \`x\`")",
                  QStringList{"sh", "-c", R"(echo "hi" $HOME \ `x`)"}},
        SplitCase{"empty_quoted_arg", "app \"\" %u", QStringList{"app", "", "%u"}},
        SplitCase{"unterminated_quote", "\"app %u", std::nullopt},
        SplitCase{"blank", "   ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// The '&' is kept as plain text in every command built from this address.
const QString kAddress = "http://127.0.0.1/watch?v=1&t=2";

struct CommandCase {
    const char* label;
    QString exec;
    std::optional<QStringList> command;  // with kAddress
};

class OpenCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(OpenCommand, CutsAtThePlaceholder) {
    const DesktopEntry entry{GetParam().exec, "App Name", "appicon", "/apps/app.desktop"};
    EXPECT_EQ(BuildOpenCommand(entry, kAddress), GetParam().command);
}

// The argument holding %u, %f, %U or %F becomes the address and everything after it is dropped;
// with no placeholder the address is appended; %i, %c and %k expand to the icon option, name and
// file path; %d and %N vanish; %% becomes %.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenCommand,
    ::testing::Values(CommandCase{"url", "firefox %u", QStringList{"firefox", kAddress}},
                      CommandCase{"quoted_placeholder_further_options_dropped",
                                  "\"/opt/My App/app\" --new-window \"%u\" --extra",
                                  QStringList{"/opt/My App/app", "--new-window", kAddress}},
                      CommandCase{"file", "mpv -- %f", QStringList{"mpv", "--", kAddress}},
                      CommandCase{"url_list", "vlc --started-from-file %U",
                                  QStringList{"vlc", "--started-from-file", kAddress}},
                      CommandCase{"file_list", "viewer %F --x", QStringList{"viewer", kAddress}},
                      CommandCase{"no_placeholder", "viewer --fullscreen",
                                  QStringList{"viewer", "--fullscreen", kAddress}},
                      CommandCase{"placeholder_inside_argument", "app --url=%u --x",
                                  QStringList{"app", "--url=" + kAddress}},
                      CommandCase{"icon_name_and_file", "app %i %c %k %u",
                                  QStringList{"app", "--icon", "appicon", "App Name",
                                              "/apps/app.desktop", kAddress}},
                      CommandCase{"deprecated_codes_removed", "app %d %N %u",
                                  QStringList{"app", kAddress}},
                      CommandCase{"percent", "app 100%% %u", QStringList{"app", "100%", kAddress}},
                      CommandCase{"malformed", "\"app %u", std::nullopt},
                      CommandCase{"only_a_placeholder", "%u", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

struct HostileCase {
    const char* label;
    QString address;
};

class HostileAddress : public ::testing::TestWithParam<HostileCase> {};

// Whatever the address holds, it is one argument and nothing in it is interpreted.
TEST_P(HostileAddress, StaysOneArgument) {
    const QString& address = GetParam().address;
    for (const QString& exec :
         {QString("browser \"%u\" --x"), QString("browser"), QString("browser --open=%f")}) {
        // Only the Exec line is set; name, icon and file stay empty.
        const auto command = BuildOpenCommand({exec, "", "", ""}, address);
        ASSERT_TRUE(command) << exec.toStdString();
        // Exactly the program and one argument: a trailing --x after the placeholder is dropped,
        // and the exec with no placeholder gets the address appended.
        ASSERT_EQ(command->size(), 2) << exec.toStdString();
        // The prefix before %f is kept and the address follows it, with any field codes inside the
        // address left as text.
        EXPECT_EQ(command->back(), exec.contains("--open=") ? "--open=" + address : address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAddress,
    ::testing::Values(HostileCase{"spaces", "http://127.0.0.1/a b/c d.htm"},
                      HostileCase{"quotes", "http://127.0.0.1/\"quoted\" 'single'"},
                      HostileCase{"semicolon_command", "http://127.0.0.1/;rm -rf ~"},
                      HostileCase{"substitutions", "$(touch /tmp/x) `id` | cat > /tmp/y"},
                      HostileCase{"field_codes", "http://127.0.0.1/%u%f%k%%"}),
    [](const auto& info) { return std::string(info.param.label); });

// An address that a program could take for an option is not passed at all.
TEST(OpenCommand, AddressLookingLikeAnOptionIsRefused) {
    // An address starting with '-' or an empty one builds no command, so the program never
    // receives it as an option.
    for (const QString& address : {QString("--help"), QString("-oProxyCommand=x"), QString()})
        EXPECT_EQ(BuildOpenCommand({"browser %u", "", "", ""}, address), std::nullopt)
            << address.toStdString();
}

// Only the [Desktop Entry] group counts: the action group's and [Other]'s Exec lines are ignored,
// spaces around '=' are trimmed, \s becomes a space and Name[de] does not replace Name.
TEST(DesktopEntry, ReadsTheMainGroupOnly) {
    TempDir dir;
    const fs::path file = dir / "app.desktop";
    vidlark::test::WriteFile(
        file,
        "# comment\n[Desktop Action new]\nExec=wrong %u\n[Desktop Entry]\nName=My\\sApp\n"
        "Name[de]=Mein\nIcon=my-icon\nExec = \"/opt/app\" --a %U\n[Other]\nExec=other\n");
    const auto entry = ReadDesktopEntry(QString::fromStdString(file.string()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->exec, "\"/opt/app\" --a %U");
    EXPECT_EQ(entry->name, "My App");
    EXPECT_EQ(entry->icon, "my-icon");

    vidlark::test::WriteFile(dir / "noexec.desktop", "[Desktop Entry]\nName=x\n");
    // A file without Exec and a file that does not exist both give nullopt.
    EXPECT_FALSE(ReadDesktopEntry(QString::fromStdString((dir / "noexec.desktop").string())));
    EXPECT_FALSE(ReadDesktopEntry(QString::fromStdString((dir / "missing.desktop").string())));
}

// Both dirs hold browser.desktop, and the first dir wins; "vendor-tool.desktop" resolves to
// applications/vendor/tool.desktop, while ids with a path, without the suffix, empty or absent
// give an empty string.
TEST(DesktopEntry, FoundInDataDirsInOrderAndInVendorFolders) {
    TempDir home, system;
    vidlark::test::WriteFile(home / "applications/browser.desktop", "[Desktop Entry]\nExec=a\n");
    vidlark::test::WriteFile(system / "applications/browser.desktop", "[Desktop Entry]\nExec=b\n");
    vidlark::test::WriteFile(system / "applications/vendor/tool.desktop",
                             "[Desktop Entry]\nExec=c\n");
    vidlark::test::WriteFile(system / "secret.desktop", "[Desktop Entry]\nExec=d\n");
    const QStringList dirs{QString::fromStdString(home.path().string()),
                           QString::fromStdString(system.path().string())};
    // Both temp folders are compared relative to the parent of the first, so expected paths are
    // the folder name plus the path inside it.
    const auto rel = [&](const QString& found) {
        return fs::path(found.toStdString()).lexically_relative(home.path().parent_path()).string();
    };
    EXPECT_EQ(rel(FindDesktopFile("browser.desktop", dirs)),
              (home.path().filename() / "applications/browser.desktop").string());
    EXPECT_EQ(rel(FindDesktopFile("vendor-tool.desktop", dirs)),
              (system.path().filename() / "applications/vendor/tool.desktop").string());
    for (const QString& bad : {QString("../secret.desktop"), QString("vendor/tool.desktop"),
                               QString("browser"), QString(""), QString("missing.desktop")})
        EXPECT_TRUE(FindDesktopFile(bad, dirs).isEmpty()) << bad.toStdString();
}

// The leading dot is optional; an empty or unknown extension maps to an empty string.
TEST(MimeType, OfExtensions) {
    vidlark::test::UiApp();
    EXPECT_EQ(MimeTypeForExtension(".htm"), "text/html");
    EXPECT_EQ(MimeTypeForExtension("htm"), "text/html");
    EXPECT_EQ(MimeTypeForExtension(".mp4"), "video/mp4");
    EXPECT_EQ(MimeTypeForExtension(""), "");
    EXPECT_EQ(MimeTypeForExtension(".no-such-extension-here"), "");
}

// One data dir holds a browser entry in a vendor folder and a player entry; the defaults also map
// video/webm to an entry that does not exist.
class RegisteredApp : public ::testing::Test {
protected:
    void SetUp() override {
        vidlark::test::UiApp();
        vidlark::test::WriteFile(
            data / "applications/vendor/browser.desktop",
            "[Desktop Entry]\nName=Browser\nExec=\"/usr/bin/fake browser\" --new-tab "
            "\"%u\" --remote\n");
        vidlark::test::WriteFile(data / "applications/player.desktop",
                                 "[Desktop Entry]\nExec=fakeplayer\n");
        launcher.dataDirs = {QString::fromStdString(data.path().string())};
        launcher.defaults = {{"text/html", "vendor-browser.desktop"},
                             {"video/mp4", "player.desktop"},
                             {"video/webm", "gone.desktop"}};
    }
    TempDir data;
    FakeLauncher launcher;
    // Declared after launcher, so it is built after it and destroyed first, restoring the previous
    // launcher before the fake one goes away.
    ScopedLauncher scoped{&launcher};
};

TEST_F(RegisteredApp, StartsTheDefaultProgramWithTheAddress) {
    const std::u16string address = u"http://127.0.0.1/a b;rm -rf ~";
    EXPECT_TRUE(OpenUrlWithRegisteredApp(address, u".htm"));
    ASSERT_EQ(launcher.starts.size(), 1u);
    // The quoted program path stays whole, the quoted placeholder takes the address as one
    // argument, and --remote is dropped.
    EXPECT_EQ(launcher.starts[0].program, "/usr/bin/fake browser");
    EXPECT_EQ(launcher.starts[0].arguments,
              (QStringList{"--new-tab", QString::fromStdU16String(address)}));

    EXPECT_TRUE(OpenUrlWithRegisteredApp(u"/videos/clip one.mp4", u".mp4"));
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[1].program, "fakeplayer");
    EXPECT_EQ(launcher.starts[1].arguments, QStringList{"/videos/clip one.mp4"});
    // One MIME query per open, in call order.
    EXPECT_EQ(launcher.mimeAsked, (QStringList{"text/html", "video/mp4"}));
}

TEST_F(RegisteredApp, GivesUpWithoutAUsableProgram) {
    // None of these three reaches StartDetached: missing entry file, no default registered, no
    // MIME type.
    EXPECT_FALSE(OpenUrlWithRegisteredApp(u"/v/x.webm", u".webm"));  // entry file missing
    EXPECT_FALSE(OpenUrlWithRegisteredApp(u"/v/x.ogv", u".ogv"));    // nothing registered
    EXPECT_FALSE(OpenUrlWithRegisteredApp(u"/v/x.zzzq", u".zzzq"));  // unknown type
    EXPECT_TRUE(launcher.starts.empty());
    launcher.startSucceeds = false;
    // A start that fails returns false, though the attempt is still recorded.
    EXPECT_FALSE(OpenUrlWithRegisteredApp(u"http://127.0.0.1/", u".htm"));
    EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(RegisteredApp, DesktopOpenerFirst) {
    launcher.desktopAccepts = true;
    EXPECT_TRUE(OpenAddress(u"http://127.0.0.1/x", u".htm"));
    EXPECT_EQ(launcher.desktopOpened, QStringList{"http://127.0.0.1/x"});
    EXPECT_TRUE(launcher.starts.empty());

    launcher.desktopAccepts = false;
    // When the desktop refuses, the registered program is started with the address as its last
    // argument.
    EXPECT_TRUE(OpenAddress(u"http://127.0.0.1/y", u".htm"));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].arguments.back(), "http://127.0.0.1/y");
}

}  // namespace

namespace {

// The real launcher with the lookup program and the programs started being scripts of the
// test: the whole road from MIME type to a started process, without any desktop program.
class SystemRoad : public ::testing::Test {
protected:
    // Only DataDirs is replaced, so the MIME lookup and the detached start run the real code.
    class Launcher : public SystemDesktopLauncher {
    public:
        using SystemDesktopLauncher::SystemDesktopLauncher;
        QStringList DataDirs() override { return dirs; }
        QStringList dirs;
    };

    static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

    void WriteScript(const fs::path& file, const std::string& body) {
        vidlark::test::WriteFile(file, "#!/bin/sh\n" + body);
        // owner_all gives read, write and execute, so the script can run.
        fs::permissions(file, fs::perms::owner_all);
    }

    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Waits for a detached program to leave its output (it is not a timing check).
    static bool WaitForFile(const fs::path& p) {
        // At most 1000 waits of 10 ms, about ten seconds.
        for (int i = 0; i < 1000 && !fs::exists(p); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(p);
    }

    TempDir dir;
};

TEST_F(SystemRoad, AddressReachesTheProgramAsOneUntouchedArgument) {
    vidlark::test::UiApp();
    const fs::path t = dir.path();
    // The lookup script saves its arguments one per line, then prints the entry id as the answer.
    WriteScript(t / "xdg-mime", "printf '%s\\n' \"$@\" > '" + (t / "lookup").string() +
                                    "'\necho vendor-recorder.desktop\n");
    // Output goes to out.tmp and is then renamed to out, so WaitForFile only sees out once it is
    // complete.
    WriteScript(t / "recorder",
                "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + (t / "out.tmp").string() +
                    "' && mv '" + (t / "out.tmp").string() + "' '" + (t / "out").string() + "'\n");
    vidlark::test::WriteFile(
        t / "data/applications/vendor/recorder.desktop",
        "[Desktop Entry]\nExec=\"" + (t / "recorder").string() + "\" --flag \"%u\" --dropped\n");
    Launcher launcher(Q(t / "xdg-mime"));
    launcher.dirs = {Q(t / "data")};
    ScopedLauncher scoped(&launcher);

    // If any shell evaluated the address, the files pwned or pwned2 would be created.
    const std::string address = "http://127.0.0.1/a b;touch " + (t / "pwned").string() +
                                " $(touch " + (t / "pwned2").string() + ") \"q\" 'x' `id`";
    ASSERT_TRUE(
        OpenUrlWithRegisteredApp(QString::fromStdString(address).toStdU16String(), u".htm"));
    ASSERT_TRUE(WaitForFile(t / "out"));
    // The lookup ran as "query default text/html".
    EXPECT_EQ(ReadAll(t / "lookup"), "query\ndefault\ntext/html\n");
    // Only --flag and the unchanged address arrive; --dropped after the placeholder is gone.
    EXPECT_EQ(ReadAll(t / "out"), "[--flag]\n[" + address + "]\n");
    EXPECT_FALSE(fs::exists(t / "pwned"));
    EXPECT_FALSE(fs::exists(t / "pwned2"));
}

TEST_F(SystemRoad, LookupFailuresGiveNoApplication) {
    vidlark::test::UiApp();
    // Printing an id and then exiting with 3 counts as failure: the answer is an empty string.
    WriteScript(dir / "failing", "echo app.desktop\nexit 3\n");
    EXPECT_EQ(SystemDesktopLauncher(Q(dir / "failing")).DefaultApplication("text/html"), "");
    EXPECT_EQ(SystemDesktopLauncher(Q(dir / "missing")).DefaultApplication("text/html"), "");
    // With two lines of output only the first is taken.
    WriteScript(dir / "two-lines", "printf 'first.desktop\\nsecond.desktop\\n'\n");
    EXPECT_EQ(SystemDesktopLauncher(Q(dir / "two-lines")).DefaultApplication("text/html"),
              "first.desktop");
}

}  // namespace
