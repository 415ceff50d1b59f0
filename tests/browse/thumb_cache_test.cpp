/*
 * Tests the thumbnail cache: a pass opened on a cache file looks up and inserts blobs keyed by
 * address, and LookupThumbnail and InsertThumbnail do the same on an open database. Addresses
 * containing single or double quotes are stored and found again, and quote-laden text cannot match
 * other rows. Inserts in one pass become visible to another connection only when the pass ends or
 * is destroyed. NULL and empty blobs count as misses. A missing, non-database or tableless file
 * makes every lookup miss and every insert fail without creating a file, while the plain functions
 * throw the database's exception instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "browse/thumbs/ThumbCache.h"
#include "browse/cache_fixtures.h"
#include "support/temp_dir.h"

using namespace vidlark;
using vidlark::test::CachedRows;
using vidlark::test::MakeThumbnailCache;
using vidlark::test::TempDir;

namespace {

// Contains 0x00 bytes, so a matching round trip shows blobs are kept byte for byte and not cut at
// a zero.
const std::vector<std::uint8_t> kBlob = {0x00, 0x11, 0xFF, 0x00, 0xD9, 0x27};

TEST(ThumbCache, AddressesWithQuotesAreFoundOnTheNextPass) {
    TempDir dir;
    const auto path = MakeThumbnailCache(dir);
    const std::vector<std::u16string> urls = {u"http://127.0.0.1/thumb.jpg",
                                              u"http://127.0.0.1/it's.jpg", u"''",
                                              u"a'b'c\u00E9.png", u"http://127.0.0.1/\"q\".jpg"};
    {
        ThumbnailCachePass pass(path);
        ASSERT_TRUE(pass.IsOpen());
        for (std::size_t i = 0; i < urls.size(); ++i) {
            EXPECT_TRUE(pass.Lookup(urls[i]).empty());
            std::vector<std::uint8_t> blob = kBlob;
            // Each address gets its index appended, so a lookup that returned another row's blob
            // would not match.
            blob.push_back(static_cast<std::uint8_t>(i));
            EXPECT_TRUE(pass.Insert(urls[i], blob.data(), static_cast<std::int32_t>(blob.size())));
        }
    }
    // A new pass, opened after the first one was destroyed at the end of its scope, must find
    // every insert.
    ThumbnailCachePass pass(path);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        std::vector<std::uint8_t> blob = kBlob;
        blob.push_back(static_cast<std::uint8_t>(i));
        EXPECT_EQ(pass.Lookup(urls[i]), blob);
    }
}

TEST(ThumbCache, QuotedAddressCannotWidenTheLookup) {
    TempDir dir;
    const auto path = MakeThumbnailCache(dir);
    ThumbnailCachePass pass(path);
    ASSERT_TRUE(pass.Insert(u"http://127.0.0.1/a.jpg", kBlob.data(), 6));
    // Texts shaped to turn into an always-true condition find nothing, although the cache holds a
    // row.
    EXPECT_TRUE(pass.Lookup(u"x' or '1'='1").empty());
    EXPECT_TRUE(pass.Lookup(u"x' or 1=1; --").empty());
    EXPECT_EQ(pass.Lookup(u"http://127.0.0.1/a.jpg"), kBlob);
}

TEST(ThumbCache, OnePassIsOneTransaction) {
    TempDir dir;
    const auto path = MakeThumbnailCache(dir);
    ThumbnailCachePass pass(path);
    for (int i = 0; i < 3; ++i) {
        const std::u16string url = u"http://127.0.0.1/" + std::u16string(1, u'a' + i);
        ASSERT_TRUE(pass.Insert(url, kBlob.data(), 6));
    }
    // CachedRows reads through a separate connection, so it sees only committed rows.
    EXPECT_EQ(CachedRows(path), 0);  // another connection sees nothing before the end
    pass.End();
    EXPECT_FALSE(pass.IsOpen());
    EXPECT_EQ(CachedRows(path), 3);
}

TEST(ThumbCache, EmptyAndNullValuesAreMisses) {
    TempDir dir;
    const auto path = MakeThumbnailCache(dir);
    {
        CppSQDove3DB db;
        db.open(path);
        // Rows written straight into the table, bypassing the pass, to hold a NULL and an empty
        // blob.
        db.execDML("insert into t_thumbnail values ('null', NULL);");
        db.execDML("insert into t_thumbnail values ('empty', x'');");
    }
    ThumbnailCachePass pass(path);
    EXPECT_TRUE(pass.Lookup(u"null").empty());
    EXPECT_TRUE(pass.Lookup(u"empty").empty());
}

TEST(ThumbCache, WithoutAUsableCacheEveryLookupMissesAndNothingIsStored) {
    TempDir dir;
    {
        // 4096 bytes of text: a file that exists but is no database.
        std::ofstream(dir / "not-a-db.cache") << std::string(4096, 'x');
        CppSQDove3DB db;
        db.open(dir / "no-table.cache", true);
        db.execDML("create table other (a int);");
    }
    const std::vector<std::filesystem::path> paths = {
        {}, dir / "missing.cache", dir / "not-a-db.cache", dir / "no-table.cache"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        ThumbnailCachePass pass(path);
        EXPECT_TRUE(pass.Lookup(u"http://127.0.0.1/a.jpg").empty());
        EXPECT_FALSE(pass.Insert(u"http://127.0.0.1/a.jpg", kBlob.data(), 6));
        pass.End();
    }
    // A pass on a missing path does not create that file.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.cache"));
}

TEST(ThumbCache, PlainFunctionsReportDatabaseErrors) {
    TempDir dir;
    CppSQDove3DB db;
    db.open(dir / "no-table.cache", true);
    EXPECT_THROW(LookupThumbnail(db, u"a"), CppSQDove3Exception);
    EXPECT_THROW(InsertThumbnail(db, u"a", kBlob.data(), 6), CppSQDove3Exception);
    // With the table present, the same calls succeed, including for an address with a quote.
    db.execDML("create table t_thumbnail (url text, thumbnail blob);");
    InsertThumbnail(db, u"it's", kBlob.data(), 6);
    EXPECT_EQ(LookupThumbnail(db, u"it's"), kBlob);
}

}  // namespace
