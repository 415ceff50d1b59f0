#pragma once
// One pass of the completion thread, written against the HTTP kit's shape (RequestGet
// returning a response or none, ReadContent, Cancel) so tests can bring their own client.
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "browse/child/FixThumbnail.h"
#include "browse/thumbs/ThumbImage.h"
#include "browse/thumbs/ThumbnailBody.h"
#include "browse/thumbs/ThumbnailFill.h"
#include "platform/db/CatalogLookups.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark {

namespace detail {

inline FixRetryPlan::Clock::time_point RetryClockNow(const FIXTHREADARG& arg) {
    return arg.now ? arg.now() : FixRetryPlan::Clock::now();
}

// Downloads and converts one image; true when `image` holds its compact blob.
template <class Client>
bool FetchFavoriteThumbnail(FIXTHREADARG& arg, Client& client, ThumbImage& image,
                            const std::u16string& url) {
    auto response = client.RequestGet(url, kThumbnailRequestFlags);
    if (!response)
        return false;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kThumbnailBufferSize]);
    if (!buffer)
        return false;
    const std::int32_t length = ReadThumbnailBodyUntil(
        *response,
        std::span<std::uint8_t, kThumbnailBufferSize>(buffer.get(), kThumbnailBufferSize),
        [&arg] { return arg.stop.load() != 0 || arg.pause.load() != 0; });
    if (!ThumbnailBodyUsable(length) || arg.pause.load() != 0)
        return false;
    return image.LoadFromDownload(buffer.get(), length) >= 0;
}

}  // namespace detail

// Errors of type `ClientError` end the request (the client is cancelled); the row stays
// empty and waits in `arg.retries` before it is taken again.
template <class ClientError, class Client>
FixPass FixThumbnailPassWith(FIXTHREADARG& arg, Client& client, ThumbImage& image) {
    if (arg.pause.load() != 0)
        return FixPass::kPaused;
    std::int64_t rowId = -1;
    std::u16string url;
    bool converted = false;
    try {
        CppSQDove3DB db;
        db.open(arg.thumbDbPath);
        db.setBusyTimeout(kFixThumbnailBusyTimeout);
        if (!arg.pendingIndexed)  // once; a busy file gets it on a later pass
            arg.pendingIndexed = lookups::AddIndex(db, lookups::kPendingThumbnailIndex);
        // A row without an address is never asked for; one that failed waits its turn.
        auto query = db.execQuery(lookups::kPendingThumbnails);
        const auto now = detail::RetryClockNow(arg);
        std::vector<std::int64_t> waiting;
        while (!query.eof() &&
               arg.retries.Waiting(query.getInt64Field(0, 0), query.getStringField(1), now)) {
            waiting.push_back(query.getInt64Field(0, 0));
            query.nextRow();
        }
        if (query.eof()) {
            query.finalize();
            db.close();
            arg.retries.KeepOnly(waiting);
            return FixPass::kNothingToDo;
        }
        rowId = query.getInt64Field(0, 0);
        url = query.getStringField(1);
        try {
            converted = detail::FetchFavoriteThumbnail(arg, client, image, url);
            if (converted && arg.stop.load() == 0 && arg.pause.load() == 0) {
                auto update =
                    db.compileStatement("update t_thumbnail set thumbnail=? where rowid=?");
                update.bind(1, image.Data(), image.Length());
                update.bind(2, rowId);
                update.execDML();
                update.reset();
                update.finalize();
            }
        } catch (const ClientError&) {
            client.Cancel();
        }
        query.finalize();
        db.close();
    } catch (const CppSQDove3Exception&) {
        // Unreadable or busy beyond the timeout: the thread waits, so a missing file does not
        // keep it spinning.
        if (!converted)
            return FixPass::kUnreadable;
    } catch (const std::exception&) {
        // Anything else (memory) costs this pass only.
    }
    if (!converted) {
        // A download ended by a pause or the stop is no fault of the row.
        if (rowId >= 0 && arg.pause.load() == 0 && arg.stop.load() == 0)
            arg.retries.Failed(rowId, url, detail::RetryClockNow(arg));
        return FixPass::kFailed;
    }
    arg.retries.Filled(rowId);
    // Also when storing failed or was skipped: the view then finds nothing new.
    if (rowId > 0)
        msg::SendMessage(arg.favoritesView.load(), WM_THUMBNAIL_READY, static_cast<WPARAM>(rowId),
                         0);
    return FixPass::kFilled;
}

}  // namespace vidlark
