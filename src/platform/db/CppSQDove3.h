#pragma once
// A thin wrapper over SQLite's UTF-16 interface: texts are bound and read as UTF-16,
// integers as 32-bit values (64-bit accessors exist for row ids), blobs as bytes.
// Every failure raises CppSQDove3Exception.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CppSQDove3Exception : public std::exception {
public:
    CppSQDove3Exception(int code, std::string_view message);
    int errorCode() const noexcept { return code_; }
    // "SQLITE_ERROR[1]: no such table: t_x": the code's name, the code and SQLite's message.
    const char* errorMessage() const noexcept { return text_.c_str(); }
    std::u16string errorMessage16() const;
    const char* what() const noexcept override { return text_.c_str(); }

    static const char* errorCodeName(int code) noexcept;

private:
    int code_;
    std::string text_;
};

class CppSQDove3Query {
public:
    CppSQDove3Query() = default;
    CppSQDove3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool owns);
    CppSQDove3Query(CppSQDove3Query&& other) noexcept;
    CppSQDove3Query& operator=(CppSQDove3Query&& other) noexcept;
    CppSQDove3Query(const CppSQDove3Query&) = delete;
    CppSQDove3Query& operator=(const CppSQDove3Query&) = delete;
    ~CppSQDove3Query();

    bool eof() const noexcept { return eof_; }
    void nextRow();
    void finalize();

    int numFields() const;
    int fieldIndex(std::string_view name) const;
    std::u16string fieldName(int col) const;
    bool fieldIsNull(int col) const;
    bool fieldIsNull(std::string_view name) const { return fieldIsNull(fieldIndex(name)); }

    // Absent (NULL) values read as the given default.
    int getIntField(int col, int nullValue = 0) const;
    int getIntField(std::string_view name, int nullValue = 0) const;
    std::int64_t getInt64Field(int col, std::int64_t nullValue = 0) const;
    std::u16string getStringField(int col, std::u16string_view nullValue = {}) const;
    std::u16string getStringField(std::string_view name, std::u16string_view nullValue = {}) const;
    std::vector<std::uint8_t> getBlobField(int col) const;
    std::vector<std::uint8_t> getBlobField(std::string_view name) const;

private:
    void checkRow(int col) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool eof_ = true;
    bool owns_ = true;  // a query run from a statement leaves finalising to the statement
};

class CppSQDove3Statement {
public:
    CppSQDove3Statement() = default;
    CppSQDove3Statement(sqlite3* db, sqlite3_stmt* stmt);
    CppSQDove3Statement(CppSQDove3Statement&& other) noexcept;
    CppSQDove3Statement& operator=(CppSQDove3Statement&& other) noexcept;
    CppSQDove3Statement(const CppSQDove3Statement&) = delete;
    CppSQDove3Statement& operator=(const CppSQDove3Statement&) = delete;
    ~CppSQDove3Statement();

    // Parameters count from 1, as in SQL.
    void bind(int param, std::u16string_view value);
    void bind(int param, int value);
    void bind(int param, std::int64_t value);
    void bind(int param, const void* blob, int size);
    void bind(int param, const std::vector<std::uint8_t>& blob) {
        bind(param, blob.data(), static_cast<int>(blob.size()));
    }
    void bindNull(int param);

    int execDML();  // rows changed
    CppSQDove3Query execQuery();
    void reset();
    void finalize();

private:
    void check() const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class CppSQDove3DB {
public:
    CppSQDove3DB() = default;
    CppSQDove3DB(CppSQDove3DB&& other) noexcept;
    CppSQDove3DB& operator=(CppSQDove3DB&& other) noexcept;
    CppSQDove3DB(const CppSQDove3DB&) = delete;
    CppSQDove3DB& operator=(const CppSQDove3DB&) = delete;
    ~CppSQDove3DB();

    // Opens an existing database; a missing file is an error unless `create` is set.
    // The file's header is read at once, so a file that is no database fails here.
    void open(const std::filesystem::path& path, bool create = false);
    void close();
    bool isOpen() const noexcept { return db_ != nullptr; }

    void setBusyTimeout(int milliseconds);
    int execDML(std::u16string_view sql);  // rows changed
    int execDML(std::string_view sql);
    CppSQDove3Query execQuery(std::u16string_view sql);
    CppSQDove3Query execQuery(std::string_view sql);
    // First column of the first row; NULL or no row gives `nullValue`.
    int execScalar(std::u16string_view sql, int nullValue = 0);
    int execScalar(std::string_view sql, int nullValue = 0);
    CppSQDove3Statement compileStatement(std::u16string_view sql);
    CppSQDove3Statement compileStatement(std::string_view sql);
    std::int64_t lastRowId() const;
    bool tableExists(std::string_view table);

    sqlite3* handle() const noexcept { return db_; }

private:
    sqlite3_stmt* prepare(std::u16string_view sql);
    sqlite3_stmt* prepare(std::string_view sql);
    void checkOpen() const;
    sqlite3* db_ = nullptr;
};

namespace vidlark {
// A text for pasting between single quotes in SQL: each quote doubled.
std::u16string SqlQuote(std::u16string_view text);
}  // namespace vidlark
