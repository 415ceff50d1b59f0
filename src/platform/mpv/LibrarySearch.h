#pragma once
// Where the dynamic loader would find a shared library by its name, found without loading it:
// loading the media engine's library takes tens of milliseconds, finding its file a fraction
// of one.
#include <filesystem>
#include <string>
#include <vector>

namespace vidlark::mpvlib {

// The file dlopen(name) of this program would open, or empty when there is none. A name with a
// slash is that file; a bare name is looked for as the loader does: in the folders of
// LD_LIBRARY_PATH, the program's run path and the system's library folders, and among the
// files the loader's cache (/etc/ld.so.cache) names. Only a shared library for this program's
// machine counts, as the loader skips any other file of that name.
std::string FindLibraryFile(const std::string& name);

// The files the loader's cache `cacheFile` lists under `name`, in its order; none when the
// file is missing or not a cache of the format glibc writes.
std::vector<std::string> CachedLibraryFiles(const std::filesystem::path& cacheFile,
                                            const std::string& name);

// True when `file` is a shared library for this program's machine (word size, byte order
// and processor).
bool IsLibraryForThisMachine(const std::string& file);

}  // namespace vidlark::mpvlib
