#pragma once
// The folders the program lives in and works with. Each lookup can fail: no home, no
// readable /proc, ... The caller decides what a missing folder means.
#include <filesystem>
#include <optional>
#include <vector>

namespace vidlark::paths {

// The user's application-data folder ($XDG_DATA_HOME, default ~/.local/share).
std::optional<std::filesystem::path> AppDataFolder();
// The system-wide data folders ($XDG_DATA_DIRS, default /usr/local/share and /usr/share), in
// their order of preference.
std::vector<std::filesystem::path> CommonAppDataFolders();
// The program's data folder under an application-data folder: <appData>/Quorvane/Vidlark/.
std::filesystem::path DataFolderUnder(const std::filesystem::path& appData);

// The folder of the running executable.
std::optional<std::filesystem::path> ExecutableFolder();
// Where the program's shipped files (catalog templates, modules ...) are: the executable's
// folder, or the installed share folder when only that one holds the site catalog template.
std::optional<std::filesystem::path> ProgramFolder();
std::filesystem::path ChooseProgramFolder(const std::filesystem::path& exeFolder,
                                          const std::filesystem::path& shareFolder);

// $TMPDIR or /tmp, always with a trailing separator.
std::optional<std::filesystem::path> TempFolder();

// The XDG user folders (~/.config/user-dirs.dirs), falling back to ~/Videos and ~/Documents.
std::optional<std::filesystem::path> VideosFolder();
std::optional<std::filesystem::path> DocumentsFolder();

// Adds a trailing separator unless there is one.
std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder);

}  // namespace vidlark::paths
