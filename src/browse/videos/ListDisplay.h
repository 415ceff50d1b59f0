#pragma once
// The view modes and thumbnail sizes that every video view offers on its toolbar, applied to
// its list.
#include "browse/videos/VideoPorts.h"

namespace vidlark::videos {

enum class ViewMode { Thumbnails, ThumbnailsWithDetails, Details };

ViewMode CurrentViewMode(const IVideoList& list);
// The split button's own part: thumbnails -> with details -> details -> thumbnails.
void CycleViewMode(IVideoList& list);
// An entry of its list: 0 thumbnails, 1 with details, 2 details; false for any other.
bool SetViewMode(IVideoList& list, int entry);
// One pixel narrower (-1) or wider (+1); false when that leaves 60..240.
bool StepThumbnailWidth(IVideoList& list, int delta);
// The slider's width, kept inside 60..240.
void SetThumbnailWidth(IVideoList& list, int width);

}  // namespace vidlark::videos
