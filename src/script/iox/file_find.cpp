/*
 * Runs a directory search with the wildcard rules from the header on top of POSIX opendir and
 * readdir. First splits the pattern into a native folder prefix and a mask. A plain name is
 * described directly; otherwise First opens the folder and advances to the first match. Advance
 * reads entries until one matches the mask and can still be stat'ed, stores it in data_, and
 * closes the directory when entries run out, so a later Next returns false without reading.
 * Describe turns stat results into a FindData, falling back to lstat so a symbolic link whose
 * target is gone is still listed.
 */
#include "script/iox/file_find.h"

#include <sys/stat.h>

#include "script/iox/native.h"

namespace vidlark::iox {

namespace {

bool Describe(const std::string& native, std::string_view name, FindData& out) {
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 && lstat(native.c_str(), &st) != 0)
        return false;
    out.name = FromNative(name);
    out.attributes = AttributesOf(native, name, st);
    // struct stat has no creation time, so st_ctim, the status-change time, fills creationTime.
    out.creationTime = ToFileTime(st.st_ctim);
    out.lastAccessTime = ToFileTime(st.st_atim);
    out.lastWriteTime = ToFileTime(st.st_mtim);
    // Directories report size 0 whatever st_size holds for them.
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace

std::unique_ptr<FileSearch> FileSearch::First(TextView pattern) {
    const std::size_t nameAt = PathFindFileName(pattern);
    const TextView mask = pattern.substr(nameAt);
    // A pattern that is empty or ends in a separator names no entry: "dir/" leaves an empty mask,
    // so no search is made.
    if (mask.empty() || IsSeparator(mask.back()))
        return nullptr;
    std::unique_ptr<FileSearch> search(new FileSearch());
    search->folder_ = NativePath(pattern.substr(0, nameAt));
    if (!HasWildcards(mask)) {
        // A plain name: its own entry, and nothing after it. Names ignore case as in the
        // wildcard form, so another spelling of the name finds the entry as it is written.
        const std::string name = NativePath(mask);
        // In this branch dir_ is never opened, so Next on the result returns false at once and the
        // plain name yields exactly one entry.
        if (Describe(search->folder_ + name, name, search->data_) || search->FindSpelling(mask))
            return search;
        return nullptr;
    }
    search->mask_ = Text(mask);
    // An empty folder prefix means the pattern had no directory part, so the current directory is
    // read.
    search->dir_ = opendir(search->folder_.empty() ? "." : search->folder_.c_str());
    if (!search->dir_)
        return nullptr;
    // When nothing matches, Advance has already closed the directory and the unique_ptr frees the
    // search on return.
    if (!search->Advance())
        return nullptr;
    return search;
}

bool FileSearch::FindSpelling(TextView name) {
    DIR* dir = opendir(folder_.empty() ? "." : folder_.c_str());
    if (!dir)
        return false;
    bool found = false;
    // The first entry that MatchMask accepts and that Describe can stat wins; data_ then holds the
    // name as spelled on disk, not as the caller wrote it.
    while (dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (MatchMask(FromNative(candidate), name) &&
            Describe(folder_ + std::string(candidate), candidate, data_)) {
            found = true;
            break;
        }
    }
    // The directory is closed on both exits, so this lookup never leaves the search open.
    closedir(dir);
    return found;
}

FileSearch::~FileSearch() {
    Close();
}

bool FileSearch::Advance() {
    while (dirent* entry = readdir(dir_)) {
        const std::string_view name(entry->d_name);
        if (!MatchMask(FromNative(name), mask_))
            continue;
        // Describing into a temporary keeps data_ on the previous match until a new entry is fully
        // described.
        FindData next;
        if (!Describe(folder_ + std::string(name), name, next))
            continue;  // vanished meanwhile
        data_ = std::move(next);
        return true;
    }
    // Closing at the end makes IsOpen false, so every later Next returns false without touching
    // readdir.
    Close();
    return false;
}

bool FileSearch::Next() {
    if (!dir_)
        return false;
    return Advance();
}

void FileSearch::Close() {
    if (dir_)
        closedir(dir_);
    // Close can run any number of times, including from the destructor after Advance has closed
    // the search.
    dir_ = nullptr;
}

bool FindFirst(TextView pattern, FindData& out) {
    auto search = FileSearch::First(pattern);
    if (!search)
        return false;
    // The data is copied out before the search and its directory are destroyed at return.
    out = search->Data();
    return true;
}

}  // namespace vidlark::iox
