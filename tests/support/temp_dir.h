#pragma once
#include <filesystem>

namespace vidlark::test {

// A fresh folder under the temp folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// The folder of the built program (executable, catalog templates): VIDLARK_BIN_DIR when set,
// else the one of this build.
std::filesystem::path BinDir();

}  // namespace vidlark::test
