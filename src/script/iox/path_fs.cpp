/*
 * Carries out the file-system side of the path functions with POSIX calls, and every script path
 * passes through NativePath before reaching them. Results that are paths come back through Fits,
 * so text that reaches kMaxPath units turns into nothing. DestroyTree does the recursive removal,
 * the system-folder functions read and set the sticky bit, and the search functions read PATH and
 * a few environment variables. Absolute paths are built from getcwd and canonicalized as text, so
 * links inside them are not resolved.
 */
#include "script/iox/path_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "script/iox/native.h"

namespace vidlark::iox {

namespace {

bool StatDir(const std::string& native, struct stat& st) {
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `dir` ends with "/".
bool DestroyTree(const std::string& dir) {
    // It stops at the first entry that cannot be removed and leaves the directory in place. On
    // success every entry is gone, and the directory itself is removed last with rmdir.
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool ok = true;
    while (dirent* entry = readdir(d)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const std::string full = dir + name;
        struct stat st {};
        // lstat rather than stat, so a link to a directory is unlinked like a file and its target
        // is never entered.
        if (lstat(full.c_str(), &st) != 0)
            continue;  // already gone
        if (S_ISDIR(st.st_mode)) {
            ok = DestroyTree(full + "/");
        } else {
            ClearReadOnly(full);
            ok = unlink(full.c_str()) == 0;
        }
        if (!ok)
            break;
    }
    closedir(d);
    return ok && rmdir(dir.c_str()) == 0;
}

std::optional<Text> Fits(Text text) {
    if (text.size() >= kMaxPath)
        return std::nullopt;
    return text;
}

}  // namespace

bool PathCreate(TextView path) {
    // "\x" is the root of the current drive and "\\server\share" a network share; neither
    // exists here, so their first prefix is the empty name that cannot be made. Only "/" and a
    // name is this system's own absolute path.
    if (path.size() >= 1 && IsSeparator(path[0]) &&
        (path[0] == u'\\' || (path.size() >= 2 && IsSeparator(path[1]))))
        return false;
    // Each separator that follows a name ends a prefix to create. "a/b/c" makes "a" and "a/b" but
    // not "c", while "a/b/" also makes "a/b".
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!IsSeparator(path[i]))
            continue;
        if (i == 0 || IsSeparator(path[i - 1]))
            continue;  // the root, or a doubled separator
        const std::string prefix = NativePath(path.substr(0, i));
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool PathDestroy(TextView path) {
    if (path.empty())
        return true;
    std::string native = NativePath(path);
    // Trailing slashes are trimmed so that "/tmp/x/" and "/tmp/x" name the same directory; a lone
    // "/" stays as it is.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native == "/")
        return false;  // the whole file system is never emptied
    struct stat st {};
    // Because lstat is used, a link to a directory is refused here rather than followed.
    if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return DestroyTree(native + "/");
}

bool PathFileExists(TextView path) {
    struct stat st {};
    return !path.empty() && stat(NativePath(path).c_str(), &st) == 0;
}

bool PathIsDirectory(TextView path) {
    struct stat st {};
    return !path.empty() && StatDir(NativePath(path), st);
}

bool PathIsDirectoryEmpty(TextView path) {
    if (path.empty())
        return false;
    DIR* d = opendir(NativePath(path).c_str());
    if (!d)
        return false;
    bool empty = true;
    while (dirent* entry = readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(d);
    return empty;
}

// The mark of a system folder is the sticky bit: like the Windows attribute it leaves the
// owner's rights alone (the owner may still add, rename and delete entries).
bool PathIsSystemFolder(TextView path) {
    struct stat st {};
    const std::string native = NativePath(path);
    return !path.empty() && StatDir(native, st) &&
           ((st.st_mode & S_ISVTX) != 0 || IsReadOnly(native, st));
}

bool PathMakeSystemFolder(TextView path) {
    struct stat st {};
    const std::string native = NativePath(path);
    if (path.empty() || !StatDir(native, st))
        return false;
    // The mask 07777 keeps only the permission, setuid, setgid and sticky bits that chmod takes,
    // and drops the file-type bits of st_mode.
    return chmod(native.c_str(), (st.st_mode | S_ISVTX) & 07777) == 0;
}

bool PathUnmakeSystemFolder(TextView path) {
    struct stat st {};
    const std::string native = NativePath(path);
    if (path.empty() || !StatDir(native, st))
        return false;
    // In a folder that others may write (such as /tmp) the bit guards their files: it stays.
    if ((st.st_mode & S_ISVTX) != 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    // Adding S_IWUSR also ends the no-write kind of system folder. Mode 01755 becomes 0755 and
    // 0555 becomes 0755, while 01777 was already refused above.
    return chmod(native.c_str(), ((st.st_mode | S_IWUSR) & ~S_ISVTX) & 07777) == 0;
}

std::optional<Text> PathFindOnPath(TextView file) {
    if (file.empty() || !PathIsFileSpec(file))
        return std::nullopt;
    const char* env = std::getenv("PATH");
    if (!env)
        return std::nullopt;
    const std::string name = NativePath(file);
    std::string_view dirs(env);
    while (true) {
        // PATH entries are split on ":". With PATH "/usr/bin:bin:/bin" and file "ls",
        // "/usr/bin/ls" and then "/bin/ls" are tried, and the first one that stat finds, of any
        // type, is returned.
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {  // relative entries would depend on the cwd
            std::string candidate(dir);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0)
                return Fits(FromNative(candidate));
        }
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::optional<Text> PathSearchAndQualify(TextView path) {
    // Only a bare name that is missing relative to the current directory is searched on PATH.
    // Anything else is made absolute against the current directory.
    if (!path.empty() && PathIsFileSpec(path) && !PathFileExists(path)) {
        if (auto found = PathFindOnPath(path))
            return found;
    }
    return PathMakeAbsolute(path, std::nullopt);
}

std::optional<Text> PathUnExpandEnvStrings(TextView path) {
    static constexpr std::array<const char*, 5> kVars = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                                         "XDG_DATA_HOME", "TMPDIR", "HOME"};
    const Text slashed = PathMakeForwardSlash(path);
    std::size_t bestLen = 0;
    const char* bestVar = nullptr;
    for (const char* var : kVars) {
        const char* value = std::getenv(var);
        if (!value || value[0] != '/')
            continue;
        Text folder = FromNative(value);
        while (folder.size() > 1 && folder.back() == u'/')
            folder.pop_back();
        // On a tie the earlier variable in kVars wins, since only a strictly longer folder
        // replaces the best match so far.
        if (folder.size() <= bestLen || !slashed.starts_with(folder))
            continue;
        // The folder must end at a separator or at the end of the path, so HOME=/home/u does not
        // claim "/home/ux".
        if (slashed.size() > folder.size() && slashed[folder.size()] != u'/')
            continue;
        bestLen = folder.size();
        bestVar = var;
    }
    if (!bestVar)
        return std::nullopt;
    // The remainder keeps the original separators. With XDG_CONFIG_HOME=/home/u/.config,
    // "/home/u/.config/app" gives "%XDG_CONFIG_HOME%/app".
    return Fits(u"%" + FromNative(bestVar) + u"%" + Text(path.substr(bestLen)));
}

std::optional<Text> GetCurrentDirectory() {
    char buf[4096];
    // If the current directory is longer than the 4096-byte buffer, getcwd fails and nothing is
    // returned.
    if (!getcwd(buf, sizeof buf))
        return std::nullopt;
    return Fits(FromNative(buf));
}

bool SetCurrentDirectory(TextView path) {
    return !path.empty() && chdir(NativePath(path).c_str()) == 0;
}

std::optional<Text> PathMakeAbsolute(TextView path, std::optional<TextView> base) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf))
        return std::nullopt;
    Text dir = FromNative(buf);
    if (base && !base->empty()) {
        // Only a base that the process could enter counts, as if it were made current.
        const std::string native = NativePath(*base);
        struct stat st {};
        // A base that is missing, is not a directory or cannot be searched is ignored, and the
        // current directory is used instead.
        if (StatDir(native, st) && access(native.c_str(), X_OK) == 0) {
            Text full = PathIsRelative(*base) ? dir + u"/" + PathMakeForwardSlash(*base)
                                              : PathMakeForwardSlash(*base);
            auto canonical = PathCanonicalize(full);
            if (!canonical)
                return std::nullopt;
            dir = std::move(*canonical);
        }
    }
    // For example, cwd "/home/u", base "proj" and path "../x" give "/home/u/proj/../x", which
    // canonicalizes to "/home/u/x".
    Text joined = !path.empty() && IsSeparator(path[0]) ? Text(path) : dir + u"/" + Text(path);
    auto canonical = PathCanonicalize(PathMakeForwardSlash(joined));
    if (!canonical)
        return std::nullopt;
    return Fits(PathMakeForwardSlash(*canonical));
}

}  // namespace vidlark::iox
