/*
 * Finds the folders the program uses from environment variables, the user-dirs.dirs file and
 * /proc/self/exe, and each lookup returns nullopt when it cannot give an absolute answer.
 * Environment values pass through AbsoluteEnv, which drops unset or relative ones. Home builds on
 * it, so every folder derived from the home needs an absolute $HOME. UserDir reads user-dirs.dirs
 * line by line through ParseUserDirLine and falls back to a folder under the home. ProgramFolder
 * combines ExecutableFolder with the share folder through ChooseProgramFolder, and the results of
 * ExecutableFolder, ProgramFolder, TempFolder and DataFolderUnder end with a separator.
 */
#include "platform/paths/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "common/version.h"

namespace vidlark::paths {
namespace {

namespace fs = std::filesystem;

// The site catalog template marks a folder that holds the shipped files.
constexpr const char* kMarkerTemplate = "Kestos.qzd";

// Returns nullopt for an unset variable and for an empty one, whose first character is then '\0',
// so callers only ever see absolute paths.
std::optional<fs::path> AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // The XDG rules say relative values are invalid and must be ignored.
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> Home() {
    return AbsoluteEnv("HOME");
}

// One line of user-dirs.dirs: XDG_VIDEOS_DIR="$HOME/Videos".
std::optional<fs::path> ParseUserDirLine(const std::string& line, const std::string& key,
                                         const fs::path& home) {
    // rfind at position 0 tests only for the prefix "KEY=", so a line with leading blanks or
    // another key yields nullopt.
    if (line.rfind(key + "=", 0) != 0)
        return std::nullopt;
    std::string value = line.substr(key.size() + 1);
    // The value must be wrapped in double quotes; a lone '"' fails the size check, so it is never
    // taken as both quotes.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    // A backslash is dropped and the character after it is kept as is; a trailing lone backslash
    // is kept, because i + 1 is then out of range.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    // Example: "$HOME/Videos" leaves rest "/Videos", which is stripped to "Videos" and gives home
    // / "Videos"; "$HOMEX" is refused because its rest does not start with '/'.
    if (unescaped.rfind("$HOME", 0) == 0) {
        std::string rest = unescaped.substr(5);
        if (!rest.empty() && rest.front() != '/')
            return std::nullopt;
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        // "$HOME/" alone is how a user folder is switched off.
        if (rest.empty())
            return std::nullopt;
        return home / rest;
    }
    // Apart from $HOME forms, only absolute paths are taken; any other form, such as one using
    // another variable, yields nullopt.
    if (!unescaped.empty() && unescaped.front() == '/')
        return fs::path(unescaped);
    return std::nullopt;
}

// The home is required even when the file holds an absolute path, because both the default config
// folder and the fallback hang off it.
std::optional<fs::path> UserDir(const std::string& key, const char* fallback) {
    const auto home = Home();
    if (!home)
        return std::nullopt;
    const fs::path config = AbsoluteEnv("XDG_CONFIG_HOME").value_or(*home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    // Every matching line is parsed and the last valid one wins, so an invalid later line leaves
    // an earlier valid one in place; a missing file reads no lines.
    while (std::getline(in, line)) {
        if (auto dir = ParseUserDirLine(line, key, *home))
            found = std::move(dir);
    }
    // The fallback is returned without checking that the folder exists.
    return found ? found : std::optional<fs::path>(*home / fallback);
}

}  // namespace

// Works on the string form: "/tmp" becomes "/tmp/", "/tmp/" is left unchanged, and an empty path
// becomes "/".
fs::path WithTrailingSeparator(const fs::path& folder) {
    std::string s = folder.string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::optional<fs::path> AppDataFolder() {
    if (auto data = AbsoluteEnv("XDG_DATA_HOME"))
        return data;
    if (auto home = Home())
        return *home / ".local" / "share";
    return std::nullopt;
}

std::vector<fs::path> CommonAppDataFolders() {
    std::vector<fs::path> folders;
    const char* value = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable means the standard default list.
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // The <= lets an entry after a trailing ':' be visited; once find returns npos, end is the
    // size and start becomes size + 1, which ends the loop. Example: "/a::/b" gives "/a", "" and
    // "/b", and keeps two folders.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/')  // relative entries are invalid
            folders.emplace_back(entry);
        start = end + 1;
    }
    return folders;
}

fs::path DataFolderUnder(const fs::path& appData) {
    return WithTrailingSeparator(appData / "Quorvane" / "Vidlark");
}

std::optional<fs::path> ExecutableFolder() {
    std::error_code ec;
    // A failed read, or an executable sitting directly in the root folder, yields nullopt.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path() || exe.parent_path() == exe.root_path()) {
        return std::nullopt;
    }
    return WithTrailingSeparator(exe.parent_path());
}

fs::path ChooseProgramFolder(const fs::path& exeFolder, const fs::path& shareFolder) {
    std::error_code ec;
    // The share folder is used only when the executable's folder lacks the marker and the share
    // folder has it; an error from exists counts as absent, so every other case keeps the
    // executable's folder.
    if (!fs::exists(exeFolder / kMarkerTemplate, ec) && !shareFolder.empty() &&
        fs::exists(shareFolder / kMarkerTemplate, ec)) {
        return WithTrailingSeparator(shareFolder);
    }
    return WithTrailingSeparator(exeFolder);
}

std::optional<fs::path> ProgramFolder() {
    const auto exe = ExecutableFolder();
    if (!exe)
        return std::nullopt;
    // An empty VIDLARK_SHARE_DIR makes ChooseProgramFolder keep the executable's folder.
    return ChooseProgramFolder(*exe, VIDLARK_SHARE_DIR);
}

std::optional<fs::path> TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR falls back to /tmp, and whichever folder is chosen must exist as
    // a directory, or the result is nullopt.
    fs::path folder = (tmp && tmp[0] == '/') ? fs::path(tmp) : fs::path("/tmp");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    return WithTrailingSeparator(folder);
}

std::optional<fs::path> VideosFolder() {
    return UserDir("XDG_VIDEOS_DIR", "Videos");
}
std::optional<fs::path> DocumentsFolder() {
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

}  // namespace vidlark::paths
