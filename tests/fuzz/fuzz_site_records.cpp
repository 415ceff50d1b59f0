// Site rows of a damaged or planted site catalog, read into site records: every column may
// hold any type and any bytes (invalid UTF-8, huge numbers, NULL), the script blob any length.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "app/catalogs/site_records.h"
#include "fuzz_check.h"
#include "platform/db/CppSQDove3.h"

namespace {

// Builds one in-memory database on the first call, from the schema file named by
// `VIDLARK_SITE_SCHEMA`, and reuses it for every input, so each input must clear what the last one
// left.
CppSQDove3DB& Catalog() {
    static CppSQDove3DB db = [] {
        CppSQDove3DB made;
        made.open(":memory:", true);
        std::ifstream in(VIDLARK_SITE_SCHEMA);
        const std::string schema{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
        vidlark::fuzz::Check(!schema.empty(), "the site schema is readable");
        vidlark::fuzz::Check(
            sqlite3_exec(made.handle(), schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
            "the site schema loads");
        return made;
    }();
    return db;
}

// Consumes fuzz bytes to choose one of five storage types for a column: NULL, `int64`, `double`,
// text of up to 64 bytes or a blob of up to 4096. Text and blobs use `SQLITE_TRANSIENT` because
// the local string ends with its `case`.
void BindAny(sqlite3_stmt* stmt, int index, FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            sqlite3_bind_null(stmt, index);
            break;
        case 1:
            sqlite3_bind_int64(stmt, index, in.ConsumeIntegral<std::int64_t>());
            break;
        case 2:
            sqlite3_bind_double(stmt, index, in.ConsumeFloatingPoint<double>());
            break;
        case 3: {
            const std::string text = in.ConsumeRandomLengthString(64);
            sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        default: {
            const std::string blob = in.ConsumeRandomLengthString(4096);
            sqlite3_bind_blob(stmt, index, blob.data(), static_cast<int>(blob.size()),
                              SQLITE_TRANSIENT);
            break;
        }
    }
}

// Column 2 always holds one of these names, bound with `SQLITE_STATIC` since string literals
// outlive the statement.
constexpr const char* kNames[] = {"YouTube", "Google Video", "Yahoo! Video"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    CppSQDove3DB& db = Catalog();
    sqlite3* handle = db.handle();
    // Clears the rows left by the previous input in the shared database.
    sqlite3_exec(handle, "delete from t_site", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // `insert or replace` lets a repeated random rowid overwrite an earlier row instead of
    // failing.
    sqlite3_prepare_v2(handle,
                       "insert or replace into t_site (rowid,sname,surl,uname,pwd,categories,"
                       "sort,run,version,adult,flvFirst,relate,search,sorder) values "
                       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    // From one to three rows, each with a random `int64` rowid and columns 3 to 14 (`surl` to
    // `sorder`) filled by `BindAny`.
    const int rows = in.ConsumeIntegralInRange(1, 3);
    for (int r = 0; r < rows; ++r) {
        sqlite3_bind_int64(insert, 1, in.ConsumeIntegral<std::int64_t>());
        sqlite3_bind_text(insert, 2, kNames[in.ConsumeIntegralInRange(0, 2)], -1, SQLITE_STATIC);
        for (int column = 3; column <= 14; ++column)
            BindAny(insert, column, in);
        // The step's result is not checked: a row the schema rejects is simply absent.
        sqlite3_step(insert);
        // `reset` lets the statement run again, and every parameter is rebound on the next pass.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    SiteMap sites;
    // A database error ends the load with a `CppSQDove3Exception`; the records loaded before it
    // are still checked below.
    try {
        vidlark::catalogs::LoadSites(db, sites);
    } catch (const CppSQDove3Exception&) {
        // a documented outcome for a database error
    }
    for (const auto& [id, site] : sites) {
        vidlark::fuzz::Check(site->scriptLength == static_cast<int>(site->script.size()),
                             "a site record's script length is its script's");
    }
    // The descrambler gets the whole raw input, unrelated to the rows inserted.
    vidlark::catalogs::DescrambleScript(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
