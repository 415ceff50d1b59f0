/*
 * Turns an SQL source into a catalog database and reads site scripts back out of one. BuildCatalog
 * creates a temporary file beside the output, opens it with SQLite, registers script() and hands
 * the source to RunSource, which splits it with RunStatements into SQL statements and dot lines; a
 * .read line recurses through RunDotCommand into RunSource for the named file. One ScriptContext
 * is shared by the whole build: RunSource points its folder at the running source, and every
 * source and script file read is appended to its list, which BuildCatalog returns once the
 * temporary file has been renamed onto the output. ExtractScript and ListSites open a finished
 * catalog read-only.
 */
#include "catalog/catalog_builder.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/script_blob.h"
#include "common/script_key.h"

namespace vidlark::catalog {

namespace fs = std::filesystem;

namespace {

// Reads a whole file; `what` names its role in the message. A file that cannot be opened throws
// with errno's text, a stream error while reading throws too, and an empty file gives an empty
// string.
std::string ReadFile(const fs::path& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CatalogError(std::string("cannot read ") + what + " '" + path.string() +
                           "': " + std::strerror(errno));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw CatalogError(std::string("error reading ") + what + " '" + path.string());
    return bytes;
}

// Deleter so that a database from OpenDb is closed on every way out, including a throw in the
// middle of a build.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

// Finalizes a prepared statement when its owner goes out of scope, so a step that fails and throws
// does not leak it.
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

DbPtr OpenDb(const fs::path& path, int flags) {
    sqlite3* raw = nullptr;
    // sqlite3_open_v2 can hand back a handle even on failure, so the handle is owned before rc is
    // checked. Its message is used when there is one, else the generic text for rc, and DbPtr
    // closes it as the throw unwinds.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) {
        throw CatalogError("cannot open '" + path.string() +
                           "': " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    }
    return db;
}

// What one build has read so far, and the folder that script() names are relative to.
struct ScriptContext {
    // Folder of the source now running; RunSource sets it for each nested source and puts the
    // previous one back.
    fs::path folder;
    // Absolute, normalized paths of the sources and script files, in the order they were read; a
    // file read twice appears twice.
    std::vector<fs::path> read;
};

// Implements script(name, ...). Each argument must be text and is resolved against ctx's folder at
// call time, so a script() inside a file pulled in by .read reads from that file's folder. The
// files are joined in argument order: script('a.lua', 'b.lua') scrambles a's bytes followed by b's
// as one blob.
void ScriptFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* state = static_cast<ScriptContext*>(sqlite3_user_data(ctx));
    if (argc == 0) {
        sqlite3_result_error(ctx, "script() needs at least one file name", -1);
        return;
    }
    std::string bytes;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) != SQLITE_TEXT) {
            sqlite3_result_error(ctx, "script() takes file names as texts", -1);
            return;
        }
        const fs::path file =
            state->folder / reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        // A C++ exception must not pass back through SQLite's C frames, so the error becomes an
        // SQL error, which fails the statement and makes RunStatements throw with the source
        // position.
        try {
            bytes += ReadFile(file, "script");
        } catch (const CatalogError& e) {
            sqlite3_result_error(ctx, e.what(), -1);
            return;
        }
        // Appended only after a successful read, so the list names only files that were actually
        // read.
        state->read.push_back(fs::absolute(file).lexically_normal());
    }
    const auto blob = ScrambleScript(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `blob` is destroyed when this function
    // returns.
    sqlite3_result_blob64(ctx, blob.data(), blob.size(), SQLITE_TRANSIENT);
}

int LineOf(const std::string& text, const char* at) {
    return 1 + static_cast<int>(std::count(text.data(), at, '\n'));
}

// Past blanks and comments, so that a dot command is seen at the start of its line.
const char* SkipSpace(const char* p) {
    // Loops because blanks and comments can alternate, as in a comment line, an empty line, then
    // another comment.
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            // Stops at the newline, which the next round skips; at the end of the text *p is 0 and
            // the function returns there.
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return p;  // left to SQLite, which reports it
            p = end + 2;
        } else {
            return p;
        }
    }
}

// Limit on .read nesting: the root runs at depth 0, so a source that reads itself stops with an
// error after 16 levels instead of recursing without end.
constexpr int kMaxReadDepth = 16;

// Declared ahead because RunDotCommand and RunSource call each other.
void RunSource(sqlite3* db, const fs::path& source, ScriptContext& ctx, int depth);

// ".read FILE": runs another source, its names relative to its own folder (as in sqlite3).
void RunDotCommand(sqlite3* db, std::string_view line, const fs::path& source, ScriptContext& ctx,
                   int depth) {
    constexpr std::string_view kRead = ".read ";
    // Only .read is understood; any other dot line, such as .tables, ends the build.
    if (line.substr(0, kRead.size()) != kRead) {
        throw CatalogError("unknown command '" + std::string(line) + "' (only .read FILE)");
    }
    std::string_view arg = line.substr(kRead.size());
    // Trailing blanks, and the CR a CRLF source leaves, are trimmed before leading spaces, so
    // quotes are found at the real ends.
    while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\r' || arg.back() == '\t')) {
        arg.remove_suffix(1);
    }
    while (!arg.empty() && arg.front() == ' ')
        arg.remove_prefix(1);
    // One pair of matching quotes is removed, so .read 'my file.sql' names my file.sql; a lone or
    // mismatched quote stays part of the name.
    if (arg.size() >= 2 && (arg.front() == '\'' || arg.front() == '"') &&
        arg.back() == arg.front()) {
        arg = arg.substr(1, arg.size() - 2);
    }
    if (arg.empty())
        throw CatalogError(".read needs a file name");
    if (depth >= kMaxReadDepth)
        throw CatalogError(".read nested too deeply");
    // Relative to this source's folder rather than the working directory; an absolute name
    // replaces the folder under path's operator/.
    RunSource(db, source.parent_path() / arg, ctx, depth + 1);
}

void RunStatements(sqlite3* db, const std::string& sql, const fs::path& source, ScriptContext& ctx,
                   int depth) {
    const char* next = sql.c_str();
    // Each round begins at the next character that is neither blank nor comment; the loop ends
    // when only blanks and comments remain.
    while (*SkipSpace(next)) {
        const char* start = SkipSpace(next);
        // Taken before running, so any error names the line where the statement or command starts.
        const std::string where = source.string() + ":" + std::to_string(LineOf(sql, start));
        // A dot counts as a command only at a statement start; the command runs to the end of its
        // line, and the next round starts after it.
        if (*start == '.') {
            const char* end = std::strchr(start, '\n');
            if (!end)
                end = start + std::strlen(start);
            try {
                RunDotCommand(db, std::string_view(start, end - start), source, ctx, depth);
            } catch (const CatalogError& e) {
                // Wraps the inner message with this file and line, so a failure in a nested .read
                // reports the whole chain of positions.
                throw CatalogError(where + ": " + e.what());
            }
            next = end;
            continue;
        }
        sqlite3_stmt* raw = nullptr;
        // Compiles one statement and sets `next` just past it, so the rest of the text is handled
        // in later rounds.
        const int rc = sqlite3_prepare_v2(db, start, -1, &raw, &next);
        StmtPtr stmt(raw);
        auto fail = [&] { throw CatalogError(where + ": " + sqlite3_errmsg(db)); };
        if (rc != SQLITE_OK)
            fail();
        if (!stmt)
            continue;  // a comment alone
        int step;
        // Rows are stepped through and dropped: only whether the statement finishes matters.
        while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE)
            fail();
    }
}

void RunSource(sqlite3* db, const fs::path& source, ScriptContext& ctx, int depth) {
    const std::string sql = ReadFile(source, "source");
    // Recorded before running, so a source appears in the list ahead of the scripts it names.
    ctx.read.push_back(fs::absolute(source).lexically_normal());
    const fs::path saved = ctx.folder;
    // Restored only on a normal return; a throw ends the whole build anyway.
    ctx.folder = fs::absolute(source).parent_path();
    RunStatements(db, sql, source, ctx, depth);
    ctx.folder = saved;
}

// Ignores errors, for cleanup on a path that is already failing.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

std::vector<fs::path> BuildCatalog(const fs::path& source, const fs::path& output) {
    // The temporary file sits in the output's own folder so the final rename replaces the output
    // in one step; for output out/sites.db the template is out/.sites.db.XXXXXX.
    const fs::path outDir = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    std::string tmpl = (outDir / ("." + output.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        throw CatalogError("cannot create a file in '" + outDir.string() +
                           "': " + std::strerror(errno));
    }
    // mkstemp makes the file private; a catalog is an ordinary shipped file.
    const bool madeReadable = fchmod(fd, 0644) == 0;
    close(fd);
    const fs::path temp = tmpl;
    if (!madeReadable) {
        RemoveQuietly(temp);
        throw CatalogError("cannot set the permissions of '" + temp.string() + "'");
    }

    ScriptContext ctx;
    try {
        {
            // Opened without SQLITE_OPEN_CREATE: the empty file mkstemp made is taken as a new
            // database.
            DbPtr db = OpenDb(temp, SQLITE_OPEN_READWRITE);
            // A throw-away file until the rename: no need to survive a crash half-way.
            sqlite3_exec(db.get(), "pragma synchronous=off; pragma journal_mode=memory;", nullptr,
                         nullptr, nullptr);
            // ctx is the user data of every script() call; it outlives the database, which is
            // closed in this inner scope before ctx.read is returned.
            if (sqlite3_create_function_v2(db.get(), "script", -1, SQLITE_UTF8, &ctx,
                                           ScriptFunction, nullptr, nullptr,
                                           nullptr) != SQLITE_OK) {
                throw CatalogError(std::string("cannot register script(): ") +
                                   sqlite3_errmsg(db.get()));
            }
            RunSource(db.get(), source, ctx, 0);
            // Closed by hand so that a failure to finish writing is reported; release stops DbPtr
            // from closing the handle a second time.
            if (sqlite3_close(db.release()) != SQLITE_OK) {
                throw CatalogError("cannot finish '" + temp.string() + "'");
            }
        }
        // Renamed only after a clean close, replacing any older output.
        fs::rename(temp, output);
    } catch (const std::exception& e) {
        RemoveQuietly(temp);
        std::error_code ec;
        // symlink_status keeps this from following a link: only a plain file at the output path is
        // removed, not a link or a folder.
        if (fs::is_regular_file(fs::symlink_status(output, ec)))
            RemoveQuietly(output);
        // CatalogErrors keep their message; others, such as a filesystem_error from the rename,
        // are turned into CatalogError.
        if (dynamic_cast<const CatalogError*>(&e))
            throw;
        throw CatalogError(e.what());
    }
    return ctx.read;
}

void WriteDepfile(const fs::path& depfile, const fs::path& output,
                  const std::vector<fs::path>& inputs) {
    auto escape = [](const fs::path& p) {
        std::string out;
        for (char c : p.string()) {
            if (c == ' ' || c == '#' || c == '\\')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    // Output first, then one input per continued line.
    std::string text = escape(output) + ":";
    for (const auto& in : inputs)
        text += " \\\n  " + escape(in);
    text += "\n";
    std::ofstream out(depfile, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close so that an error while flushing is caught as well.
    if (!out)
        throw CatalogError("cannot write '" + depfile.string() + "'");
}

namespace {

std::vector<std::uint8_t> Descramble(const void* data, int size, const std::string& site) {
    // A missing result from DescrambleScript becomes an error naming the site.
    const auto script =
        DescrambleScript(std::span(static_cast<const std::uint8_t*>(data), size_t(size)));
    if (!script) {
        throw CatalogError("the script of site '" + site + "' is shorter than its header");
    }
    return *script;
}

}  // namespace

std::vector<std::uint8_t> ExtractScript(const fs::path& catalog, std::string_view site) {
    DbPtr db = OpenDb(catalog, SQLITE_OPEN_READONLY);
    // A site of digits only is taken as a row id and anything else as a name: 12 reads row 12,
    // while news is matched against sname.
    const bool byId = !site.empty() && std::all_of(site.begin(), site.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    sqlite3_stmt* raw = nullptr;
    const char* sql =
        byId ? "select run from t_site where rowid=?1" : "select run from t_site where sname=?1";
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw CatalogError("'" + catalog.string() + "': " + sqlite3_errmsg(db.get()));
    }
    StmtPtr stmt(raw);
    if (byId) {
        // strtoll turns a number too large for 64 bits into the largest value, which then matches
        // no row.
        sqlite3_bind_int64(raw, 1, std::strtoll(std::string(site).c_str(), nullptr, 10));
    } else {
        sqlite3_bind_text(raw, 1, site.data(), static_cast<int>(site.size()), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(raw);
    // Only the first matching row is used; no row at all means no such site.
    if (rc == SQLITE_DONE)
        throw CatalogError("no site '" + std::string(site) + "' in '" + catalog.string() + "'");
    if (rc != SQLITE_ROW) {
        throw CatalogError("'" + catalog.string() + "': " + sqlite3_errmsg(db.get()));
    }
    return Descramble(sqlite3_column_blob(raw, 0), sqlite3_column_bytes(raw, 0), std::string(site));
}

// Sizes come from length(run) in the query, so the blobs themselves are not read. The header size
// is subtracted: a run of kScriptHeaderSize + 100 bytes is listed as 100, a shorter run as -1, and
// a NULL run keeps the default -1.
std::vector<SiteSummary> ListSites(const fs::path& catalog) {
    DbPtr db = OpenDb(catalog, SQLITE_OPEN_READONLY);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "select rowid,sname,length(run) from t_site order by rowid",
                           -1, &raw, nullptr) != SQLITE_OK) {
        throw CatalogError("'" + catalog.string() + "': " + sqlite3_errmsg(db.get()));
    }
    StmtPtr stmt(raw);
    std::vector<SiteSummary> sites;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        SiteSummary s;
        s.rowid = sqlite3_column_int64(raw, 0);
        // A NULL sname leaves the name empty.
        if (const auto* name = sqlite3_column_text(raw, 1)) {
            s.name = reinterpret_cast<const char*>(name);
        }
        if (sqlite3_column_type(raw, 2) != SQLITE_NULL) {
            const auto len = sqlite3_column_int64(raw, 2);
            s.scriptBytes =
                len >= std::int64_t(kScriptHeaderSize) ? len - std::int64_t(kScriptHeaderSize) : -1;
        }
        sites.push_back(std::move(s));
    }
    if (rc != SQLITE_DONE) {
        throw CatalogError("'" + catalog.string() + "': " + sqlite3_errmsg(db.get()));
    }
    return sites;
}

}  // namespace vidlark::catalog
