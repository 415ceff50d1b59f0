/*
 * Maps the three view modes onto the list's two style values and moves the thumbnail width within
 * its bounds. A mode is read from Style(), where 0 means thumbnails, and from
 * DetailAndThumbnail(). Each mode is written back as a SetStyle pair, so the reading and the
 * writing must stay in step. Every width change goes through ApplyWidth, which derives the height
 * from the list's own thumbnail aspect.
 */
#include "browse/videos/ListDisplay.h"

#include <algorithm>

#include "browse/videos/ViewTexts.h"

namespace vidlark::videos {

ViewMode CurrentViewMode(const IVideoList& list) {
    if (list.Style() == 0)
        return ViewMode::Thumbnails;
    return list.DetailAndThumbnail() ? ViewMode::ThumbnailsWithDetails : ViewMode::Details;
}

// Each case writes the pair that CurrentViewMode then reads as the next mode: thumbnails (style 0)
// becomes SetStyle(1, 1), which is read back as thumbnails with details.
void CycleViewMode(IVideoList& list) {
    switch (CurrentViewMode(list)) {
        case ViewMode::Thumbnails:
            list.SetStyle(1, 1);
            break;
        case ViewMode::ThumbnailsWithDetails:
            list.SetStyle(1, 0);
            break;
        case ViewMode::Details:
            list.SetStyle(0, 0);
            break;
    }
}

// Writes the same pairs as CycleViewMode; an entry outside 0..2 leaves the list untouched.
bool SetViewMode(IVideoList& list, int entry) {
    switch (entry) {
        case 0:
            list.SetStyle(0, 0);
            return true;
        case 1:
            list.SetStyle(1, 1);
            return true;
        case 2:
            list.SetStyle(1, 0);
            return true;
        default:
            return false;
    }
}

namespace {
// The height is recomputed from the width on each change, so a thumbnail keeps the list's aspect.
void ApplyWidth(IVideoList& list, int width) {
    list.SetThumbnailSize(width, ThumbnailHeightFor(width, list.ThumbnailAspect()));
}
}  // namespace

// Rejects instead of clamping: a step that would cross a bound returns false and leaves the width
// as it was.
bool StepThumbnailWidth(IVideoList& list, int delta) {
    const int width = list.ThumbnailWidth() + delta;
    if (width < kMinThumbnailWidth || width > kMaxThumbnailWidth)
        return false;
    ApplyWidth(list, width);
    return true;
}

// Clamps instead of rejecting: a slider value past a bound is pulled back to that bound.
void SetThumbnailWidth(IVideoList& list, int width) {
    ApplyWidth(list, std::clamp(width, kMinThumbnailWidth, kMaxThumbnailWidth));
}

}  // namespace vidlark::videos
