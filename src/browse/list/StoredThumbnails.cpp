/*
 * Reads thumbnail blobs by rowid from t_thumbnail, using one compiled statement that is reset and
 * rebound for each id. The result has one slot per id, in order, and the slot stays empty when the
 * row is missing. Any exception ends the reading, and the slots filled before it are kept.
 */
#include "browse/list/StoredThumbnails.h"

#include <exception>

#include "platform/db/CppSQDove3.h"

namespace vidlark {

std::vector<std::vector<std::uint8_t>> ReadStoredThumbnails(const std::filesystem::path& path,
                                                            int busyTimeoutMs,
                                                            const std::vector<std::int32_t>& ids) {
    // Sized up front so that every slot lines up with its id, even when reading stops early.
    std::vector<std::vector<std::uint8_t>> blobs(ids.size());
    // With no ids the database is not opened at all.
    if (ids.empty())
        return blobs;
    try {
        CppSQDove3DB db;
        db.open(path);
        db.setBusyTimeout(busyTimeoutMs);
        CppSQDove3Statement select =
            db.compileStatement("select thumbnail from t_thumbnail where rowid=?;");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            select.reset();
            select.bind(1, ids[i]);
            CppSQDove3Query q = select.execQuery();
            if (!q.eof())
                blobs[i] = q.getBlobField(0);
        }
    } catch (const std::exception&) {
        // What was read so far is shown; the other rows stay without thumbnails.
    }
    return blobs;
}

}  // namespace vidlark
