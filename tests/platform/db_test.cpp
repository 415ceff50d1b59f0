/*
 * Tests the CppSQDove3DB wrapper, its compiled statements and its query results against database
 * files in a temporary directory. Each test opens its own connection. The cases cover binding and
 * reading texts, integers, blobs and NULLs, the form of the error text that is thrown, refusing
 * missing or non-database files without changing them, opening under another connection's
 * exclusive lock, and SqlQuote.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/db/CppSQDove3.h"
#include "support/temp_dir.h"

using vidlark::test::TempDir;

namespace {
// Reads the whole file as raw bytes, so its contents can be compared before and after a failed
// open.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

TEST(SQDoveWrapper, TextsIntegersAndBlobsRoundTrip) {
    TempDir dir;
    CppSQDove3DB db;
    // The second argument lets open create the file; without it a missing file raises instead, as
    // a later test checks.
    db.open(dir / "a.db", true);
    db.setBusyTimeout(60000);
    db.execDML("create table t (s text, i int, b blob)");
    auto st = db.compileStatement(u"insert into t (s, i, b) values (?, ?, ?)");
    // A non-ASCII character, a UTF-16 surrogate pair and single quotes check that bound text is
    // stored and read back unaltered.
    const std::u16string text = u"caf\u00E9 \xD83D\xDE00 'quoted'";
    // Zero bytes at the ends and inside, plus 0xFF, show that a blob is carried by its length and
    // not cut at a zero.
    const std::vector<std::uint8_t> blob = {0, 1, 2, 0xFF, 0};
    // Parameter indexes start at 1 and follow the placeholders in order.
    st.bind(1, text);
    st.bind(2, -7);
    st.bind(3, blob);
    EXPECT_EQ(st.execDML(), 1);
    EXPECT_EQ(db.lastRowId(), 1);
    // reset makes the compiled statement runnable again, and the new binds replace the old values
    // for the second row.
    st.reset();
    st.bindNull(1);
    st.bind(2, 2147483647);
    // A null pointer with length zero binds an empty blob; the second row's checks show it reads
    // back as empty but not NULL.
    st.bind(3, nullptr, 0);
    st.execDML();

    auto q = db.execQuery(u"select s, i, b from t order by rowid");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getStringField(0), text);
    // Fields can be read by column name as well as by index.
    EXPECT_EQ(q.getIntField("i"), -7);
    EXPECT_EQ(q.getBlobField(2), blob);
    q.nextRow();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.fieldIsNull(0));
    // The second argument is returned in place of a NULL field.
    EXPECT_EQ(q.getStringField(0, u"none"), u"none");
    EXPECT_EQ(q.getIntField(1), 2147483647);
    EXPECT_TRUE(q.getBlobField(2).empty());
    EXPECT_FALSE(q.fieldIsNull(2));  // an empty blob is not NULL
    q.nextRow();
    EXPECT_TRUE(q.eof());

    EXPECT_EQ(db.execScalar("select count(*) from t"), 2);
    // With no row to read, the given default is returned.
    EXPECT_EQ(db.execScalar("select i from t where 0", -1), -1);
    EXPECT_TRUE(db.tableExists("t"));
    // The name is matched as a literal value and not run as SQL, so this string matches no table.
    EXPECT_FALSE(db.tableExists("t'); drop table t; --"));
}

TEST(SQDoveWrapper, ErrorTextNamesCodeNumberAndMessage) {
    TempDir dir;
    CppSQDove3DB db;
    db.open(dir / "a.db", true);
    try {
        db.execQuery("select * from missing_table");
        FAIL() << "no exception";
    } catch (const CppSQDove3Exception& e) {
        // The message has the form NAME[code]: text; the unique-key clash below checks only that
        // prefix.
        EXPECT_EQ(e.errorCode(), 1);
        EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: no such table: missing_table");
    }
    db.execDML("create table u (k text unique)");
    db.execDML("insert into u values ('x')");
    try {
        db.execDML("insert into u values ('x')");
        FAIL() << "no exception";
    } catch (const CppSQDove3Exception& e) {
        EXPECT_EQ(e.errorCode(), 19);
        EXPECT_EQ(std::string(e.errorMessage()).rfind("SQLITE_CONSTRAINT[19]: ", 0), 0u);
    }
}

TEST(SQDoveWrapper, OpenRefusesMissingAndForeignFilesAndLeavesThemAlone) {
    TempDir dir;
    CppSQDove3DB db;
    EXPECT_THROW(db.open(dir / "missing.db"), CppSQDove3Exception);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));

    const std::string junk(4096, 'j');
    for (const char* name : {"text.qzd", "damaged.qzd"}) {
        const auto p = dir / name;
        std::string content = junk;
        // Only the damaged file starts with the 16-byte database header, so one file is no
        // database at all and the other has a valid header over a junk body.
        if (std::string(name) == "damaged.qzd") content.replace(0, 16, "SQLite format 3\0", 16);
        std::ofstream(p, std::ios::binary) << content;
        const std::string before = ReadAll(p);
        try {
            db.open(p);
            // The query makes the engine read the file, because the refusal may come from open or
            // from the first statement; the catch covers both.
            db.execQuery("select * from t_site");
            FAIL() << name << " opened";
        } catch (const CppSQDove3Exception& e) {
            EXPECT_TRUE(e.errorCode() == 26 || e.errorCode() == 11) << e.what();
        }
        // After the failure the wrapper is closed and the file is byte-for-byte as written.
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(ReadAll(p), before) << name;
    }
}

// Workers open their own connections to files that another thread may be writing.
TEST(SQDoveWrapper, OpenDuringAnotherConnectionsWriteSucceeds) {
    TempDir dir;
    CppSQDove3DB writer;
    writer.open(dir / "a.db", true);
    writer.execDML("create table t (n int)");
    // The transaction stays open, so the writer holds its lock while the reader opens and queries.
    writer.execDML("begin exclusive");
    writer.execDML("insert into t values (1)");

    CppSQDove3DB reader;
    ASSERT_NO_THROW(reader.open(dir / "a.db"));
    // With no busy wait, the read fails at once instead of waiting for the commit.
    reader.setBusyTimeout(0);
    try {
        reader.execScalar("select count(*) from t");
        ADD_FAILURE() << "read through an exclusive lock";
    } catch (const CppSQDove3Exception& e) {
        EXPECT_EQ(e.errorCode(), 5) << e.what();
    }
    writer.execDML("commit");
    EXPECT_EQ(reader.execScalar("select count(*) from t"), 1);
}

TEST(SQDoveWrapper, QuoteDoublesSingleQuotes) {
    // SqlQuote only doubles quotes and adds no surrounding ones; the caller writes those into the
    // statement.
    EXPECT_EQ(vidlark::SqlQuote(u"it's 'x'"), u"it''s ''x''");
    TempDir dir;
    CppSQDove3DB db;
    db.open(dir / "a.db", true);
    db.execDML("create table t (s text)");
    const std::u16string hostile = u"x'); drop table t; --";
    // The doubled quotes keep the text inside the literal, so one row holds the whole string.
    db.execDML(u"insert into t values ('" + vidlark::SqlQuote(hostile) + u"')");
    EXPECT_EQ(db.execQuery("select s from t").getStringField(0), hostile);
}
