#pragma once
// Directory search with the Windows wildcard rules: the last component
// of the pattern may hold "*" and "?", "." and ".." are entries like any other, and the
// order is the file system's.
#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>

#include "script/iox/path_text.h"

namespace vidlark::iox {

struct FindData {
    Text name;
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t size = 0;
};

class FileSearch {
public:
    // The search positioned on the first match, or null when nothing matches.
    static std::unique_ptr<FileSearch> First(TextView pattern);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Moves to the next match; false at the end, and the search is then closed.
    bool Next();
    // Ends the search; the current entry stays readable.
    void Close();
    bool IsOpen() const { return dir_ != nullptr; }
    const FindData& Data() const { return data_; }

private:
    FileSearch() = default;
    bool Advance();
    // The entry whose name matches `name` without regard to case; the search stays closed.
    bool FindSpelling(TextView name);

    DIR* dir_ = nullptr;
    std::string folder_;  // native, ends with "/" unless empty
    Text mask_;
    FindData data_;
};

// The first match of a pattern (a plain path gives its own entry).
bool FindFirst(TextView pattern, FindData& out);

}  // namespace vidlark::iox
