/*
 * Builds the database files that the program reads at startup, for tests, and reads them back as
 * text. ShippedCatalog gives a three-site catalog whose scripts pass through ScrambledRun, and
 * WriteSiteCatalog lays such a catalog into new tables with their indexes. WriteTemplates calls it
 * for Kestos.qzd and recreates the other files beside it with empty tables. TablesAndRows and
 * IndexNames dump a catalog so that a test can compare it before and after the program touches it,
 * and SiteSearchRows reads the search columns of the sites from an already open database.
 */
#include "app/catalog_fixtures.h"

#include <fstream>
#include <iterator>

#include "common/script_key.h"
#include "common/utf.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::test {

// The result is kScriptHeaderSize filler bytes followed by each script byte XORed with kScriptKey,
// so a 10-character script gives kScriptHeaderSize + 10 bytes.
std::vector<std::uint8_t> ScrambledRun(std::string_view script) {
    std::vector<std::uint8_t> run(kScriptHeaderSize, 0x5A);
    for (char c : script)
        run.push_back(static_cast<std::uint8_t>(c) ^ kScriptKey);
    return run;
}

// `version` goes into t_sys. Each item's third field repeats the first field of one folder, which
// pairs the three folders with the three items.
SiteCatalog ShippedCatalog(int version) {
    SiteCatalog c;
    c.version = version;
    c.sites = {
        {u"YouTube", u"http://127.0.0.1/yt", u"", u"", u"Music,Film", u"Newest,Rated",
         ScrambledRun("function GetVideoInfo() end -- yt"), 7, 0, 1, 0, 1, 1},
        {u"Google Video", u"http://127.0.0.1/gv", u"", u"", u"All", u"Newest",
         ScrambledRun("-- google"), 4, 0, 0, 1, 1, 2},
        {u"Yahoo! Video", u"http://127.0.0.1/yv", u"", u"", u"All", u"Newest",
         ScrambledRun("-- yahoo"), 3, 0, 0, 0, 0, 3},
    };
    c.folders = {{u"youtube-1", u"YouTube", 0, 1, u"YouTube", 0},
                 {u"google-1", u"Google Video", 0, 2, u"Google Video", 0},
                 {u"yahoo-1", u"Yahoo! Video", 0, 3, u"Yahoo! Video", 0}};
    c.items = {{u"Most Viewed", 1, u"youtube-1", u"yt-most", u"'most','all'", 0, u"", u""},
               {u"Top Rated", 1, u"google-1", u"gv-top", u"'top'", 0, u"", u""},
               {u"Newest", 1, u"yahoo-1", u"yv-new", u"'new'", 0, u"", u""}};
    return c;
}

void WriteSiteCatalog(const std::filesystem::path& file, const SiteCatalog& content) {
    // The file is removed first so that the create table statements below start with no tables
    // already present.
    std::filesystem::remove(file);
    CppSQDove3DB db;
    db.open(file, true);
    // Because of the unique indexes, a second site with the same sname, or a repeated folder or
    // item guid, fails its insert.
    for (const char* sql : {
             "create table t_site (sname text, surl text, uname text, pwd text, "
             "categories text, sort text, run blob, version int, adult int, flvFirst int, "
             "relate int, search int, sorder int)",
             "create table t_folder (fname text, pid int, oid int, status int default 0, "
             "sguid varchar(16), guid varchar(16))",
             "create table t_item (iname text, oid int, fid text, guid text, ext text, "
             "status int default 0, categories varchar(1024), sort varchar(1024))",
             "create table t_sys (ver int)",
             "CREATE INDEX t_folder_main ON t_folder (pid, oid)",
             "CREATE UNIQUE INDEX t_folder_guid ON t_folder (guid)",
             "CREATE INDEX t_item_main ON t_item (fid, oid)",
             "CREATE UNIQUE INDEX t_item_guid ON t_item (guid)",
             "CREATE UNIQUE INDEX t_site_guid ON t_site (sname)",
         }) {
        db.execDML(sql);
    }
    db.execDML("insert into t_sys (ver) values (" + std::to_string(content.version) + ")");
    for (const auto& s : content.sites) {
        // Binding is by position in table column order: the six text columns at 1 to 6, the run
        // blob at 7, and the six ints at 8 to 13, which matches the 13 placeholders.
        auto st = db.compileStatement("insert into t_site values (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int i = 1;
        for (const auto* t : {&s.sname, &s.surl, &s.uname, &s.pwd, &s.categories, &s.sort}) {
            st.bind(i++, *t);
        }
        st.bind(i++, s.run);
        for (int v : {s.version, s.adult, s.flvFirst, s.relate, s.search, s.sorder}) {
            st.bind(i++, v);
        }
        st.execDML();
    }
    for (const auto& f : content.folders) {
        auto st = db.compileStatement(
            "insert into t_folder (fname,pid,oid,status,sguid,guid) values (?,?,?,?,?,?)");
        st.bind(1, f.fname);
        st.bind(2, f.pid);
        st.bind(3, f.oid);
        st.bind(4, f.status);
        st.bind(5, f.sguid);
        st.bind(6, f.guid);
        st.execDML();
    }
    for (const auto& it : content.items) {
        auto st = db.compileStatement(
            "insert into t_item (iname,oid,fid,guid,ext,status,categories,sort) "
            "values (?,?,?,?,?,?,?,?)");
        st.bind(1, it.iname);
        st.bind(2, it.oid);
        st.bind(3, it.fid);
        st.bind(4, it.guid);
        st.bind(5, it.ext);
        st.bind(6, it.status);
        st.bind(7, it.categories);
        st.bind(8, it.sort);
        st.execDML();
    }
}

void WriteThumbnailCache(const std::filesystem::path& file, int rows) {
    CppSQDove3DB db;
    db.open(file, true);
    db.execDML("create table if not exists t_thumbnail (url text, thumbnail blob)");
    // All the inserts run inside one transaction that the commit at the end closes.
    db.execDML("begin");
    auto st = db.compileStatement("insert into t_thumbnail (url, thumbnail) values (?, x'00')");
    for (int i = 1; i <= rows; ++i) {
        // Resetting the statement lets the one compiled insert be bound and run again for each
        // row.
        st.reset();
        // The url ends in one letter chosen by i % 26, so rows 1 and 27 both end in 'b'. The table
        // has no unique constraint, so such repeats are all stored, and rows = 0 leaves the table
        // empty.
        st.bind(1, u"http://127.0.0.1/t/" + std::u16string(1, u'a' + i % 26));
        st.execDML();
    }
    db.execDML("commit");
}

void WriteTemplates(const std::filesystem::path& folder, const SiteCatalog& kestos) {
    // Kestos.qzd is left out of this list because WriteSiteCatalog removes it itself.
    for (const char* name : {"Downloaded.qzd", "Favorites.qzd", "Thumbnail.qzd", "Cache.qzd"}) {
        std::filesystem::remove(folder / name);
    }
    WriteSiteCatalog(folder / "Kestos.qzd", kestos);
    CppSQDove3DB db;
    db.open(folder / "Downloaded.qzd", true);
    db.execDML(
        "create table t_item (iname text, fid int, idescribe text, author text, thumb int, "
        "download text, duration text, path text, sname text, url text)");
    db.open(folder / "Favorites.qzd", true);
    db.execDML(
        "create table t_item (iname text, fid int, idescribe text, author text, thumb int, "
        "duration text, sid int, url text, vurl text, sname text, turl text)");
    db.open(folder / "Thumbnail.qzd", true);
    db.execDML("create table t_thumbnail (thumbnail blob)");
    db.close();
    // Cache.qzd gets its thumbnail table through the same helper, with no rows.
    WriteThumbnailCache(folder / "Cache.qzd", 0);
}

std::string TablesAndRows(const std::filesystem::path& catalog) {
    CppSQDove3DB db;
    db.open(catalog);
    db.setBusyTimeout(15000);  // the program may be adding an index meanwhile
    std::string text;
    std::vector<std::string> tables;
    // The first pass collects table names in name order and appends each create statement, so the
    // text begins with the schema.
    for (auto q = db.execQuery("select name,sql from sqlite_master where type='table' order by "
                               "name");
         !q.eof(); q.nextRow()) {
        tables.push_back(Utf16ToUtf8(q.getStringField(0)));
        text += Utf16ToUtf8(q.getStringField(1)) + "\n";
    }
    for (const std::string& table : tables) {
        // The table name comes from sqlite_master, not from input. Rows follow rowid order, each
        // field ends with '|' and each row with a newline, so a row ("a", 1) gives "a|1|\n".
        auto q = db.execQuery("select * from " + table + " order by rowid");
        for (; !q.eof(); q.nextRow()) {
            for (int c = 0; c < q.numFields(); ++c)
                text += Utf16ToUtf8(q.getStringField(c)) + "|";
            text += "\n";
        }
    }
    return text;
}

std::vector<std::string> IndexNames(const std::filesystem::path& catalog) {
    CppSQDove3DB db;
    db.open(catalog);
    db.setBusyTimeout(15000);
    std::vector<std::string> names;
    for (auto q = db.execQuery("select name from sqlite_master where type='index' order by name");
         !q.eof(); q.nextRow())
        names.push_back(Utf16ToUtf8(q.getStringField(0)));
    return names;
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that is missing or cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    // With trunc, any earlier content of the file is replaced rather than appended to.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<SiteSearchRow> SiteSearchRows(CppSQDove3DB& db) {
    std::vector<SiteSearchRow> rows;
    auto q = db.execQuery("select sname,search,sorder from t_site order by rowid;");
    // Rows come in rowid order, which is the order WriteSiteCatalog inserted them; -1 is what
    // getIntField is passed as the value to use for a column with no number.
    for (; !q.eof(); q.nextRow())
        rows.push_back({q.getStringField(0), q.getIntField(1, -1), q.getIntField(2, -1)});
    return rows;
}

}  // namespace vidlark::test
