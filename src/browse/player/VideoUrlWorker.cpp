/*
 * Runs the site script's player-address operation on the worker thread and posts the request back
 * on every outcome, carrying an address, an error text, or neither.
 */
#include "browse/player/VideoUrlWorker.h"

#include <QCoreApplication>

#include "browse/player/WorkerAnswer.h"
#include "common/messages.h"

namespace vidlark::player {

void VideoUrlThreadProc(std::unique_ptr<VideoUrlRequest> request,
                        const script::HostContext& context) {
    script::AddressRequest call;
    call.script = std::span<const std::uint8_t>(request->script.data(),
                                                static_cast<std::size_t>(request->scriptLength));
    call.agent = request->userAgent;
    call.url = request->pageUrl;
    const script::AddressResult result = script::RunPlayerAddress(context, call);
    // Cleared first, so an answer never carries an address unless this run of the script gave one.
    request->playerUrl.clear();
    if (result.status == script::OperationStatus::ScriptError ||
        result.status == script::OperationStatus::Aborted) {
        // The error box has been shown, or the request was given up: the answer carries no
        // text of its own.
    } else if (result.status == script::OperationStatus::Ok && !result.address.empty()) {
        request->playerUrl = result.address;
    } else {
        // Ok with an empty address, or any other status, ends here: the handler shows this text.
        request->errorText =
            QCoreApplication::translate("CViewPlayer", "Can not get video url.").toStdU16String();
    }
    // Posted whatever the outcome, so the handler can show the error text or start the movie.
    PostAnswer(std::move(request), WM_VIDEO_URL_READY);
}

bool StartVideoUrlRequest(std::unique_ptr<VideoUrlRequest> request, script::HostContext context) {
    return StartDetachedRequest(std::move(request), std::move(context), &VideoUrlThreadProc);
}

std::unique_ptr<VideoUrlRequest> TakeVideoUrlAnswer(std::intptr_t lParam) {
    return TakeAnswer<VideoUrlRequest>(lParam);
}

}  // namespace vidlark::player
