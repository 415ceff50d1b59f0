#pragma once
// What the player view needs from the rest of the program: its Flash kit handle, the user
// agent, the script environment, the message box, and the download queue and favorites that
// its commands hand the playing video to (either may be missing; the command is then off).
#include <atomic>
#include <string>
#include <string_view>

#include "browse/videos/VideoPorts.h"
#include "platform/flashkit/FlashKit.h"
#include "script/host/script_operations.h"

namespace vidlark::player {

class IPlayerHost {
public:
    virtual ~IPlayerHost() = default;
    virtual HFPC FlashHandle() = 0;
    virtual std::u16string UserAgent() = 0;
    virtual script::HostContext ScriptContext() = 0;
    // The program's message box (UI thread).
    virtual void ShowMessage(std::u16string_view text) = 0;
    virtual videos::IDownloadQueue* DownloadQueue() = 0;
    virtual videos::IFavorites* Favorites() = 0;
    // Set while a video is added to the favorites, so their thumbnail thread keeps off the
    // database; may be null.
    virtual std::atomic<int>* FavoritesPauseFlag() = 0;
};

}  // namespace vidlark::player
