/*
 * Wraps the SQLite C API in three owning types: a database connection, a prepared statement that
 * can be bound and run again, and a query cursor over result rows. A failure reported by SQLite is
 * thrown as CppSQDove3Exception with SQLite's result code and message. Misuse of the wrapper
 * itself, such as no database, no current row or a bad column, is thrown with SQLITE_MISUSE. A
 * query from CppSQDove3DB::execQuery owns and finalizes its statement, while one from
 * CppSQDove3Statement::execQuery only borrows it, so that statement must outlive the query.
 * Statements and queries hold the raw connection pointer and do not keep the connection open.
 */
#include "platform/db/CppSQDove3.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "common/utf.h"

namespace {

// The connection's message describes its latest failure and is preferred. The generic text for the
// code is used when there is no connection.
[[noreturn]] void Throw(sqlite3* db, int code) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw CppSQDove3Exception(code, msg ? msg : "");
}

// SQLite's own library code for misuse of the wrapper (no open database, no current row).
[[noreturn]] void ThrowMisuse(const char* what) { throw CppSQDove3Exception(SQLITE_MISUSE, what); }

}  // namespace

// ---- exception

CppSQDove3Exception::CppSQDove3Exception(int code, std::string_view message) : code_(code) {
    // The text reads as name[code]: message. For example, code 5 gives "SQLITE_BUSY[5]: " followed
    // by the message.
    text_ = errorCodeName(code);
    text_ += '[';
    text_ += std::to_string(code);
    text_ += "]: ";
    text_ += message;
}

std::u16string CppSQDove3Exception::errorMessage16() const { return vidlark::Utf8ToUtf16(text_); }

const char* CppSQDove3Exception::errorCodeName(int code) noexcept {
    // Masking with 0xFF reduces an extended code to its primary one, so 266 (SQLITE_IOERR_READ) is
    // named SQLITE_IOERR, while the text still shows 266.
    switch (code & 0xFF) {
        case SQLITE_OK: return "SQLITE_OK";
        case SQLITE_ERROR: return "SQLITE_ERROR";
        case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
        case SQLITE_PERM: return "SQLITE_PERM";
        case SQLITE_ABORT: return "SQLITE_ABORT";
        case SQLITE_BUSY: return "SQLITE_BUSY";
        case SQLITE_LOCKED: return "SQLITE_LOCKED";
        case SQLITE_NOMEM: return "SQLITE_NOMEM";
        case SQLITE_READONLY: return "SQLITE_READONLY";
        case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
        case SQLITE_IOERR: return "SQLITE_IOERR";
        case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
        case SQLITE_FULL: return "SQLITE_FULL";
        case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY: return "SQLITE_EMPTY";
        case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
        case SQLITE_MISUSE: return "SQLITE_MISUSE";
        case SQLITE_NOLFS: return "SQLITE_NOLFS";
        case SQLITE_AUTH: return "SQLITE_AUTH";
        case SQLITE_FORMAT: return "SQLITE_FORMAT";
        case SQLITE_RANGE: return "SQLITE_RANGE";
        case SQLITE_NOTADB: return "SQLITE_NOTADB";
        case SQLITE_NOTICE: return "SQLITE_NOTICE";
        case SQLITE_WARNING: return "SQLITE_WARNING";
        case SQLITE_ROW: return "SQLITE_ROW";
        case SQLITE_DONE: return "SQLITE_DONE";
        default: return "UNKNOWN_ERROR";
    }
}

// ---- query

CppSQDove3Query::CppSQDove3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool owns)
    : db_(db), stmt_(stmt), eof_(eof), owns_(owns) {}

// The moved-from query is left with no statement and at its end, so its destructor finalizes
// nothing.
CppSQDove3Query::CppSQDove3Query(CppSQDove3Query&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)),
      stmt_(std::exchange(o.stmt_, nullptr)),
      eof_(std::exchange(o.eof_, true)),
      owns_(o.owns_) {}

CppSQDove3Query& CppSQDove3Query::operator=(CppSQDove3Query&& o) noexcept {
    if (this != &o) {
        // The statement currently held is released first, and it is finalized only when this query
        // owns it.
        finalize();
        db_ = std::exchange(o.db_, nullptr);
        stmt_ = std::exchange(o.stmt_, nullptr);
        eof_ = std::exchange(o.eof_, true);
        owns_ = o.owns_;
    }
    return *this;
}

CppSQDove3Query::~CppSQDove3Query() { finalize(); }

void CppSQDove3Query::finalize() {
    // A borrowed statement is only dropped here; the CppSQDove3Statement it came from finalizes
    // it.
    if (stmt_ && owns_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
}

void CppSQDove3Query::nextRow() {
    if (!stmt_) ThrowMisuse("Null Virtual Machine pointer");
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc == SQLITE_ROW) {
        eof_ = false;
    } else {
        // On a failed step, sqlite3_reset returns the specific failing code, which is preferred
        // over rc. The cursor is marked as at its end before the throw, so later reads fail as
        // misuse.
        const int code = sqlite3_reset(stmt_);
        eof_ = true;
        Throw(db_, code ? code : rc);
    }
}

int CppSQDove3Query::numFields() const {
    if (!stmt_) ThrowMisuse("Null Virtual Machine pointer");
    return sqlite3_column_count(stmt_);
}

void CppSQDove3Query::checkRow(int col) const {
    // Reading a value needs a current row. After the last row, eof_ is set, so a read throws
    // instead of returning stale values.
    if (!stmt_ || eof_) ThrowMisuse("No current row");
    if (col < 0 || col >= sqlite3_column_count(stmt_)) ThrowMisuse("Invalid field index requested");
}

// Names are compared exactly, case included, and the first matching column wins. A name that
// matches no column throws.
int CppSQDove3Query::fieldIndex(std::string_view name) const {
    if (!stmt_) ThrowMisuse("Null Virtual Machine pointer");
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(stmt_, i);
        if (c && std::string_view(c) == name) return i;
    }
    ThrowMisuse("Invalid field name requested");
}

// Unlike the value getters, a name needs only a prepared statement, not a current row.
std::u16string CppSQDove3Query::fieldName(int col) const {
    if (!stmt_ || col < 0 || col >= sqlite3_column_count(stmt_))
        ThrowMisuse("Invalid field index requested");
    auto p = static_cast<const char16_t*>(sqlite3_column_name16(stmt_, col));
    return p ? std::u16string(p) : std::u16string();
}

bool CppSQDove3Query::fieldIsNull(int col) const {
    checkRow(col);
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int CppSQDove3Query::getIntField(int col, int nullValue) const {
    checkRow(col);
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(stmt_, col);
}

int CppSQDove3Query::getIntField(std::string_view name, int nullValue) const {
    return getIntField(fieldIndex(name), nullValue);
}

std::int64_t CppSQDove3Query::getInt64Field(int col, std::int64_t nullValue) const {
    checkRow(col);
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(stmt_, col);
}

std::u16string CppSQDove3Query::getStringField(int col, std::u16string_view nullValue) const {
    // The type is read before the text call, because that call may convert the stored value. The
    // byte count is read after it, so it counts the UTF-16 form; 10 bytes give 5 units.
    checkRow(col);
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::u16string(nullValue);
    auto p = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, col));
    const int bytes = sqlite3_column_bytes16(stmt_, col);
    if (!p) return std::u16string(nullValue);
    return std::u16string(p, static_cast<size_t>(bytes) / 2);
}

std::u16string CppSQDove3Query::getStringField(std::string_view name,
                                               std::u16string_view nullValue) const {
    return getStringField(fieldIndex(name), nullValue);
}

std::vector<std::uint8_t> CppSQDove3Query::getBlobField(int col) const {
    checkRow(col);
    // A NULL column and an empty blob both come back as an empty vector. The bytes are copied out
    // of SQLite's buffer.
    auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    if (!p || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

std::vector<std::uint8_t> CppSQDove3Query::getBlobField(std::string_view name) const {
    return getBlobField(fieldIndex(name));
}

// ---- statement

CppSQDove3Statement::CppSQDove3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

// The moved-from statement keeps no pointer, so its destructor finalizes nothing.
CppSQDove3Statement::CppSQDove3Statement(CppSQDove3Statement&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), stmt_(std::exchange(o.stmt_, nullptr)) {}

CppSQDove3Statement& CppSQDove3Statement::operator=(CppSQDove3Statement&& o) noexcept {
    if (this != &o) {
        finalize();
        db_ = std::exchange(o.db_, nullptr);
        stmt_ = std::exchange(o.stmt_, nullptr);
    }
    return *this;
}

CppSQDove3Statement::~CppSQDove3Statement() { finalize(); }

void CppSQDove3Statement::check() const {
    if (!db_) ThrowMisuse("Database not open");
    if (!stmt_) ThrowMisuse("Null Virtual Machine pointer");
}

void CppSQDove3Statement::bind(int param, std::u16string_view value) {
    check();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view only needs to live for this call.
    // The size is given in bytes, two per unit.
    const int rc = sqlite3_bind_text16(stmt_, param, value.data(),
                                       static_cast<int>(value.size() * 2), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Throw(db_, rc);
}

void CppSQDove3Statement::bind(int param, int value) {
    check();
    const int rc = sqlite3_bind_int(stmt_, param, value);
    if (rc != SQLITE_OK) Throw(db_, rc);
}

void CppSQDove3Statement::bind(int param, std::int64_t value) {
    check();
    const int rc = sqlite3_bind_int64(stmt_, param, value);
    if (rc != SQLITE_OK) Throw(db_, rc);
}

void CppSQDove3Statement::bind(int param, const void* blob, int size) {
    check();
    // A zero-length blob is still a blob, not NULL.
    static const char kEmpty = 0;
    // A negative size is clamped to 0 and, like size 0, points at kEmpty, so it binds an empty
    // blob.
    const int rc = sqlite3_bind_blob(stmt_, param, size > 0 ? blob : &kEmpty, size < 0 ? 0 : size,
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Throw(db_, rc);
}

void CppSQDove3Statement::bindNull(int param) {
    check();
    const int rc = sqlite3_bind_null(stmt_, param);
    if (rc != SQLITE_OK) Throw(db_, rc);
}

int CppSQDove3Statement::execDML() {
    check();
    // The statement is stepped once only, so a statement that yields a row still counts as run and
    // its other rows are never read.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        // sqlite3_changes reports the rows changed by the latest completed insert, update or
        // delete on the connection, so after any other statement it can be an earlier count.
        const int changed = sqlite3_changes(db_);
        // The reset lets the statement run again; its bindings are kept.
        sqlite3_reset(stmt_);
        return changed;
    }
    const int code = sqlite3_reset(stmt_);
    Throw(db_, code ? code : rc);
}

CppSQDove3Query CppSQDove3Statement::execQuery() {
    check();
    // The first step is taken here, so the returned query already stands on the first row or at
    // its end. The query borrows stmt_, so it must be used up before this statement is stepped
    // again, reset or finalized.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) return CppSQDove3Query(db_, stmt_, true, false);
    if (rc == SQLITE_ROW) return CppSQDove3Query(db_, stmt_, false, false);
    const int code = sqlite3_reset(stmt_);
    Throw(db_, code ? code : rc);
}

void CppSQDove3Statement::reset() {
    if (stmt_) {
        // This reset also clears the bindings, unlike the one inside execDML, so every parameter
        // is NULL afterwards.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void CppSQDove3Statement::finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// ---- database

CppSQDove3DB::CppSQDove3DB(CppSQDove3DB&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}

CppSQDove3DB& CppSQDove3DB::operator=(CppSQDove3DB&& o) noexcept {
    if (this != &o) {
        close();
        db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
}

CppSQDove3DB::~CppSQDove3DB() { close(); }

void CppSQDove3DB::open(const std::filesystem::path& path, bool create) {
    // The earlier connection is closed first, even when this open then fails.
    close();
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, so that connection
        // supplies the message and is then closed.
        CppSQDove3Exception e(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw e;
    }
    // Reading the schema reads the header: a file that is no database fails now, untouched.
    // A file locked by another connection's write is a database all the same; the caller's
    // busy timeout decides how its own statements wait for it.
    rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        CppSQDove3Exception e(rc, sqlite3_errmsg(db));
        sqlite3_close(db);
        throw e;
    }
    // db_ is set only after both checks pass, so a failed open leaves the object closed.
    db_ = db;
}

void CppSQDove3DB::close() {
    if (db_) {
        // sqlite3_close_v2 succeeds even while statements are still unfinalized; SQLite frees the
        // connection once the last of them is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CppSQDove3DB::checkOpen() const {
    if (!db_) ThrowMisuse("Database not open");
}

void CppSQDove3DB::setBusyTimeout(int ms) {
    checkOpen();
    // While the database is locked, SQLite's busy handler retries for up to ms milliseconds before
    // a step fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, ms);
}

sqlite3_stmt* CppSQDove3DB::prepare(std::u16string_view sql) {
    checkOpen();
    sqlite3_stmt* stmt = nullptr;
    // The length is given in bytes, two per UTF-16 unit. Only the first statement in sql is
    // prepared, and any text after it is ignored.
    const int rc = sqlite3_prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * 2), &stmt,
                                        nullptr);
    if (rc != SQLITE_OK) Throw(db_, rc);
    // Text with only whitespace or comments prepares to no statement, and that is thrown as
    // misuse.
    if (!stmt) ThrowMisuse("empty statement");
    return stmt;
}

sqlite3_stmt* CppSQDove3DB::prepare(std::string_view sql) {
    checkOpen();
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) Throw(db_, rc);
    if (!stmt) ThrowMisuse("empty statement");
    return stmt;
}

int CppSQDove3DB::execDML(std::u16string_view sql) {
    // The temporary statement is finalized when the call returns or throws.
    CppSQDove3Statement st(db_, prepare(sql));
    return st.execDML();
}

int CppSQDove3DB::execDML(std::string_view sql) {
    CppSQDove3Statement st(db_, prepare(sql));
    return st.execDML();
}

CppSQDove3Query CppSQDove3DB::execQuery(std::u16string_view sql) {
    sqlite3_stmt* stmt = prepare(sql);
    // The query owns its statement. If the first step throws, the query's destructor finalizes the
    // statement.
    CppSQDove3Query q(db_, stmt, false, true);
    q.nextRow();
    return q;
}

CppSQDove3Query CppSQDove3DB::execQuery(std::string_view sql) {
    sqlite3_stmt* stmt = prepare(sql);
    CppSQDove3Query q(db_, stmt, false, true);
    q.nextRow();
    return q;
}

int CppSQDove3DB::execScalar(std::u16string_view sql, int nullValue) {
    CppSQDove3Query q = execQuery(sql);
    // Gives nullValue when there is no row, no column or a NULL first column. Otherwise it gives
    // the first column of the first row as SQLite converts it to int.
    if (q.eof() || q.numFields() < 1) return nullValue;
    return q.getIntField(0, nullValue);
}

int CppSQDove3DB::execScalar(std::string_view sql, int nullValue) {
    CppSQDove3Query q = execQuery(sql);
    if (q.eof() || q.numFields() < 1) return nullValue;
    return q.getIntField(0, nullValue);
}

CppSQDove3Statement CppSQDove3DB::compileStatement(std::u16string_view sql) {
    return CppSQDove3Statement(db_, prepare(sql));
}

CppSQDove3Statement CppSQDove3DB::compileStatement(std::string_view sql) {
    return CppSQDove3Statement(db_, prepare(sql));
}

std::int64_t CppSQDove3DB::lastRowId() const {
    checkOpen();
    return sqlite3_last_insert_rowid(db_);
}

bool CppSQDove3DB::tableExists(std::string_view table) {
    CppSQDove3Statement st =
        compileStatement(std::string_view("select count(*) from sqlite_master where type='table' and name=?"));
    // The name is bound as a parameter, not spliced into the SQL, and it must match the stored
    // name exactly.
    st.bind(1, vidlark::Utf8ToUtf16(table));
    // q is declared after st, so it is destroyed first, as a query that borrows its statement must
    // be.
    CppSQDove3Query q = st.execQuery();
    return !q.eof() && q.getIntField(0) > 0;
}

namespace vidlark {
// Doubles each single quote, so u"it's" becomes u"it''s". It adds no surrounding quotes; the
// caller writes those around the result.
std::u16string SqlQuote(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u'\'') out.push_back(u'\'');
    }
    return out;
}
}  // namespace vidlark
