/*
 * Creates a test thumbnail cache holding an empty table, then counts that table's rows through a
 * fresh connection that tolerates a briefly busy database.
 */
#include "browse/cache_fixtures.h"

#include "platform/db/CppSQDove3.h"

namespace vidlark::test {

std::filesystem::path MakeThumbnailCache(const TempDir& dir) {
    const auto path = dir / "Vidlark.cache";
    CppSQDove3DB db;
    db.open(path, true);
    db.execDML("create table t_thumbnail (url text, thumbnail blob);");
    return path;
}

int CachedRows(const std::filesystem::path& path) {
    CppSQDove3DB db;
    db.open(path);
    db.setBusyTimeout(1000);
    return db.execScalar("select count(*) from t_thumbnail;");
}

}  // namespace vidlark::test
