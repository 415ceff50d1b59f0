#pragma once
// The thumbnail cache ("Vidlark.cache", table t_thumbnail (url, thumbnail)) as the list's
// thumbnail thread uses it: one connection and one transaction per pass over a page.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/db/CppSQDove3.h"

namespace vidlark {

// The blob stored for `url`; empty when there is none (no row, NULL or an empty value).
// Database errors propagate as CppSQDove3Exception.
std::vector<std::uint8_t> LookupThumbnail(CppSQDove3DB& db, std::u16string_view url);

// Adds a row (url, blob). Database errors propagate as CppSQDove3Exception.
void InsertThumbnail(CppSQDove3DB& db, std::u16string_view url, const std::uint8_t* blob,
                     std::int32_t length);

// One pass of the thumbnail thread over the cache. Opening it (busy timeout 60000 ms) and
// beginning the transaction never fail loudly: without a path or when the file cannot be
// opened the pass has no cache; when only the transaction fails it works without one.
// Lookups count every database error as a miss and inserts drop theirs, since a thumbnail
// that is not cached is downloaded again next time. The transaction is committed and the
// connection closed by End() or the destructor.
class ThumbnailCachePass {
public:
    explicit ThumbnailCachePass(const std::filesystem::path& cachePath);
    ~ThumbnailCachePass();
    ThumbnailCachePass(const ThumbnailCachePass&) = delete;
    ThumbnailCachePass& operator=(const ThumbnailCachePass&) = delete;

    bool IsOpen() const { return db_.isOpen(); }
    std::vector<std::uint8_t> Lookup(std::u16string_view url);
    bool Insert(std::u16string_view url, const std::uint8_t* blob, std::int32_t length);
    void End();

private:
    CppSQDove3DB db_;
};

}  // namespace vidlark
