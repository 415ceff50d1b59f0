/*
 * Makes and removes the private scratch folders tests use, and finds the folder of the built
 * program, preferring the VIDLARK_BIN_DIR setting when it is not empty.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vidlark::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder,
    // so `tmpl` becomes its path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vidlark-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BinDir() {
    const char* dir = std::getenv("VIDLARK_BIN_DIR");
    // An empty VIDLARK_BIN_DIR counts as unset and falls back to the folder fixed at build time.
    return dir && *dir ? dir : VIDLARK_BUILT_BIN_DIR;
}

}  // namespace vidlark::test
