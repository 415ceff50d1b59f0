// The built templates and the fixture catalog against the tables the program expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_files.h"
#include "common/script_blob.h"
#include "common/utf.h"
#include "support/temp_dir.h"

using vidlark::U8;
using vidlark::test::BinDir;
using vidlark::test::FixtureCatalog;
using vidlark::test::OpenCatalog;
using vidlark::test::SourceDir;

namespace {

struct Column {
    std::string name;
    std::string type;
    std::string defaultValue;  // as SQLite reports it; empty: none
    bool operator==(const Column&) const = default;
};

struct Index {
    std::string table;
    bool unique = false;
    std::vector<std::string> columns;
    bool operator==(const Index&) const = default;
};

// Tables are keyed by name, each with its columns in declared order, and indexes are keyed by
// index name. Both maps sort their keys, so two schemas compare equal whatever order sqlite_master
// lists them in.
struct Schema {
    std::map<std::string, std::vector<Column>> tables;
    std::map<std::string, Index> indexes;
};

// Printers so that EXPECT_EQ failures show readable columns and indexes. A column with a default
// prints as, for example, "status integer = 0".
std::ostream& operator<<(std::ostream& os, const Column& c) {
    return os << c.name << ' ' << c.type << (c.defaultValue.empty() ? "" : " = " + c.defaultValue);
}

// Each column is followed by a space, so a non-unique index on pid and oid of t_folder prints as
// "t_folder(pid oid )".
std::ostream& operator<<(std::ostream& os, const Index& i) {
    os << (i.unique ? "unique " : "") << i.table << '(';
    for (const auto& c : i.columns)
        os << c << ' ';
    return os << ')';
}

// Reads every user table, its columns and its indexes straight from the file. Tables named sqlite_
// followed by anything are SQLite's own and are skipped. Every index that index_list reports for a
// table lands in the map, including any SQLite creates itself for a unique constraint, so an
// expected schema has to list those as well.
Schema ReadSchema(const std::filesystem::path& file) {
    auto db = OpenCatalog(file);
    Schema schema;
    auto tables = db.execQuery(
        "select name from sqlite_master where type='table' and name not like 'sqlite_%'");
    for (; !tables.eof(); tables.nextRow()) {
        const std::string table = U8(tables.getStringField(0));
        // operator[] creates the entry before any column is read, so a table still appears in the
        // result even if table_info reports no columns.
        auto& columns = schema.tables[table];
        for (auto q = db.execQuery("pragma table_info(" + table + ")"); !q.eof(); q.nextRow()) {
            // SQLite reports declared types in its own letter case; case does not matter.
            std::string type = U8(q.getStringField("type"));
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // A column without a declared default must read back as an empty string, as the Column
            // field requires. A default of 0 reads back as the text "0".
            columns.push_back(
                {U8(q.getStringField("name")), type, U8(q.getStringField("dflt_value"))});
        }
        // Each index of this table is then looked up by its name to get its columns; the unique
        // flag comes back as 0 or 1 and is turned into a bool.
        for (auto q = db.execQuery("pragma index_list(" + table + ")"); !q.eof(); q.nextRow()) {
            const std::string name = U8(q.getStringField("name"));
            Index index{table, q.getIntField("unique") != 0, {}};
            for (auto c = db.execQuery("pragma index_info(" + name + ")"); !c.eof(); c.nextRow()) {
                index.columns.push_back(U8(c.getStringField("name")));
            }
            // Index names are unique across the whole database in SQLite, so keying by name alone
            // cannot merge indexes from two tables.
            schema.indexes[name] = index;
        }
    }
    return schema;
}

// The site catalog schema is built once, on the first call, and shared by the template and fixture
// tests. Declared types are kept as written (int, integer, varchar(16)) because the match is exact
// text after lower-casing, so changing one spelling in the catalog SQL fails these tests. Both
// status columns default to 0, which FolderInsertedWithoutStatusIsShown relies on.
const Schema& SiteCatalogSchema() {
    static const Schema schema{{{"t_site",
                                 {{"sname", "text", ""},
                                  {"surl", "text", ""},
                                  {"uname", "text", ""},
                                  {"pwd", "text", ""},
                                  {"categories", "text", ""},
                                  {"sort", "text", ""},
                                  {"run", "blob", ""},
                                  {"version", "integer", ""},
                                  {"adult", "integer", ""},
                                  {"flvFirst", "int", ""},
                                  {"relate", "int", ""},
                                  {"search", "int", ""},
                                  {"sorder", "int", ""}}},
                                {"t_folder",
                                 {{"guid", "varchar(16)", ""},
                                  {"fname", "text", ""},
                                  {"pid", "integer", ""},
                                  {"oid", "integer", ""},
                                  {"sguid", "varchar(16)", ""},
                                  {"status", "integer", "0"}}},
                                {"t_item",
                                 {{"guid", "text", ""},
                                  {"iname", "text", ""},
                                  {"fid", "text", ""},
                                  {"oid", "integer", ""},
                                  {"ext", "text", ""},
                                  {"categories", "varchar(1024)", ""},
                                  {"sort", "varchar(1024)", ""},
                                  {"status", "integer", "0"}}},
                                {"t_sys", {{"ver", "int", ""}}}},
                               {{"t_site_guid", {"t_site", true, {"sname"}}},
                                {"t_folder_main", {"t_folder", false, {"pid", "oid"}}},
                                {"t_folder_guid", {"t_folder", true, {"guid"}}},
                                {"t_item_main", {"t_item", false, {"fid", "oid"}}},
                                {"t_item_guid", {"t_item", true, {"guid"}}}}};
    return schema;
}

// A template file name under the build folder, paired with the exact schema that file must have.
struct TemplateCase {
    const char* file;
    Schema schema;
};

// Expected schemas for the five template files. The item tables of the downloaded and favorites
// files share most columns but differ in order and in a few fields, so each gets its own list.
// Neither thumbnail file has an index.
std::vector<TemplateCase> TemplateCases() {
    const std::vector<Column> downloaded = {{"iname", "text", ""},     {"fid", "integer", ""},
                                            {"idescribe", "text", ""}, {"author", "text", ""},
                                            {"thumb", "integer", ""},  {"download", "text", ""},
                                            {"duration", "text", ""},  {"path", "text", ""},
                                            {"sname", "text", ""},     {"url", "text", ""}};
    const std::vector<Column> favorites = {
        {"iname", "text", ""},  {"fid", "integer", ""},   {"idescribe", "text", ""},
        {"author", "text", ""}, {"thumb", "integer", ""}, {"duration", "text", ""},
        {"sid", "integer", ""}, {"url", "text", ""},      {"vurl", "text", ""},
        {"sname", "text", ""},  {"turl", "text", ""}};
    return {
        {"Kestos.qzd", SiteCatalogSchema()},
        // Lookups by address use an index (added to older files on open).
        {"Downloaded.qzd",
         {{{"t_item", downloaded}}, {{"i_item_url", {"t_item", false, {"url"}}}}}},
        {"Favorites.qzd", {{{"t_item", favorites}}, {{"i_item_url", {"t_item", false, {"url"}}}}}},
        {"Cache.qzd", {{{"t_thumbnail", {{"url", "text", ""}, {"thumbnail", "blob", ""}}}}, {}}},
        {"Thumbnail.qzd", {{{"t_thumbnail", {{"thumbnail", "blob", ""}}}}, {}}},
    };
}

// Tables and indexes are compared separately so a failure shows which part differs. The trace
// names the file, since the same check runs on several files.
void ExpectSchema(const std::filesystem::path& file, const Schema& expected) {
    SCOPED_TRACE(file.string());
    const Schema actual = ReadSchema(file);
    EXPECT_EQ(actual.tables, expected.tables);
    EXPECT_EQ(actual.indexes, expected.indexes);
}

// Reads a whole file as raw bytes. A file that cannot be opened records a failure and yields an
// empty vector, which the caller also catches with its own non-empty check.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One t_site row with just the fields the tests check; run holds the scrambled script blob.
struct SiteRow {
    std::int64_t rowid;
    std::string name;
    int search;
    int sorder;
    std::vector<std::uint8_t> run;
};

// Rows come back ordered by rowid, so element i of the result holds rowid i + 1.
std::vector<SiteRow> Sites(const std::filesystem::path& file) {
    auto db = OpenCatalog(file);
    std::vector<SiteRow> sites;
    for (auto q = db.execQuery("select rowid,sname,search,sorder,run from t_site order by rowid");
         !q.eof(); q.nextRow()) {
        sites.push_back({q.getInt64Field(0), U8(q.getStringField(1)), q.getIntField(2),
                         q.getIntField(3), q.getBlobField(4)});
    }
    return sites;
}

}  // namespace

// Every template in the build folder must match its expected schema exactly, with no extra or
// missing table, column or index.
TEST(CatalogTemplates, HaveExactlyTheProgramsTablesColumnsAndIndexes) {
    for (const auto& c : TemplateCases())
        ExpectSchema(BinDir() / c.file, c.schema);
}

// The table list is read from each file itself, so a table later added to one of these templates
// is also checked for being empty.
TEST(CatalogTemplates, OnlyTheSiteCatalogHoldsRows) {
    for (const char* file : {"Downloaded.qzd", "Favorites.qzd", "Cache.qzd", "Thumbnail.qzd"}) {
        auto db = OpenCatalog(BinDir() / file);
        for (const auto& [table, columns] : ReadSchema(BinDir() / file).tables) {
            EXPECT_EQ(db.execScalar("select count(*) from " + table), 0) << file << ' ' << table;
        }
    }
}

TEST(CatalogTemplates, FixtureCatalogHasTheSiteCatalogSchema) {
    ExpectSchema(FixtureCatalog(), SiteCatalogSchema());
}

// Runs on both the shipped catalog and the fixture. Rowids 1 to 3 must hold the three sites in a
// fixed order, each with search set to 1 and sorder equal to its rowid.
TEST(CatalogTemplates, SiteRowsOneToThreeAreTheThreeSitesInSearchOrder) {
    for (const auto& file : {BinDir() / "Kestos.qzd", FixtureCatalog()}) {
        SCOPED_TRACE(file.string());
        const auto sites = Sites(file);
        ASSERT_EQ(sites.size(), 3u);
        const char* names[] = {"YouTube", "Google Video", "Yahoo! Video"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sites[i].rowid, i + 1);
            EXPECT_EQ(sites[i].name, names[i]);
            EXPECT_EQ(sites[i].search, 1);
            EXPECT_EQ(sites[i].sorder, i + 1);
        }
    }
}

// The -1 passed to execScalar is the value it returns when ver is null, so a null version fails
// the at-least-26 check instead of passing.
TEST(CatalogTemplates, ShippedVersionIsOneRowOfAtLeast26) {
    for (const auto& file : {BinDir() / "Kestos.qzd", FixtureCatalog()}) {
        auto db = OpenCatalog(file);
        EXPECT_EQ(db.execScalar("select count(*) from t_sys"), 1) << file;
        EXPECT_GE(db.execScalar("select ver from t_sys", -1), 26) << file;
    }
}

TEST(CatalogTemplates, RunBlobsDescrambleToTheirSources) {
    struct Case {
        std::filesystem::path catalog;
        std::filesystem::path folder;
        std::map<std::string, std::vector<const char*>> scripts;  // site -> its files in order
    };
    const auto fixture = SourceDir() / "tests/fixtures/catalog";
    const std::vector<Case> cases = {
        {BinDir() / "Kestos.qzd",
         SourceDir() / "res/catalog",
         {{"YouTube", {"sites/youtube.lua", "sites/empty_site.lua"}},
          {"Google Video", {"sites/google.lua", "sites/empty_site.lua"}},
          {"Yahoo! Video", {"sites/yahoo.lua", "sites/empty_site.lua"}}}},
        {FixtureCatalog(),
         fixture,
         {{"YouTube", {"sites/youtube.lua", "fixture.lua"}},
          {"Google Video", {"sites/google.lua", "fixture.lua"}},
          {"Yahoo! Video", {"sites/yahoo.lua", "fixture.lua"}}}},
    };
    for (const auto& c : cases) {
        for (const auto& site : Sites(c.catalog)) {
            SCOPED_TRACE(c.catalog.string() + " " + site.name);
            std::vector<std::uint8_t> source;
            // at() throws for a site name missing from the map, so an unexpected site row fails
            // the test instead of being skipped.
            for (const char* f : c.scripts.at(site.name)) {
                const auto bytes = ReadBytes(c.folder / f);
                source.insert(source.end(), bytes.begin(), bytes.end());
            }
            // Keeps the test from comparing two empty buffers when no source file could be read.
            ASSERT_FALSE(source.empty());
            const auto script = vidlark::DescrambleScript(site.run);
            ASSERT_TRUE(script.has_value());
            EXPECT_EQ(*script, source);
            EXPECT_EQ(site.run.size(), source.size() + 128);
        }
    }
}

// Listings are joined to folders through fid equal to the folder guid. The left join keeps a
// listing that has no folder, which then shows up as a null folder guid.
TEST(CatalogTemplates, EveryFolderAndListingBelongsToASite) {
    for (const auto& file : {BinDir() / "Kestos.qzd", FixtureCatalog()}) {
        SCOPED_TRACE(file.string());
        auto db = OpenCatalog(file);
        // A listing is shown only under a folder whose guid carries its site's prefix.
        auto q = db.execQuery(
            "select t_item.guid,t_folder.guid,t_folder.sguid from t_item left join t_folder on "
            "t_item.fid=t_folder.guid");
        const std::map<std::string, std::string> prefixes = {
            {"YouTube", "youtube-"}, {"Google Video", "google-"}, {"Yahoo! Video", "yahoo-"}};
        int listings = 0;
        for (; !q.eof(); q.nextRow(), ++listings) {
            const std::string item = U8(q.getStringField(0));
            ASSERT_FALSE(q.fieldIsNull(1)) << "listing " << item << " has no folder";
            const std::string folder = U8(q.getStringField(1));
            // at() throws on an sguid that names none of the three sites.
            const std::string prefix = prefixes.at(U8(q.getStringField(2)));
            // rfind with position 0 can only match at the start, so it returns 0 exactly when the
            // folder guid begins with the site's prefix.
            EXPECT_EQ(folder.rfind(prefix, 0), 0u) << item << " in " << folder;
            EXPECT_EQ(item.rfind(prefix, 0), 0u) << item;
        }
        // At least nine listings must exist, so the checks in the loop cannot pass on an empty
        // table.
        EXPECT_GE(listings, 9);
        // Every site has a shown top-level folder; child folders come after their parent.
        EXPECT_EQ(db.execScalar("select count(distinct sguid) from t_folder where pid=0 and "
                                "status=0 and sguid in (select sname from t_site)"),
                  3);
        // pid holds the parent's rowid. A child counts as bad unless its parent exists, has a
        // smaller rowid and belongs to the same site.
        EXPECT_EQ(db.execScalar("select count(*) from t_folder f where pid<>0 and not exists "
                                "(select 1 from t_folder p where p.rowid=f.pid and p.rowid<f.rowid "
                                "and p.sguid=f.sguid)"),
                  0);
        // Every listing must have an ext value that is neither null nor empty.
        EXPECT_EQ(db.execScalar("select count(*) from t_item where ext is null or ext=''"), 0);
    }
}

// Works on a copy in a temporary folder so the built template is left untouched. The insert leaves
// out status, so the column default of 0 is what gets checked.
TEST(CatalogTemplates, FolderInsertedWithoutStatusIsShown) {
    vidlark::test::TempDir dir;
    std::filesystem::copy_file(BinDir() / "Kestos.qzd", dir / "Kestos.qzd");
    auto db = OpenCatalog(dir / "Kestos.qzd");
    db.execDML(
        "insert into t_folder (guid,fname,pid,oid,sguid) values ('youtube-99','x',0,9,"
        "'YouTube')");
    EXPECT_EQ(db.execScalar("select status from t_folder where guid='youtube-99'", -1), 0);
}
