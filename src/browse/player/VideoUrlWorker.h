#pragma once
// The video-address worker: turns a video's page address into the address of its site's
// player movie with the site script's GetVideoUrl. The player and the download queue start it
// for a video whose player address they do not know; the answer comes back to the owner as
// WM_VIDEO_URL_READY with the request, which the receiving handler frees.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/host/script_operations.h"

namespace vidlark::player {

struct VideoUrlRequest {
    std::u16string pageUrl;
    std::u16string playerUrl;  // the result; empty when none was obtained
    std::u16string userAgent;
    std::u16string errorText;  // "Can not get video url." when the script gave nothing usable
    std::vector<std::uint8_t> script;
    std::int32_t scriptLength = 0;
    QPointer<QObject> owner;
};

// Runs the request on the calling thread and posts the answer to its owner; an answer whose
// owner is gone by then is freed (WorkerAnswer.h).
void VideoUrlThreadProc(std::unique_ptr<VideoUrlRequest> request,
                        const script::HostContext& context);

// Starts VideoUrlThreadProc on a thread of its own that nobody waits for; false when the
// thread could not be created (the request is then freed).
bool StartVideoUrlRequest(std::unique_ptr<VideoUrlRequest> request, script::HostContext context);

// The request a WM_VIDEO_URL_READY carries; the handler owns it from then on.
std::unique_ptr<VideoUrlRequest> TakeVideoUrlAnswer(std::intptr_t lParam);

}  // namespace vidlark::player
