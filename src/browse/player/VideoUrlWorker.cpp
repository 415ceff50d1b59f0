#include "browse/player/VideoUrlWorker.h"

#include <QCoreApplication>

#include "platform/msg/WindowMessage.h"
#include "platform/msg/WorkerThread.h"

namespace vidlark::player {

void VideoUrlThreadProc(std::unique_ptr<VideoUrlRequest> request,
                        const script::HostContext& context) {
    script::AddressRequest call;
    call.script = std::span<const std::uint8_t>(request->script.data(),
                                                static_cast<std::size_t>(request->scriptLength));
    call.agent = request->userAgent;
    call.url = request->pageUrl;
    const script::AddressResult result = script::RunPlayerAddress(context, call);
    request->playerUrl.clear();
    if (result.status == script::OperationStatus::ScriptError) {
        // The error box has been shown; the answer carries no text of its own.
    } else if (result.status == script::OperationStatus::Ok && !result.address.empty()) {
        request->playerUrl = result.address;
    } else {
        request->errorText =
            QCoreApplication::translate("CViewPlayer", "Can not get video url.").toStdU16String();
    }
    QObject* owner = request->owner.data();
    VideoUrlRequest* raw = request.release();
    if (!owner ||
        !msg::PostMessage(owner, WM_VIDEO_URL_READY, 0, reinterpret_cast<std::intptr_t>(raw)))
        delete raw;
}

bool StartVideoUrlRequest(std::unique_ptr<VideoUrlRequest> request, script::HostContext context) {
    auto holder = std::make_shared<std::unique_ptr<VideoUrlRequest>>(std::move(request));
    return msg::StartDetached([holder, context = std::move(context)] {
        VideoUrlThreadProc(std::move(*holder), context);
    });
}

std::unique_ptr<VideoUrlRequest> TakeVideoUrlAnswer(std::intptr_t lParam) {
    return std::unique_ptr<VideoUrlRequest>(reinterpret_cast<VideoUrlRequest*>(lParam));
}

}  // namespace vidlark::player
