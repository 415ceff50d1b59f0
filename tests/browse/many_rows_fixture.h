#pragma once
// Catalogs of many videos for the list views: each video has a thumbnail row of its own whose
// picture is one plain colour picked by the thumbnail's row id, so a drawn row shows whether it
// got its own thumbnail. Built once per test program, in one transaction each.
#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/image_fixtures.h"
#include "browse/list/PLListCtrl.h"
#include "browse/thumbs/ThumbImage.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::test {

inline constexpr int kManyRows = 100000;
inline constexpr int kColourSteps = 6;  // per channel: 216 colours, 51 apart

// The colour of thumbnail row `thumbId` (0xRRGGBB).
inline std::uint32_t ThumbColour(std::int64_t thumbId) {
    const auto n =
        static_cast<std::uint32_t>(thumbId % (kColourSteps * kColourSteps * kColourSteps));
    const std::uint32_t r = n % kColourSteps, g = n / kColourSteps % kColourSteps,
                        b = n / (kColourSteps * kColourSteps);
    return (r * 51 << 16) | (g * 51 << 8) | b * 51;
}

// Whether the bitmap's centre shows `colour`, give or take what JPEG makes of a plain colour.
inline bool ShowsColour(FIBITMAP* dib, std::uint32_t colour) {
    if (!dib)
        return false;
    const std::uint32_t seen =
        PixelAt(dib, FreeImage_GetWidth(dib) / 2, FreeImage_GetHeight(dib) / 2);
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>(seen >> shift & 0xff);
        const int b = static_cast<int>(colour >> shift & 0xff);
        if (std::abs(a - b) > 20)
            return false;
    }
    return true;
}

// The compact blobs of the 216 colours, as the thumbnail databases keep them.
inline std::vector<std::vector<std::uint8_t>> ColourBlobs() {
    std::vector<std::vector<std::uint8_t>> blobs;
    for (int i = 0; i < kColourSteps * kColourSteps * kColourSteps; ++i) {
        const std::uint32_t c = ThumbColour(i);
        const auto jpeg = Encode(MakeTwoTone(160, 120, c, c).get(), FIF_JPEG);
        ThumbImage image;
        image.targetSize = 240;
        image.quality = 75;
        if (image.LoadFromDownload(jpeg.data(), static_cast<std::int32_t>(jpeg.size())) <= 0)
            std::abort();
        blobs.emplace_back(image.Data(), image.Data() + image.Length());
    }
    return blobs;
}

// Adds thumbnail rows `first` .. `first + rows - 1` to the table "t_thumbnail" of `db`, in one
// transaction: row id t shows ThumbColour(t).
inline void AddColourThumbnails(CppSQDove3DB& db, int first, int rows) {
    const auto blobs = ColourBlobs();
    db.execDML("begin");
    CppSQDove3Statement add =
        db.compileStatement("insert into t_thumbnail (rowid, thumbnail) values (?, ?)");
    for (int t = first; t < first + rows; ++t) {
        add.reset();
        add.bind(1, t);
        add.bind(2, blobs[static_cast<std::size_t>(t) % blobs.size()]);
        add.execDML();
    }
    db.execDML("commit");
}

// A thumbnail database ("t_thumbnail (url, thumbnail)") of `rows` rows from row id 1.
inline void MakeColourThumbnails(const std::filesystem::path& path, int rows) {
    CppSQDove3DB db;
    db.open(path, true);
    db.execDML("create table t_thumbnail (url text, thumbnail blob)");
    AddColourThumbnails(db, 1, rows);
}

// The title of video `i` of a many-rows catalog: zero-padded, so the title order is i's order.
inline std::u16string ManyTitle(int i) {
    std::string n = std::to_string(i);
    n.insert(0, 6 - n.size(), '0');
    return u"video " + std::u16string(n.begin(), n.end());
}

// The rows on the list's page that show a thumbnail other than their own (by their thumbnail
// row id), or none; drawn first.
inline std::vector<int> RowsShowingOthersThumbnails(CPLListCtrl& list) {
    QImage canvas(list.viewport()->size(), QImage::Format_RGB32);
    list.viewport()->render(&canvas);
    std::vector<int> wrong;
    const int top = list.GetTopIndex();
    for (int row = top; row < top + list.GetCountPerPage() && row < list.GetItemCount(); ++row) {
        const PLItemData* data = list.GetItemData(row);
        if (!ShowsColour(data->thumbnail.Bitmap(), ThumbColour(data->thumbnailRowId)))
            wrong.push_back(row);
    }
    return wrong;
}

// How many rows of the list hold a decoded thumbnail.
inline int DecodedThumbnails(const CPLListCtrl& list) {
    int decoded = 0;
    for (int row = 0; row < list.GetItemCount(); ++row)
        decoded += list.GetItemData(row)->thumbnail.Bitmap() != nullptr;
    return decoded;
}

}  // namespace vidlark::test
