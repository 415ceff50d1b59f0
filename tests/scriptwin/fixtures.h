#pragma once
// Where the script-window tests find their fixture files.
#include <filesystem>

namespace vidlark::test {

inline std::filesystem::path SourceDir() {
    return VIDLARK_SOURCE_DIR;
}

inline std::filesystem::path HostileFixture(const char* name) {
    return SourceDir() / "tests" / "fixtures" / "hostile" / name;
}

}  // namespace vidlark::test
