#pragma once
// The video-details worker: fetches the details of the video that a site's player movie moved
// on to, with the site script's GetInfo. The player's resource hook starts it; the answer comes
// back to the owner as WM_VIDEO_INFO_READY with the request, which the receiving handler frees.
// Without usable details (a script error, a result that is not a table of texts) nothing is
// posted and the worker frees the request.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/host/script_operations.h"

namespace vidlark::player {

struct VideoInfoRequest {
    std::u16string mediaUrl;  // GetInfo's first argument
    std::u16string infoUrl;   // its second
    std::u16string title;
    std::u16string pageUrl;
    std::u16string playerUrl;
    std::u16string author;
    std::u16string description;
    std::u16string thumbnailUrl;
    std::u16string durationText;  // "hh:mm:ss" of the script's seconds
    std::u16string userAgent;
    std::vector<std::uint8_t> script;
    std::int32_t scriptLength = 0;
    QPointer<QObject> owner;
};

// "%02d:%02d:%02d" of the leading decimal number of a script's duration text (0 without one).
std::u16string DurationTextOfSeconds(std::u16string_view seconds);

// Runs the request on the calling thread and posts the answer to its owner.
void VideoInfoThreadProc(std::unique_ptr<VideoInfoRequest> request,
                         const script::HostContext& context);

// Starts VideoInfoThreadProc on a thread of its own that nobody waits for; false when the
// thread could not be created (the request is then freed).
bool StartVideoInfoRequest(std::unique_ptr<VideoInfoRequest> request, script::HostContext context);

// The request a WM_VIDEO_INFO_READY carries; the handler owns it from then on.
std::unique_ptr<VideoInfoRequest> TakeVideoInfoAnswer(std::intptr_t lParam);

}  // namespace vidlark::player
