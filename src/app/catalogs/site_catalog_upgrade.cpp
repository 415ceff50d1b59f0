/*
 * Brings the user's site catalog up to the shipped template in place. A catalog without t_sys
 * first gets the version-0 schema steps. Missing t_site columns are then added according to the
 * user's version. Only when the shipped version is higher are sites, folders and listings merged,
 * matched by site name and by guid, in one transaction that also writes the new version. A
 * database exception rolls back, closes both connections and shows the error text.
 */
#include "app/catalogs/site_catalog_upgrade.h"

#include <string>

#include "app/catalogs/catalog_files.h"
#include "common/utf.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::catalogs {
namespace {

// A version-0 catalog knows no t_sys, no folder identities and no listing lists.
constexpr const char* kVersionZeroSteps[] = {
    "create table t_sys (ver int);",
    "insert into t_sys (ver) values (1);",
    "alter table t_folder add column sguid varchar(16);",
    "alter table t_folder add column guid varchar(16);",
    "update t_folder set sguid='YouTube',guid='youtube-1' where rowid=1;",
    "update t_folder set sguid='YouTube',guid='youtube-2' where rowid=2;",
    "update t_folder set sguid='Google Video',guid='google-1' where rowid=3;",
    "update t_folder set sguid='Yahoo! Video',guid='yahoo-1' where rowid=4;",
    "update t_folder set sguid='Yahoo! Video',guid='yahoo-2' where rowid=5;",
    "update t_folder set sguid='Yahoo! Video',guid='yahoo-3' where rowid=6;",
    "alter table t_item add column categories varchar(1024);",
    "alter table t_item add column sort varchar(1024);",
    "update t_item set fid='youtube-2' where fid=2;",
    "update t_item set fid='youtube-1' where fid=1;",
    "update t_item set fid='google-1' where fid=3;",
    "update t_item set fid='yahoo-1' where fid=4;",
    "update t_item set fid='yahoo-2' where fid=5;",
    "update t_item set fid='yahoo-3' where fid=6;",
    "CREATE INDEX t_folder_main ON t_folder (pid, oid);",
    "CREATE UNIQUE INDEX t_folder_guid ON t_folder (guid);",
    "CREATE INDEX t_item_main ON t_item (fid, oid);",
    "CREATE UNIQUE INDEX t_item_guid ON t_item (guid);",
    "CREATE UNIQUE INDEX t_site_guid ON t_site (sname);",
};

// `sql` with `text` pasted between its single quotes, quotes doubled.
std::u16string Pasted(std::u16string_view head, std::u16string_view text,
                      std::u16string_view tail) {
    // SqlQuote doubles the quotes in `text`, so a name such as O'Neil becomes O''Neil inside the
    // literal.
    return std::u16string(head) + SqlQuote(text) + std::u16string(tail);
}

// The lookup ignores case, so a column already present as "Search" is not added again as "search";
// new columns are always int.
void AddSiteColumn(CppSQDove3DB& db, const std::string& column) {
    auto st = db.compileStatement(std::string_view(
        "select count(*) from pragma_table_info('t_site') where name=? collate nocase;"));
    st.bind(1, Utf8ToUtf16(column));
    if (st.execQuery().getIntField(0) == 0)
        db.execDML("alter table t_site add column " + column + " int;");
}

// Each shipped site is matched to the user's by sname; a shipped site unknown to the user is
// inserted whole.
void MergeSites(CppSQDove3DB& shipped, CppSQDove3DB& mine) {
    auto row = shipped.execQuery(
        "select sname,surl,uname,pwd,categories,sort,run,version,adult,flvFirst,relate,search,"
        "sorder from t_site;");
    for (; !row.eof(); row.nextRow()) {
        const std::u16string sname = row.getStringField(0);
        const bool known =
            mine.execScalar(Pasted(u"select count(*) from t_site where sname='", sname, u"';")) > 0;
        if (known) {
            // The user's account and search choice stay.
            auto st = mine.compileStatement(
                Pasted(u"update t_site set surl=?,categories=?,sort=?,run=?,version=?,adult=?,"
                       u"flvFirst=?,relate=?,sorder=? where sname='",
                       sname, u"';"));
            // Parameters follow the update's column list, not the query's: query columns 1, 4, 5
            // and 6 fill parameters 1 to 4, and uname, pwd and search are left out.
            st.bind(1, row.getStringField(1));
            st.bind(2, row.getStringField(4));
            st.bind(3, row.getStringField(5));
            st.bind(4, row.getBlobField(6));
            // Query columns 7 to 10 (version, adult, flvFirst, relate) go to parameters 5 to 8;
            // column 7 lands on parameter 5.
            for (int col = 7; col <= 10; ++col)
                st.bind(col - 2, row.getIntField(col));
            // Column 11 (search) is skipped, so sorder, column 12, fills parameter 9.
            st.bind(9, row.getIntField(12));
            st.execDML();
        } else {
            auto st = mine.compileStatement(
                "insert into t_site (sname,surl,uname,pwd,categories,sort,run,version,adult,"
                "flvFirst,relate,search,sorder) values(?,?,?,?,?,?,?,?,?,?,?,?,?);");
            // The insert lists the query's columns in the same order, so query column n goes to
            // parameter n+1 throughout.
            for (int col = 0; col <= 5; ++col)
                st.bind(col + 1, row.getStringField(col));
            st.bind(7, row.getBlobField(6));
            for (int col = 7; col <= 12; ++col)
                st.bind(col + 1, row.getIntField(col));
            st.execDML();
        }
    }
}

void MergeFolders(CppSQDove3DB& shipped, CppSQDove3DB& mine) {
    // Folders are matched by guid; a folder the user already has is never touched.
    auto row = shipped.execQuery("select guid,fname,pid,oid,sguid from t_folder;");
    for (; !row.eof(); row.nextRow()) {
        const std::u16string guid = row.getStringField(0);
        if (mine.execScalar(Pasted(u"select count(*) from t_folder where guid='", guid, u"';")) >
            0) {
            continue;  // the user's own name, place and state of the folder stay
        }
        auto st = mine.compileStatement(
            "insert into t_folder (guid,fname,pid,oid,sguid) values(?,?,?,?,?);");
        st.bind(1, guid);
        st.bind(2, row.getStringField(1));
        st.bind(3, row.getIntField(2));
        st.bind(4, row.getIntField(3));
        st.bind(5, row.getStringField(4));
        st.execDML();
    }
}

void MergeListings(CppSQDove3DB& shipped, CppSQDove3DB& mine) {
    auto row =
        shipped.execQuery("select iname,oid,fid,guid,ext,status,categories,sort from t_item;");
    for (; !row.eof(); row.nextRow()) {
        const std::u16string guid = row.getStringField(3);
        // An existing listing takes only ext, categories and sort from the shipped row; its name,
        // order, folder and status stay the user's.
        if (mine.execScalar(Pasted(u"select count(*) from t_item where guid='", guid, u"';")) > 0) {
            auto st = mine.compileStatement(
                Pasted(u"update t_item set ext=?,categories=?,sort=? where guid='", guid, u"';"));
            st.bind(1, row.getStringField(4));
            st.bind(2, row.getStringField(6));
            st.bind(3, row.getStringField(7));
            st.execDML();
        } else {
            // A new listing is shown, whatever the shipped catalog says.
            auto st = mine.compileStatement(
                "insert into t_item (iname,oid,fid,guid,ext,categories,sort,status) "
                "values(?,?,?,?,?,?,?,0);");
            st.bind(1, row.getStringField(0));
            st.bind(2, row.getIntField(1));
            st.bind(3, row.getStringField(2));
            st.bind(4, guid);
            st.bind(5, row.getStringField(4));
            st.bind(6, row.getStringField(6));
            st.bind(7, row.getStringField(7));
            st.execDML();
        }
    }
}

}  // namespace

// Returns 1 when nothing failed, which includes the case where the user's catalog is already as
// new as the shipped one and no merge runs.
int UpgradeSiteCatalog(const std::filesystem::path& templ, const std::filesystem::path& user,
                       IMessageBoxService& messages) {
    CppSQDove3DB shipped;
    CppSQDove3DB mine;
    bool inTransaction = false;
    try {
        shipped.open(templ);
        shipped.setBusyTimeout(kCatalogBusyTimeout);
        mine.open(user);
        mine.setBusyTimeout(kCatalogBusyTimeout);

        // 1. A version-0 catalog gets the later schema; each statement commits on its own.
        if (mine.execScalar(
                "select count(*) from sqlite_master WHERE name='t_sys' and type='table';") == 0) {
            for (const char* sql : kVersionZeroSteps)
                mine.execDML(sql);
        }

        // 2. Versions; an absent value counts as 0.
        const int shippedVersion = shipped.execScalar("select ver from t_sys;");
        const int userVersion = mine.execScalar("select ver from t_sys;");

        // 3. Columns that later versions added to t_site. A merge that failed after this step
        // kept them while the version stayed, so a column already there is not added again.
        if (userVersion < 3) {
            AddSiteColumn(mine, "flvFirst");
            AddSiteColumn(mine, "relate");
        }
        if (userVersion < 26) {
            AddSiteColumn(mine, "search");
            AddSiteColumn(mine, "sorder");
        }

        // 4. A newer shipped catalog is merged in as a whole or not at all.
        if (shippedVersion > userVersion) {
            mine.execDML("begin transaction;");
            inTransaction = true;
            MergeSites(shipped, mine);
            MergeFolders(shipped, mine);
            MergeListings(shipped, mine);
            // The version is written inside the transaction, so a merge that fails keeps the old
            // version and is tried again on the next start.
            mine.execDML("update t_sys set ver=" + std::to_string(shippedVersion) + ";");
            mine.execDML("commit transaction;");
            inTransaction = false;
        }
    } catch (const CppSQDove3Exception& e) {
        // Only a failure inside the merge has an open transaction to undo; the steps before it
        // have already committed.
        if (inTransaction) {
            try {
                mine.execDML("rollback transaction;");
            } catch (const CppSQDove3Exception&) {
                // Closing the connection below rolls back all the same.
            }
        }
        // Both files are closed before the message box is shown.
        mine.close();
        shipped.close();
        ShowAppMessage(messages,
                       u"Can not update kesto database, error:\n[" + e.errorMessage16() + u"]");
        return 0;
    }
    // 5.
    mine.close();
    shipped.close();
    return 1;
}

}  // namespace vidlark::catalogs
