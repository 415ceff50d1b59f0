#pragma once
// View modes and thumbnail size of a video list, shared by the views that list videos.
#include "browse/videos/VideoPorts.h"

namespace vidlark::videos {

enum class ViewMode { Thumbnails, ThumbnailsWithDetails, Details };

ViewMode CurrentViewMode(const IVideoList& list);
// Thumbnails -> thumbnails with details -> details -> thumbnails.
void CycleViewMode(IVideoList& list);
// Entry of the view list: 0 thumbnails, 1 thumbnails with details, 2 details; false otherwise.
bool SetViewMode(IVideoList& list, int entry);
// The thumbnail width kept within its limits, the height at the list's aspect.
void SetThumbnailWidth(IVideoList& list, int width);
// One pixel wider (+1) or narrower (-1); false at the limit.
bool StepThumbnailWidth(IVideoList& list, int step);

}  // namespace vidlark::videos
