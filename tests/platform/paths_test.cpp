/*
 * Checks the folder lookups in paths against controlled environment variables and temporary
 * folders: the application data folder, the temp folder, the user's video and document folders,
 * and the program and executable folders. Each case sets or unsets variables through ScopedEnv,
 * whose destructor puts the old values back, so no case leaks its environment into the next. The
 * user-folder test writes a user-dirs.dirs file under a temporary home and calls the lookups again
 * after each rewrite. The program-folder test creates and removes a template file in two folders
 * to steer which one is chosen.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/paths/Paths.h"
#include "support/temp_dir.h"

namespace paths = vidlark::paths;
using vidlark::test::TempDir;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
public:
    // Only the first Set of a name records its prior value, so a name set twice in one scope is
    // restored to what it was before the scope and not to the value in between. A null value
    // unsets the variable.
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // An absent variable is recorded as nullopt, so the destructor unsets it instead of
            // setting it to empty text.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores every recorded name, setting the saved text back or unsetting names that were
    // absent before.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

// Cases: an absolute XDG_DATA_HOME is taken as it is. An unset or relative one falls back to HOME
// plus .local/share. With neither variable there is no folder.
TEST(Paths, AppDataFolderFollowsXdgDataHome) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"rel", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh ScopedEnv in each iteration restores both variables when the iteration ends.
        ScopedEnv env;
        env.Set("XDG_DATA_HOME", c.dataHome);
        env.Set("HOME", c.home);
        EXPECT_EQ(paths::AppDataFolder(), c.expected);
    }
    // DataFolderUnder appends two fixed subfolders to the given folder and ends with a separator.
    EXPECT_EQ(paths::DataFolderUnder("/data").string(), "/data/Quorvane/Vidlark/");
}

TEST(Paths, TempFolderHasATrailingSeparator) {
    TempDir dir;
    struct Case {
        std::optional<std::string> tmpdir;
        std::optional<std::string> expected;
    };
    // Cases: an existing TMPDIR gains one trailing separator, and one that already ends in a
    // separator does not get a second. An unset TMPDIR falls back to /tmp/. A TMPDIR naming a
    // folder that does not exist gives no folder.
    const Case cases[] = {
        {dir.path().string(), dir.path().string() + "/"},
        {dir.path().string() + "/", dir.path().string() + "/"},
        {std::nullopt, "/tmp/"},
        {(dir / "missing").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.Set("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
        const auto temp = paths::TempFolder();
        // ASSERT stops the test on a mismatch, so the optional below is only dereferenced when it
        // holds a value.
        ASSERT_EQ(temp.has_value(), c.expected.has_value());
        if (temp) {
            EXPECT_EQ(temp->string(), *c.expected);
        }
    }
}

TEST(Paths, UserFoldersComeFromUserDirsWithFallbacks) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    // Creates .config under the fake home but no user-dirs.dirs yet, so the first two lookups must
    // give the defaults under home.
    std::filesystem::create_directories(dir / "home" / ".config");
    ScopedEnv env;
    env.Set("HOME", home.c_str());
    // XDG_CONFIG_HOME is unset so that the user-dirs file is looked for under HOME/.config.
    env.Set("XDG_CONFIG_HOME", nullptr);

    EXPECT_EQ(paths::VideosFolder(), dir / "home" / "Videos");
    EXPECT_EQ(paths::DocumentsFolder(), dir / "home" / "Documents");

    // The file holds a comment line, a $HOME-relative entry with escaped quotes, an absolute
    // entry, and an entry that neither lookup asks for.
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
           "XDG_VIDEOS_DIR=\"$HOME/Filme und \\\"Clips\\\"\"\n"
           "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    // The $HOME prefix is expanded to the fake home, and the backslash-escaped quotes become plain
    // quotes in the folder name.
    EXPECT_EQ(paths::VideosFolder(), dir / "home" / "Filme und \"Clips\"");
    EXPECT_EQ(paths::DocumentsFolder(), std::filesystem::path("/srv/docs"));

    // A switched-off or malformed entry falls back.
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs")
        << "XDG_VIDEOS_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=relative\n";
    // Both entries are rejected in favour of the defaults: one names the home folder itself, and
    // the other is relative and unquoted.
    EXPECT_EQ(paths::VideosFolder(), dir / "home" / "Videos");
    EXPECT_EQ(paths::DocumentsFolder(), dir / "home" / "Documents");

    env.Set("HOME", nullptr);
    // With HOME unset, neither the user-dirs file nor the default folder can be found.
    EXPECT_FALSE(paths::VideosFolder().has_value());
}

TEST(Paths, ProgramFolderIsTheExecutablesUnlessOnlyTheShareFolderHasTheTemplates) {
    TempDir dir;
    const auto exe = dir / "bin";
    const auto share = dir / "share";
    std::filesystem::create_directories(exe);
    std::filesystem::create_directories(share);
    struct Case {
        bool inExe, inShare;
        std::filesystem::path expected;
    };
    // The executable folder wins in every case except one, where the template file exists only in
    // the share folder.
    const Case cases[] = {
        {false, false, exe}, {true, false, exe}, {false, true, share}, {true, true, exe}};
    for (const auto& c : cases) {
        // Both template files are removed first, so each case starts from the same state whatever
        // the case before left behind.
        std::filesystem::remove(exe / "Kestos.qzd");
        std::filesystem::remove(share / "Kestos.qzd");
        if (c.inExe)
            std::ofstream(exe / "Kestos.qzd") << "x";
        if (c.inShare)
            std::ofstream(share / "Kestos.qzd") << "x";
        EXPECT_EQ(paths::ChooseProgramFolder(exe, share).string(), c.expected.string() + "/");
    }
    // With an empty share folder, the executable folder is chosen.
    EXPECT_EQ(paths::ChooseProgramFolder(exe, "").string(), exe.string() + "/");
}

TEST(Paths, ExecutableFolderIsTheFolderOfThisTestProgram) {
    const auto folder = paths::ExecutableFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->string().back(), '/');
    // The test program's own file name is expected to be test_paths.
    EXPECT_TRUE(std::filesystem::exists(*folder / "test_paths"));
}
