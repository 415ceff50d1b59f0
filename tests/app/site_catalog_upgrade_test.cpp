/*
 * Tests UpgradeSiteCatalog, which merges a shipped template catalog into the user's catalog
 * database. Each test writes both files with the catalog fixtures, sometimes reshapes their schema
 * with raw SQL, and runs the upgrade against a RecordingMessageBox. It then reads the user's file
 * back as text rows. A result of 1 with no box is success. A result of 0 comes with one box whose
 * text starts with kFailurePrefix. Every helper opens its own database handle per call, so each
 * check sees what the upgrade left on disk.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/catalog_fixtures.h"
#include "app/catalogs/site_catalog_upgrade.h"
#include "app/recording_message_box.h"
#include "platform/db/CppSQDove3.h"
#include "support/temp_dir.h"

using namespace vidlark::test;
using vidlark::catalogs::UpgradeSiteCatalog;

namespace {

// Every failure message opens with this text, and the error follows the bracket up to a closing
// bracket. The unreadable-file cases check only these two ends, because the error wording differs
// per case.
constexpr std::u16string_view kFailurePrefix = u"Can not update kesto database, error:\n[";

// Every row of a query, each column as its bytes (NULL marked), for before/after comparisons.
std::vector<std::vector<std::string>> Rows(const std::filesystem::path& file, const char* sql) {
    CppSQDove3DB db;
    db.open(file);
    std::vector<std::vector<std::string>> rows;
    // The query handle is created in the loop header, so it and the connection live until every
    // row is read.
    for (auto q = db.execQuery(std::string_view(sql)); !q.eof(); q.nextRow()) {
        std::vector<std::string> row;
        for (int c = 0; c < q.numFields(); ++c) {
            // Every column is read as bytes whatever its declared type, so the expectations
            // compare numbers as their text, for example a version of 7 as "7".
            const auto bytes = q.getBlobField(c);
            // A NULL becomes "<null>", so it never compares equal to an empty string.
            row.push_back(q.fieldIsNull(c) ? "<null>" : std::string(bytes.begin(), bytes.end()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::set<std::string> Columns(const std::filesystem::path& file, const std::string& table) {
    std::set<std::string> names;
    for (const auto& row : Rows(file, ("pragma table_info(" + table + ")").c_str())) {
        names.insert(row[1]);
    }
    return names;
}

// Runs the statements in order on one connection. The tests use it mainly to drop columns, which
// turns a freshly written catalog into an older schema.
void Exec(const std::filesystem::path& file, std::initializer_list<const char*> statements) {
    CppSQDove3DB db;
    db.open(file);
    for (const char* sql : statements)
        db.execDML(std::string_view(sql));
}

std::string Text(const std::filesystem::path& file, const std::string& sql) {
    const auto rows = Rows(file, sql.c_str());
    return rows.empty() ? "<none>" : rows[0][0];
}

// A user's catalog: the shipped content of an older version that the user has reorganised.
SiteCatalog UsersCatalog(int version) {
    SiteCatalog c = ShippedCatalog(version);
    // Each change below is a choice the merge must either keep or overwrite;
    // NewerCatalogMergesAndKeepsWhatTheUserChose checks which.
    c.sites[0].surl = u"http://127.0.0.1/old-yt";
    c.sites[0].uname = u"alice";
    c.sites[0].pwd = u"secret";
    c.sites[0].search = 0;  // the user left YouTube out of the meta search
    c.sites[0].sorder = 9;
    c.sites[0].run = ScrambledRun("-- old yt");
    // The site's version is set to 1; after the merge the test expects the shipped site's version,
    // 7, in its place.
    c.sites[0].version = 1;
    c.sites[0].categories = u"Old";
    c.sites.pop_back();  // no Yahoo! Video yet
    c.folders[0].fname = u"My YouTube";
    // The folder's position (oid) and hidden state (status) are user choices that the merge keeps.
    c.folders[0].oid = 5;
    c.folders[0].status = 1;
    c.folders.pop_back();  // no yahoo-1 folder yet
    c.items[0].iname = u"Mine";
    c.items[0].oid = 9;
    c.items[0].status = 1;
    c.items[0].ext = u"'old'";
    c.items.pop_back();  // no yv-new listing yet
    return c;
}

// Each test gets its own TempDir; the template and user paths sit inside it and are rewritten per
// case.
struct UpgradeFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path shipped = dir / "shipped.qzd";
    std::filesystem::path user = dir / "Kestos.qzd";
    RecordingMessageBox boxes;

    // Passes the fixture's recorder, so tests read the boxes of this call from `boxes`.
    int Upgrade() { return UpgradeSiteCatalog(shipped, user, boxes); }
    // Concatenates the rows of all four tables, the first three in rowid order, so any change of
    // content or order shows up in a single comparison.
    std::vector<std::vector<std::string>> AllUserRows() {
        std::vector<std::vector<std::string>> all;
        for (const char* sql :
             {"select * from t_site order by rowid", "select * from t_folder order by rowid",
              "select * from t_item order by rowid", "select * from t_sys"}) {
            for (auto& row : Rows(user, sql))
                all.push_back(std::move(row));
        }
        return all;
    }
};

}  // namespace

TEST_F(UpgradeFixture, SameVersionAddsOnlyMissingColumnsByVersion) {
    struct Case {
        int version;
        std::vector<const char*> dropped;  // columns the user's catalog of that version lacks
    };
    // A version 2 catalog lacks all four later site columns, version 20 lacks search and sorder,
    // and version 26 lacks none. After the upgrade, every case must have all four.
    const Case cases[] = {
        {2, {"flvFirst", "relate", "search", "sorder"}},
        {20, {"search", "sorder"}},
        {26, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The TempDir outlives the loop, so the previous case's files are removed before new ones
        // are written.
        std::filesystem::remove(user);
        std::filesystem::remove(shipped);
        SiteCatalog shippedContent = ShippedCatalog(c.version);
        // Template and user have the same version, so this changed address must leave the user's
        // address as it was.
        shippedContent.sites[0].surl = u"http://127.0.0.1/new";  // must not reach the user
        WriteSiteCatalog(shipped, shippedContent);
        WriteSiteCatalog(user, UsersCatalog(c.version));
        for (const char* column : c.dropped) {
            Exec(user, {("alter table t_site drop column " + std::string(column)).c_str()});
        }
        // Only columns that are never dropped are snapshotted, so the comparison holds whichever
        // columns the case removed.
        const auto sitesBefore = Rows(user, "select sname,surl,uname,pwd,run,version from t_site");
        // The cross join of the three tables is one snapshot of all their rows; equal output
        // afterwards means none of them changed.
        const auto othersBefore = Rows(user, "select * from t_folder, t_item, t_sys");

        EXPECT_EQ(Upgrade(), 1);
        EXPECT_TRUE(boxes.texts().empty());
        const auto columns = Columns(user, "t_site");
        for (const char* column : {"flvFirst", "relate", "search", "sorder"}) {
            EXPECT_EQ(columns.count(column), 1u) << column;
        }
        EXPECT_EQ(Rows(user, "select sname,surl,uname,pwd,run,version from t_site"), sitesBefore);
        EXPECT_EQ(Rows(user, "select * from t_folder, t_item, t_sys"), othersBefore);
    }
}

TEST_F(UpgradeFixture, NewerCatalogMergesAndKeepsWhatTheUserChose) {
    SiteCatalog shippedContent = ShippedCatalog(30);
    shippedContent.items[2].status = 1;  // hidden in the template, shown once added
    // The template gives this listing new lists, which must replace those of the user's "Mine"
    // listing.
    shippedContent.items[0].categories = u"A,B";
    WriteSiteCatalog(shipped, shippedContent);
    WriteSiteCatalog(user, UsersCatalog(27));

    // ASSERT stops the test here, so later checks never read a file the merge did not finish.
    ASSERT_EQ(Upgrade(), 1);
    EXPECT_TRUE(boxes.texts().empty());
    // The catalog version in t_sys is raised to the template's 30.
    EXPECT_EQ(Text(user, "select ver from t_sys"), "30");

    // Sites: address, lists, script, version, flags and search position replaced...
    const auto yt = Rows(user,
                         "select surl,categories,sort,run,version,adult,flvFirst,relate,sorder,"
                         "uname,pwd,search from t_site where sname='YouTube'");
    ASSERT_EQ(yt.size(), 1u);
    // The replaced values come from the template's first site; the script is compared as its raw
    // bytes.
    const auto& s = shippedContent.sites[0];
    // The entries follow the order of the select above.
    const std::vector<std::string> expected = {"http://127.0.0.1/yt", "Music,Film", "Newest,Rated",
                                               std::string(s.run.begin(), s.run.end()), "7", "0",
                                               "1", "0", "1",
                                               // ... the account and the search choice kept.
                                               "alice", "secret", "0"};
    EXPECT_EQ(yt[0], expected);
    // A site the user lacked comes with all its values.
    EXPECT_EQ(
        Rows(user, "select surl,search,sorder,version from t_site where sname='Yahoo! Video'"),
        (std::vector<std::vector<std::string>>{{"http://127.0.0.1/yv", "0", "3", "3"}}));
    // The template has three sites and the user had two. A count of 3 means YouTube was matched by
    // name and updated, not added a second time.
    EXPECT_EQ(Text(user, "select count(*) from t_site"), "3");

    // Folders: the user's name, position and hidden state stay; the missing one is added.
    EXPECT_EQ(Rows(user, "select fname,oid,status from t_folder where guid='youtube-1'"),
              (std::vector<std::vector<std::string>>{{"My YouTube", "5", "1"}}));
    EXPECT_EQ(
        Rows(user, "select fname,pid,oid,sguid,status from t_folder where guid='yahoo-1'"),
        (std::vector<std::vector<std::string>>{{"Yahoo! Video", "0", "3", "Yahoo! Video", "0"}}));

    // Listings: ext and lists replaced, the user's name, position and status kept...
    EXPECT_EQ(
        Rows(user, "select iname,oid,status,fid,ext,categories from t_item where guid='yt-most'"),
        (std::vector<std::vector<std::string>>{
            {"Mine", "9", "1", "youtube-1", "'most','all'", "A,B"}}));
    // ... and a new listing is added shown although the template hides it.
    EXPECT_EQ(Rows(user, "select iname,fid,ext,status from t_item where guid='yv-new'"),
              (std::vector<std::vector<std::string>>{{"Newest", "yahoo-1", "'new'", "0"}}));
    // Three listings: the user's two, updated, plus yv-new.
    EXPECT_EQ(Text(user, "select count(*) from t_item"), "3");
}

TEST_F(UpgradeFixture, QuotesInNamesAndIdentitiesAreMatchedAsText) {
    SiteCatalog content = ShippedCatalog(30);
    content.sites[2].sname = u"Bob's Videos";
    content.items[2].guid = u"it's-1";
    content.folders[2].guid = u"bob's-1";
    WriteSiteCatalog(shipped, content);
    // The user's copy has the same rows under the same quoted name and guids but an older version.
    // The merge can only update them, not duplicate them, if it matches these values as text.
    content.version = 27;
    content.sites[2].surl = u"http://127.0.0.1/old";
    content.sites[2].uname = u"bob";
    content.items[2].iname = u"Renamed";
    WriteSiteCatalog(user, content);

    ASSERT_EQ(Upgrade(), 1);
    EXPECT_TRUE(boxes.texts().empty());
    // The apostrophe is doubled in the SQL literal. The address comes from the template's third
    // site while the user's account name stays.
    EXPECT_EQ(Rows(user, "select surl,uname from t_site where sname='Bob''s Videos'"),
              (std::vector<std::vector<std::string>>{{"http://127.0.0.1/yv", "bob"}}));
    EXPECT_EQ(Rows(user, "select iname from t_item where guid='it''s-1'"),
              (std::vector<std::vector<std::string>>{{"Renamed"}}));
    // Three folders means bob's-1 was found in the user's file instead of being added as a fourth.
    EXPECT_EQ(Text(user, "select count(*) from t_folder"), "3");
}

// The hand-built file has the oldest layout: no t_sys, no guid columns and no later site columns.
// Folders and listings are linked only by folder number.
TEST_F(UpgradeFixture, VersionZeroCatalogGetsTheWholeSchema) {
    {
        CppSQDove3DB db;
        db.open(user, true);
        for (const char* sql : {
                 "create table t_site (sname text, surl text, uname text, pwd text, "
                 "categories text, sort text, run blob, version int, adult int)",
                 "create table t_folder (fname text, pid int, oid int, status int default 0)",
                 "create table t_item (iname text, oid int, fid int, guid text, ext text, "
                 "status int)",
                 "insert into t_site (sname,surl,uname,pwd) values ('YouTube','u','bob','pw')",
             }) {
            db.execDML(std::string_view(sql));
        }
        // Six folders with oid 1 to 6, and six listings whose fid i points at folder rowid i.
        for (int i = 1; i <= 6; ++i) {
            const std::string n = std::to_string(i);
            db.execDML("insert into t_folder (fname,pid,oid) values ('F" + n + "',0," + n + ")");
            db.execDML("insert into t_item (iname,oid,fid,guid,ext,status) values ('I" + n +
                       "',1," + n + ",'old-" + n + "','x',1)");
        }
    }
    WriteSiteCatalog(shipped, ShippedCatalog(30));

    ASSERT_EQ(Upgrade(), 1);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(Text(user, "select ver from t_sys"), "30");
    // Every later site column must be added next to the nine original ones.
    const std::set<std::string> siteColumns = {"sname",  "surl",   "uname",   "pwd",   "categories",
                                               "sort",   "run",    "version", "adult", "flvFirst",
                                               "relate", "search", "sorder"};
    EXPECT_EQ(Columns(user, "t_site"), siteColumns);
    EXPECT_EQ(Columns(user, "t_folder"),
              (std::set<std::string>{"fname", "pid", "oid", "status", "sguid", "guid"}));
    EXPECT_EQ(Columns(user, "t_item"), (std::set<std::string>{"iname", "oid", "fid", "guid", "ext",
                                                              "status", "categories", "sort"}));
    // sqlite_master lists the indexes the upgrade created; none existed before.
    std::set<std::string> indexes;
    for (const auto& row : Rows(user, "select name from sqlite_master where type='index'")) {
        indexes.insert(row[0]);
    }
    EXPECT_EQ(indexes, (std::set<std::string>{"t_folder_main", "t_folder_guid", "t_item_main",
                                              "t_item_guid", "t_site_guid"}));
    // The first six folders receive identities by rowid position. Rowid 1 becomes youtube-1, and
    // rowid 4 becomes yahoo-1 under the site "Yahoo! Video".
    EXPECT_EQ(Rows(user, "select rowid,sguid,guid from t_folder where rowid<=6 order by rowid"),
              (std::vector<std::vector<std::string>>{{"1", "YouTube", "youtube-1"},
                                                     {"2", "YouTube", "youtube-2"},
                                                     {"3", "Google Video", "google-1"},
                                                     {"4", "Yahoo! Video", "yahoo-1"},
                                                     {"5", "Yahoo! Video", "yahoo-2"},
                                                     {"6", "Yahoo! Video", "yahoo-3"}}));
    // The listings' folder numbers are rewritten to folder identities: old-4 had fid 4 and now has
    // fid "yahoo-1".
    EXPECT_EQ(Rows(user, "select guid,fid from t_item where guid like 'old-%' order by guid"),
              (std::vector<std::vector<std::string>>{{"old-1", "youtube-1"},
                                                     {"old-2", "youtube-2"},
                                                     {"old-3", "google-1"},
                                                     {"old-4", "yahoo-1"},
                                                     {"old-5", "yahoo-2"},
                                                     {"old-6", "yahoo-3"}}));
    // The shipped content merged in: the user's account kept, the others added.
    EXPECT_EQ(Rows(user, "select surl,uname from t_site where sname='YouTube'"),
              (std::vector<std::vector<std::string>>{{"http://127.0.0.1/yt", "bob"}}));
    // Three sites: the user's YouTube, updated with the template address, plus the two it lacked.
    EXPECT_EQ(Text(user, "select count(*) from t_site"), "3");
    // Nine listings: the six old ones plus the template's three, whose identities differ from
    // every old-N.
    EXPECT_EQ(Text(user, "select count(*) from t_item"), "9");
    EXPECT_EQ(Text(user, "select count(*) from t_folder"), "6");  // shipped folders known already
}

TEST_F(UpgradeFixture, FailedMergeShowsTheErrorAndKeepsTheUsersRows) {
    // No user file exists yet, so only the template is reshaped here.
    WriteSiteCatalog(shipped, ShippedCatalog(30));
    // The listings of this template cannot be read; sites and folders merge before that.
    Exec(shipped, {"alter table t_item drop column sort"});
    WriteSiteCatalog(user, UsersCatalog(27));
    // A snapshot of every user row, taken before the failing merge, for an exact comparison
    // afterwards.
    const auto before = AllUserRows();

    EXPECT_EQ(Upgrade(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The whole message is the prefix, the database error and a closing bracket.
    EXPECT_EQ(boxes.boxes()[0].text,
              u"Can not update kesto database, error:\n[SQLITE_ERROR[1]: no such column: sort]");
    EXPECT_EQ(boxes.boxes()[0].caption, u"Vidlark");
    // No row of any table changed, although sites and folders merge before the failing listings.
    EXPECT_EQ(AllUserRows(), before);
}

// A failed merge keeps the columns it added; the next start must not trip over them.
TEST_F(UpgradeFixture, UpgradeAfterAFailedMergeSucceeds) {
    WriteSiteCatalog(shipped, ShippedCatalog(30));
    Exec(shipped, {"alter table t_item drop column sort"});
    // An old catalog without the four later site columns, so the failed run has columns to add and
    // leaves them in place.
    WriteSiteCatalog(user, UsersCatalog(2));
    for (const char* column : {"flvFirst", "relate", "search", "sorder"}) {
        Exec(user, {("alter table t_site drop column " + std::string(column)).c_str()});
    }
    const auto before = Rows(user, "select * from t_folder, t_item, t_sys");
    // Fails on the template's listings; the rows of the other tables stay as they were.
    ASSERT_EQ(Upgrade(), 0);
    EXPECT_EQ(Rows(user, "select * from t_folder, t_item, t_sys"), before);

    // The intact template replaces the broken one; the user's file keeps the state the failed run
    // left.
    std::filesystem::remove(shipped);
    WriteSiteCatalog(shipped, ShippedCatalog(30));
    // A separate recorder, so the first run's box does not count against the retry.
    RecordingMessageBox retryBoxes;
    EXPECT_EQ(UpgradeSiteCatalog(shipped, user, retryBoxes), 1);
    EXPECT_TRUE(retryBoxes.texts().empty());
    EXPECT_EQ(Text(user, "select ver from t_sys"), "30");
    EXPECT_EQ(Text(user, "select count(*) from t_site"), "3");
    // The user's account survives both the failed run and the retry.
    EXPECT_EQ(Text(user, "select uname from t_site where sname='YouTube'"), "alice");
}

TEST_F(UpgradeFixture, UnreadableFilesFailWithoutTouchingTheUsersFile) {
    struct Case {
        const char* name;
        bool shippedMissing;
        bool userNotADatabase;
        bool userDamaged;
    };
    const Case cases[] = {
        {"template missing", true, false, false},
        {"user file is no database", false, true, false},
        {"user file damaged", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(user);
        std::filesystem::remove(shipped);
        // With shippedMissing only the template is absent; the user's file is still written
        // intact.
        if (!c.shippedMissing)
            WriteSiteCatalog(shipped, ShippedCatalog(30));
        WriteSiteCatalog(user, UsersCatalog(27));
        if (c.userNotADatabase)
            WriteFileBytes(user, std::string(5000, 'x') + "\n\x01\x02");
        if (c.userDamaged) {
            std::string bytes = ReadFileBytes(user);
            // The file must be longer than the overwritten range, so the scribbling stays inside
            // it.
            ASSERT_GT(bytes.size(), 1024u);
            // The header stays; the schema page behind it is scribbled over.
            for (std::size_t i = 100; i < 1024; ++i)
                bytes[i] = static_cast<char>(0xA5 ^ i);
            WriteFileBytes(user, bytes);
        }
        // A byte snapshot of the user's file; the last check demands exact equality.
        const std::string before = ReadFileBytes(user);
        RecordingMessageBox caseBoxes;

        EXPECT_EQ(UpgradeSiteCatalog(shipped, user, caseBoxes), 0);
        ASSERT_EQ(caseBoxes.texts().size(), 1u);
        const std::u16string text = caseBoxes.texts()[0];
        // Only the prefix and the closing bracket are checked, because the error between them
        // differs per case.
        EXPECT_EQ(text.substr(0, kFailurePrefix.size()), kFailurePrefix);
        EXPECT_EQ(text.back(), u']');
        // The user's file must be byte for byte what it was, so a failed read writes nothing to
        // it.
        EXPECT_EQ(ReadFileBytes(user), before);
    }
}
