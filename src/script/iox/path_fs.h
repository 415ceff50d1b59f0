#pragma once
// The path functions that look at or change the file system or the process.
#include <optional>

#include "script/iox/path_text.h"

namespace vidlark::iox {

// Creates every directory along the path up to its last separator; existing ones are fine.
// A path rooted without a drive ("\x") or naming a share ("\\server\share") gives false.
bool PathCreate(TextView path);
// Removes a directory with everything in it. Links inside are removed, never followed.
bool PathDestroy(TextView path);

bool PathFileExists(TextView path);
bool PathIsDirectory(TextView path);
bool PathIsDirectoryEmpty(TextView path);
// A system folder is a directory with the sticky bit, or one that nobody may write. Making one
// sets the bit and keeps every write permission; unmaking clears it and lets the owner write,
// except in a folder that others may write, where the bit guards their files (false).
bool PathIsSystemFolder(TextView path);
bool PathMakeSystemFolder(TextView path);
bool PathUnmakeSystemFolder(TextView path);

std::optional<Text> PathFindOnPath(TextView file);
std::optional<Text> PathSearchAndQualify(TextView path);
// Replaces the longest leading folder that an environment variable names by "%NAME%".
std::optional<Text> PathUnExpandEnvStrings(TextView path);

std::optional<Text> GetCurrentDirectory();
bool SetCurrentDirectory(TextView path);
// The full path of `path` resolved against `base` (when it names a directory) or the
// current directory. The current directory itself is never changed.
std::optional<Text> PathMakeAbsolute(TextView path, std::optional<TextView> base);

}  // namespace vidlark::iox
