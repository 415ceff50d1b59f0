#include "browse/list/ThumbnailThread.h"

#include <span>

#include "browse/list/PLItemData.h"
#include "browse/thumbs/ThumbnailFill.h"
#include "platform/http/HttpClient.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark {

int ThumbnailThreadProc(XTHUMBTHREADPARA* para) {
    Tarvo::CHttpClientT client;
    client.SetInternet(para->userAgent, Tarvo::kAccessPreconfig);
    // The list waits for this thread when it changes page or closes: a stalled server must
    // not hold it.
    client.SetAbortCheck([para] { return para->stop.load() != 0; });
    ThumbnailCachePass cache(para->cachePath);

    // Each row is filled in a record of the thread's own and handed to the list on its
    // thread, so a bitmap is never replaced while the list paints it.
    const std::size_t count = para->urls.size();
    std::vector<ThumbImage> fresh(count);
    std::vector<ThumbnailTarget> targets;
    targets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        targets.push_back({para->urls[i], &fresh[i], static_cast<int>(i)});
    }
    const std::span<std::uint8_t, kThumbnailBufferSize> buffer(para->buffer.get(),
                                                               kThumbnailBufferSize);
    FillThumbnails<Tarvo::httpclientexceptionW>(
        client, cache, targets, buffer, para->stop, [para, &fresh](int index) {
            msg::SendMessage(para->ownerList, WM_THUMBNAIL_HANDOVER, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&fresh[index]));
        });
    cache.End();
    return 0;
}

}  // namespace vidlark
