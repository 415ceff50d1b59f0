/*
 * Packs a details request into a script call on the worker thread, copies the script's details
 * into the request and posts it back; DurationTextOfSeconds turns the script's seconds into the
 * shown text. The start and take functions only forward to the shared detached-request helpers.
 */
#include "browse/player/VideoInfoWorker.h"

#include <span>

#include "browse/explorer/ListingCache.h"
#include "browse/player/WorkerAnswer.h"
#include "common/messages.h"
#include "browse/videos/ViewTexts.h"

namespace vidlark::player {

std::u16string DurationTextOfSeconds(std::u16string_view seconds) {
    return videos::FormatDuration(browse::DecimalToInt(seconds));
}

void VideoInfoThreadProc(std::unique_ptr<VideoInfoRequest> request,
                         const script::HostContext& context) {
    script::DetailsRequest call;
    // Only the first scriptLength bytes of the copied script go to the script, not whatever the
    // vector's size is.
    call.script = std::span<const std::uint8_t>(request->script.data(),
                                                static_cast<std::size_t>(request->scriptLength));
    call.agent = request->userAgent;
    call.mediaUrl = request->mediaUrl;
    call.infoUrl = request->infoUrl;
    // Script errors have been shown by the operation; other failures leave nothing to tell.
    const script::DetailsResult result = script::RunDetails(context, call);
    // On any status other than Ok the request is freed here as it leaves scope, and the owner
    // hears nothing.
    if (result.status != script::OperationStatus::Ok)
        return;
    request->playerUrl = result.info.vurl;
    request->author = result.info.author;
    request->title = result.info.title;
    request->description = result.info.describe;
    request->thumbnailUrl = result.info.thumb;
    request->pageUrl = result.info.url;
    request->durationText = DurationTextOfSeconds(result.info.duration);
    PostAnswer(std::move(request), WM_VIDEO_INFO_READY);
}

bool StartVideoInfoRequest(std::unique_ptr<VideoInfoRequest> request, script::HostContext context) {
    return StartDetachedRequest(std::move(request), std::move(context), &VideoInfoThreadProc);
}

std::unique_ptr<VideoInfoRequest> TakeVideoInfoAnswer(std::intptr_t lParam) {
    return TakeAnswer<VideoInfoRequest>(lParam);
}

}  // namespace vidlark::player
