#include "browse/explorer/ListingWorker.h"

#include <span>

#include "browse/explorer/ListingCache.h"
#include "common/messages.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::browse {

int GetVideoInfoThreadProc(std::unique_ptr<THREADARG> arg, script::HostContext context) {
    XQZTREEDATA* node = arg->pane ? arg->pane->GetNodeData(arg->item) : nullptr;
    if (!node) {
        return kListingNoNode;
    }
    script::ListingPageRequest request;
    request.script = std::span<const std::uint8_t>(arg->script.data(), arg->script.size());
    request.agent = arg->agent;
    request.categories = arg->category;
    request.orderBy = arg->order;
    request.startIndex = arg->startIndex;
    request.maxResults = arg->count;
    request.argumentText = node->argument;
    if (arg->initialise) {
        request.initialize = arg->adultAllowed != 0;
    }
    context.mainWnd = arg->mainWnd;
    const script::VideoPage page = script::RunListingPage(context, request);

    switch (page.status) {
        case script::OperationStatus::Ok:
            StoreListingAnswer(*node, arg->startIndex, page);
            break;
        case script::OperationStatus::ConfigError:
            // The box has been shown. The next argument, the total and the videos before the
            // bad entry are kept; the view gets no answer and the item keeps its busy image.
            StoreListingAnswer(*node, arg->startIndex, page);
            node->busy.store(0);
            return kListingConfigError;
        case script::OperationStatus::ScriptError:  // the error box has been shown
        case script::OperationStatus::Aborted:      // the pane goes: nothing to tell
        case script::OperationStatus::BadResult:    // results of the wrong type: keep the node
        case script::OperationStatus::HostError:
            break;
    }
    // Idle before the answer goes out: the view takes an answer for a busy node as overtaken.
    node->busy.store(0);
    msg::PostMessage(arg->mainWnd, WM_VIDEOS_READY, reinterpret_cast<WPARAM>(arg->item),
                     reinterpret_cast<LPARAM>(node));
    return kListingDone;
}

}  // namespace vidlark::browse
