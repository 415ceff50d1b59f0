#pragma once
// Where the catalog tests find what the build made.
#include <filesystem>
#include <string>

#include "platform/db/CppSQDove3.h"

namespace vidlark::test {

inline std::filesystem::path SourceDir() {
    return VIDLARK_SOURCE_DIR;
}
inline std::filesystem::path CatalogTool() {
    return VIDLARK_CATALOG_TOOL;
}
inline std::filesystem::path FixtureCatalog() {
    return VIDLARK_FIXTURE_CATALOG;
}

inline CppSQDove3DB OpenCatalog(const std::filesystem::path& path) {
    CppSQDove3DB db;
    db.open(path);
    db.setBusyTimeout(60000);
    return db;
}

}  // namespace vidlark::test
