// Thumbnail bodies as servers send them and blobs as the caches hold them: the decode budget's
// own header readers, FreeImage's decoding behind it, and the rebuilding of a blob into a JPEG.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

#include "browse/thumbs/DecodeBudget.h"
#include "browse/thumbs/ThumbImage.h"
#include "browse/thumbs/ThumbnailBody.h"
#include "fuzz_check.h"

using vidlark::fuzz::Check;

namespace {

void Quiet(FREE_IMAGE_FORMAT, const char*) {}

void Prepare(vidlark::ThumbImage& t) {
    t.targetSize = 240;
    t.quality = 75;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FreeImage_SetOutputMessage(Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || !vidlark::ThumbnailBodyUsable(static_cast<std::int32_t>(size)))
        return 0;  // never handed to the decoder
    const auto length = static_cast<std::int32_t>(size);
    // The readers of our own: JPEG's scan layout and GIF's sizes.
    vidlark::WithinDecodeBudget(FIF_JPEG, 240 << 16, data, length);
    vidlark::WithinDecodeBudget(FIF_GIF, 0, data, length);

    vidlark::ThumbImage download;
    Prepare(download);
    const std::int32_t blob = download.LoadFromDownload(data, length);
    Check(blob >= -5, "LoadFromDownload returns a documented code");
    if (blob >= 0) {
        Check(blob > 144 && download.Bitmap() != nullptr, "a converted thumbnail has a bitmap");
        vidlark::ThumbImage back;
        Prepare(back);
        Check(back.LoadFromCache(blob, download.Data()) == blob && back.Bitmap() != nullptr &&
                  FreeImage_GetWidth(back.Bitmap()) == FreeImage_GetWidth(download.Bitmap()) &&
                  FreeImage_GetHeight(back.Bitmap()) == FreeImage_GetHeight(download.Bitmap()),
              "a blob just made reads back to the same size");
    }

    vidlark::ThumbImage cached;
    Prepare(cached);
    Check(cached.LoadFromCache(length, data) == length, "LoadFromCache keeps every blob");
    return 0;
}
