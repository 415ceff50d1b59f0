// The one part of ThumbImage that needs QtGui: painting the bitmap.
#include <FreeImage.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>

#include "browse/thumbs/ThumbImage.h"

namespace vidlark {
namespace {

// FreeImage keeps rows bottom-up in BGR order; QImage wants them top-down.
QImage ToQImage(FIBITMAP* dib) {
    // The deleter only ever owns a converted copy; the caller's bitmap_ is never unloaded here.
    std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> converted(nullptr, FreeImage_Unload);
    // Every other format is turned into a 24-bit bitmap, so each row is width*3 BGR bytes and
    // matches Format_BGR888.
    if (FreeImage_GetBPP(dib) != 24 || FreeImage_GetImageType(dib) != FIT_BITMAP) {
        converted.reset(FreeImage_ConvertTo24Bits(dib));
        if (!converted)
            return {};
        dib = converted.get();
    }
    const int width = static_cast<int>(FreeImage_GetWidth(dib));
    const int height = static_cast<int>(FreeImage_GetHeight(dib));
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        // Row y of the image comes from FreeImage row height-1-y; with height 90, row 0 takes row
        // 89.
        std::memcpy(image.scanLine(y), FreeImage_GetScanLine(dib, height - 1 - y),
                    static_cast<std::size_t>(width) * 3);
    }
    return image;
}

}  // namespace

int ThumbImage::Draw(QPainter* dc, int left, int top, int right, int bottom) const {
    if (!bitmap_)
        return 0;
    // The conversion is redone on every Draw call.
    const QImage image = ToQImage(bitmap_);
    const int width = image.width();
    const int height = image.height();
    // With a rectangle 100 wide and an image 90 wide, left moves by 5 and right becomes left+90.
    if (width < right - left) {
        left += (right - left - width) / 2;
        right = left + width;
    }
    if (height < bottom - top) {
        top += (bottom - top - height) / 2;
        bottom = top + height;
    }
    // Plain pixel copy when stretching, no smoothing.
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(QRect(left, top, right - left, bottom - top), image, QRect(0, 0, width, height));
    // This brings back the painter's earlier render hint for the caller.
    dc->restore();
    return 1;
}

}  // namespace vidlark
