// The lookups by address and their indexes: each lookup is answered through its index, files
// made without one get it when opened and stay readable, and the thumbnail cache's trim gives
// its space back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalog_fixtures.h"
#include "app/catalogs/kesto_catalogs.h"
#include "app/catalogs/thumbnail_cache.h"
#include "app/recording_message_box.h"
#include "browse/thumbs/ThumbCache.h"
#include "common/utf.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

using namespace vidlark::test;
namespace cat = vidlark::catalogs;
namespace lookups = vidlark::lookups;

namespace {

// The tables as earlier versions made them, without any index.
constexpr const char* kDownloadedTable =
    "create table t_item (iname text, fid integer, idescribe text, author text, thumb integer, "
    "download text, duration text, path text, sname text, url text)";
constexpr const char* kFavoritesTable =
    "create table t_item (iname text, fid integer, idescribe text, author text, thumb integer, "
    "duration text, sid integer, url text, vurl text, sname text, turl text)";
constexpr const char* kThumbnailTable = "create table t_thumbnail (url text, thumbnail blob)";

// The query planner's words for the statement, one step a line.
std::string Plan(CppSQDove3DB& db, std::string_view sql) {
    auto q = db.execQuery("explain query plan " + std::string(sql));
    std::string plan;
    for (; !q.eof(); q.nextRow())
        plan += vidlark::Utf16ToUtf8(q.getStringField(3)) + "\n";
    return plan;
}

std::vector<std::string> IndexNames(CppSQDove3DB& db) {
    std::vector<std::string> names;
    auto q = db.execQuery("select name from sqlite_master where type='index' order by name");
    for (; !q.eof(); q.nextRow())
        names.push_back(vidlark::Utf16ToUtf8(q.getStringField(0)));
    return names;
}

// What the lookup answers for one address: the first column of each row.
std::vector<std::string> Answer(CppSQDove3DB& db, std::string_view sql, std::u16string_view url) {
    auto st = db.compileStatement(sql);
    if (sql.find('?') != std::string_view::npos)
        st.bind(1, url);
    std::vector<std::string> rows;
    for (auto q = st.execQuery(); !q.eof(); q.nextRow())
        rows.push_back(vidlark::Utf16ToUtf8(q.getStringField(0)));
    return rows;
}

struct Lookup {
    const char* name;
    const char* table;
    std::string_view index;
    std::string_view query;
    const char* indexName;
};

const Lookup kLookups[] = {
    {"queue: a video of Downloaded", kDownloadedTable, lookups::kItemUrlIndex, lookups::kItemByUrl,
     "i_item_url"},
    {"favorites: a video of Favorites", kFavoritesTable, lookups::kItemUrlIndex,
     lookups::kItemByUrl, "i_item_url"},
    {"thumbnail cache: a thumbnail", kThumbnailTable, lookups::kThumbnailUrlIndex,
     lookups::kThumbnailByUrl, "i_thumbnail_url"},
    {"favorites' thumbnails: the rows to fetch", kThumbnailTable, lookups::kPendingThumbnailIndex,
     lookups::kPendingThumbnails, "i_thumbnail_pending"},
};

// Rows whose address is "http://127.0.0.1/v/<i>"; every third thumbnail row is still empty,
// and some rows have no address at all.
void Fill(CppSQDove3DB& db, const Lookup& lookup, int rows) {
    const bool thumbnails = std::string_view(lookup.table) == kThumbnailTable;
    db.execDML("begin");
    auto st =
        db.compileStatement(thumbnails ? "insert into t_thumbnail (url, thumbnail) values (?, ?)"
                                       : "insert into t_item (iname, url) values ('v', ?)");
    for (int i = 0; i < rows; ++i) {
        st.reset();
        if (i % 50 == 7)
            st.bindNull(1);
        else
            st.bind(1, u"http://127.0.0.1/v/" + vidlark::U16(std::to_string(i)));
        if (thumbnails) {
            if (i % 3 == 0)
                st.bindNull(2);
            else
                st.bind(2, std::vector<std::uint8_t>{1, 2, 3});
        }
        st.execDML();
    }
    db.execDML("commit");
}

TEST(CatalogLookups, EachLookupByAddressUsesItsIndexAndAnswersAsTheScanDid) {
    for (const Lookup& lookup : kLookups) {
        SCOPED_TRACE(lookup.name);
        TempDir dir;
        CppSQDove3DB db;
        db.open(dir / "old.qzd", true);
        db.execDML(lookup.table);
        Fill(db, lookup, 2000);
        EXPECT_EQ(Plan(db, lookup.query).find(lookup.indexName), std::string::npos);
        std::vector<std::vector<std::string>> scanned;
        for (std::u16string url : {u"http://127.0.0.1/v/1", u"http://127.0.0.1/v/1999",
                                   u"HTTP://127.0.0.1/v/1", u"http://127.0.0.1/v/1 ", u""})
            scanned.push_back(Answer(db, lookup.query, url));

        ASSERT_TRUE(lookups::AddIndex(db, lookup.index));
        const std::string plan = Plan(db, lookup.query);
        EXPECT_TRUE(
            plan.find(std::string("USING INDEX ") + lookup.indexName) != std::string::npos ||
            plan.find(std::string("USING COVERING INDEX ") + lookup.indexName) != std::string::npos)
            << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        std::size_t i = 0;
        for (std::u16string url : {u"http://127.0.0.1/v/1", u"http://127.0.0.1/v/1999",
                                   u"HTTP://127.0.0.1/v/1", u"http://127.0.0.1/v/1 ", u""})
            EXPECT_EQ(Answer(db, lookup.query, url), scanned[i++]);
        // A second time changes nothing.
        EXPECT_TRUE(lookups::AddIndex(db, lookup.index));
        EXPECT_EQ(IndexNames(db), std::vector<std::string>{lookup.indexName});
    }
}

// A file that cannot take an index (another holds its write lock) is still used as it is.
TEST(CatalogLookups, AFileThatCannotTakeTheIndexIsUsedWithout) {
    TempDir dir;
    CppSQDove3DB other;
    other.open(dir / "old.qzd", true);
    other.execDML(kDownloadedTable);
    Fill(other, kLookups[0], 10);
    other.execDML("begin immediate");
    CppSQDove3DB db;
    db.open(dir / "old.qzd");
    db.setBusyTimeout(1);
    EXPECT_FALSE(lookups::AddIndex(db, lookups::kItemUrlIndex));
    EXPECT_EQ(Answer(db, lookups::kItemByUrl, u"http://127.0.0.1/v/3").size(), 1u);
    EXPECT_TRUE(IndexNames(db).empty());
    other.execDML("commit");
}

// The templates the catalog tool builds: new files have the index from the start.
TEST(CatalogLookups, TheShippedTemplatesHaveTheirIndexes) {
    for (const char* name : {"Downloaded.qzd", "Favorites.qzd"}) {
        SCOPED_TRACE(name);
        CppSQDove3DB db;
        db.open(BinDir() / name);
        EXPECT_EQ(IndexNames(db), std::vector<std::string>{"i_item_url"});
        EXPECT_NE(Plan(db, lookups::kItemByUrl).find("i_item_url"), std::string::npos);
        EXPECT_EQ(db.execScalar("select count(*) from t_item"), 0);
    }
    CppSQDove3DB cache;
    cache.open(BinDir() / "Cache.qzd");
    EXPECT_EQ(cache.execScalar("select count(*) from t_thumbnail"), 0);
}

// Catalogs of an earlier version, with rows: opening them at start-up adds the indexes, and
// the files stay whole and readable the way an earlier version reads them.
TEST(CatalogLookups, CatalogsWithoutIndexesGetThemWhenOpened) {
    TempDir dir;
    std::filesystem::create_directories(dir / "program");
    WriteTemplates(dir / "program", ShippedCatalog(30));
    vidlark::Settings settings(dir / "s.ini");
    RecordingMessageBox boxes;
    const auto data = dir / "Quorvane" / "Vidlark";
    std::filesystem::create_directories(data);
    for (auto [file, lookup] :
         {std::pair{"Downloaded.qzd", &kLookups[0]}, std::pair{"Favorites.qzd", &kLookups[1]}}) {
        CppSQDove3DB db;
        db.open(data / file, true);
        db.execDML(lookup->table);
        Fill(db, *lookup, 1000);
    }
    std::filesystem::create_directories(dir / "tmp");
    WriteThumbnailCache(dir / "tmp" / "Vidlark.cache", 100);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        cat::KestoCatalogs catalogs({dir.path(), dir / "program", dir / "tmp", &settings, &boxes});
        ASSERT_TRUE(catalogs.PrepareDataFolder());
        ASSERT_TRUE(catalogs.FindProgramFolder());
        ASSERT_TRUE(catalogs.ProvideSiteCatalogs());
        ASSERT_TRUE(catalogs.OpenCatalogsAndLoadSites());
        catalogs.PlaceThumbnailCache();
        for (CppSQDove3DB* db : {&catalogs.m_downloadedDb, &catalogs.m_favoritesDb}) {
            EXPECT_EQ(IndexNames(*db), std::vector<std::string>{"i_item_url"});
            EXPECT_NE(Plan(*db, lookups::kItemByUrl).find("i_item_url"), std::string::npos);
            EXPECT_EQ(Answer(*db, lookups::kItemByUrl, u"http://127.0.0.1/v/999").size(), 1u);
        }
        catalogs.CloseCatalogs();
    }
    EXPECT_TRUE(boxes.texts().empty());

    for (const char* file : {"Downloaded.qzd", "Favorites.qzd"}) {
        SCOPED_TRACE(file);
        CppSQDove3DB db;
        db.open(data / file);
        EXPECT_EQ(db.execQuery("pragma integrity_check").getStringField(0), u"ok");
        EXPECT_EQ(db.execScalar("select count(*) from t_item"), 1000);
        EXPECT_EQ(db.execScalar("select count(*) from t_item where iname='v'"), 1000);
    }
    CppSQDove3DB cache;
    cache.open(dir / "tmp" / "Vidlark.cache");
    EXPECT_EQ(IndexNames(cache), std::vector<std::string>{"i_thumbnail_url"});
    EXPECT_EQ(cache.execScalar("select count(*) from t_thumbnail"), 100);
}

// Rows of `bytes` each, in one transaction.
void WriteBigCache(const std::filesystem::path& file, int rows, int bytes) {
    CppSQDove3DB db;
    db.open(file, true);
    db.execDML(kThumbnailTable);
    db.execDML("begin");
    auto st = db.compileStatement("insert into t_thumbnail (url, thumbnail) values (?, ?)");
    const std::vector<std::uint8_t> blob(static_cast<std::size_t>(bytes), 0x5a);
    for (int i = 1; i <= rows; ++i) {
        st.reset();
        st.bind(1, u"http://127.0.0.1/t/" + vidlark::U16(std::to_string(i)));
        st.bind(2, blob);
        st.execDML();
    }
    db.execDML("commit");
}

// A cache that grew far beyond its rows gives the space back when trimmed (the file is rebuilt,
// which numbers the rows anew in their order); a trim of a few rows keeps the freed pages for
// the rows to come. Either way the newest rows stay, in their order.
TEST(ThumbnailCache, ATrimOfMostOfTheCacheShrinksTheFile) {
    struct Case {
        int rows;
        int bytes;
        bool shrinks;
    };
    const Case cases[] = {
        {100000, 600, true},
        {8300, 600, false},
    };
    const auto url = [](int i) { return u"http://127.0.0.1/t/" + vidlark::U16(std::to_string(i)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        const auto cache = dir / "Vidlark.cache";
        WriteBigCache(cache, c.rows, c.bytes);
        const auto before = std::filesystem::file_size(cache);
        ASSERT_TRUE(cat::TrimThumbnailCache(cache));
        const auto after = std::filesystem::file_size(cache);
        CppSQDove3DB db;
        db.open(cache);
        if (c.shrinks) {
            // The rows kept, with room for their pages and the index.
            EXPECT_LT(after, before / 8);
            EXPECT_LT(after, static_cast<std::uintmax_t>(cat::kThumbnailCacheRows) * c.bytes * 2);
            EXPECT_EQ(db.execScalar("pragma freelist_count"), 0);
        } else {
            EXPECT_GE(after, before) << "rebuilt for a few rows";
        }
        EXPECT_EQ(db.execScalar("select count(*) from t_thumbnail"), cat::kThumbnailCacheRows);
        const auto urlOf = [&db](const char* which) {
            return db
                .execQuery(std::string("select url from t_thumbnail where rowid=(select ") + which +
                           "(rowid) from t_thumbnail)")
                .getStringField(0);
        };
        EXPECT_EQ(urlOf("min"), url(c.rows - cat::kThumbnailCacheRows + 1));
        EXPECT_EQ(urlOf("max"), url(c.rows));
        // In their order: each row's address is one on from the row before.
        EXPECT_EQ(db.execScalar("select count(*) from t_thumbnail a join t_thumbnail b on "
                                "b.rowid=(select min(rowid) from t_thumbnail where rowid>a.rowid) "
                                "where cast(substr(b.url,20) as integer)!="
                                "cast(substr(a.url,20) as integer)+1"),
                  0);
        const auto blob = vidlark::LookupThumbnail(db, url(c.rows));
        EXPECT_EQ(blob.size(), static_cast<std::size_t>(c.bytes));
        EXPECT_TRUE(vidlark::LookupThumbnail(db, url(1)).empty());
        EXPECT_EQ(db.execQuery("pragma integrity_check").getStringField(0), u"ok");
    }
}

}  // namespace
