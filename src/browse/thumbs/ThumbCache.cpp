/*
 * Runs one prepared statement per call against the thumbnail table: LookupThumbnail reads the
 * first blob stored for a url and InsertThumbnail adds a row, both letting database exceptions
 * escape. ThumbnailCachePass holds the connection for one pass. Its constructor opens the file and
 * begins a transaction, and Lookup and Insert turn every exception into a miss or a false. End
 * commits and closes, and the destructor calls End, so the pass's rows are kept only if that
 * commit succeeds.
 */
#include "browse/thumbs/ThumbCache.h"

#include <string>

#include "platform/db/CatalogLookups.h"

namespace vidlark {

std::vector<std::uint8_t> LookupThumbnail(CppSQDove3DB& db, std::u16string_view url) {
    CppSQDove3Statement lookup = db.compileStatement(lookups::kThumbnailByUrl);
    lookup.bind(1, url);
    CppSQDove3Query q = lookup.execQuery();
    // A url with no row leaves the query at eof before any row, so no field is read.
    if (q.eof())
        return {};
    return q.getBlobField(0);
}

void InsertThumbnail(CppSQDove3DB& db, std::u16string_view url, const std::uint8_t* blob,
                     std::int32_t length) {
    // The values bind by position, url first and blob second, so they follow the table's column
    // order.
    CppSQDove3Statement st = db.compileStatement("insert into t_thumbnail values (?, ?);");
    st.bind(1, url);
    st.bind(2, blob, length);
    st.execDML();
}

ThumbnailCachePass::ThumbnailCachePass(const std::filesystem::path& cachePath) {
    if (cachePath.empty())
        return;
    try {
        db_.open(cachePath);
        db_.setBusyTimeout(60000);
    } catch (const CppSQDove3Exception&) {
        // Closing makes IsOpen() false, so Lookup, Insert and End all return at once for this
        // pass.
        db_.close();
        return;
    }
    try {
        db_.execDML("begin transaction;");
    } catch (const CppSQDove3Exception&) {
        // Lookups and inserts still work, each committed on its own.
    }
}

ThumbnailCachePass::~ThumbnailCachePass() {
    End();
}

std::vector<std::uint8_t> ThumbnailCachePass::Lookup(std::u16string_view url) {
    if (!IsOpen())
        return {};
    try {
        return LookupThumbnail(db_, url);
    } catch (const CppSQDove3Exception&) {
        return {};
    }
}

bool ThumbnailCachePass::Insert(std::u16string_view url, const std::uint8_t* blob,
                                std::int32_t length) {
    if (!IsOpen())
        return false;
    try {
        InsertThumbnail(db_, url, blob, length);
        return true;
    } catch (const CppSQDove3Exception&) {
        return false;
    }
}

void ThumbnailCachePass::End() {
    // A second End, such as the destructor's after an explicit call, finds the connection closed
    // and does nothing.
    if (!IsOpen())
        return;
    try {
        db_.execDML("commit transaction;");
    } catch (const CppSQDove3Exception&) {
        // Nothing was begun, or the commit failed: the rows of this pass are not kept.
    }
    db_.close();
}

}  // namespace vidlark
